// The room's mike windows, pop-out window and mike toolbar against the decode and capture
// libraries (their test controls: no relay, no capture threads). The room window is a
// recorder of the media messages the windows post and send.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/CDC.h"
#include "platform/gdi/image.h"
#include "platform/media/kydec/kydec_test_control.h"
#include "platform/media/kyenc/kyenc_test_control.h"
#include "platform/wnd/layered_window.h"
#include "platform/wnd/test_harness.h"
#include "room/core/RoomMessages.h"
#include "room/media/AvMedia.h"
#include "room/media/CAVToolDlg.h"
#include "room/media/CAVWaveCtrl.h"
#include "room/media/CAvActMike.h"
#include "room/media/CAvMikeCtrl.h"
#include "room/media/CAvPopMike.h"
#include "room/media/CAvPriMike.h"
#include "room/media/CAvPubMike.h"
#include "room/media/CAvVideoWnd.h"
#include "tests/test_output.h"
#include "tests/test_patience.h"
#include "tests/ui/SkinEnvironment.h"

namespace {

using platform::wnd::Harness;

// The room window: keeps every media message (WM_AV_*) and the pop-out's closing message.
class RoomRecorder : public CWnd {
 public:
  struct Seen {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
  };
  // Kept in arrival order, which the own-mike test relies on when it reads seen[0] and seen[1]. It
  // keeps growing until a test clears it, so tests clear it just before the action they check.
  std::vector<Seen> seen;
  // Narrows by wparam because its meaning depends on the message: a button number for
  // WM_AV_MIKE_BUTTON, the address of the CAvMikeCtrl for WM_AV_PRIVATE_MIKE.
  size_t Count(UINT message, WPARAM wparam) const {
    return std::count_if(seen.begin(), seen.end(),
                         [&](const Seen& s) { return s.message == message && s.wparam == wparam; });
  }
  size_t Count(UINT message) const {
    return std::count_if(seen.begin(), seen.end(),
                         [&](const Seen& s) { return s.message == message; });
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    // A range check, so a media message is recorded only if its number lies between these two.
    // Returning 0 ends the handling here, and everything else goes on to CWnd.
    if (message >= WM_AV_MIKE_STATE && message <= WM_AV_SEND_MIC_STATE) {
      seen.push_back({message, wparam, lparam});
      return 0;
    }
    return CWnd::WindowProc(message, wparam, lparam);
  }
};

// A window that records the toolbar's and the pop-out's messages to their owner.
class OwnerRecorder : public CWnd {
 public:
  std::vector<std::pair<UINT, WPARAM>> seen;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    // Only the message and its wparam are kept. For the toolbar the wparam is the command, which
    // is what the button table compares. Both messages are swallowed, so nothing reacts to them
    // and the sender stays as it was.
    if (message == CAVToolDlg::kCommandMessage || message == CAvPopMike::kClosedMessage) {
      seen.emplace_back(message, wparam);
      return 0;
    }
    return CWnd::WindowProc(message, wparam, lparam);
  }
};

