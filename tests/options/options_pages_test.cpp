// The system settings, file management and password pages with their settings files.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "client/Md5Hex.h"
#include "lobby/LobbyProtocol.h"
#include "options/FolderChooser.h"
#include "platform/base/autostart.h"
#include "platform/base/file.h"
#include "platform/base/known_folders.h"
#include "platform/base/path.h"
#include "platform/base/profile.h"
#include "shell/CRegisterKey.h"
#include "shell/CTextConfig.h"
#include "shell/TextUtil.h"
#include "tests/options/OptionsFixture.h"

namespace options_test {
namespace {

// A missing key, a missing section and an empty stored value all read as an empty string here, so
// a check against "" cannot tell them apart. The buffer holds 511 characters and the closing zero.
CString ReadIni(const CString& file, const WCHAR* section, const WCHAR* key) {
  WCHAR buffer[512] = {};
  GetPrivateProfileStringW(section, key, u"", buffer, 512, file.GetString());
  return CString(buffer);
}

// With a null key name the call fills the buffer with the section's key names instead of a value.
// A first character other than zero therefore means at least one key is left, and a section
// without keys counts as gone.
bool SectionExists(const CString& file, const WCHAR* section) {
  WCHAR buffer[512] = {};
  GetPrivateProfileStringW(section, nullptr, u"", buffer, 512, file.GetString());
  return buffer[0] != 0;
}

// Runs `spawned` calls into a list instead of starting programs.
struct SpawnRecorder {
  // Each entry is the program followed by its arguments, so a start with exactly one argument has
  // size 2 and the last argument is back().
  std::vector<std::vector<std::string>> calls;
  SpawnRecorder() {
    // The hook keeps a pointer to this recorder, so the recorder must stay where it was built. Its
    // destructor takes the hook out again before the list goes away.
    platform::SetSpawnHook([this](const std::string& program, const std::vector<std::string>& args,
                                  const std::string&) {
      std::vector<std::string> call{program};
      call.insert(call.end(), args.begin(), args.end());
      calls.push_back(call);
      // The caller sees a start that worked, with 4242 as a made-up process id, so the code under
      // test carries on as it would after a real start.
      return platform::SpawnResult{0, 4242};
    });
  }
  ~SpawnRecorder() { platform::SetSpawnHook({}); }
};

class OptionsPagesTest : public OptionsTest {
 protected:
  // The variable points the autostart folder at the private root, so a test that turns on starting
  // with the system writes its desktop entry there and not into the real user's configuration.
  void SetUp() override {
    OptionsTest::SetUp();
    xdg_ = app_test::PrivateRoot() + "/xdg";
    setenv("XDG_CONFIG_HOME", xdg_.c_str(), 1);
  }
  // Undoes what would outlive a test. The choosers capture test locals by reference, and those are
  // gone by now, so the chooser is dropped first. The Run key is created rather than opened, which
  // lets the delete run even when no test step made the key.
  void TearDown() override {
    SetFolderChooser({});
    unsetenv("XDG_CONFIG_HOME");
    CRegisterKey key;
    key.Create(HKEY_CURRENT_USER, CBasicsetPage::kRunKey, KEY_ALL_ACCESS);
    key.DeleteValue(CBasicsetPage::RunValueName());
    OptionsTest::TearDown();
  }
  std::string xdg_;
};

// The option lives in two places, the Run value and a desktop entry file, and both have to follow
// the box. The test switches it on, removes the Run value behind the page's back, then switches it
// on and off once more.
TEST_F(OptionsPagesTest, SystemPageStartsWithTheSystemThroughTheRunValueAndTheAutostartEntry) {
  dlg_.ShowPage(3);
  CBasicsetPage& page = dlg_.basic_page();
  EXPECT_EQ(page.start_run(), 0);
  const std::string entry = xdg_ + "/autostart/" + U8(CBasicsetPage::RunValueName()) + ".desktop";
  Click(page, page.hit_rect(CBasicsetPage::kStartRun).TopLeft() + CPoint(60, 5));  // its text
  EXPECT_EQ(page.start_run(), 1);
  CRegisterKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, CBasicsetPage::kRunKey, KEY_ALL_ACCESS), 0);
  CString value;
  ASSERT_EQ(key.ReadString(CBasicsetPage::RunValueName(), value), 0);
  // Only the end of the path is compared: a backslash, the value's own name and ".exe". The
  // desktop entry checked below holds the path of the running executable instead, in quotes.
  EXPECT_TRUE(value.view().ends_with((u"\\" + CBasicsetPage::RunValueName() + u".exe").view()));
  std::string text;
  ASSERT_TRUE(platform::ReadWholeFile(entry, text));
  EXPECT_NE(text.find("Exec=\"" + platform::ExecutablePath() + "\""), std::string::npos) << text;

