/*
 * Keeps the lobby's choices in profile files and one registry value, and derives the site
 * addresses from them. LoadLobbySettings and SaveLobbySettings both end in BuildDefaultUrls, so
 * the addresses follow the record after either. WriteStreamType and the manual mic functions work
 * on their file directly and leave the record alone.
 */
#include "client/LobbySettings.h"

#include <cstdio>
#include <iterator>

#include "client/SiteHost.h"
#include "platform/base/codepage.h"
#include "platform/base/profile.h"
#include "shell/CRegisterKey.h"
#include "shell/CTextConfig.h"
#include "shell/FileUtil.h"

namespace {

constexpr DWORD kValueChars = 128;
// The personal folder is a path: it gets the room of one.
constexpr DWORD kPathChars = 260;

// An absent key gives the empty text. The buffer size counts the terminator, so at most chars - 1
// characters are read; the returned count leaves it out, and the resize cuts the text to that
// length.
CString ReadText(const WCHAR* section, const WCHAR* key, const CString& file,
                 DWORD chars = kValueChars) {
  std::u16string buffer(chars, u'\0');
  const DWORD got =
      GetPrivateProfileStringW(section, key, u"", buffer.data(), chars, file.GetString());
  buffer.resize(got);
  return CString(buffer);
}

// Numbers are read like _wtol: an absent, empty or non-numeric value is 0.
int32_t ReadNumber(const WCHAR* section, const WCHAR* key, const CString& file,
                   DWORD chars = kValueChars) {
  const CString read = ReadText(section, key, file, chars);
  const std::u16string_view text = read.view();
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  // One sign at most is taken: "-+5" stops at the plus and reads as 0.
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t value = 0;
  // Stopping once the value passes INT32_MAX keeps the 64-bit sum from overflowing: "99999999999"
  // stops at 9999999999 after ten digits and is then clamped to 2147483647.
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && value <= INT32_MAX; ++i)
    value = value * 10 + (text[i] - u'0');
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(negative ? -value : value);
}

void WriteNumber(const WCHAR* section, const WCHAR* key, int32_t value, const CString& file) {
  CString text;
  text.Format(u"%d", value);
  WritePrivateProfileStringW(section, key, text.GetString(), file.GetString());
}

bool OpenAppRoot(CRegisterKey& key) {
  const CString root = GetConfigText(u"IDS_CONFIG_APPROOT");
  // An empty root text fails here, before Create could be called with no subkey name.
  return !root.IsEmpty() && key.Create(HKEY_CURRENT_USER, root, KEY_ALL_ACCESS) == ERROR_SUCCESS;
}

CString BackupPath() { return GetConfigText(u"IDS_VERSION_BACKUP_PATH"); }

}  // namespace

CString QueryValue(const CString& value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  CString out;
  // The bytes must be unsigned: a negative char would index outside kHex. For example, "é" is the
  // bytes C3 A9 and becomes "%C3%A9".
  for (unsigned char c : platform::Utf16ToUtf8(value.view())) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<WCHAR>(c);
    } else {
      out += u'%';
      out += static_cast<WCHAR>(kHex[c >> 4]);
      out += static_cast<WCHAR>(kHex[c & 15]);
    }
  }
  return out;
}

CString LobbySettings::GetUrl(const CString& key) const {
  const auto it = urls.find(key);
  return it != urls.end() ? it->second : CString();
}

CString GetConfigDatPath() { return GetUserDataDir(BackupPath()) + u"config.dat"; }

CString GetRoomDatPath(const CString& user_id_text) {
  return GetUserDataDir(BackupPath() + user_id_text) + u"/room.dat";
}

void LoadLobbySettings(LobbySettings& settings, CString& personal_path) {
  const CString file = GetConfigDatPath();
  settings.introducer = ReadText(u"Proxy", u"name", file);
  // An empty saved setup leaves setupName as it was, while introducer is overwritten even by an
  // empty text and then gets its default in BuildDefaultUrls.
  const CString setup = ReadText(u"Proxy", u"setup", file);
  if (!setup.IsEmpty()) settings.setupName = setup;
  settings.autoLogin = ReadNumber(u"Sysconfig", u"autologin", file);
  settings.startRun = ReadNumber(u"Sysconfig", u"startrun", file);
  settings.openSound = ReadNumber(u"Sysconfig", u"opensound", file);
  personal_path = ReadText(u"Sysconfig", u"path", file, kPathChars);
  settings.sendStreamType = ReadNumber(u"Media", u"send", file);
  settings.recvStreamType = ReadNumber(u"Media", u"recv", file);
  // A domain the site query already gave is kept; otherwise the last one saved, else the
  // deployment's default.
  if (settings.netInterface.IsEmpty()) settings.netInterface = GetConfiguredNetInterface();
  BuildDefaultUrls(settings, personal_path);
}