// Returns the log lines that start with the prefix, whole and in call order, so a caller can
// compare them with an exact list. An empty result means that no such call was logged.
std::vector<std::string> Matching(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

// A null pointer or an object without a window counts as not visible, so callers can pass a part
// that may not exist yet. IsWindowVisible also needs every parent to be visible: a shown child of
// a hidden mike gives false.
bool Visible(CWnd* wnd) { return wnd && wnd->GetSafeHwnd() && wnd->IsWindowVisible(); }

class MikeWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)ui_test::kSkinEnvironment;
    // The test controls are set before AvMedia::Init so that the libraries are already offline,
    // silent and manual when it runs. The room window comes before it too, because Init takes its
    // handle.
    kydec_test::SetOffline(true);
    kydec_test::SetSoundOutput(false);
    kyenc_test::SetManual(true);
    room_.CreateEx(0, CWnd::DefaultClassName(), u"room", WS_POPUP | WS_VISIBLE, 100, 100, 900, 700,
                   nullptr, nullptr);
    ASSERT_TRUE(AvMedia::Init(AvImagePaths{}, room_.m_hWnd));
    // Calls made during Init are dropped here, so each test's log starts with its own calls.
    kydec_test::ClearCallLog();
    kyenc_test::ClearCallLog();
  }
  // The mike windows go before AvMedia is shut down. The switches are global to the libraries, so
  // they are put back last for the tests that run later in the same process.
  void TearDown() override {
    for (CAvMikeCtrl* ctrl : {&pub_, &pri_, &act_}) ctrl->DestroyWindow();
    AvMedia::Shutdown();
    kydec_test::SetOffline(false);
    kydec_test::SetSoundOutput(true);
    kyenc_test::SetManual(false);
  }

  // The slot doubles as the decoder channel: slot 2 shows up as "channel=2" in the call log. The
  // size of 240 by 200 is what later geometry checks build on, such as 240 - 6 for the toolbar
  // width. The returned reference belongs to pub_, so fetch it again after pub_ has been destroyed
  // and rebuilt.
  CAvPubMike& MakePublic(const char16_t* id = u"1001", int slot = 2) {
    pub_.CreateWindows(kMikeKindPublic, &room_);
    pub_.Move(10, 10, 240, 200);
    pub_.SetUser(id, u"alice", slot);
    harness_.RunUntilIdle();
    return *pub_.GetPubMike();
  }
  // The window is created but not shown. The hidden-mike test depends on this, and tests that need
  // it on screen call pri_.Show(true) themselves.
  CAvPriMike& MakePrivate() {
    pri_.CreateWindows(kMikeKindPrivate, &room_);
    pri_.Move(300, 10, 240, 200);
    pri_.SetUser(u"2002", u"bob", 5);
    harness_.RunUntilIdle();
    return *pri_.GetPriMike();
  }
  // No Move here, unlike the other two, so the window keeps its own full size of 454 by 361, which
  // the collapse test expects.
  CAvActMike& MakeActing() {
    act_.CreateWindows(kMikeKindActing, &room_);
    act_.SetUser(u"3003", u"carol", 13);
    harness_.RunUntilIdle();
    return *act_.GetActMike();
  }
  // The encoder exists once a transfer was started (manual: nothing is sent).
  void StartEncoder() {
    ASSERT_NE(AvMedia::StartTransfer(u"127.0.0.1", 1, u"127.0.0.1", AvKeyBlock{}, 1), 0);
    kyenc_test::ClearCallLog();
  }
  // Sends the mike the same message a toolbar click produces, with the command in wparam, so no
  // button position is needed. The queue is then drained because the mike may answer with posted
  // messages.
  void PostToolCommand(CWnd& mike, int command) {
    mike.SendMessage(CAVToolDlg::kCommandMessage, command, 0);
    harness_.RunUntilIdle();
  }

  // Members are destroyed in reverse order, so the mikes go before the room window that owns them,
  // and the harness goes last.
  Harness harness_;
  RoomRecorder room_;
  CAvMikeCtrl pub_, pri_, act_;
};

// ---- Toolbar -------------------------------------------------------------------------------

TEST_F(MikeWindowsTest, ToolbarButtonsAndCellsFollowKindAndFlags) {
  OwnerRecorder owner;
  owner.CreateEx(0, CWnd::DefaultClassName(), u"owner", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr);
  // A rect without width means this kind of toolbar has no such button. Unused cells are -1, and
  // reacts tells whether a click must reach the owner.
  struct Case {
    int kind;
    int flags;
    int command;
    RECT rect;
    std::array<int, 3> cells;
    bool reacts;
  };
  // Buttons are 18 wide and start every 21 pixels from x = 3, so the public ones sit at 3, 24, 45
  // and 66. The acting toolbar has no pop-out button, so its video button moves up to 3. The first
  // cell is the picture itself, the second is added when that half is off, and the third when the
  // off button can still be clicked, as in {3, 4, 5} for the own mike's audio.
  const Case cases[] = {
      {CAVToolDlg::kPublic, 0, CAVToolDlg::kPopOut, {3, 0, 21, 18}, {6, -1, -1}, true},
      {CAVToolDlg::kPublic, 0, CAVToolDlg::kVideo, {24, 0, 42, 18}, {0, -1, -1}, true},
      {CAVToolDlg::kPublic, 0, CAVToolDlg::kSnapshot, {66, 0, 84, 18}, {8, -1, -1}, true},
      {CAVToolDlg::kPublic, 0, CAVToolDlg::kClose, {0, 0, 0, 0}, {-1, -1, -1}, true},
      // Video off, not own, switch bits derived (cleared): cell 1 only, clicks ignored.
      {CAVToolDlg::kPublic, kMikeVideoOff, CAVToolDlg::kVideo, {24, 0, 42, 18}, {0, 1, -1}, false},
      {CAVToolDlg::kPublic,
       kMikeVideoOff | kMikeVideoSwitch,
       CAVToolDlg::kVideo,
       {24, 0, 42, 18},
       {0, 1, -1},
       false},
      // Kept switch bits make the off button switchable.
      {CAVToolDlg::kPrivate,
       kMikeVideoOff | kMikeVideoSwitch | kMikeKeepSwitch,
       CAVToolDlg::kVideo,
       {24, 0, 42, 18},
       {0, 1, 2},
       true},
      // The own mike's toggles always react.
      {CAVToolDlg::kPrivate,
       kMikeAudioOff | kMikeOwn,
       CAVToolDlg::kAudio,
       {45, 0, 63, 18},
       {3, 4, 5},
       true},
      {CAVToolDlg::kPrivate, kMikeAudioOff, CAVToolDlg::kAudio, {45, 0, 63, 18}, {3, 4, -1}, false},
      {CAVToolDlg::kActing, 0, CAVToolDlg::kPopOut, {0, 0, 0, 0}, {-1, -1, -1}, true},
      {CAVToolDlg::kActing, 0, CAVToolDlg::kVideo, {3, 0, 21, 18}, {0, -1, -1}, true},
      {CAVToolDlg::kActing, 0, CAVToolDlg::kAudio, {24, 0, 42, 18}, {3, -1, -1}, true},
      {CAVToolDlg::kActing, 0, CAVToolDlg::kSnapshot, {45, 0, 63, 18}, {8, -1, -1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " flags " + std::to_string(c.flags) +
                 " command " + std::to_string(c.command));
    // A new toolbar for each row, so flags from one row cannot leak into the next.
    CAVToolDlg tool(c.kind, &owner);
    ASSERT_TRUE(tool.Create());
    tool.SetWindowPos(nullptr, 0, 0, 200, 18, SWP_NOZORDER | SWP_NOACTIVATE);
    tool.SetFlags(c.flags);
    const RECT rect = tool.ButtonRect(c.command);
    EXPECT_EQ(rect.left, c.rect.left);
    EXPECT_EQ(rect.right, c.rect.right);
    EXPECT_EQ(rect.bottom, c.rect.bottom);
    EXPECT_EQ(tool.ButtonCells(c.command), c.cells);
    // Rows for an absent button end here, so their reacts value is not looked at.
    if (rect.right <= rect.left) continue;
    owner.seen.clear();
    // SendMessage takes client coordinates, and 5 pixels in from the button's corner is well
    // inside its 18 pixels. The queue is drained before looking, since the command may be posted.
    tool.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rect.left + 5, 5));
    harness_.RunUntilIdle();
    if (c.reacts) {
      ASSERT_EQ(owner.seen.size(), 1u);
      EXPECT_EQ(owner.seen[0].second, static_cast<WPARAM>(c.command));
    } else {
      EXPECT_TRUE(owner.seen.empty());
    }
  }
  // Private and acting toolbars close or collapse from the right edge; the public has none.
  CAVToolDlg acting(CAVToolDlg::kActing, &owner);
  ASSERT_TRUE(acting.Create());
  acting.SetWindowPos(nullptr, 0, 0, 200, 18, SWP_NOZORDER | SWP_NOACTIVATE);
  // Close is placed from the right edge. At a width of 200 it spans 179 to 197, the same 18 pixels
  // and 3 pixel margin as on the left.
  const RECT close = acting.ButtonRect(CAVToolDlg::kClose);
  EXPECT_EQ(close.left, 200 - 21);
  EXPECT_EQ(close.right, 200 - 3);
  EXPECT_EQ(acting.ButtonCells(CAVToolDlg::kClose)[0], 9);
  // The strip is a layered window shown at 200 of 255 over the video.
  EXPECT_EQ(acting.opacity(), 200);
  BYTE alpha = 0;
  DWORD flags = 0;
  // Asks the window system as well, because opacity() only shows what the object remembers and not
  // what was applied to the window.
  ASSERT_TRUE(GetLayeredWindowAttributes(acting.m_hWnd, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 200);
  EXPECT_EQ(flags, LWA_ALPHA);
}

