// Scroll state, tooltips, menus, message boxes and string resources.
#include <cstdio>
#include <fstream>

#include "tests/ctl/ctl_fixture.h"

using namespace ctltest;

namespace {

class Services : public CtlTest {};

TEST_F(Services, ScrollInfoClampsPageAndPosition) {
  HWND w = wndtest::MakeChild(top, 1, 0, 0, 50, 50, WS_CHILD | WS_VISIBLE | WS_VSCROLL);
  // The page is limited to the length of the range, max - min + 1, and the position to max - (page
  // - 1). With 0 to 100 and page 20, position 90 becomes 100 - 19 = 81. With 0 to 9, page 50
  // becomes 10, which leaves 0 as the only position. A page of 0 lets the position reach max. The
  // reversed range 5 to 2 acts as the single position 5.
  struct Case {
    int min, max;
    UINT page;
    int pos, want_pos;
    UINT want_page;
  } cases[] = {{0, 100, 20, 90, 81, 20}, {0, 100, 20, -5, 0, 20}, {0, 9, 50, 3, 0, 10},
               {10, 20, 0, 25, 20, 0}, {5, 2, 1, 4, 5, 1}};
  for (const Case& c : cases) {
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, c.min, c.max, c.page, c.pos, 0};
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), c.want_pos);
    SCROLLINFO out{sizeof(out), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &out));
    EXPECT_EQ(out.nPos, c.want_pos);
    EXPECT_EQ(out.nPage, c.want_page);
  }
  // SetScrollPos returns the position before the call, here the 5 left by the last case.
  EXPECT_EQ(SetScrollPos(w, SB_VERT, 3, TRUE), 5);
  // Made without a scroll bar style and never given scroll info, so there is nothing to report.
  HWND bare = wndtest::MakeChild(top, 2, 0, 0, 50, 50);
  SCROLLINFO none{sizeof(none), SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(bare, SB_HORZ, &none));
}

TEST_F(Services, ToolTipRecordsToolsTextsAndRelays) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_POPUP | WS_VISIBLE, 400, 100, 200, 100, nullptr, nullptr));
  CButton button;
  ASSERT_TRUE(button.Create(u"b", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 20), &parent, 1));
  CToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(&parent, TTS_ALWAYSTIP));
  EXPECT_FALSE(tip.IsWindowVisible());
  ASSERT_TRUE(tip.AddTool(&button, u"first"));
  // Replaces the text of the tool already added, so the count below stays at 1.
  tip.UpdateTipText(u"second", &button);
  CString text;
  tip.GetText(text, &button);
  EXPECT_EQ(text, u"second");
  EXPECT_EQ(tip.GetToolCount(), 1);
  // The message carries the button's own handle, which is how the relay finds the tool it belongs
  // to.
  MSG m{button.GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0, {}};
  tip.RelayEvent(&m);
  // The record is live: the checks after Activate read the new state through this same pointer.
  const auto* rec = platform::ctl::GetToolTipRecord(tip);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->relayed, 1);
  EXPECT_EQ(rec->hot_tool, button.GetSafeHwnd());
  tip.Activate(FALSE);
  EXPECT_FALSE(rec->active);
  EXPECT_EQ(rec->hot_tool, nullptr);
  EXPECT_EQ(platform::ctl::GetToolTipRecord(button), nullptr);
}

