// The chat text format and its conversion to one HTML line of a chat view.
//
// A chat message travels as one UTF-16 text carrying the font it was typed in: seven fields, each
// between its own pair of "┃" (U+2503): weight, italic, underline, colour (COLORREF as a signed
// number), size (lfHeight), face name, text. Example: ┃700┃┃0┃┃0┃┃255┃┃12┃┃SimSun┃┃hi┃.
//
// Everything that comes from a chat text is escaped for the place it goes in the HTML line:
// element text through HtmlEscape, attribute values through HtmlEscapeAttribute; links are made
// only for http and https addresses. Stateless; safe on any thread, except that a FaceFileCache
// given to the line formatters is used on its owner's thread.
#pragma once

#include <cstdint>
#include <map>

#include "platform/base/CString.h"
#include "platform/base/win_types.h"
#include "platform/gdi/gdi.h"  // LOGFONTW

class FaceFileCache;

CString EncodeChatText(const CString& text, const LOGFONTW& font, COLORREF color);

// The message text, or an empty string when the chat text is malformed. The font fields and the
// colour are stored as they are read, so after a malformed text the fields read before the
// fault hold their new values and the others are untouched. A face name longer than 31
// characters is cut to fit lfFaceName.
CString DecodeChatText(const CString& chat_text, LOGFONTW& font, COLORREF& color);

// Text for an HTML element's content, shown as the user typed it: "`" and "'" become a middle
// dot, "&" and "#" their full-width forms, space "&nbsp;", "<" "&lt;", ">" "&gt;", "×" "&times;",
// "÷" "&divide;", '"' "&quot;"; control characters other than tab, CR and LF are dropped.
CString HtmlEscape(const CString& text);

// Text for a quoted HTML attribute value: & < > " ' become entities, control characters are
// dropped, everything else is unchanged.
CString HtmlEscapeAttribute(const CString& text);

// Text for a value inside the unquoted link commands of the chat line templates
// ("href=?userid=5&nick=%s&"): HtmlEscape, and every white-space and control character is dropped
// instead of kept or turned into "&nbsp;". An unquoted attribute value ends at white space, so a
// value that kept a TAB or space could end the link early and add attributes of its own; "&"
// becomes its full-width form, so a value can never add a key to the command.
CString HtmlLinkValue(const CString& text);

// The pictures of the faces the program has locally: face number → full path.
using FacePictures = std::map<int32_t, CString>;

// One chat line: <dt>prefix<font ...>text</font></dt>. The prefix is HTML from the caller and is
// inserted as it is. CR LF (or a lone LF) becomes <br>; "label┣address┣" becomes a link command
// when the address is http or https; face codes "[/N]" become images (N read as a number:
// "[/01]" is face 1, at face 1's address; the alt text keeps the code as typed): the local picture
// of face N when `local_faces` has one that exists, else face_folder\N.gif when there is a face
// folder and that file exists, else face_url_base/face/N.gif (for at most ten different numbers
// per line: every client showing the line fetches them); with no base, or past those ten, the
// code stays as text. With `face_files`, whether a picture exists is answered from its listings
// (a line may name hundreds of faces); without, each is looked for on the disk. A face shows at
// its own size up to kChatFaceSide on a side; a larger picture shrinks to fit, in its own
// proportions.
inline constexpr int kChatFaceSide = 30;  // a face's cell in the picker's pages
CString FormatChatLine(const CString& text, const CString& prefix, const LOGFONTW& font,
                       COLORREF color, CString face_url_base, CString face_folder,
                       const FacePictures* local_faces = nullptr,
                       FaceFileCache* face_files = nullptr);

// DecodeChatText, then FormatChatLine. A chat text that does not decode gives a line with an
// empty body; font fields the decoder did not reach are zero (empty face) and the colour black.
CString FormatChatHtml(const CString& chat_text, const CString& prefix,
                       const CString& face_url_base, const CString& face_folder,
                       const FacePictures* local_faces = nullptr,
                       FaceFileCache* face_files = nullptr);
