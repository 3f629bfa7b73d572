/*
 * Fetches a guest account over HTTP and reports it to the lobby through a mailbox.
 * RunGuestInfoRequest downloads and converts the answer, ParseGuestAnswer extracts the two
 * attributes, and one message is posted whether or not that worked, so the receiver learns that
 * the attempt has ended.
 */
#include "lobby/GuestLogin.h"

#include "client/HostText.h"
#include "client/LobbyWebAddress.h"
#include "client/LobbyWndMessages.h"
#include "platform/wnd/posted_records.h"
#include "shell/CXmlParse.h"
#include "shell/HttpUtil.h"
#include "shell/TextUtil.h"

namespace {

constexpr int kAttributeBuffer = 25600;

// A missing attribute and an empty one both come back as an empty string, which is why
// ParseGuestAnswer tests only for emptiness.
CString ReadAttribute(CXmlParse& xml, XmlNodePtr node, const char16_t* name) {
  std::u16string buffer(kAttributeBuffer, u'\0');
  WCHAR* data = reinterpret_cast<WCHAR*>(buffer.data());
  if (!xml.GetAttribute(node, name, data, kAttributeBuffer)) return CString();
  return CString(data);
}

}  // namespace

CString GuestInfoAddress(const CString& base) { return LobbyRequestAddress(base); }

// Both outputs are written once the user element is found, so after a false result one of them may
// hold text.
bool ParseGuestAnswer(const CString& answer, CString* id, CString* password) {
  if (answer.IsEmpty()) return false;
  CXmlParse xml(answer, CXmlParse::kParseText);
  if (!xml.Load()) return false;
  XmlNodePtr user = xml.SelectSingleNode(u"root/user");
  if (user == nullptr) return false;
  *id = ReadAttribute(xml, user, u"id");
  *password = ReadAttribute(xml, user, u"pwd");
  return !id->IsEmpty() && !password->IsEmpty();
}

void RunGuestInfoRequest(const CString& address, WorkerMailbox& mailbox, long timeout_ms) {
  // Without an account the message goes all the same, empty: the login attempt is over.
  CString answer = address.IsEmpty() ? CString() : HttpGetString(address, timeout_ms);
  // The conversion must precede parsing, which expects decoded text.
  Utf8ToAnsi(answer);
  CString id, password;
  if (!ParseGuestAnswer(answer, &id, &password)) {
    mailbox.Post(WM_LOBBY_LOGIN_WITH, 0, 0);
    return;
  }
  const LPARAM id_text = NewHostText(id);
  const LPARAM password_text = NewHostText(password);
  // Ownership of both texts passes on with the message, so nothing is freed here.
  mailbox.PostRecords(WM_LOBBY_LOGIN_WITH, static_cast<WPARAM>(id_text), password_text,
                      &FreeQueuedLoginWith);
}

void FreeQueuedLoginWith(UINT, WPARAM wparam, LPARAM lparam) {
  // The first text travels in wparam, so it is cast back to the LPARAM that NewHostText returned.
  FreeHostText(static_cast<LPARAM>(wparam));
  FreeHostText(lparam);
}
