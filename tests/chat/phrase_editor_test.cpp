// The phrase editor and its parts: the numbered text list (marker, selection, clicks), the
// modal entry editor behind add and modify, the save button's rule, the saved list handed to
// the owner, and the phrase file's round trip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/wnd/test_harness.h"
#include "room/chat/CBulletinList.h"
#include "room/chat/CEditBulletinDlg.h"
#include "room/chat/CEditChatDlg.h"
#include "room/chat/PhraseFile.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/test_output.h"

namespace {

CString Native(const std::string& path) { return CString(path.c_str()); }

// The owner of the phrase editor: keeps a copy of each saved list while the message lasts.
class PhraseOwner : public CWnd {
 public:
  std::vector<std::vector<CString>> saved;
  BOOL Make() {
    return CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400, nullptr, nullptr);
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_PHRASES_SAVED) {
      saved.push_back(*reinterpret_cast<const std::vector<CString>*>(lparam));
      return 0;
    }
    return CWnd::WindowProc(message, wparam, lparam);
  }
};

// A parent that records the list's click messages.
class ClickParent : public CWnd {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> clicks;
  BOOL Make() {
    return CreateEx(0, nullptr, u"parent", WS_POPUP | WS_VISIBLE, 100, 100, 300, 300, nullptr,
                    nullptr);
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_LIST_ITEM_CLICK) clicks.emplace_back(wparam, lparam);
    return CWnd::WindowProc(message, wparam, lparam);
  }
};

TEST(BulletinList, MarkerLastOccurrenceAndRowText) {
  struct Case {
    const char16_t* entry;
    const char16_t* marker;
    int at;
    const char16_t* row;  // row 1
  } cases[] = {
      {u"hello", u"#M#", -1, u" 2  hello"},
      {u"hello#M#", u"#M#", 5, u" 2  hello"},
      {u"a#M#b#M#", u"#M#", 5, u" 2  a#M#b"},  // the text before the last one keeps the first
      {u"#M#", u"#M#", 0, u" 2  "},
      {u"a#M#M#", u"#M#", 1, u" 2  a"},
      {u"hello", u"", -1, u" 2  hello"},  // an empty marker marks nothing (and ends)
      {u"", u"", -1, u" 2  "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CBulletinList::FindLastMarker(c.entry, c.marker), c.at)
        << CString(c.entry).GetLength();
    bool marked = false;
    EXPECT_EQ(CBulletinList::RowText(1, c.entry, c.marker, &marked), CString(c.row));
    EXPECT_EQ(marked, c.at >= 0);
  }
}

TEST(BulletinList, ClicksSelectAndTellTheParentAndDeletingMovesTheSelectionUp) {
  platform::wnd::Harness harness;
  ClickParent parent;
  ASSERT_TRUE(parent.Make());
  CBulletinList list;
  ASSERT_TRUE(list.CreateList(CRect(10, 10, 210, 210), &parent, 3901, 22));
  for (const char16_t* text : {u"one", u"two", u"three"}) list.AddItem(text);
  list.Relayout();
  harness.RunUntilIdle();
  EXPECT_EQ(list.GetSelectedItem(), nullptr);  // nothing selected before the first click

  CRect row1 = list.GetItemRect(1);
  list.ClientToScreen(&row1);
  harness.Click(row1.left + 20, row1.top + 5);
  ASSERT_NE(list.GetSelectedItem(), nullptr);
  EXPECT_EQ(*list.GetSelectedItem(), CString(u"two"));
  // A right click below the rows selects nothing.
  ::PostMessageW(list.m_hWnd, WM_RBUTTONDOWN, 0, MAKELPARAM(20, 150));
  harness.RunUntilIdle();
  ASSERT_EQ(parent.clicks.size(), 2u);
  EXPECT_EQ(parent.clicks[0], std::make_pair(WPARAM{0}, LPARAM{1}));
  EXPECT_EQ(parent.clicks[1], std::make_pair(WPARAM{1}, LPARAM{-1}));
  EXPECT_EQ(list.GetSelectedIndex(), -1);

  // Deleting the selected row selects the one before; the last row at selection 0 leaves -1.
  harness.Advance(1000);  // not a double click
  harness.Click(row1.left + 20, row1.top + 5);
  list.DeleteItem(1);
  ASSERT_NE(list.GetSelectedItem(), nullptr);
  EXPECT_EQ(*list.GetSelectedItem(), CString(u"one"));
  list.DeleteItem(7);  // out of range: nothing
  EXPECT_EQ(list.items().size(), 2u);
  list.DeleteItem(0);
  list.DeleteItem(0);
  EXPECT_TRUE(list.items().empty());
  EXPECT_EQ(list.GetSelectedIndex(), -1);
  EXPECT_EQ(list.m_nItemCount, 0);
}

class PhraseEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(owner_.Make());
    ASSERT_TRUE(editor_.CreateEditor(&owner_));
    harness_.RunUntilIdle();
  }
  bool Enabled(UINT id) { return editor_.GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }
  void Press(UINT id) {
    editor_.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(editor_.GetDlgItem(static_cast<int>(id))->m_hWnd));
    harness_.RunUntilIdle();
  }
  // The next modal entry editor gets `text` and is answered with OK (or Cancel).
  void AnswerEntryEditor(const CString& text, bool ok, CString* shown = nullptr) {
    harness_.OnIdle([text, ok, shown] {
      HWND edit = ::GetFocus();
      ASSERT_NE(edit, nullptr);
      CWnd* entry = CWnd::FromHandle(edit);
      ASSERT_EQ(entry->GetDlgCtrlID(), static_cast<int>(CEditBulletinDlg::kEditId));
      if (shown != nullptr) entry->GetWindowText(*shown);
      entry->SetWindowText(text);
      const UINT id = ok ? CEditBulletinDlg::kOkId : CEditBulletinDlg::kCancelId;
      ::SendMessageW(::GetParent(edit), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    });
  }
  // A picture of the editor for a person to look at.
  void SavePicture() {
    harness_.RunUntilIdle();
    harness_.SavePng(editor_.m_hWnd, plinovo_test::TestOutputPath("phrase_editor.png"));
  }
  void ClickRow(int row) {
    editor_.list().SendMessage(WM_LBUTTONDOWN, 0,
                               MAKELPARAM(20, editor_.list().GetItemRect(row).top + 5));
    harness_.RunUntilIdle();
  }

  platform::wnd::Harness harness_;
  PhraseOwner owner_;
  CEditChatDlg editor_;
};

TEST_F(PhraseEditorTest, SaveIsEnabledExactlyWhileTheListHoldsAnEntry) {
  EXPECT_FALSE(Enabled(CEditChatDlg::kModifyId));
  EXPECT_FALSE(Enabled(CEditChatDlg::kDeleteId));
  // Save is usable before anything happened, but without an owner it hands nothing on.
  EXPECT_TRUE(Enabled(CEditChatDlg::kSaveId));
  Press(CEditChatDlg::kSaveId);
  EXPECT_TRUE(owner_.saved.empty());

  editor_.SetPhrases({}, owner_.m_hWnd);
  EXPECT_FALSE(Enabled(CEditChatDlg::kSaveId));
  editor_.SetPhrases({u"hi", u"bye"}, owner_.m_hWnd);
  harness_.RunUntilIdle();
  EXPECT_TRUE(Enabled(CEditChatDlg::kSaveId));
  EXPECT_EQ(editor_.list().m_nItemCount, 2);

  // A click on a row enables modify and delete; deleting both rows disables all three.
  ClickRow(1);
  EXPECT_TRUE(Enabled(CEditChatDlg::kModifyId));
  Press(CEditChatDlg::kDeleteId);
  EXPECT_TRUE(Enabled(CEditChatDlg::kSaveId));
  EXPECT_TRUE(Enabled(CEditChatDlg::kDeleteId));  // the row before is selected now
  Press(CEditChatDlg::kDeleteId);
  EXPECT_TRUE(editor_.list().items().empty());
  EXPECT_FALSE(Enabled(CEditChatDlg::kSaveId));
  EXPECT_FALSE(Enabled(CEditChatDlg::kModifyId));
  EXPECT_FALSE(Enabled(CEditChatDlg::kDeleteId));

  // Adding through the entry editor enables save again; an empty text or Cancel adds nothing.
  AnswerEntryEditor(u"", true);
  Press(CEditChatDlg::kAddId);
  AnswerEntryEditor(u"not me", false);
  Press(CEditChatDlg::kAddId);
  EXPECT_TRUE(editor_.list().items().empty());
  EXPECT_FALSE(Enabled(CEditChatDlg::kSaveId));
  AnswerEntryEditor(u"你好", true);
  Press(CEditChatDlg::kAddId);
  ASSERT_EQ(editor_.list().items().size(), 1u);
  EXPECT_EQ(editor_.list().items()[0], CString(u"你好"));
  EXPECT_TRUE(Enabled(CEditChatDlg::kSaveId));
  EXPECT_FALSE(harness_.stuck());
}

