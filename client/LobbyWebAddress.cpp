/*
 * Builds the lobby's web addresses by joining text and hands finished ones to the browser.
 * SignedPageAddress and RoomSearchAddress append the session text straight to their base, so that
 * base must already end where the id belongs. The GUID builders append "&" parameters and so
 * expect an address that already has a query. A searched room name passes through
 * EncodeQueryValue; digits and hexadecimal texts need no escaping.
 */
#include "client/LobbyWebAddress.h"

#include <cstdio>
#include <string>

#include "client/Md5Hex.h"
#include "platform/base/codepage.h"
#include "platform/base/process.h"
#include "shell/SystemUtil.h"
#include "shell/TextUtil.h"

CString SessionIdHex(const std::vector<uint8_t>& session_id) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  CString hex;
  for (uint8_t b : session_id) {
    // High half first: byte 0x0a gives "0a", so leading zeros are kept.
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

CString PageSignOf(const CString& session_hex, const CString& password) {
  // The digest works on bytes, so the code page chosen here decides the sign of a password with
  // non-ASCII characters.
  const CStringA ansi = ToAnsiString(password);
  const std::string password_hex =
      Md5HexText(std::string_view(ansi.GetString(), static_cast<size_t>(ansi.GetLength())));
  const CStringA session(session_hex);
  // The password digest enters as text, not as 16 raw bytes. Without the hashing library both
  // digests are empty, and so is the sign.
  return CString(CStringA(Md5HexText(std::string(session.GetString()) + password_hex).c_str()));
}

CString SignedPageAddress(const CString& base, const CString& session_hex,
                          const CString& password) {
  return base + session_hex + u"&sign=" + PageSignOf(session_hex, password);
}

CString EncodedGuid() { return EncodeQueryValue(NewGuidString()); }

CString WithSessionAndGuid(const CString& address, const CString& session_hex) {
  return address + u"&sessionId=" + session_hex + u"&guid=" + EncodedGuid();
}

CString LobbyRequestAddress(const CString& base) {
  // The empty test must come first, because base[0] needs a character to read.
  if (base.IsEmpty() || base[0] == u'0') return CString();
  return base + u"&guid=" + EncodedGuid();
}

CString EncodeQueryValue(const CString& text) { return CString(UrlEncode(ToAnsiString(text))); }

CString RoomSearchAddress(const CString& base, const CString& session_hex,
                          const CString& search_text) {
  CString text = search_text;
  text.Remove(u' ');
  // "12 34" has become "1234" by now and gives "&roomidx=1234", while "room 7" searches for the
  // name "room7".
  if (IsDigitString(text, 0, text.GetLength() - 1)) return base + session_hex + u"&roomidx=" + text;
  return base + session_hex + u"&ac=ls&roomname=" + EncodeQueryValue(text);
}

bool IsWebAddress(const CString& address) {
  for (const char16_t* scheme : {u"http://", u"https://"}) {
    const CString prefix(scheme);
    // An address shorter than the prefix is compared whole and does not match.
    if (address.Left(prefix.GetLength()).CompareNoCase(prefix.GetString()) == 0) return true;
  }
  return false;
}

platform::BrowserOpening OpenWebPage(const CString& address) {
  if (address.IsEmpty()) return platform::BrowserOpening::kNotWebAddress;
  // Through a forwarding page: the address, with the session id and the sign in it, never
  // appears in a process's arguments, where every local user could read it.
  const platform::BrowserOpening result =
      platform::OpenUrlInBrowserPrivately(platform::Utf16ToUtf8(address.view()));
  switch (result) {
    case platform::BrowserOpening::kOpened:
      break;
    case platform::BrowserOpening::kNotWebAddress:
      std::fprintf(stderr, "lobby: a page that is not a web address was not opened\n");
      break;
    case platform::BrowserOpening::kNoBrowser:
      std::fprintf(stderr, "lobby: no web browser was found to open a page (xdg-open)\n");
      break;
  }
  return result;
}