TEST_F(MikeWindowsTest, ToolbarDerivesSwitchBitsUnlessKept) {
  OwnerRecorder owner;
  owner.CreateEx(0, CWnd::DefaultClassName(), u"owner", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr);
  CAVToolDlg tool(CAVToolDlg::kPublic, &owner);
  ASSERT_TRUE(tool.Create());
  // Without kMikeKeepSwitch the incoming switch bits are thrown away and rebuilt: a half gets its
  // bit exactly when it is on. In the second row video is off, so its passed bit is dropped, while
  // audio is on and gains one. With kMikeKeepSwitch the flags come back unchanged.
  const struct {
    int in, out;
  } cases[] = {
      {0, kMikeVideoSwitch | kMikeAudioSwitch},
      {kMikeVideoOff | kMikeVideoSwitch, kMikeVideoOff | kMikeAudioSwitch},
      {kMikeVideoOff | kMikeAudioOff | kMikeOwn, kMikeVideoOff | kMikeAudioOff | kMikeOwn},
      {kMikeKeepSwitch | kMikeAudioOff | kMikeAudioSwitch,
       kMikeKeepSwitch | kMikeAudioOff | kMikeAudioSwitch},
  };
  for (const auto& c : cases) {
    tool.SetFlags(c.in);
    EXPECT_EQ(tool.GetFlags(), c.out) << c.in;
  }
  tool.SetFlags(kMikeVideoOff);
  // The tip names what a click would do, not the present state: video is off, so it offers to turn
  // it on, while audio is on, so it offers to turn it off.
  EXPECT_EQ(tool.ToolTipText(CAVToolDlg::kVideo), CString(u"打开视频"));
  EXPECT_EQ(tool.ToolTipText(CAVToolDlg::kAudio), CString(u"关闭音频"));
}

// ---- Pop-out -------------------------------------------------------------------------------

