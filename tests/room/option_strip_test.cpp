// The option strip in a room window: what its controls post to the room, the checks' cells,
// the values the room passes back, the enable switches and the mike button's picture.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/HostMessages.h"
#include "client/OptionMessages.h"
#include "platform/wnd/test_harness.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "tests/app/AppTestEnvironment.h"

namespace {

// One message taken from the room's queue. The defaulted equality compares the number and both
// parameters, so a test can check a whole drained list, order included, with one EXPECT_EQ.
struct Posted {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool operator==(const Posted&) const = default;
};

// Builds a host window, a chat room inside it and a strip of fixed size. Tests drive the strip
// with synchronous SendMessage calls, then use Drain to read what it posted before the room
// handles it.
class OptionStripTest : public ::testing::Test {
 protected:
  OptionStripTest() {
    EXPECT_TRUE(app_test::kEnvironment);
    host_.CreateEx(0, nullptr, u"host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700), nullptr, 0);
    plugin_.reset(static_cast<CChatRoom*>(CreateChatRoomPlugin(1, &host_)));
    room_ = plugin_->window();
    harness_.RunUntilIdle();
    strip().MoveWindow(0, 0, 230, 67);
    harness_.RunUntilIdle();
    // Creating and sizing the room may leave messages queued, so the queue is emptied here and
    // each test's first Drain sees only its own.
    Drain();
  }
  // Destroy runs while plugin_ still owns the object, and the idle run then handles what is left
  // in the queue before the members are destroyed.
  ~OptionStripTest() override {
    plugin_->Destroy();
    harness_.RunUntilIdle();
  }
  COptionWnd& strip() { return room_->m_optionWnd; }

  // Takes the room's queued messages of the strip's kinds, in order.
  std::vector<Posted> Drain() {
    std::vector<Posted> out;
    MSG msg{};
    // The filter is a range of message numbers, and PM_REMOVE takes everything in it. Messages in
    // the range that are not listed below are therefore dropped, not left for the room. Nothing is
    // dispatched, so the room's handlers don't run for them.
    for (int i = 0; i < 100 && PeekMessageW(&msg, room_->m_hWnd, WM_ROOM_MIC_MENU,
                                            WM_PAGE_RECORD_SOURCE, PM_REMOVE);
         ++i) {
      if (msg.message == WM_ROOM_MIC_MENU || msg.message == WM_ROOM_OWNER_MENU ||
          msg.message == WM_ROOM_SHOW_OPTION_DLG || msg.message == WM_ROOM_OPEN_PAGE ||
          msg.message == WM_ROOM_SHOW_MEDIA_DLG || msg.message == WM_PAGE_VOLUME ||
          msg.message == WM_PAGE_MUTE)
        out.push_back({msg.message, msg.wParam, msg.lParam});
    }
    return out;
  }
  // Presses and releases two pixels inside the rectangle's top left corner. Both sends are
  // synchronous, so the check's new state can be read on return.
  void Click(const CRect& rect) {
    strip().SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(rect.left + 2, rect.top + 2));
    strip().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(rect.left + 2, rect.top + 2));
  }

  // Members are destroyed in reverse order: the plugin goes before the host window it was created
  // on, and the harness goes last.
  platform::wnd::Harness harness_;
  CWnd host_;
  std::unique_ptr<CChatRoom> plugin_;
  CChatRoomWnd* room_ = nullptr;
};