  // Deleted outside the program: the next showing shows it cleared.
  ASSERT_EQ(key.DeleteValue(CBasicsetPage::RunValueName()), 0);
  dlg_.ShowPage(3);
  EXPECT_EQ(page.start_run(), 0);
  // The box was just shown cleared, so the first of these clicks sets it and the second clears it.
  // Clearing has to remove both the value and the entry file.
  Click(page, page.hit_rect(CBasicsetPage::kStartRun).CenterPoint());
  Click(page, page.hit_rect(CBasicsetPage::kStartRun).CenterPoint());
  EXPECT_NE(key.ReadString(CBasicsetPage::RunValueName(), value), 0);
  EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST_F(OptionsPagesTest, AutostartEntryNamesStayInsideTheirFolder) {
  // The first dot and both slashes each become an underscore while the other dots stay:
  // "../../evil" turns into "_._.._evil". With no slash left, the name cannot lead out of the
  // autostart folder.
  EXPECT_EQ(platform::AutostartEntryPath(u"../../evil"), xdg_ + "/autostart/_._.._evil.desktop");
  // Each of the two characters outside ASCII becomes one underscore. The empty name below gives an
  // empty path rather than a file called just ".desktop".
  EXPECT_EQ(platform::AutostartEntryPath(u"秀场"), xdg_ + "/autostart/__.desktop");
  EXPECT_EQ(platform::AutostartEntryPath(u""), "");
  ASSERT_TRUE(platform::WriteAutostartEntry(u"quoted", "/opt/a \"b\"/$x%y\\z"));
  std::string text;
  ASSERT_TRUE(platform::ReadWholeFile(xdg_ + "/autostart/quoted.desktop", text));
  // Two layers of escaping meet here. Quotes, the dollar sign and the backslash get a backslash
  // for the quoted argument, and then each backslash is doubled for the entry file. In the file a
  // quote reads as two backslashes and the quote, the single backslash becomes four, and the
  // percent sign is doubled because a lone one starts a field code.
  EXPECT_NE(text.find("Exec=\"/opt/a \\\\\"b\\\\\"/\\\\$x%%y\\\\\\\\z\"\n"), std::string::npos)
      << text;
  // A line break would end the Exec line early and let the rest of the path count as a line of its
  // own, so the write is refused.
  EXPECT_FALSE(platform::WriteAutostartEntry(u"broken", "/opt/a\nb"));
}

TEST_F(OptionsPagesTest, SystemPagePostsStreamTypesAndPrivateMicsAtOnceAndAutoLoginOnApply) {
  dlg_.ShowPage(3);
  CBasicsetPage& page = dlg_.basic_page();
  // A click posts at once, and clicking the choice that is already set posts again, which is why
  // the list below holds the first message twice. Sending over UDP gives the pair 1, 1 and
  // receiving over TCP gives 2, 2.
  Click(page, page.hit_rect(CBasicsetPage::kSendUdp).CenterPoint());
  Click(page, page.hit_rect(CBasicsetPage::kSendUdp).CenterPoint());
  Click(page, page.hit_rect(CBasicsetPage::kRecvTcp).CenterPoint());
  Click(page, page.hit_rect(CBasicsetPage::kManualMic).CenterPoint());
  const std::vector<Posted> expected = {{WM_LOBBY_STREAM_TYPE, 1, 1},
                                        {WM_LOBBY_STREAM_TYPE, 1, 1},
                                        {WM_LOBBY_STREAM_TYPE, 2, 2},
                                        {WM_LOBBY_MANUAL_MIC, 0, 1}};
  EXPECT_EQ(lobby_.received, expected);

  // Not offered: drawn off, clicks ignored.
  settings_.manualMic = 2;
  dlg_.ShowPage(3);
  // Cleared after the page is shown, so the check that follows sees only what the click itself
  // sent.
  lobby_.received.clear();
  Click(page, page.hit_rect(CBasicsetPage::kManualMic).CenterPoint());
  EXPECT_TRUE(lobby_.received.empty());
  EXPECT_EQ(page.manual_mic(), 2);

  // Auto login waits for apply.
  Click(page, page.hit_rect(CBasicsetPage::kAutoLogin).CenterPoint());
  EXPECT_EQ(settings_.autoLogin, 0);
  EXPECT_EQ(page.Apply(), 1);
  EXPECT_EQ(settings_.autoLogin, 1);
}

TEST_F(OptionsPagesTest, FilePageStoresThePersonalFolderAndKeepsItWhenBrowsingIsCancelled) {
  const CString config = GetConfigDatPath();
  // A null value deletes the key. Both keys must be gone before the page is shown, since the page
  // then falls back to the documents folder, which is the starting point this test needs.
  WritePrivateProfileStringW(u"Sysconfig", u"index", nullptr, config.GetString());
  WritePrivateProfileStringW(u"Sysconfig", u"path", nullptr, config.GetString());
  CFileMangerPage& page = dlg_.file_page();
  dlg_.ShowPage(2);
  EXPECT_EQ(page.choice(), CFileMangerPage::kDocumentsFolder);
  EXPECT_EQ(page.folder(), CFileMangerPage::DocumentsDataFolder());
  // The field shows the folder as the desktop writes it.
  CString documents;
  page.folder_field().GetWindowText(documents);
  const std::string shown_documents = platform::Utf16ToUtf8(documents.view());
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the text begins with this prefix.
  EXPECT_EQ(shown_documents.rfind(app_test::PrivateRoot() + "/documents/", 0), 0u)
      << shown_documents;
  EXPECT_EQ(shown_documents.find('\\'), std::string::npos) << shown_documents;

  const std::string own = app_test::PrivateRoot() + "/我的文件夹";
  std::filesystem::create_directories(own);
  Click(page, page.choice_rect(CFileMangerPage::kOwnFolder).CenterPoint());
  EXPECT_TRUE(page.browse_button().IsWindowEnabled());
  SetFolderChooser([&](CWnd*, const CString&, CString& folder) {
    folder = U16(own);
    return true;
  });
  // SendMessage returns only after the command is handled, so the chooser has already run and can
  // be replaced on the next line. The second chooser returns false, as a cancelled dialog does,
  // and the folder picked first has to stay.
  page.SendMessage(WM_COMMAND, CFileMangerPage::kBrowseId, 0);
  SetFolderChooser([](CWnd*, const CString&, CString&) { return false; });
  page.SendMessage(WM_COMMAND, CFileMangerPage::kBrowseId, 0);
  EXPECT_EQ(page.folder(), U16(own));
  // Applying stores the path together with index 2, which stands for the user's own folder, and
  // copies the path into the record's lobbyText.
  Command(COptionDlg::kApplyId);
  EXPECT_EQ(ReadIni(config, u"Sysconfig", u"path"), U16(own));
  EXPECT_EQ(ReadIni(config, u"Sysconfig", u"index"), CString(u"2"));
  EXPECT_EQ(dlg_.user_info().lobbyText, U16(own));

  // The next showing reads both back.
  Open(dlg_.user_info());
  dlg_.ShowPage(2);
  EXPECT_EQ(page.choice(), CFileMangerPage::kOwnFolder);
  EXPECT_EQ(page.folder(), U16(own));
  CString shown;
  page.folder_field().GetWindowText(shown);
  EXPECT_EQ(shown, U16(own));
}

// With lobbyText emptied, the folder can come only from the settings file. The page must load it
// from there and write the same path back, since an apply that took the record's empty text would
// wipe the stored folder.
TEST_F(OptionsPagesTest, AnOwnFolderStoredEarlierSurvivesAnApplyInANewRun) {
  const CString config = GetConfigDatPath();
  ASSERT_TRUE(WritePrivateProfileStringW(u"Sysconfig", u"path", u"/kept", config.GetString()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Sysconfig", u"index", u"2", config.GetString()));
  OwnUser user = MakeUser(7);
  user.lobbyText.Empty();  // the lobby's record does not carry the folder
  Open(user);
  dlg_.ShowPage(2);
  EXPECT_EQ(dlg_.file_page().folder(), CString(u"/kept"));
  EXPECT_EQ(dlg_.file_page().Apply(), 1);
  EXPECT_EQ(ReadIni(config, u"Sysconfig", u"path"), CString(u"/kept"));
}

TEST_F(OptionsPagesTest, AFolderTheSettingsFileCannotHoldIsNotShownAsApplied) {
  const CString config = GetConfigDatPath();
  ASSERT_TRUE(WritePrivateProfileStringW(u"Sysconfig", u"path", u"/old", config.GetString()));
  // Index 1 differs from the 2 that an own folder would store, so a save that wrote only one of
  // the two keys would show up in the checks at the end.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Sysconfig", u"index", u"1", config.GetString()));
  CFileMangerPage& page = dlg_.file_page();
  dlg_.ShowPage(2);
  Click(page, page.choice_rect(CFileMangerPage::kOwnFolder).CenterPoint());
  SetFolderChooser([](CWnd*, const CString&, CString& folder) {
    folder = u"/tmp/two\nlines";
    return true;
  });
  page.SendMessage(WM_COMMAND, CFileMangerPage::kBrowseId, 0);
  // Taken after browsing and before applying, so the later comparison shows that the failed apply
  // left the record alone. The path holds a line break, which a file with one value per line
  // cannot keep. The apply button staying enabled tells the user that the change is still pending.
  const CString before = dlg_.user_info().lobbyText;
  Command(COptionDlg::kApplyId);
  EXPECT_TRUE(dlg_.apply_button().IsWindowEnabled());
  EXPECT_EQ(dlg_.user_info().lobbyText, before);
  EXPECT_EQ(ReadIni(config, u"Sysconfig", u"path"), CString(u"/old"));
  EXPECT_EQ(ReadIni(config, u"Sysconfig", u"index"), CString(u"1"));
}

TEST_F(OptionsPagesTest, AKillDuringTheSaveLeavesTheOldOrTheNewPairNeverAMix) {
  const CString config = GetConfigDatPath();
  const ProfileWrite first[] = {{u"Sysconfig", u"path", u"/a/first"},
                                {u"Sysconfig", u"index", u"1"}};
  const ProfileWrite second[] = {{u"Sysconfig", u"path", u"/b/second"},
                                 {u"Sysconfig", u"index", u"2"}};
  // The file starts with a whole pair, so a child killed before its first write finishes still
  // leaves something valid to read. Later rounds start from whatever pair the last kill left.
  ASSERT_TRUE(WritePrivateProfileStrings(config.GetString(), first, 2));
  for (int round = 0; round < 20; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop, so it cannot run on into the rest of the test. Even
      // turns write the second pair and odd turns the first, so the file's content keeps changing.
      for (int i = 0;; ++i)
        WritePrivateProfileStrings(config.GetString(), i % 2 ? first : second, 2);
    }
    // The delay grows from 300 microseconds in round 0 to 13600 in round 19, so that the kills
    // land at different points of a save.
    std::this_thread::sleep_for(std::chrono::microseconds(300 + 700 * round));
    kill(child, SIGKILL);
    // Waiting for the child to end before reading makes sure no write is still under way. A mix
    // such as "/a/first" with "2" would then be a real leftover of the kill.
    waitpid(child, nullptr, 0);
    const CString path = ReadIni(config, u"Sysconfig", u"path");
    const CString index = ReadIni(config, u"Sysconfig", u"index");
    const bool old_pair = path == CString(u"/a/first") && index == CString(u"1");
    const bool new_pair = path == CString(u"/b/second") && index == CString(u"2");
    EXPECT_TRUE(old_pair || new_pair) << U8(path) << " " << U8(index);
  }
}

TEST_F(OptionsPagesTest, RestoreDeletesTheServerListAndExactlyThreeSections) {
  const CString config = GetConfigDatPath();
  const CString room = GetRoomDatPath(dlg_.user_info().idText);
  ASSERT_TRUE(WritePrivateProfileStringW(u"Plat", u"a", u"1", config.GetString()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Sysconfig", u"autologin", u"1", config.GetString()));
  // "Other" here and "Sysconfig" above are the controls: they sit beside the sections to be
  // deleted and have to survive. The three that go are "Plat" in the settings file and "Room" and
  // "PriMic" in the user's room file.
  for (const WCHAR* section : {u"Room", u"PriMic", u"Other"})
    ASSERT_TRUE(WritePrivateProfileStringW(section, u"k", u"v", room.GetString()));
  CRegisterKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, GetConfigText(u"IDS_CONFIG_APPROOT"), KEY_ALL_ACCESS), 0);
  ASSERT_EQ(key.WriteString(u"ServerAddrs", u"127.0.0.1:1"), 0);
  dlg_.ShowPage(2);
  dlg_.file_page().SendMessage(WM_COMMAND, CFileMangerPage::kRestoreId, 0);
  EXPECT_EQ(dlg_.file_page().restored(), 1);
  CString value;
  // ReadString returns 0 on success, so any other result means that the server list value is gone.
  EXPECT_NE(key.ReadString(u"ServerAddrs", value), 0);
  EXPECT_FALSE(SectionExists(config, u"Plat"));
  EXPECT_TRUE(SectionExists(config, u"Sysconfig"));
  EXPECT_FALSE(SectionExists(room, u"Room"));
  EXPECT_FALSE(SectionExists(room, u"PriMic"));
  EXPECT_TRUE(SectionExists(room, u"Other"));
}

TEST_F(OptionsPagesTest, OpenShowsOnlyAnExistingFolderAsOneArgument) {
  SpawnRecorder spawns;
  // The name holds blanks and a semicolon, which a shell would split into several words and
  // commands. It must reach the started program unchanged, as a single argument.
  const std::string folder = app_test::PrivateRoot() + "/a b; rm -rf x";
  std::filesystem::create_directories(folder);
  CFileMangerPage& page = dlg_.file_page();
  dlg_.ShowPage(2);
  Click(page, page.choice_rect(CFileMangerPage::kOwnFolder).CenterPoint());
  // The empty and the missing folder come first and must start nothing, so the one recorded call
  // can only belong to the last round.
  for (const std::string& chosen : {std::string(""), folder + "/missing", folder}) {
    SetFolderChooser([&](CWnd*, const CString&, CString& out) {
      out = U16(chosen);
      return true;
    });
    page.SendMessage(WM_COMMAND, CFileMangerPage::kBrowseId, 0);
    page.SendMessage(WM_COMMAND, CFileMangerPage::kOpenId, 0);
  }
  ASSERT_EQ(spawns.calls.size(), 1u);
  ASSERT_EQ(spawns.calls[0].size(), 2u);
  EXPECT_EQ(spawns.calls[0][1], folder);
}

class PasswordPageTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    dlg_.ShowPage(7);
    // The mark starts cleared, so this click turns password changing on for every test of this
    // fixture. A test that clicks it once more turns it off.
    Click(page(), page().mark_rect().CenterPoint());
    ASSERT_EQ(page().change_mark(), 1);
  }
  CPwdsafePage& page() { return dlg_.password_page(); }
  // The confirmation is filled last because a change to the new password empties it. In another
  // order it would be blank by the time Apply reads it.
  void Type(const WCHAR* old_text, const WCHAR* new_text, const WCHAR* confirm) {
    page().field(CPwdsafePage::kOldId).SetWindowText(old_text);
    page().field(CPwdsafePage::kNewId).SetWindowText(new_text);
    page().field(CPwdsafePage::kConfirmId).SetWindowText(confirm);
  }
};

