// Edit controls: typing, limits, filters, selection, notifications, caret.
#include "tests/ctl/ctl_fixture.h"

using namespace ctltest;

namespace {

// Tests of the standard edit control, driven by injected keys, characters and mouse input as well
// as by messages. Results are read back from the control and from the WM_COMMAND notes its parent
// logged.
class Edit : public CtlTest {
 protected:
  // Takes the focus so that injected characters reach the control, then clears the log, so counts
  // in a test start after the notes sent by creation and focusing.
  HWND MakeEdit(DWORD style = 0) {
    HWND e = Make(WC_EDITW, u"", style | ES_AUTOHSCROLL, 10, 10, 200, 24, 5);
    SetFocus(e);
    harness.RunUntilIdle();
    wndtest::ClearLog();
    return e;
  }
  // Reads at most 255 characters; a longer text would come back cut.
  CString Text(HWND e) {
    WCHAR buffer[256];
    GetWindowTextW(e, buffer, 256);
    return CString(buffer);
  }
};

TEST_F(Edit, TypingInsertsAtTheCaretAndNotifiesEachChange) {
  HWND e = MakeEdit();
  Type(u"abc");
  EXPECT_EQ(Text(e), u"abc");
  EXPECT_EQ(CountNotes(5, EN_CHANGE), 3);
  SendMessageW(e, EM_SETSEL, 1, 2);  // select "b"
  Type(u"中");
  EXPECT_EQ(Text(e), u"a中c");
  // End puts the caret at 3, after "c"; Backspace removes that letter and leaves an empty
  // selection at 2.
  harness.Key(VK_END);
  harness.Key(VK_BACK);
  EXPECT_EQ(Text(e), u"a中");
  DWORD start = 0, end = 0;
  SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(end, 2u);
  EXPECT_TRUE(SendMessageW(e, EM_GETMODIFY, 0, 0));
  // The caret follows the text.
  POINT caret{};
  ASSERT_TRUE(GetCaretPos(&caret));
  EXPECT_GT(caret.x, 5);
  EXPECT_EQ(platform::ctl::CaretOwner(), e);
}

TEST_F(Edit, LimitNumberReadOnlyAndPassword) {
  HWND e = MakeEdit(ES_NUMBER);
  SendMessageW(e, EM_LIMITTEXT, 4, 0);
  // The letters are filtered out, "1234" fills the limit of 4, and the digits after it are refused
  // with EN_MAXTEXT.
  Type(u"12a34x56");
  EXPECT_EQ(Text(e), u"1234");
  EXPECT_GE(CountNotes(5, EN_MAXTEXT), 1);
  // WM_SETTEXT is not limited and sends EN_CHANGE for a single-line edit.
  wndtest::ClearLog();
  SetWindowTextW(e, u"1234567");
  EXPECT_EQ(Text(e), u"1234567");
  EXPECT_EQ(CountNotes(5, EN_CHANGE), 1);
  SendMessageW(e, EM_SETREADONLY, TRUE, 0);
  Type(u"9");
  EXPECT_EQ(Text(e), u"1234567");

  HWND pw = Make(WC_EDITW, u"", ES_PASSWORD, 10, 40, 200, 24, 6);
  EXPECT_EQ(SendMessageW(pw, EM_GETPASSWORDCHAR, 0, 0), u'*');
  EXPECT_EQ(SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0), 0);
}

TEST_F(Edit, SelectionMessagesClampAndReplace) {
  HWND e = MakeEdit();
  SetWindowTextW(e, u"hello world");
  // In the 11-character text, an end of -1 means the end of the text, a reversed pair comes back
  // sorted, and 100 is clamped to 11.
  struct Case {
    int start, end;
    DWORD lo, hi;
  } cases[] = {{0, -1, 0, 11}, {3, 5, 3, 5}, {5, 3, 3, 5}, {4, 100, 4, 11}};
  for (const Case& c : cases) {
    SendMessageW(e, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
    // Without pointers the range comes back packed: start in the low word, end in the high word.
    const DWORD sel = static_cast<DWORD>(SendMessageW(e, EM_GETSEL, 0, 0));
    EXPECT_EQ(LOWORD(sel), c.lo) << c.start << "," << c.end;
    EXPECT_EQ(HIWORD(sel), c.hi) << c.start << "," << c.end;
  }
  SendMessageW(e, EM_SETSEL, 0, 5);
  SendMessageW(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"bye"));
  EXPECT_EQ(Text(e), u"bye world");
  EXPECT_TRUE(SendMessageW(e, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(e), u"hello world");
}

TEST_F(Edit, MultiLineKeepsLinesAndFocusIsReported) {
  HWND other = Make(WC_BUTTONW, u"b", BS_PUSHBUTTON, 10, 100, 50, 20, 8);
  // Made directly, because MakeEdit clears the log and EN_SETFOCUS would be lost with it.
  HWND e = Make(WC_EDITW, u"", ES_MULTILINE | ES_WANTRETURN, 10, 40, 200, 60, 5);
  SetFocus(e);
  harness.RunUntilIdle();
  EXPECT_EQ(CountNotes(5, EN_SETFOCUS), 1);
  // The Enter character is stored as "\r\n", giving "ab\r\ncd", so the second line starts at index
  // 4.
  Type(u"ab\rcd");
  EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(e, EM_LINEINDEX, 1, 0), 4);
  // The argument is a character index, not a line number: 4 is the "c".
  EXPECT_EQ(SendMessageW(e, EM_LINELENGTH, 4, 0), 2);
  harness.Key(VK_BACK);
  harness.Key(VK_BACK);
  harness.Key(VK_BACK);  // removes "\r\n" as one
  EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 1);
  SetFocus(other);
  harness.RunUntilIdle();
  EXPECT_EQ(CountNotes(5, EN_KILLFOCUS), 1);
  EXPECT_EQ(platform::ctl::CaretOwner(), nullptr);
}

TEST_F(Edit, ClickPlacesTheCaretAndDragSelects) {
  HWND e = MakeEdit();
  SetWindowTextW(e, u"abcdefgh");
  const DWORD p4 = static_cast<DWORD>(SendMessageW(e, EM_POSFROMCHAR, 4, 0));
  const int x4 = static_cast<SHORT>(LOWORD(p4));
  // The control sits at x 10 in the parent, so its own x4 becomes 10 + x4 there before X()
  // converts it to screen coordinates.
  harness.MouseDown(X(10 + x4), Y(15));
  // 150 pixels in lies beyond the last letter, so the selection runs from 4 to the end at 8.
  harness.MouseMove(X(10 + 150), Y(15));
  harness.MouseUp(X(10 + 150), Y(15));
  const DWORD sel = static_cast<DWORD>(SendMessageW(e, EM_GETSEL, 0, 0));
  EXPECT_EQ(LOWORD(sel), 4);
  EXPECT_EQ(HIWORD(sel), 8);
}

}  // namespace