TEST_F(OptionStripTest, CommandsAndSlidersPostTheirMessagesToTheRoom) {
  ASSERT_TRUE(strip().HasWindow());
  struct Case {
    UINT id;
    Posted expected;
  } commands[] = {{1401, {WM_ROOM_MIC_MENU, 0, 0}},        {1402, {WM_ROOM_OWNER_MENU, 0, 0}},
                  {1403, {WM_ROOM_SHOW_OPTION_DLG, 0, 0}}, {1404, {WM_ROOM_OPEN_PAGE, 0, 1}},
                  {1405, {WM_ROOM_SHOW_MEDIA_DLG, 0, 0}},  {1408, {WM_ROOM_OPEN_PAGE, 0, 2}}};
  for (const Case& c : commands) {
    // The control id is in the low word and the click code in the high word. Ids 1404 and 1408
    // share one message and differ only in lparam, 1 and 2.
    strip().SendMessage(WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED), 0);
    EXPECT_EQ(Drain(), std::vector<Posted>{c.expected}) << c.id;
  }

  struct Slide {
    UINT message;
    WPARAM id;
    LPARAM position;
    std::vector<Posted> expected;
    LRESULT result;
  } slides[] = {
      {WM_SLIDER_POS_CHANGING, 1406, 40, {{WM_PAGE_VOLUME, 0, 40}}, 0},
      {WM_SLIDER_POS_CHANGED, 1406, 41, {{WM_PAGE_VOLUME, 0, 41}}, 0},
      {WM_SLIDER_POS_CHANGED, 1407, 100, {{WM_PAGE_VOLUME, 2, 100}}, 0},
      {WM_SLIDER_POS_CHANGING, 1406, 130, {}, 1},
  };
  // Changing and changed notifications both post the volume at once. Slider 1406 posts with wparam
  // 0 and 1407 with 2. Position 130 is refused: the strip returns 1 and posts nothing.
  for (const Slide& s : slides) {
    EXPECT_EQ(strip().SendMessage(s.message, s.id, s.position), s.result) << s.position;
    EXPECT_EQ(Drain(), s.expected) << s.position;
  }

  // A real drag on the speaker slider reaches the room through the strip.
  CSkinSlider& speaker = strip().slider(COptionWnd::kSpeakerSliderId);
  CRect track;
  speaker.GetClientRect(&track);
  // A client rectangle's right edge is exclusive, so right - 1 is the last pixel inside the
  // slider, which must give the full position of 100.
  speaker.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(track.right - 1, 2));
  speaker.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(track.right - 1, 2));
  // Only the slider's own notifications run, so the room's queue keeps what the strip posts.
  MSG msg{};
  for (int i = 0; i < 10 && PeekMessageW(&msg, strip().m_hWnd, WM_SLIDER_POS_CHANGING,
                                         WM_SLIDER_POS_CHANGED, PM_REMOVE);
       ++i)
    DispatchMessageW(&msg);
  const std::vector<Posted> dragged = Drain();
  ASSERT_FALSE(dragged.empty());
  // Press and release may each cause a notification, so only the final volume is fixed.
  EXPECT_EQ(dragged.back(), (Posted{WM_PAGE_VOLUME, 0, 100}));
}

TEST_F(OptionStripTest, ChecksPostMutesAndFollowTheMixer) {
  EXPECT_EQ(strip().mic_check(), 1);
  Click(strip().MicCheckRect());
  EXPECT_EQ(strip().mic_check(), 0);
  // One click on the mike check posts two mutes, for kind 2 and then kind 1. The lparam is the
  // inverse of the check: 1 when it goes off, 0 when it comes back on.
  EXPECT_EQ(Drain(), (std::vector<Posted>{{WM_PAGE_MUTE, 2, 1}, {WM_PAGE_MUTE, 1, 1}}));
  Click(strip().MicCheckRect());
  EXPECT_EQ(Drain(), (std::vector<Posted>{{WM_PAGE_MUTE, 2, 0}, {WM_PAGE_MUTE, 1, 0}}));

  Click(strip().SpeakerCheckRect());
  EXPECT_EQ(strip().speaker_check(), 0);
  EXPECT_EQ(Drain(), (std::vector<Posted>{{WM_PAGE_MUTE, 0, 1}}));
  Click(strip().SpeakerCheckRect());
  EXPECT_EQ(strip().speaker_check(), 1);
  Drain();

  // The right half of a check picture is not part of its hit rectangle.
  const CRect mic = strip().MicCheckRect();
  // Click adds two pixels of its own, so the press lands at mic.right + 3.
  Click(CRect(mic.right + 1, mic.top, mic.right + 5, mic.bottom));
  EXPECT_EQ(strip().mic_check(), 1);
  EXPECT_TRUE(Drain().empty());

  // Muted states from the mixer: equal to the check means the check was wrong.
  struct Case {
    WPARAM kind;
    LPARAM value;
    int mic;
    int speaker;
  } cases[] = {{4, 0, 1, 1}, {4, 1, 1, 0},   {4, 1, 1, 0}, {4, 0, 1, 1},
               {3, 1, 0, 1}, {3, 101, 0, 1}, {9, 0, 0, 1}, {3, 0, 1, 1}};
  // The rows build on each other, starting with both checks at 1. Kind 4 drives the speaker: value
  // 1 turns its check to 0, a repeated 1 leaves it there, and 0 restores it. Kind 3 does the same
  // for the mike, and kind 9 changes neither.
  for (const Case& c : cases) {
    strip().SendMessage(WM_ROOM_FORWARD_MEDIA, c.kind, c.value);
    EXPECT_EQ(strip().mic_check(), c.mic) << c.kind << " " << c.value;
    EXPECT_EQ(strip().speaker_check(), c.speaker) << c.kind << " " << c.value;
  }
  EXPECT_TRUE(Drain().empty()) << "values from the room are not sent back";
}