TEST_F(MikeWindowsTest, PopOutZoomsBetweenItsLevelsAndClosesThroughTheOwner) {
  // Each level adds 56 to the width and 44 to the height: level 5 is 230 + 5 * 56 = 510 by 220 + 5
  // * 44 = 440.
  EXPECT_EQ(CAvPopMike::SizeForZoom(0).cx, 230);
  EXPECT_EQ(CAvPopMike::SizeForZoom(0).cy, 220);
  EXPECT_EQ(CAvPopMike::SizeForZoom(5).cx, 510);
  EXPECT_EQ(CAvPopMike::SizeForZoom(5).cy, 440);
  EXPECT_EQ(CAvPopMike::SizeForZoom(10).cx, 790);
  EXPECT_EQ(CAvPopMike::SizeForZoom(10).cy, 660);

  OwnerRecorder owner;
  owner.CreateEx(0, CWnd::DefaultClassName(), u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300,
                 nullptr, nullptr);
  CAvPopMike pop(nullptr);
  ASSERT_TRUE(pop.Create(&owner));
  CRect rect;
  pop.GetWindowRect(&rect);
  // The starting size is level 4: 230 + 4 * 56 = 454 and 220 + 4 * 44 = 396.
  EXPECT_EQ(rect.Width(), 454);
  EXPECT_EQ(rect.Height(), 396);

  // Without a source the window does not show.
  pop.ShowWindow(SW_SHOW);
  EXPECT_FALSE(pop.IsWindowVisible());

  CWnd source;
  source.CreateEx(0, CWnd::DefaultClassName(), u"src", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                  owner.m_hWnd, nullptr);
  pop.Attach(&source, &owner);
  // Attaching moves the source window itself into the pop-out, so its parent changes.
  EXPECT_EQ(source.GetParent(), &pop);
  pop.ShowWindow(SW_SHOW);
  ASSERT_TRUE(pop.IsWindowVisible());
  // SendMessage below uses client coordinates but the harness's MouseUp uses screen ones, so the
  // window's corner is added to land on the same spot.
  const CPoint origin = rect.TopLeft();
  for (int i = 0; i < 10; ++i) {
    pop.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));  // zoom in
    harness_.MouseUp(origin.x + 10, origin.y + 10);
    pop.GetWindowRect(&rect);
    // Starting at level 4, the sixth click (i = 5) reaches level 10. The four clicks after it must
    // change nothing, which shows that the level stops there.
    if (i == 5) {
      EXPECT_EQ(rect.Width(), 790);
    }
  }
  EXPECT_EQ(pop.zoom(), 10);
  EXPECT_EQ(rect.Width(), 790);
  EXPECT_EQ(rect.Height(), 660);
  // The window grew without moving, and the source fills the source area.
  EXPECT_EQ(rect.TopLeft(), origin);
  CRect placed;
  source.GetWindowRect(&placed);
  // The source gets the window less 6 in width and 44 in height, here 784 by 616. That is 224 by
  // 176 at level 0, so the shape stays the same at every level.
  EXPECT_EQ(placed.Width(), 790 - 6);
  EXPECT_EQ(placed.Height(), 660 - 44);

  pop.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 10));  // zoom out
  harness_.MouseUp(origin.x + 30, origin.y + 10);
  EXPECT_EQ(pop.zoom(), 9);
  pop.GetWindowRect(&rect);
  EXPECT_EQ(rect.Width(), 734);

  owner.seen.clear();
  // The close button is found from the right edge, so rect must be the one read after zooming out:
  // 734 - 10 = 724.
  pop.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rect.Width() - 10, 10));  // close
  harness_.MouseUp(origin.x + rect.Width() - 10, origin.y + 10);
  // Closing only tells the owner. The recorder does nothing with the message, so the pop-out keeps
  // its source until the Attach below.
  ASSERT_EQ(owner.seen.size(), 1u);
  EXPECT_EQ(owner.seen[0].first, CAvPopMike::kClosedMessage);
  pop.GetWindowRect(&rect);
  EXPECT_EQ(rect.TopLeft(), origin);  // a click without moving leaves the window in place
  // The source is detached before it is destroyed, because the pop-out outlives it and would
  // otherwise still refer to it.
  pop.Attach(nullptr, nullptr);
  source.DestroyWindow();
}

// ---- State changes --------------------------------------------------------------------------