TEST_F(PasswordPageTest, ApplyChecksTheOldPasswordAndTakesMatchingNewOnes) {
  const CString wrong_old = LoadResString(10135);
  const CString mismatch = LoadResString(10134);
  const struct {
    const WCHAR* old_text;
    const WCHAR* new_text;
    const WCHAR* confirm;
    int result;
    const WCHAR* stored;
    const CString* note;
  } cases[] = {
      {u"", u"", u"", 1, u"旧密码1", nullptr},         // nothing typed
      {u"旧密码1", u"", u"", 1, u"旧密码1", nullptr},  // nothing new
      {u"旧密码", u"新1", u"新1", 0, u"旧密码1", &wrong_old},
      {u"旧密码1", u"新1", u"新2", 0, u"旧密码1", &mismatch},
      {u"旧密码1", u"新密码2", u"新密码2", 1, u"新密码2", nullptr},
  };
  // Each case puts the stored password back first, because an accepted change replaces it. A null
  // note means an empty one, so the last row also shows that the mismatch text of the row before
  // is cleared by a good apply.
  for (const auto& c : cases) {
    dlg_.user_info().accountText = u"旧密码1";
    Type(c.old_text, c.new_text, c.confirm);
    EXPECT_EQ(page().Apply(), c.result) << U8(c.new_text);
    EXPECT_EQ(dlg_.user_info().accountText, CString(c.stored)) << U8(c.new_text);
    EXPECT_EQ(page().note(), c.note ? *c.note : CString()) << U8(c.new_text);
  }
  // With the mark off the fields are not read at all.
  Click(page(), page().mark_rect().CenterPoint());
  // These texts would fail both checks, as "x" is not the stored password and "y" differs from
  // "z". A result of 1 therefore shows that Apply skipped them.
  Type(u"x", u"y", u"z");
  EXPECT_EQ(page().Apply(), 1);
  EXPECT_FALSE(page().field(CPwdsafePage::kOldId).IsWindowEnabled());
}