TEST_F(Services, PopupMenusAnswerThroughTheHookAndRefuseDisabledItems) {
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, 101, u"复制");
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING | MF_GRAYED, 102, u"粘贴");
  CMenu sub;
  sub.CreatePopupMenu();
  sub.AppendMenu(MF_STRING, 201, u"深");
  // Detach gives up the handle, because the parent menu now owns the submenu and destroys it along
  // with itself.
  menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), u"更多");
  // The search by command goes down into the submenu, and the return value is the state before the
  // change.
  EXPECT_EQ(menu.CheckMenuItem(201, MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(menu.GetMenuState(201, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(menu.GetMenuItemCount(), 4);
  // The item at position 3 opens a submenu, so it has no command id and gives -1.
  EXPECT_EQ(menu.GetMenuItemID(3), static_cast<UINT>(-1));

  // The hook captures this by reference, so each assignment below sets the answer to the next
  // TrackPopupMenu.
  UINT want = 0;
  platform::ctl::SetPopupMenuHook([&](const platform::ctl::PopupRequest& r) {
    EXPECT_EQ(r.owner, top);
    return want;
  });
  CWnd* owner = CWnd::FromHandle(top);
  // Finds the command by its text inside the submenu, giving 201.
  want = platform::ctl::FindMenuCommand(menu, u"深");
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, owner), 201);
  want = 102;  // grayed
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, owner), 0);
  want = 101;
  // Without TPM_RETURNCMD the result only tells success, and the choice reaches the owner as a
  // command once the queue has run.
  EXPECT_TRUE(menu.TrackPopupMenu(0, 10, 10, owner));
  harness.RunUntilIdle();
  EXPECT_EQ(CountNotes(101, 0), 1);
  // With no hook there is nobody to choose, so tracking returns 0.
  platform::ctl::SetPopupMenuHook(nullptr);
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, owner), 0);
  // One for each TrackPopupMenu call above, including the refused choice and the call without a
  // hook.
  EXPECT_EQ(wndtest::Count(top, WM_INITMENUPOPUP), 4);
}

TEST_F(Services, MessageBoxesAreAnsweredAndRecorded) {
  // The size check at the end counts from here, so boxes logged earlier must go.
  platform::ctl::ClearMessageBoxLog();
  platform::ctl::SetMessageBoxDefault(platform::ctl::MessageBoxDefault::kDecline);
  // Declining picks the negative button the box really has: No for Yes/No, Cancel for OK/Cancel.
  EXPECT_EQ(MessageBoxW(top, u"确定退出?", u"提示", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxW(top, u"x", u"t", MB_OKCANCEL), IDCANCEL);
  platform::ctl::SetMessageBoxDefault(platform::ctl::MessageBoxDefault::kAccept);
  EXPECT_EQ(MessageBoxW(top, u"x", u"t", MB_OKCANCEL), IDOK);
  platform::ctl::SetMessageBoxHook([](const platform::ctl::MessageBoxRequest& r) {
    return r.text == u"retry" ? IDRETRY : IDOK;
  });
  EXPECT_EQ(AfxMessageBox(u"retry", MB_RETRYCANCEL), IDRETRY);
  platform::ctl::SetMessageBoxHook(nullptr);
  // Three MessageBoxW calls and one AfxMessageBox, so boxes answered by the default and by the
  // hook share one log.
  ASSERT_EQ(platform::ctl::MessageBoxLog().size(), 4u);
  EXPECT_EQ(platform::ctl::MessageBoxLog()[0].text, u"确定退出?");
  EXPECT_EQ(platform::ctl::MessageBoxLog()[0].type, MB_YESNO);
}

TEST_F(Services, StringTableFileAndLoadString) {
  const std::string path = testing::TempDir() + "ctl_strings.xml";
  {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STRINGTABLE>\n"
           "<string id=\"20001\" value=\"欢迎&#10;光临\"/>\n<!-- note -->\n"
           "<string id=\"42\" value=\"plain\"/>\n<string id=\"x1\" value=\"skipped\"/>\n"
           "</STRINGTABLE>\n";
  }
  platform::ctl::ResetStringTableForTests();
  ASSERT_TRUE(platform::ctl::LoadStringTable(path));
  WCHAR buffer[8];
  // The returned length leaves out the terminator: two characters, the line break and two more
  // make 5.
  EXPECT_EQ(LoadStringW(nullptr, 20001, buffer, 8), 5);
  EXPECT_EQ(CString(buffer), u"欢迎\n光临");
  // A buffer of 4 holds three characters and the terminator, and the result is the length copied,
  // not the full length.
  EXPECT_EQ(LoadStringW(nullptr, 42, buffer, 4), 3);  // truncated
  EXPECT_EQ(CString(buffer), u"pla");
  EXPECT_EQ(LoadStringW(nullptr, 9999, buffer, 8), 0);
  {
    // Opening the path again empties the file, leaving a well-formed document whose root is not a
    // string table.
    std::ofstream out(path, std::ios::binary);
    out << "<other/>";
  }
  EXPECT_FALSE(platform::ctl::LoadStringTable(path));
  std::remove(path.c_str());
  platform::ctl::ResetStringTableForTests();
  // Asking twice for one id has to give one handle, not a new one per call.
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(20001)), LoadIconW(nullptr, MAKEINTRESOURCEW(20001)));
}

}  // namespace