TEST_F(MikeWindowsTest, PublicStateChangesDriveVideoLevelBarDecoderAndToolbar) {
  // flags matter only for kState; the toggles ignore them.
  struct Step {
    enum { kState, kToggleVideo, kToggleAudio } action;
    int flags;
  };
  // stored is what the control reports after the last step, and toolbar is the same state with the
  // switch bits the toolbar derives.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool video, level;
    std::vector<std::string> play;  // KYDEC_PlayPause lines of the last step
    int stored, toolbar;
  };
  const int vo = kMikeVideoOff, ao = kMikeAudioOff;
  // The decoder mode is 3 with both halves on, 2 with video off and 0 with both off. After a
  // toggle the next change skips the other half only in what is shown: the level bar stays visible
  // although the mode is 0 and the stored flags already hold both off bits. The skip bit is used
  // up by that change, so a second identical one hides the bar.
  const Case cases[] = {
      {"both on",
       {{Step::kState, 0}},
       true,
       true,
       {"KYDEC_PlayPause channel=2 mode=3"},
       0,
       kMikeVideoSwitch | kMikeAudioSwitch},
      {"video off",
       {{Step::kState, vo}},
       false,
       true,
       {"KYDEC_PlayPause channel=2 mode=2"},
       vo,
       vo | kMikeAudioSwitch},
      {"both off",
       {{Step::kState, vo | ao}},
       false,
       false,
       {"KYDEC_PlayPause channel=2 mode=0"},
       vo | ao,
       vo | ao},
      // The video toggle makes the next state change leave the audio half alone...
      {"after video toggle",
       {{Step::kState, 0}, {Step::kToggleVideo, 0}, {Step::kState, vo | ao}},
       false,
       true,
       {"KYDEC_PlayPause channel=2 mode=0"},
       vo | ao,
       vo | ao},
      // ...and only that one.
      {"second change after toggle",
       {{Step::kState, 0},
        {Step::kToggleVideo, 0},
        {Step::kState, vo | ao},
        {Step::kState, vo | ao}},
       false,
       false,
       {"KYDEC_PlayPause channel=2 mode=0"},
       vo | ao,
       vo | ao},
      {"after audio toggle",
       {{Step::kState, 0}, {Step::kToggleAudio, 0}, {Step::kState, vo | ao}},
       true,
       false,
       {"KYDEC_PlayPause channel=2 mode=0"},
       vo | ao,
       vo | ao},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAvPubMike& mike = MakePublic();
    for (const Step& step : c.steps) {
      // Cleared before every step, so only the last step's calls are left to compare with play.
      kydec_test::ClearCallLog();
      if (step.action == Step::kState) pub_.SetState(step.flags, 1);
      // The toggles go through the mike's command handling and not through SetState, since it is
      // the command that marks the other half to be skipped.
      if (step.action == Step::kToggleVideo) PostToolCommand(mike, CAVToolDlg::kVideo);
      if (step.action == Step::kToggleAudio) PostToolCommand(mike, CAVToolDlg::kAudio);
      harness_.RunUntilIdle();
    }
    CAvMikeParts& parts = mike.parts();
    EXPECT_EQ(Visible(parts.video()), c.video);
    // Being visible is not enough: the video must sit in the mike itself and not in a pop-out.
    if (c.video) {
      EXPECT_EQ(parts.video()->GetParent(), &mike);
    }
    EXPECT_EQ(Visible(parts.level_bar()), c.level);
    EXPECT_EQ(Matching(kydec_test::CallLog(), "KYDEC_PlayPause"), c.play);
    EXPECT_EQ(pub_.GetState(), c.stored);
    EXPECT_EQ(parts.toolbar()->GetFlags(), c.toolbar);
    // Destroyed so that the next row's MakePublic builds a fresh mike without leftover skip or
    // closed bits.
    pub_.DestroyWindow();
  }
}

TEST_F(MikeWindowsTest, TogglesPostTheNewHalvesToTheRoom) {
  CAvPubMike& mike = MakePublic();
  pub_.SetState(kMikeAudioOff, 1);
  room_.seen.clear();
  PostToolCommand(mike, CAVToolDlg::kVideo);
  ASSERT_EQ(room_.Count(WM_AV_MIKE_STATE), 1u);
  // The room is told which control changed, by the address of the CAvMikeCtrl and not of the inner
  // mike window. The lparam carries just the off bits of both halves.
  EXPECT_EQ(room_.seen.back().wparam, reinterpret_cast<WPARAM>(&pub_));
  EXPECT_EQ(room_.seen.back().lparam, kMikeVideoOff | kMikeAudioOff);
  // SetState stores the flags it is given, but a toggle adds more: the video's switch bit, the
  // mark that it was closed here, and the skip for the audio half.
  EXPECT_EQ(pub_.GetState(),
            kMikeAudioOff | kMikeVideoSwitch | kMikeVideoOff | kMikeVideoClosed | kMikeSkipAudio);
  PostToolCommand(mike, CAVToolDlg::kAudio);
  EXPECT_EQ(room_.seen.back().lparam, kMikeVideoOff);
  // Audio was off, so this toggle turns it on: its off and closed bits go and its switch bit
  // appears. The skip changes sides, from audio to video, because it protects the half that was
  // not toggled. The mask leaves out the video bits.
  EXPECT_EQ(pub_.GetState() & (kMikeAudioOff | kMikeAudioClosed | kMikeSkipVideo | kMikeSkipAudio |
                               kMikeAudioSwitch),
            kMikeSkipVideo | kMikeAudioSwitch);
}

