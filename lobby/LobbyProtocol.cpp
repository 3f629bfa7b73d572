/*
 * Fills the hello, login and password-change requests, and reads what the site sends back: the own
 * user's profile, a keyed push and the daily message's address. The functions keep no state and
 * send nothing; the caller gets a filled record or a plain answer.
 */
#include "lobby/LobbyProtocol.h"

#include "client/CheckedFormat.h"
#include "client/Md5Hex.h"
#include "client/UserId.h"
#include "client/UserLevel.h"
#include "platform/ctl/resource.h"
#include "shell/ResultCodeTable.h"
#include "shell/TextUtil.h"

namespace {

gep_text Text(const CString& text) { return gep_text(text.view()); }
CString FromText(const gep_text& text) { return CString(std::u16string_view(text)); }

std::string AnsiMd5Hex(const CString& text) {
  const CStringA ansi = ToAnsiString(text);
  return Md5HexText(std::string_view(ansi.GetString(), static_cast<size_t>(ansi.GetLength())));
}

// Widens char by char without a code page, which suits only ASCII such as hex digits.
gep_text Widen(const std::string& ascii) { return gep_text(ascii.begin(), ascii.end()); }

}  // namespace

gep_msg_16 BuildHelloRequest(const CString& account, const CString& mac) {
  gep_msg_16 hello;
  hello.client_info.my_userid = Text(account).substr(0, 64);
  hello.client_info.machine_id = Text(mac).substr(0, 64);
  hello.client_info.version = {kClientVersionMajor, kClientVersionMinor, kClientVersionRevision,
                               kClientVersionBuild};
  return hello;
}

gep_msg_18 BuildLoginRequest(const std::string& proof, const CString& introducer) {
  gep_msg_18 login;
  login.proof = Widen(proof);
  // A longer introducer is left out whole, not cut, and the login goes without it.
  if (introducer.GetLength() >= 1 && introducer.GetLength() < 20)
    login.texts.push_back(Text(introducer));
  return login;
}

gep_msg_22 BuildPasswordChange(const CString& current, const CString& next) {
  gep_msg_22 change;
  change.old_passwd = Widen(AnsiMd5Hex(current));
  change.new_passwd = Widen(AnsiMd5Hex(next));
  return change;
}

void FillOwnUserFromLogin(OwnUser& user, const gep_user_profile& profile) {
  user.idText = FormatUserId(profile.user_id);
  user.nick = FromText(profile.nick);
  user.profileText1 = FromText(profile.province);
  user.profileText2 = FromText(profile.city);
  user.kind = profile.value5;
  user.levelValue = static_cast<int>(profile.level_value);
  user.level = UserLevel::IndexOf(profile.level_value);
  // Narrowed to signed 16 bits, so 0xFFFF reads as -1; the last check of this function then makes
  // it 1.
  user.headIndex = static_cast<int16_t>(profile.value1);
  user.lobbyValue2 = static_cast<int16_t>(profile.value4);
  user.lobbyValue3 = profile.value6;
  user.lobbyValue4 = profile.value7;
  user.lobbyValue6 = profile.value14;
  // Guests and users without a picture get the first one; registered users the second.
  if (user.level == 0 || user.headIndex == 0) user.headIndex = 1;
  // Level 1 gets picture 2 whatever number the site sent; higher levels keep a positive one.
  if (user.level == 1) user.headIndex = 2;
  if (user.headIndex < 1) user.headIndex = 1;
}

CString KeyedPushName(const CString& value) {
  const int start = value.Find(u"name=");
  if (start < 0) return CString();
  const int from = start + 5;
  // Searching from behind "name=" skips earlier separators: "id=7;name=Tom;" has start 5, from 10
  // and end 13, which gives "Tom".
  const int end = value.Find(u';', from);
  if (end < 0) return CString();
  return value.Mid(from, end - from);
}

bool ShouldShowDailyMessage(const CString& url, bool haveLast, uint32_t lastShowHint,
                            uint32_t serverTime) {
  const int flag = url.Find(u"?flag=");
  // 6 is the length of "?flag=". The length test must come before the index, as the address may
  // end right there.
  const bool forced = flag >= 0 && flag + 6 < url.GetLength() && url[flag + 6] == u'1';
  // Compares whole day numbers, not elapsed time: 86399 and 86400 are a second apart but fall on
  // days 0 and 1.
  const bool sameDay = haveLast && lastShowHint / 86400 == serverTime / 86400;
  return forced || !sameDay;
}
