// The keys of an open drop-down list inside each kind of skinned dialog: the room dialogs
// (which swallow Escape) and the resizable window base (which swallows Enter and Escape) leave
// Enter and Escape to an open list, and keep swallowing them with no list open.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/ctl/CComboBox.h"
#include "platform/wnd/test_harness.h"
#include "shell/BitmapPool.h"
#include "ui/CBaseSignDlg.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CComBoxEx.h"
#include "ui/CKtvBaseDlg.h"

namespace {

constexpr UINT kComboId = 1740;

// Counts what reaches the dialog's OK and Cancel; the list inside is made by the test.
template <typename Base>
class CountingDialog : public Base {
 public:
  using Base::Base;
  void OnOK() override { ++ok; }
  void OnCancel() override { ++cancel; }
  int ok = 0, cancel = 0;
};

class RoomDialog : public CountingDialog<CChatroomBaseDlg> {
 public:
  RoomDialog() : CountingDialog(nullptr, 346, 200) {}
};
class SealDialog : public CountingDialog<CBaseSignDlg> {
 public:
  SealDialog() : CountingDialog(nullptr, 346, 200) {}
};
class ResizableWindow : public CountingDialog<CKtvBaseDlg> {
 public:
  ResizableWindow() : CountingDialog(nullptr, 346, 200, FALSE) {}
};

struct Kind {
  const char* name;
  std::function<std::unique_ptr<CDialog>()> make;
  std::function<int(CDialog&)> ok, cancel;
  bool swallows_enter;  // with no list open, Enter does not reach OnOK either
};

template <typename T>
Kind KindOf(const char* name, bool swallows_enter) {
  return {name, [] { return std::make_unique<T>(); },
          [](CDialog& d) { return static_cast<T&>(d).ok; },
          [](CDialog& d) { return static_cast<T&>(d).cancel; }, swallows_enter};
}

class ListKeysInDialogs : public ::testing::Test {
 protected:
  void TearDown() override { delete Singleton<BitmapPool>::Instance(); }
  platform::wnd::Harness harness_;
};

TEST_F(ListKeysInDialogs, AnOpenListTakesEnterAndEscapeAndTheDialogStays) {
  const Kind kinds[] = {KindOf<RoomDialog>("room dialog", false),
                        KindOf<SealDialog>("seal dialog", false),
                        KindOf<ResizableWindow>("room window", true)};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::unique_ptr<CDialog> dialog = kind.make();
    ASSERT_TRUE(dialog->Create(CKtvBaseDlg::kTemplateId));
    dialog->ShowWindow(SW_SHOW);
    CComBoxEx combo;
    ASSERT_TRUE(combo.Create(
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
        CRect(20, 40, 140, 160), dialog.get(), kComboId));
    for (const char16_t* count : {u"1", u"10", u"30", u"66", u"99", u"188"}) combo.AddString(count);
    combo.SetCurSel(0);
    harness_.RunUntilIdle();
    CRect face;
    combo.GetWindowRect(&face);
    const auto open = [&] {
      harness_.Click(face.left + 10, face.CenterPoint().y);  // a click on the face drops it
      ASSERT_TRUE(combo.GetDroppedState());
      ASSERT_EQ(::GetFocus(), combo.m_hWnd);
    };

    // Down twice, Enter chooses; then Down, Escape closes without a choice.
    struct Step {
      UINT moves;
      UINT close;
      int chosen;
    } steps[] = {{2, VK_RETURN, 2}, {1, VK_ESCAPE, 2}, {3, VK_RETURN, 5}};
    for (const Step& step : steps) {
      SCOPED_TRACE(step.close);
      ASSERT_NO_FATAL_FAILURE(open());
      for (UINT i = 0; i < step.moves; ++i) harness_.Key(VK_DOWN);
      EXPECT_TRUE(combo.GetDroppedState()) << "Down moves in the open list";
      harness_.Key(step.close);
      EXPECT_FALSE(combo.GetDroppedState()) << "the key did not reach the list";
      EXPECT_EQ(combo.GetCurSel(), step.chosen);
      EXPECT_TRUE(dialog->IsWindowVisible());
      EXPECT_EQ(kind.ok(*dialog), 0);
      EXPECT_EQ(kind.cancel(*dialog), 0);
    }

    // With no list open Escape is swallowed as before, and so is Enter where the base says so.
    harness_.Key(VK_ESCAPE);
    EXPECT_EQ(kind.cancel(*dialog), 0);
    harness_.Key(VK_RETURN);
    EXPECT_EQ(kind.ok(*dialog), kind.swallows_enter ? 0 : 1);
    EXPECT_TRUE(dialog->IsWindowVisible());
    EXPECT_EQ(combo.GetCurSel(), 5);
    combo.DestroyWindow();
    dialog->DestroyWindow();
  }
}

}  // namespace