TEST_F(MikeWindowsTest, FreeSlotClearsNumberAndHidesToolbarButKeepsTheVideo) {
  CAvPubMike& mike = MakePublic();
  pub_.SetState(0, 1);
  pub_.SetPublicValue(12345);
  // The shown number is capped at 9999.
  EXPECT_EQ(mike.GetPublicValue(), 9999);
  // Shown by hand, as otherwise the check that a free slot hides it would pass without testing
  // anything.
  mike.parts().toolbar()->ShowWindow(SW_SHOWNOACTIVATE);
  pub_.SetState(kMikeSlotFree, 1);
  EXPECT_EQ(mike.GetPublicValue(), 0);
  // The free flag is acted on but not stored.
  EXPECT_EQ(pub_.GetState(), 0);
  EXPECT_FALSE(Visible(mike.parts().toolbar()));
  EXPECT_TRUE(Visible(mike.parts().video()));
}

TEST_F(MikeWindowsTest, HiddenPrivateMikeUpdatesOnlyItsToolbar) {
  CAvPriMike& mike = MakePrivate();
  pri_.SetState(kMikeVideoOff | kMikeAudioOff, 1);
  kydec_test::ClearCallLog();
  // The mike was never shown, so this change stops at the toolbar. The window keeps its earlier
  // flags with both halves off, while the control reports the new ones, with both switch bits
  // because neither off bit is set. The decoder gets no call.
  pri_.SetState(kMikePrivateEntry, 0);
  EXPECT_TRUE(Matching(kydec_test::CallLog(), "KYDEC_PlayPause").empty());
  EXPECT_EQ(mike.GetState(), kMikeVideoOff | kMikeAudioOff);
  EXPECT_EQ(pri_.GetState(), kMikePrivateEntry | kMikeVideoSwitch | kMikeAudioSwitch);
  EXPECT_FALSE(Visible(mike.parts().video()));
}

TEST_F(MikeWindowsTest, OwnMikeStartsCaptureThroughTheRoomAndStopsIt) {
  // The encoder must exist before the mike becomes the user's own, since starting capture calls
  // into it.
  StartEncoder();
  CAvPubMike& mike = MakePublic();
  room_.seen.clear();
  pub_.SetState(kMikeOwn, 1);
  // The camera message is sent and so arrives inside SetState. The microphone one is posted and is
  // only seen once the queue runs, which also fixes their order.
  harness_.RunUntilIdle();
  EXPECT_EQ(room_.Count(WM_AV_PREVIEW_STATE, 0), 2u);
  ASSERT_GE(room_.seen.size(), 2u);
  EXPECT_EQ(room_.seen[0].lparam, 1);  // the camera first, sent
  EXPECT_EQ(room_.seen[1].lparam, 2);  // then the microphone, posted
  CAvVideoWnd* preview = AvMedia::preview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->GetParent(), &mike);
  EXPECT_TRUE(preview->IsWindowVisible());
  // The level bar lies on whichever window shows the picture, here the preview, and returns to the
  // mike when video goes off.
  EXPECT_EQ(mike.parts().level_bar()->GetParent(), preview);
  EXPECT_FALSE(Matching(kyenc_test::CallLog(), "kyenc_resize_video").empty());
  // The own mike is not decoded.
  EXPECT_TRUE(Matching(kydec_test::CallLog(), "KYDEC_PlayPause").empty());

  kyenc_test::ClearCallLog();
  // The queue is not drained before the log is read, so both stops must happen inside SetState
  // itself.
  pub_.SetState(kMikeOwn | kMikeVideoOff | kMikeAudioOff, 1);
  const auto log = kyenc_test::CallLog();
  EXPECT_FALSE(Matching(log, "kyenc_stop_video").empty());
  EXPECT_FALSE(Matching(log, "kyenc_stop_audio").empty());
  EXPECT_FALSE(preview->IsWindowVisible());
  EXPECT_FALSE(Visible(mike.parts().level_bar()));
  EXPECT_EQ(mike.parts().level_bar()->GetParent(), &mike);

  // A snapshot on the own mike asks the preview for its next frame.
  PostToolCommand(mike, CAVToolDlg::kSnapshot);
  EXPECT_TRUE(preview->snapshot_requested());
}

TEST_F(MikeWindowsTest, PopOutTakesTheVideoAndGivesItBack) {
  CAvPubMike& mike = MakePublic();
  pub_.SetState(0, 1);
  // Fetched before the pop-out, so the checks below follow this one window as it changes parents.
  CAvVideoWnd* video = mike.parts().video();
  PostToolCommand(mike, CAVToolDlg::kPopOut);
  CAvPopMike* pop = mike.parts().popout();
  ASSERT_NE(pop, nullptr);
  EXPECT_TRUE(pop->IsWindowVisible());
  EXPECT_EQ(video->GetParent(), pop);
  // The level bar does not travel with the video. It waits on the mike and is put back on the
  // video when that returns.
  EXPECT_EQ(mike.parts().level_bar()->GetParent(), &mike);
  CRect pop_rect, mike_rect;
  pop->GetWindowRect(&pop_rect);
  mike.GetWindowRect(&mike_rect);
  EXPECT_EQ(pop_rect.left, mike_rect.left + 23);
  EXPECT_EQ(pop_rect.top, mike_rect.top + 23);

  // A second pop-out command brings the video back (through the closing message).
  PostToolCommand(mike, CAVToolDlg::kPopOut);
  EXPECT_FALSE(pop->IsWindowVisible());
  EXPECT_EQ(video->GetParent(), &mike);
  EXPECT_EQ(mike.parts().level_bar()->GetParent(), video);
  CRect placed;
  video->GetWindowRect(&placed);
  // Back in the mike, the video fills its area again: 240 - 6 = 234 by 200 - 25 = 175.
  EXPECT_EQ(placed.Width(), 240 - 6);
  EXPECT_EQ(placed.Height(), 200 - 25);

  // Video switched off while popped out: the pop-out gives its source back and hides.
  PostToolCommand(mike, CAVToolDlg::kPopOut);
  ASSERT_TRUE(pop->IsWindowVisible());
  // Nothing drains the queue after this, so the pop-out has to hide and let go of its source
  // within the state change.
  pub_.SetState(kMikeVideoOff, 1);
  EXPECT_FALSE(pop->IsWindowVisible());
  EXPECT_EQ(pop->source(), nullptr);
}