bool SaveLobbySettings(LobbySettings& settings, CString& personal_path) {
  // One write of the whole file (replaced atomically): a stop at any moment leaves either the
  // old settings or the new ones, never some keys of each.
  CString text[5];
  const int32_t values[5] = {settings.autoLogin, settings.startRun, settings.openSound,
                             settings.sendStreamType, settings.recvStreamType};
  for (int i = 0; i < 5; ++i) text[i].Format(u"%d", values[i]);
  // The entries hold raw pointers into text, so all five numbers are formatted first, and text
  // must stay unchanged until the write returns.
  const ProfileWrite writes[] = {
      {u"Sysconfig", u"autologin", text[0].GetString()},
      {u"Sysconfig", u"startrun", text[1].GetString()},
      {u"Sysconfig", u"opensound", text[2].GetString()},
      {u"Media", u"send", text[3].GetString()},
      {u"Media", u"recv", text[4].GetString()},
  };
  const bool saved =
      WritePrivateProfileStrings(GetConfigDatPath().GetString(), writes, std::size(writes)) != 0;
  if (!saved) std::fprintf(stderr, "lobby: the settings could not be saved\n");
  CRegisterKey key;
  // Runs even when the file write failed; the return value speaks for the file only.
  if (OpenAppRoot(key)) key.WriteString(u"Netinterface", settings.netInterface);
  BuildDefaultUrls(settings, personal_path);
  return saved;
}

// The values are matched by position, so their order must follow the fields of SavedLobbyValues;
// swapping two of the five integers would still compile.
SavedLobbyValues SavedValuesOf(const LobbySettings& s) {
  return SavedLobbyValues{s.autoLogin,      s.startRun,       s.openSound,
                          s.sendStreamType, s.recvStreamType, s.netInterface};
}

void BuildDefaultUrls(LobbySettings& settings, CString& personal_path) {
  // The introducer must be filled before channel is built from it, and netInterface must be set
  // before the call because the host comes from it.
  if (settings.introducer.IsEmpty())
    settings.introducer = GetConfigText(u"IDS_VERSION_BROAD_NAME") + u"_Default";
  if (personal_path.IsEmpty()) personal_path = GetUserDataDir(BackupPath());
  const CString host = BuildSiteHost(GetSiteHostLabel(), settings.netInterface);
  settings.bannerUrl = host + u"/clientImg/clientImg.htm";
  // Only the values are encoded, not the separator: introducer "A&B" with setup "x" gives
  // "A%26B&setup=x".
  const CString channel =
      QueryValue(settings.introducer) + u"&setup=" + QueryValue(settings.setupName);
  settings.urls[u"reg"] = host + u"/reg_c.aspx?introducer=" + channel;
  settings.urls[u"pwd"] = host + u"/getpwd.aspx";
  settings.urls[u"loginurl"] = host + u"/guest_info.aspx?introducer=" + channel;
  settings.urls[u"product"] = host + u"/zhuang.aspx?introducer=";
  settings.urls[u"idx"] = host + u"/useridx_get.aspx?id=";
}

bool WriteStreamType(int kind, int32_t value) {
  // Another kind leaves key null and returns before the file is touched.
  const WCHAR* key = kind == 1 ? u"send" : kind == 2 ? u"recv" : nullptr;
  if (key == nullptr) return false;
  WriteNumber(u"Media", key, value, GetConfigDatPath());
  return true;
}

int32_t ReadManualMic(const CString& user_id_text) {
  // Eight characters with the terminator leave room for seven digits, sign included.
  return ReadNumber(u"PriMic", u"manualmic", GetRoomDatPath(user_id_text), 8);
}

void WriteManualMic(const CString& user_id_text, int32_t value) {
  WriteNumber(u"PriMic", u"manualmic", value, GetRoomDatPath(user_id_text));
}
