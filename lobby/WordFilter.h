// The site's list of filtered words: fetched on a lobby worker from the URL-table entry
// "filter" and handed to the lobby window, which swaps it into its settings on the UI thread.
//
// The answer is UTF-8 XML containing "</filters>", one word per "filters/filter" element.
// An empty answer is asked for again, five attempts in all; each attempt is bounded by its own
// time-out, so the worker ends in bounded time.
#pragma once

#include <functional>
#include <vector>

#include "lobby/LobbyWorkers.h"
#include "platform/base/CString.h"

using FilterWords = std::vector<CString>;

constexpr long kFilterRequestTimeoutMs = 10000;
constexpr int kFilterAttempts = 5;
constexpr int kMaxFilterWordLength = 25599;

// `base` + "?guid=" + a fresh GUID (percent-encoded); empty when `base` is empty.
CString WordFilterAddress(const CString& base);

// The words of an answer already decoded to text, in document order (duplicates kept, each cut
// to kMaxFilterWordLength). False, with `words` empty, when the text has no "</filters>" or is
// not XML.
bool ParseFilterWords(const CString& text, FilterWords* words);

// Fetches `address` with `fetch` (the raw body as HttpGetString returns it) until an answer is
// not empty, at most kFilterAttempts times, and parses it. 1 when a list was read, else 0 with
// `words` empty.
using TextFetch = std::function<CString(const CString& address)>;
int FetchFilterWords(const CString& address, const TextFetch& fetch, FilterWords* words);

// The worker's job: fetches and posts WM_LOBBY_FILTER_WORDS with a heap list (an empty one when
// nothing usable came, so the lobby's list is replaced either way). Once the mailbox is closed
// no further attempt is made and nothing stays allocated. Returns what FetchFilterWords
// returned.
int RunWordFilterRequest(const CString& address, WorkerMailbox& mailbox, const TextFetch& fetch);

// The heap list of a WM_LOBBY_FILTER_WORDS message (null allowed).
void FreeFilterWords(LPARAM list);