TEST_F(MikeWindowsTest, PrivateMikeClicksAndClose) {
  CAvPriMike& mike = MakePrivate();
  pri_.Show(true);
  pri_.SetState(0, 1);
  harness_.RunUntilIdle();
  ASSERT_TRUE(mike.IsWindowVisible());
  CRect before;
  mike.GetWindowRect(&before);

  // A click in the video area neither drags nor posts.
  room_.seen.clear();
  harness_.MouseDown(before.left + 100, before.top + 80);
  harness_.MouseMove(before.left + 140, before.top + 120);
  harness_.MouseUp(before.left + 140, before.top + 120);
  CRect after;
  mike.GetWindowRect(&after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(room_.Count(WM_AV_MIKE_BUTTON), 0u);

  // Button 1 reacts only while hovered.
  const RECT button = mike.parts().button_rect();
  // Sent straight to the window with no mouse move before it, so the button is not hovered and the
  // press must be ignored. The release that follows ends this press before the real one.
  mike.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(button.left + 3, button.top + 3));
  harness_.RunUntilIdle();
  EXPECT_EQ(room_.Count(WM_AV_MIKE_BUTTON, 1), 0u);
  mike.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(button.left + 3, button.top + 3));
  mike.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(button.left + 3, button.top + 3));
  mike.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(button.left + 3, button.top + 3));
  harness_.RunUntilIdle();
  EXPECT_EQ(room_.Count(WM_AV_MIKE_BUTTON, 1), 1u);
  // State 2 is seen while the button is held, before the release below.
  EXPECT_EQ(mike.parts().button_state(), 2);
  mike.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(button.left + 3, button.top + 3));
  harness_.RunUntilIdle();

  room_.seen.clear();
  PostToolCommand(mike, CAVToolDlg::kClose);
  EXPECT_EQ(room_.Count(WM_AV_PRIVATE_MIKE, reinterpret_cast<WPARAM>(&pri_)), 1u);
  EXPECT_FALSE(mike.IsWindowVisible());
  EXPECT_EQ(pri_.GetShowCmd(), 0);
  // Another user's mike: both halves of the next state change are skipped.
  EXPECT_EQ(mike.GetState() & (kMikeSkipVideoAudio | CAvPriMike::kClosedByViewer),
            kMikeSkipVideoAudio | CAvPriMike::kClosedByViewer);
  // Shown again by nobody: a show while the room hid it keeps it hidden.
  mike.ShowWindow(SW_SHOWNOACTIVATE);
  EXPECT_FALSE(mike.IsWindowVisible());
}

TEST_F(MikeWindowsTest, ActingMikeCollapsesAndExpandsKeepingItsRightEdge) {
  CAvActMike& mike = MakeActing();
  act_.Show(true);
  act_.SetState(kMikeVideoOff | kMikeAudioOff, 1);
  harness_.RunUntilIdle();
  CRect rect;
  mike.GetWindowRect(&rect);
  ASSERT_EQ(rect.Width(), 454);
  ASSERT_EQ(rect.Height(), 361);
  // The right edge is the fixed point for both directions. Going from 454 to 165 wide, the left
  // edge moves 289 pixels to the right.
  const int right = rect.right;

  PostToolCommand(mike, CAVToolDlg::kClose);
  EXPECT_TRUE(mike.collapsed());
  mike.GetWindowRect(&rect);
  EXPECT_EQ(rect.Width(), 165);
  EXPECT_EQ(rect.Height(), 42);
  EXPECT_EQ(rect.right, right);
  harness_.Advance(900);  // the animation runs while collapsed

  // Video coming on expands it again.
  act_.SetState(0, 1);
  // Read without draining the queue, as the expansion takes place inside SetState.
  mike.GetWindowRect(&rect);
  EXPECT_EQ(rect.Width(), 454);
  EXPECT_EQ(rect.right, right);
  EXPECT_FALSE(mike.collapsed());

  // Resized by the room from the collapsed size, it is not expanded by a state change.
  PostToolCommand(mike, CAVToolDlg::kClose);
  act_.Move(right, rect.top, 200, 60);
  // Video is already on from the earlier step, so it is turned off first. Otherwise the next call
  // would not be video coming on, which is what expands the bar.
  act_.SetState(kMikeVideoOff | kMikeAudioOff, 1);
  act_.SetState(0, 1);
  mike.GetWindowRect(&rect);
  EXPECT_EQ(rect.Width(), 200);

  // The expand spot of the collapsed bar always restores the full size.
  PostToolCommand(mike, CAVToolDlg::kClose);
  mike.GetClientRect(&rect);
  // The spot is measured from the right edge of the client area, so the width is read again after
  // collapsing.
  mike.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rect.right - 40, 20));
  harness_.RunUntilIdle();
  mike.GetWindowRect(&rect);
  EXPECT_EQ(rect.Width(), 454);
  EXPECT_EQ(rect.Height(), 361);
  EXPECT_FALSE(mike.collapsed());
}

