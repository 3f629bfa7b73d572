/*
 * Runs two web requests that each yield one number, and posts it to the lobby window. Both jobs
 * first pass the address through LobbyRequestAddress and stop silently when that gives nothing;
 * otherwise they block until the request ends and post once, so a failure looks the same as a real
 * 0.
 */
#include "lobby/LobbyWebRequests.h"

#include "shell/HttpUtil.h"
#include "shell/TextUtil.h"

namespace {

// The request's answer as a number; a failed request reads as 0.
int32_t FetchNumber(const CString& request, long timeout_ms) {
  return ReadAnswerNumber(HttpGetString(request, timeout_ms));
}

}  // namespace

int32_t ReadAnswerNumber(const CString& raw_answer) {
  if (raw_answer.IsEmpty()) return 0;
  CString text = raw_answer;
  Utf8ToAnsi(text);
  return ParseLeadingInt(text.view());
}

int32_t ScoreOfAddress(const CString& address) {
  const int at = address.Find(u"score=");
  if (at < 0) return 0;
  return ParseLeadingInt(address.view().substr(static_cast<size_t>(at) + 6));
}

void RunFavouriteRequest(const CString& address, WorkerMailbox& mailbox, long timeout_ms) {
  const CString request = LobbyRequestAddress(address);
  if (request.IsEmpty()) return;
  const int32_t answer = FetchNumber(request, timeout_ms);
  mailbox.Post(WM_LOBBY_FAVOURITE_DONE, 0, answer);
}

void RunPointsRequest(const CString& address, WorkerMailbox& mailbox, long timeout_ms) {
  const CString request = LobbyRequestAddress(address);
  if (request.IsEmpty()) return;
  const int32_t score = ScoreOfAddress(address);
  const int32_t answer = FetchNumber(request, timeout_ms);
  // The amount travels sign-extended, so a negative one survives when the receiver casts back to a
  // signed type.
  mailbox.Post(WM_LOBBY_POINTS_DONE, static_cast<WPARAM>(static_cast<intptr_t>(score)), answer);
}
