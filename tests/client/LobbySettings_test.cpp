/*
 * Checks how the lobby settings are loaded, saved and turned into site addresses, against the
 * config file and a registry key under HKEY_CURRENT_USER. The fixture empties both stores before
 * each test. Tests then plant values in the file directly before a load, or read the file directly
 * after a save, so a mistake shared by load and save cannot hide itself. The site domain is the
 * one setting checked through the registry; the others go through the file.
 */
#include "client/LobbySettings.h"

#include "platform/base/file.h"
#include "platform/base/profile.h"
#include "shell/CRegisterKey.h"
#include "shell/FileUtil.h"
#include "tests/app/AppTestEnvironment.h"

namespace {

class LobbySettingsTest : public ::testing::Test {
 protected:
  // What a test saves outlives it: the domain stored by the save test would otherwise turn up as
  // the first-start default. The results of the two deletions are ignored because the file or the
  // value may not exist yet.
  void SetUp() override {
    ASSERT_TRUE(app_test::kEnvironment);
    unsetenv("PLINOVO_SITE_NETINTERFACE");
    DeleteFileW(GetConfigDatPath().GetString());
    CRegisterKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, u"Software\\Plinovo", KEY_ALL_ACCESS), ERROR_SUCCESS);
    key.DeleteValue(u"Netinterface");
  }
  // A null value removes the key from its section, which is how a test makes a setting absent
  // again.
  void Write(const WCHAR* section, const WCHAR* key, const WCHAR* value) {
    WritePrivateProfileStringW(section, key, value, GetConfigDatPath().GetString());
  }
  // A missing key reads as empty text, so an empty result cannot tell an absent key from an empty
  // value. Text beyond 63 characters is cut.
  CString Read(const WCHAR* section, const WCHAR* key) {
    WCHAR buffer[64] = {};
    GetPrivateProfileStringW(section, key, u"", buffer, 64, GetConfigDatPath().GetString());
    return buffer;
  }
};

TEST_F(LobbySettingsTest, FirstStartGivesTheDefaults) {
  LobbySettings settings;
  CString personal;
  LoadLobbySettings(settings, personal);
  EXPECT_EQ(settings.autoLogin, 0);
  EXPECT_EQ(settings.startRun, 0);
  EXPECT_EQ(settings.sendStreamType, 0);
  EXPECT_EQ(settings.recvStreamType, 0);
  EXPECT_EQ(settings.manualMic, 2);
  EXPECT_EQ(settings.introducer, CString(u"Plinovo_Default"));
  EXPECT_EQ(personal, GetUserDataDir(u"\\Plinovo\\"));
  EXPECT_EQ(settings.netInterface, CString(u"127.0.0.1")) << "the text table's default";
  EXPECT_EQ(settings.bannerUrl, CString(u"http://127.0.0.1/clientImg/clientImg.htm"));
  EXPECT_EQ(settings.GetUrl(u"reg"),
            CString(u"http://127.0.0.1/reg_c.aspx?introducer=Plinovo_Default&setup="));
  EXPECT_EQ(settings.GetUrl(u"loginurl"),
            CString(u"http://127.0.0.1/guest_info.aspx?introducer=Plinovo_Default&setup="));
  EXPECT_EQ(settings.GetUrl(u"pwd"), CString(u"http://127.0.0.1/getpwd.aspx"));
  EXPECT_EQ(settings.GetUrl(u"product"), CString(u"http://127.0.0.1/zhuang.aspx?introducer="));
  EXPECT_EQ(settings.GetUrl(u"idx"), CString(u"http://127.0.0.1/useridx_get.aspx?id="));
  // An unknown address name gives empty text, not an error.
  EXPECT_EQ(settings.GetUrl(u"missing"), CString());
}

