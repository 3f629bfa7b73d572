// Shared pieces of the options tests: the dialog inside a recording stand-in of the lobby
// window, with the lobby's settings record, an avatar table from a small fixture file and a
// logged-in user.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "client/HeadImageTable.h"
#include "client/LobbySettings.h"
#include "client/LobbyWndMessages.h"
#include "options/COptionDlg.h"
#include "platform/base/codepage.h"
#include "platform/base/process.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/dialog_fixture.h"

namespace options_test {

using dialog_test::ClickAt;
using dialog_test::Posted;
using dialog_test::RecordingWindow;
using dialog_test::SavedPicture;

inline std::string U8(const CString& text) { return platform::Utf16ToUtf8(text.view()); }
// Goes through c_str(), so the text ends at the first null character.
inline CString U16(const std::string& text) { return CString(platform::Utf8ToUtf16(text).c_str()); }

// Only the level varies between tests. The id 2147483648 is one more than a signed 32-bit integer
// can hold.
inline OwnUser MakeUser(int level) {
  OwnUser user;
  user.account = u"demo";
  user.nick = u"小明";
  user.accountText = u"旧密码1";
  user.idText = u"2147483648";
  user.headIndex = 2;
  user.level = level;
  user.kind = 1;
  user.lobbyValue2 = 2000;
  user.lobbyValue3 = 2;
  user.lobbyValue4 = 29;
  user.profileText1 = u"山西";
  user.profileText2 = u"临汾吕梁";
  return user;
}

class OptionsTest : public dialog_test::DialogTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_test::kEnvironment);
    ASSERT_TRUE(lobby_.Make());
    const std::string table = app_test::PrivateRoot() + "/imageheader.xml";
    // The unnamed stream closes at the end of this statement, so the file is complete before Load
    // reads it. Type 1 holds a repeated picture, a path-like "../1" and a 99 among its ordinary
    // entries.
    std::ofstream(table) << "<?xml version=\"1.0\" encoding=\"utf-8\"?><ImageHeaders>"
                            "<ImageHeader type=\"1\"><item pic=\"1\"/><item pic=\"2\"/>"
                            "<item pic=\"2\"/><item pic=\"../1\"/><item pic=\"99\"/>"
                            "<item pic=\"3\"/></ImageHeader>"
                            "<ImageHeader type=\"3\"><item pic=\"5\"/><item pic=\"6\"/>"
                            "</ImageHeader></ImageHeaders>";
    ASSERT_TRUE(heads_.Load(U16(table)));
    settings_.urls[u"savepwd"] = u"http://127.0.0.1:1/savepwd.aspx?sessionid=ab";
    settings_.manualMic = 0;
    dlg_.SetSettings(&settings_);
    dlg_.SetHeadImages(&heads_);
    // The lobby window must exist by now, as it is the parent, and the dialog already has its
    // settings and avatars.
    ASSERT_TRUE(dlg_.CreateHidden(&lobby_));
    Open(MakeUser(7));
  }
  void TearDown() override {
    // Removes any spawn hook a test has set, so that it cannot reach the next one.
    platform::SetSpawnHook({});
    dialog_test::DialogTest::TearDown();
  }

  // What the lobby does before every showing.
  void Open(const OwnUser& user) {
    dlg_.SetUserInfo(user);
    dlg_.SetSettings(&settings_);
    // Shows the current page again, so a second Open stays on the page the test had reached.
    dlg_.ShowPage(dlg_.page());
    dlg_.ShowWindow(SW_SHOW);
    harness_.RunUntilIdle();
  }
  // A click, then time enough that the next click is not a double click.
  void Click(CWnd& wnd, POINT point) {
    ClickAt(wnd.m_hWnd, point);
    harness_.RunUntilIdle();
    harness_.Advance(1000);
  }
  void Command(UINT id) {
    // SendMessage returns after the handler has run; the idle run then delivers what the handler
    // posted.
    dlg_.SendMessage(WM_COMMAND, id, 0);
    harness_.RunUntilIdle();
  }
  int Applied() const { return lobby_.Count(WM_LOBBY_OPTIONS_APPLIED); }
  // The handle is tested first, so a window that was never created counts as hidden.
  bool Visible(CWnd& wnd) const { return wnd.m_hWnd != nullptr && wnd.IsWindowVisible(); }

  RecordingWindow lobby_;
  LobbySettings settings_;
  HeadImageTable heads_;
  // Declared last and so destroyed first, while the lobby, settings and avatar table it was given
  // pointers to still exist.
  COptionDlg dlg_;
};

}  // namespace options_test