TEST_F(PhraseEditorTest, ModifyEditsTheSelectedEntryAndSaveHandsTheListToTheOwner) {
  editor_.SetPhrases({u"first", u"second"}, owner_.m_hWnd);
  harness_.RunUntilIdle();
  ClickRow(0);
  CString shown;
  AnswerEntryEditor(u"changed", true, &shown);
  Press(CEditChatDlg::kModifyId);
  EXPECT_EQ(shown, CString(u"first"));
  // An entry may become empty through modify.
  ClickRow(1);
  AnswerEntryEditor(u"", true);
  Press(CEditChatDlg::kModifyId);
  Press(CEditChatDlg::kSaveId);
  ASSERT_EQ(owner_.saved.size(), 1u);
  EXPECT_EQ(owner_.saved[0], (std::vector<CString>{u"changed", u""}));
  editor_.ShowWindow(SW_SHOW);
  SavePicture();
  EXPECT_FALSE(harness_.stuck());
}

TEST(PhraseFile, RoundTripDuplicatesAndFailures) {
  const std::string dir = plinovo_test::MakeTestFolder("phrases");
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/chat.xml";
  {
    std::ofstream out(path);
    out << "<?xml version='1.0' encoding='UTF-8'?><chats>"
           "<chat index=\"3\" text=\"three\"/><!-- note -->"
           "<chat index=\"1\" text=\"one &amp; &lt;b&gt;\"/>"
           "<chat index=\"3\" text=\"again\"/>"
           "<chat index=\" 12x\" text=\"twelve\"/></chats>";
  }
  PhraseMap phrases{{9, u"kept"}};
  ASSERT_TRUE(LoadPhraseFile(Native(path), u"chats", u"chat", phrases));
  EXPECT_EQ(phrases, (PhraseMap{{1, u"one & <b>"}, {3, u"three"}, {12, u"twelve"}}));

  // Written in index order and read back whole.
  phrases[2] = u"引号\"和'撇号";
  ASSERT_TRUE(SavePhraseFile(Native(path), u"chats", u"chat", phrases));
  PhraseMap back;
  ASSERT_TRUE(LoadPhraseFile(Native(path), u"chats", u"chat", back));
  EXPECT_EQ(back, phrases);
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_LT(text.find("index=\"1\""), text.find("index=\"2\""));
  EXPECT_LT(text.find("index=\"2\""), text.find("index=\"3\""));

  // A missing file leaves the phrases; a folder that does not exist cannot be written.
  EXPECT_FALSE(LoadPhraseFile(Native(dir + "/none.xml"), u"chats", u"chat", back));
  EXPECT_EQ(back, phrases);
  EXPECT_FALSE(SavePhraseFile(Native(dir + "/no/such/chat.xml"), u"chats", u"chat", phrases));
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