TEST_F(LobbySettingsTest, ReloadRebuildsTheAddressesAndKeepsTheSiteDomainAndSetup) {
  Write(u"Proxy", u"name", u"chan&x=1");
  // Left raw, the & and = would start a second query parameter. Escaped, they become %26 and %3D,
  // and the space in the setup name becomes %20.
  Write(u"Proxy", u"setup", u"setup 2.exe");
  Write(u"Sysconfig", u"autologin", u"1");
  Write(u"Media", u"send", u"abc");
  Write(u"Media", u"recv", u"2");
  LobbySettings settings;
  settings.netInterface = u"127.0.0.1:8080";  // as the site query gave it
  CString personal;
  LoadLobbySettings(settings, personal);
  Write(u"Proxy", u"setup", nullptr);  // absent now: the loaded name stays
  LoadLobbySettings(settings, personal);
  EXPECT_EQ(settings.autoLogin, 1);
  EXPECT_EQ(settings.sendStreamType, 0) << "not a number reads as automatic";
  EXPECT_EQ(settings.recvStreamType, 2);
  EXPECT_EQ(settings.setupName, CString(u"setup 2.exe"));
  // Built from scratch on every load; the channel values cannot change the query.
  EXPECT_EQ(
      settings.GetUrl(u"reg"),
      CString(u"http://127.0.0.1:8080/reg_c.aspx?introducer=chan%26x%3D1&setup=setup%202.exe"));
}

TEST_F(LobbySettingsTest, SaveWritesFlagsStreamsAndTheDomainOnly) {
  LobbySettings settings;
  settings.autoLogin = 1;
  // A value above 1 shows that the number itself is written, not just on or off.
  settings.openSound = 4;
  settings.sendStreamType = 2;
  settings.netInterface = u"site.example";
  settings.introducer = u"kept";
  CString personal = u"D:\\mine";
  SaveLobbySettings(settings, personal);
  EXPECT_EQ(Read(u"Sysconfig", u"autologin"), CString(u"1"));
  EXPECT_EQ(Read(u"Sysconfig", u"opensound"), CString(u"4"));
  EXPECT_EQ(Read(u"Media", u"send"), CString(u"2"));
  EXPECT_EQ(Read(u"Proxy", u"name"), CString()) << "the save never writes the channel";
  EXPECT_EQ(Read(u"Sysconfig", u"path"), CString());
  CRegisterKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, u"Software\\Plinovo", KEY_ALL_ACCESS), ERROR_SUCCESS);
  CString domain;
  ASSERT_EQ(key.ReadString(u"Netinterface", domain), ERROR_SUCCESS);
  EXPECT_EQ(domain, CString(u"site.example"));

  // The next process starts from the saved domain.
  LobbySettings next;
  LoadLobbySettings(next, personal);
  EXPECT_EQ(next.netInterface, CString(u"site.example"));
  EXPECT_EQ(personal, GetUserDataDir(u"\\Plinovo\\")) << "the save never writes the path";
}

TEST_F(LobbySettingsTest, StreamTypesAndThePrivateMicAreWrittenAtOnce) {
  // The first argument picks the key: 1 writes send, 2 writes recv, and 3 is refused.
  EXPECT_TRUE(WriteStreamType(1, 1));
  EXPECT_TRUE(WriteStreamType(2, 2));
  EXPECT_FALSE(WriteStreamType(3, 1));
  EXPECT_EQ(Read(u"Media", u"send"), CString(u"1"));
  EXPECT_EQ(Read(u"Media", u"recv"), CString(u"2"));

  // The id is 2^32 + 5, so cut to 32 bits it would be 5; that is why user 5 must still read 0
  // after the write.
  const CString big_id = u"4294967301";  // beyond 32 bits: its own file, never another user's
  EXPECT_EQ(ReadManualMic(big_id), 0);
  WriteManualMic(big_id, 1);
  EXPECT_EQ(ReadManualMic(big_id), 1);
  EXPECT_EQ(ReadManualMic(u"5"), 0);
  EXPECT_TRUE(GetRoomDatPath(big_id).Find(u"4294967301") > 0);
}

}  // namespace