TEST_F(PasswordPageTest, TypingAndLeavingTheFieldsAndShowingThePageAgain) {
  Type(u"旧密码1", u"abc", u"abc");
  // Editing the new password drops the earlier confirmation, so "abc" cannot go on standing as the
  // confirmation of "abcd".
  page().field(CPwdsafePage::kNewId).SetWindowText(u"abcd");
  EXPECT_EQ(page().field(CPwdsafePage::kConfirmId).GetWindowTextLength(), 0);
  page().field(CPwdsafePage::kConfirmId).SetWindowText(u"abce");
  // Setting text from code does not move the focus, so the notice of leaving the field is sent by
  // hand, with the field's id in the low word and the code in the high word. "abce" against "abcd"
  // then brings up the mismatch note without an apply.
  page().SendMessage(WM_COMMAND, MAKEWPARAM(CPwdsafePage::kConfirmId, EN_KILLFOCUS),
                     reinterpret_cast<LPARAM>(page().field(CPwdsafePage::kConfirmId).m_hWnd));
  EXPECT_EQ(page().note(), LoadResString(10134));
  EXPECT_EQ(page().field(CPwdsafePage::kNewId).GetLimitText(), 20u);
  // Showing the page again empties the fields and the note but keeps the mark on, which is why the
  // fields are still enabled.
  dlg_.ShowPage(7);
  for (UINT id : {CPwdsafePage::kOldId, CPwdsafePage::kNewId, CPwdsafePage::kConfirmId}) {
    EXPECT_EQ(page().field(id).GetWindowTextLength(), 0) << id;
    EXPECT_TRUE(page().field(id).IsWindowEnabled()) << id;
  }
  EXPECT_TRUE(page().note().IsEmpty());
}