TEST_F(OptionStripTest, ForwardedVolumesSurviveAResize) {
  CSkinSlider& speaker = strip().slider(COptionWnd::kSpeakerSliderId);
  CSkinSlider& mic = strip().slider(COptionWnd::kMicSliderId);
  // Forwarded kinds are numbered differently from posted ones: here 2 is the speaker, which posts
  // with 0, and 1 is the mike. The value 150 is refused with result 1, so the mike stays at 0.
  EXPECT_EQ(strip().SendMessage(WM_ROOM_FORWARD_MEDIA, 2, 100), 0);
  EXPECT_EQ(strip().SendMessage(WM_ROOM_FORWARD_MEDIA, 1, 0), 0);
  EXPECT_EQ(strip().SendMessage(WM_ROOM_FORWARD_MEDIA, 1, 150), 1);
  EXPECT_EQ(speaker.GetPos(), 100);
  EXPECT_EQ(mic.GetPos(), 0);
  // Only the width changes, from 230 to 400. The new layout must not reset the slider positions.
  strip().MoveWindow(0, 0, 400, 67);
  harness_.RunUntilIdle();
  EXPECT_EQ(speaker.GetPos(), 100);
  EXPECT_EQ(mic.GetPos(), 0);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(OptionStripTest, ShowPartAndMicButton) {
  CSkinSlider& speaker = strip().slider(COptionWnd::kSpeakerSliderId);
  // Parts 4 and 5 both switch the speaker slider: disabling through 5 is undone by enabling
  // through 4.
  strip().ShowPart(5, false);
  EXPECT_FALSE(speaker.IsWindowEnabled());
  strip().ShowPart(4, true);
  EXPECT_TRUE(speaker.IsWindowEnabled());
  strip().ShowPart(6, false);
  EXPECT_FALSE(strip().slider(COptionWnd::kMicSliderId).IsWindowEnabled());
  strip().ShowPart(0, false);
  EXPECT_FALSE(strip().button(COptionWnd::kMicButtonId).IsWindowEnabled());
  // The room disables the private-mike button when it is created.
  EXPECT_FALSE(strip().button(COptionWnd::kPrivateMikeId).IsWindowEnabled());
  strip().ShowPart(2, true);
  EXPECT_TRUE(strip().button(COptionWnd::kPrivateMikeId).IsWindowEnabled());
  strip().ShowPart(1, false);  // no control of its own
  EXPECT_TRUE(strip().button(COptionWnd::kPageTwoId).IsWindowEnabled());
  EXPECT_TRUE(speaker.IsWindowEnabled());

  EXPECT_EQ(strip().mic_button_picture(), CString(u"btnOptionUpMike.bmp"));
  // The mike button is still disabled from ShowPart(0, false) above, and its picture changes all
  // the same.
  strip().SetMicButton(0);
  EXPECT_EQ(strip().mic_button_picture(), CString(u"btnOptionDownMike.bmp"));
  EXPECT_GT(strip().button(COptionWnd::kMicButtonId).StripWidth(), 0) << "picture loaded";
  strip().SetMicButton(1);
  EXPECT_EQ(strip().mic_button_picture(), CString(u"btnOptionUpMike.bmp"));
}

}  // namespace