TEST_F(MikeWindowsTest, HoverTimerShowsTheToolbarOverTheVideo) {
  CAvPubMike& mike = MakePublic();
  pub_.SetState(0, 1);
  CRect rect;
  mike.GetWindowRect(&rect);
  harness_.MouseMove(rect.left + 100, rect.top + 80);
  // Moving the mouse alone does not show the toolbar. The timer has to run, both here and when the
  // mouse has left.
  harness_.Advance(300);
  CAVToolDlg* toolbar = mike.parts().toolbar();
  EXPECT_TRUE(toolbar->IsWindowVisible());
  CRect bar;
  toolbar->GetWindowRect(&bar);
  // Both rectangles are in screen coordinates, so the 3 pixel inset can be compared directly with
  // the mike's corner.
  EXPECT_EQ(bar.left, rect.left + 3);
  EXPECT_EQ(bar.top, rect.top + 3);
  EXPECT_EQ(bar.Width(), 240 - 6);
  EXPECT_EQ(bar.Height(), 18);
  EXPECT_TRUE(harness_.SavePng(toolbar->m_hWnd, plinovo_test::TestOutputPath("mike_toolbar.png")));
  harness_.MouseMove(rect.right + 50, rect.bottom + 50);
  harness_.Advance(300);
  EXPECT_FALSE(toolbar->IsWindowVisible());
}

// ---- Pictures ------------------------------------------------------------------------------

COLORREF PixelOf(HBITMAP bitmap, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  // The bitmap that came with the DC is selected back before the DC is deleted, which frees the
  // caller's bitmap so that it can be deleted later. The caller keeps ownership.
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF colour = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return colour;
}

TEST_F(MikeWindowsTest, PublicSlotShowsAPushedFrame) {
  CAvPubMike& mike = MakePublic(u"1001", 2);
  pub_.SetPublicValue(12345);
  // Decoding must be running on channel 2 before a frame is pushed to it.
  ASSERT_NE(pub_.StartDecode(77, 2, false), 0);
  pub_.SetState(0, 1);
  harness_.RunUntilIdle();
  // A frame of one colour (B, G, R = 40, 160, 220) on the slot's channel.
  const int w = 64, h = 48;
  // 64 * 48 * 3 = 9216 bytes, three per pixel, rows one after another without padding.
  std::vector<uint8_t> bgr(static_cast<size_t>(w * h * 3));
  for (size_t i = 0; i < bgr.size(); i += 3) {
    bgr[i] = 40;
    bgr[i + 1] = 160;
    bgr[i + 2] = 220;
  }
  ASSERT_TRUE(kydec_test::PushFrame(AvMedia::decoder(), 2, w, h, bgr.data(), bgr.size()));
  harness_.RunUntilIdle();
  AvMedia::Display(2);
  harness_.RunUntilIdle();
  const std::string path = plinovo_test::TestOutputPath("mike_public_frame.png");
  ASSERT_TRUE(harness_.SavePng(mike.m_hWnd, path));
  HBITMAP picture = platform::gdi::LoadImageFile(path);
  ASSERT_NE(picture, nullptr);
  // A decode that outran the window thread's budget (a loaded machine) fills the bitmap later.
  ASSERT_TRUE(harness_.RunUntil([&] { return !platform::gdi::BitmapAwaitsPicture(picture); },
                                plinovo_test::PatientMs(8000)));
  // (120, 90) is near the middle of the 240 by 200 window. Blue comes first in the buffer but red
  // first in RGB(), so the bytes 40, 160, 220 are expected here as RGB(220, 160, 40). The second
  // point, at x = 1, lies in the narrow border left of the video.
  EXPECT_EQ(PixelOf(picture, 120, 90), RGB(220, 160, 40));  // the video
  EXPECT_NE(PixelOf(picture, 1, 100), RGB(220, 160, 40));   // the frame around it
  DeleteObject(picture);
  // Confirms that the decoder itself drew the frame, apart from what the saved picture shows.
  EXPECT_GT(kydec_test::Counters(AvMedia::decoder(), 2).drawn, 0u);
}

}  // namespace
