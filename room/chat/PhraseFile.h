// The quick-phrase files of the room ("chat.xml" of the chat input strip, "greet.xml" of the
// horn dialog): a root element with one child per phrase, attributes "index" (decimal) and
// "text", e.g. <chats><chat index="1" text="..."/></chats>. Safe on any thread (each call
// works on its own objects).
#pragma once

#include <map>

#include "platform/base/CString.h"

using PhraseMap = std::map<int, CString>;  // phrase index -> text, ascending

// Replaces `phrases` by the file's "<root>/<element>" entries (index read into 16 characters
// and taken as a decimal number, text into 51,200); an index met twice keeps its first text.
// False, with `phrases` unchanged, when the file cannot be loaded.
bool LoadPhraseFile(const CString& path, const CString& root, const CString& element,
                    PhraseMap& phrases);
// Writes a new document with one element per phrase in index order over the file; false when
// it could not be written (the old file, if any, stays whole).
bool SavePhraseFile(const CString& path, const CString& root, const CString& element,
                    const PhraseMap& phrases);
// The leading decimal number of `text` (white space and a sign may lead), as the C library's
// wtol reads it, held to the int range; 0 when there is none.
int LeadingNumber(const CString& text);