TEST(PasswordChangeRequest, CarriesOnlyDigestsOfTheGbkBytes) {
  const gep_msg_22 change = BuildPasswordChange(u"旧密码1", u"新密码2");
  // GBK of "旧密码1" and "新密码2".
  const std::string old_gbk =
      "\xbe\xc9\xc3\xdc\xc2\xeb"
      "1";
  // The digit stands in a literal of its own because a hex escape takes in every hex digit that
  // follows: "\xeb2" written in one piece would be read as a single, too large escape.
  const std::string new_gbk =
      "\xd0\xc2\xc3\xdc\xc2\xeb"
      "2";
  const auto text = [](const gep_text& t) { return std::string(t.begin(), t.end()); };
  EXPECT_EQ(text(change.old_passwd), Md5HexText(old_gbk));
  EXPECT_EQ(text(change.new_passwd), Md5HexText(new_gbk));
}

TEST_F(OptionsTest, ProtectionLinkOpensOnlyTheSitesWebPage) {
  SpawnRecorder spawns;
  dlg_.ShowPage(8);
  harness_.RunUntilIdle();  // the link measures its text when it is first painted
  CPwdprotectPage& page = dlg_.protection_page();
  EXPECT_EQ(page.link().GetUrl(), settings_.GetUrl(u"savepwd"));
  Click(page.link(), POINT{5, 5});
  ASSERT_EQ(spawns.calls.size(), 1u);
  // The signed address reaches the browser through a page, never on a command line.
  const std::string forward = spawns.calls[0].back();
  EXPECT_EQ(forward.find("sessionid="), std::string::npos) << forward;
  std::stringstream text;
  text << std::ifstream(forward).rdbuf();
  EXPECT_NE(text.str().find("url=" + U8(settings_.GetUrl(u"savepwd"))), std::string::npos)
      << text.str();
  // The link takes its address when the page is shown, so the page is shown again after the
  // change. An address that is not a web address must start nothing, and the count stays at the 1
  // from the first click.
  settings_.urls[u"savepwd"] = u"javascript:alert(1)";
  dlg_.ShowPage(8);
  Click(page.link(), POINT{5, 5});
  EXPECT_EQ(spawns.calls.size(), 1u);
}

}  // namespace
}  // namespace options_test
