// The room's media dialog as the room's mixer controller, over the software mixer model with
// and without a recording multiplexer: page messages and their results, what reaches the
// option strip, the values the strip starts with, and the tabs after OK, Cancel and Close.
#include <gtest/gtest.h>

#include <memory>

#include "client/OptionMessages.h"
#include "options/CMediaDlg.h"
#include "platform/media/mixer_model.h"
#include "platform/wnd/CWndDC.h"
#include "platform/wnd/test_harness.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "tests/app/AppTestEnvironment.h"
#include "ui/CSkinSlider.h"

namespace {

namespace media = platform::media;

// The default card: the recording mixer selects its source with a multiplexer.
media::AudioSystemSpec CardWithMultiplexer() { return media::DefaultAudioSystem(); }

// A card whose recording destination has no selector: each source line is switched by its
// own mute; the third one ("Stereo Mix") starts muted.
media::AudioSystemSpec CardWithoutMultiplexer() {
  media::AudioSystemSpec spec = media::DefaultAudioSystem();
  media::MixerDestinationSpec& wave_in = spec.mixers[0].destinations[0];
  std::erase_if(wave_in.line.controls, [](const media::MixerControlSpec& c) {
    return c.type == MIXERCONTROL_CONTROLTYPE_MUX || c.type == MIXERCONTROL_CONTROLTYPE_MIXER;
  });
  for (media::MixerControlSpec& c : wave_in.sources[2].controls)
    if (c.type == MIXERCONTROL_CONTROLTYPE_MUTE) c.values = {1};
  return spec;
}

bool Shown(CWnd& page) { return (page.GetStyle() & WS_VISIBLE) != 0; }

class MediaDialogTest : public ::testing::Test {
 protected:
  ~MediaDialogTest() override {
    if (plugin_ != nullptr) {
      plugin_->Destroy();
      harness_.RunUntilIdle();
    }
    media::ResetAudioSystem();
  }
  void OpenRoom(const media::AudioSystemSpec& card) {
    ASSERT_TRUE(app_test::kEnvironment);
    media::InstallAudioSystem(card);
    host_.CreateEx(0, nullptr, u"host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700), nullptr, 0);
    plugin_.reset(static_cast<CChatRoom*>(CreateChatRoomPlugin(1, &host_)));
    room_ = plugin_->window();
    ASSERT_TRUE(dialog().HasWindow());
  }
  CMediaDlg& dialog() { return static_cast<CMediaDlg&>(*room_->m_mediaDlg); }
  CAudioConfig& mixer() { return dialog().audio_config(); }
  // The WM_ROOM_FORWARD_MEDIA posts waiting in the room's queue, in order.
  std::vector<std::pair<WPARAM, LPARAM>> Forwarded(HWND to = nullptr) {
    std::vector<std::pair<WPARAM, LPARAM>> out;
    MSG msg{};
    if (to == nullptr) to = room_->m_hWnd;
    for (int i = 0;
         i < 20 && PeekMessageW(&msg, to, WM_ROOM_FORWARD_MEDIA, WM_ROOM_FORWARD_MEDIA, PM_REMOVE);
         ++i)
      out.emplace_back(msg.wParam, msg.lParam);
    return out;
  }

  platform::wnd::Harness harness_;
  CWnd host_;
  std::unique_ptr<CChatRoom> plugin_;
  CChatRoomWnd* room_ = nullptr;
};

// The mixer, voice and video pages fit the dialog's page area: every control, and the row drawn
// around it, ends clear of the button strip, and the page's note ends clear of the right edge.
TEST_F(MediaDialogTest, ThePagesFitAboveTheButtonStripAndInsideTheirRightEdge) {
  ASSERT_NO_FATAL_FAILURE(OpenRoom(CardWithMultiplexer()));
  CMediaDlg& d = dialog();
  d.ShowWindow(SW_SHOW);
  d.SendMessage(WM_SIZE, 0, 0);
  harness_.RunUntilIdle();
  CRect ok;
  d.GetDlgItem(CMediaDlg::kOkId)->GetWindowRect(&ok);
  const int strip_top = ok.top - 6;  // the strip's band starts above its buttons
  for (int tab : {1, 2, 3}) {
    d.SendMessage(WM_COMMAND, CMediaDlg::kMixerTabId + tab - 1, 0);  // the tab's button
    harness_.RunUntilIdle();
    COptionPage* const pages[] = {&d.sound_page(), &d.audio_page(), &d.video_page()};
    COptionPage& page = *pages[tab - 1];
    ASSERT_TRUE(page.IsWindowVisible());
    for (HWND c = GetWindow(page.m_hWnd, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      if (!IsWindowVisible(c)) continue;
      CRect r;
      ::GetWindowRect(c, &r);
      // A slider's row (its picture and label) reaches 3 pixels below the slider; every row
      // keeps a few pixels from the strip.
      const bool slider = dynamic_cast<CSkinSlider*>(CWnd::FromHandlePermanent(c)) != nullptr;
      EXPECT_LE(r.bottom + (slider ? 3 : 0) + 4, strip_top)
          << "tab " << tab << ": control " << GetDlgCtrlID(c) << " ends at " << r.bottom
          << ", the strip at " << strip_top;
    }
    page.SetNote(u"未找到声音服务器：只调节本程序的声音");
    CClientDC dc(&page);
    CRect client;
    page.GetClientRect(&client);
    EXPECT_LE(page.NoteRect(dc).right + 12, client.right) << "tab " << tab;
  }
}

TEST_F(MediaDialogTest, TheStripStartsWithTheMixerValues) {
  OpenRoom(CardWithMultiplexer());
  // Creation posts the strip the playback microphone and master volumes, the microphone check
  // on and the master's muted state.
  const auto posted = Forwarded(room_->m_optionWnd.m_hWnd);
  ASSERT_EQ(posted.size(), 4u);
  EXPECT_EQ(posted[0], std::make_pair(WPARAM{1}, LPARAM{mixer().GetLineVolume(2, 1)}));
  EXPECT_EQ(posted[1], std::make_pair(WPARAM{2}, LPARAM{mixer().GetLineVolume(2, 0)}));
  EXPECT_EQ(posted[2], std::make_pair(WPARAM{3}, LPARAM{0}));
  EXPECT_EQ(posted[3], std::make_pair(WPARAM{4}, LPARAM{0}));
  EXPECT_EQ(dialog().GetVolume(2), 75);  // the model's master starts at 49152 of 65535
  EXPECT_EQ(dialog().GetMute(1), 1);     // microphone monitoring ships muted
  EXPECT_EQ(dialog().GetMute(2), 0);
  EXPECT_EQ(dialog().GetVolume(7), 0);
  EXPECT_EQ(dialog().GetMute(7), 1);

  for (const auto& [kind, value] : posted)
    room_->m_optionWnd.SendMessage(WM_ROOM_FORWARD_MEDIA, kind, value);
  EXPECT_NEAR(room_->m_optionWnd.slider(COptionWnd::kSpeakerSliderId).GetPos(), 75, 1);
  EXPECT_EQ(room_->m_optionWnd.speaker_check(), 1);
}

TEST_F(MediaDialogTest, VolumeLinesReachPagesMixerAndStrip) {
  OpenRoom(CardWithMultiplexer());
  Forwarded();
  CSoundPage& sound = dialog().sound_page();
  CAudioPage& voice = dialog().audio_page();
  EXPECT_EQ(dialog().multiplexer(), 1);

  // Line 0 (the strip's speaker slider): both pages' sliders, the mixer, the strip.
  EXPECT_EQ(dialog().SendMessage(WM_PAGE_VOLUME, 0, 40), 0);
  EXPECT_NEAR(sound.slider_by_id(4101).GetPos(), 40, 1);
  EXPECT_NEAR(voice.slider(1).GetPos(), 40, 1);
  EXPECT_NEAR(mixer().GetLineVolume(2, 0), 40, 1);
  EXPECT_EQ(Forwarded(), (std::vector<std::pair<WPARAM, LPARAM>>{{2, 40}}));

  // Line 2 (the strip's microphone slider) comes back as kind 1.
  EXPECT_EQ(dialog().SendMessage(WM_PAGE_VOLUME, 2, 55), 0);
  EXPECT_NEAR(voice.slider(0).GetPos(), 55, 1);
  EXPECT_NEAR(mixer().GetLineVolume(2, 1), 55, 1);
  EXPECT_EQ(Forwarded(), (std::vector<std::pair<WPARAM, LPARAM>>{{1, 55}}));

  // Line 1 changes the recording microphone only: no slider moves, nothing is posted.
  const int master_slider = sound.slider_by_id(4101).GetPos();
  const int mic_slider = sound.slider_by_id(4105).GetPos();
  EXPECT_EQ(dialog().SendMessage(WM_PAGE_VOLUME, 1, 30), 0);
  EXPECT_NEAR(mixer().GetMuxSourceVolume(1, 1), 30, 1);
  EXPECT_EQ(sound.slider_by_id(4101).GetPos(), master_slider);
  EXPECT_EQ(sound.slider_by_id(4105).GetPos(), mic_slider);
  EXPECT_TRUE(Forwarded().empty());

  EXPECT_EQ(dialog().SendMessage(WM_PAGE_VOLUME, 5, 30), 12);
  EXPECT_EQ(dialog().SendMessage(WM_PAGE_MUTE, 0, 1), 0);
  EXPECT_EQ(mixer().GetLineMute(2, 0), 1);
  EXPECT_EQ(dialog().SendMessage(WM_PAGE_MUTE, 9, 1), 12);

  // Devices: 0 output, 1 input, anything else refused without touching the mixers.
  EXPECT_EQ(dialog().SendMessage(WM_PAGE_DEVICE, 5, 0), 87);
  EXPECT_NEAR(mixer().GetLineVolume(2, 0), 40, 1) << "the open mixers stay";
  EXPECT_EQ(dialog().SendMessage(WM_PAGE_DEVICE, 0, 0), 0);
  EXPECT_EQ(dialog().SendMessage(WM_PAGE_DEVICE, 1, 0), 0);

  // The room's microphone switch: playback and recording microphone together.
  EXPECT_EQ(dialog().SetDeviceState(0), 1);
  EXPECT_EQ(mixer().GetLineMute(2, 1), 0);
  EXPECT_EQ(mixer().GetLineMute(1, 1), 0);
  EXPECT_EQ(dialog().SetDeviceState(1), 1);
  EXPECT_EQ(mixer().GetLineMute(2, 1), 1);
  EXPECT_EQ(mixer().GetLineMute(1, 1), 1);
}

TEST_F(MediaDialogTest, RecordSourceWithoutMultiplexerUnmutesThatLine) {
  OpenRoom(CardWithoutMultiplexer());
  EXPECT_EQ(dialog().multiplexer(), 0);
  EXPECT_EQ(dialog().sound_page().source_combo().GetCount(), 3);
  EXPECT_EQ(mixer().GetLineMute(1, 3), 1);
  EXPECT_EQ(dialog().SendMessage(WM_PAGE_RECORD_SOURCE, 1, -1), 0);
  EXPECT_EQ(mixer().GetLineMute(1, 3), 1);
  EXPECT_EQ(dialog().SendMessage(WM_PAGE_RECORD_SOURCE, 1, 2), 0);
  EXPECT_EQ(mixer().GetLineMute(1, 3), 0);
}

TEST_F(MediaDialogTest, RecordSourceWithMultiplexerSelectsTheItem) {
  OpenRoom(CardWithMultiplexer());
  EXPECT_EQ(mixer().GetMixLine(), 0);
  EXPECT_EQ(dialog().SendMessage(WM_PAGE_RECORD_SOURCE, 1, 2), 0);
  EXPECT_EQ(mixer().GetMixLine(), 2);
}

TEST_F(MediaDialogTest, OkCancelAndCloseHideAndReturnToTheMixerTab) {
  OpenRoom(CardWithMultiplexer());
  EXPECT_EQ(dialog().current_tab(), 1);
  EXPECT_FALSE(dialog().IsWindowVisible());
  const UINT closers[] = {CMediaDlg::kOkId, CMediaDlg::kCancelId, 0};
  for (UINT closer : closers) {
    dialog().ShowWindow(SW_SHOW);
    dialog().SendMessage(WM_COMMAND, CMediaDlg::kVoiceTabId, 0);
    EXPECT_EQ(dialog().current_tab(), 2);
    EXPECT_TRUE(Shown(dialog().audio_page()));
    EXPECT_FALSE(Shown(dialog().sound_page()));
    dialog().SendMessage(WM_PAGE_VOLUME, 4, 20);
    if (closer != 0)
      dialog().SendMessage(WM_COMMAND, closer, 0);
    else
      dialog().SendMessage(WM_CLOSE, 0, 0);
    harness_.RunUntilIdle();
    EXPECT_FALSE(dialog().IsWindowVisible()) << closer;
    EXPECT_EQ(dialog().current_tab(), 1) << closer;
    EXPECT_TRUE(Shown(dialog().sound_page())) << closer;
    EXPECT_FALSE(Shown(dialog().audio_page())) << closer;
    EXPECT_NEAR(mixer().GetLineVolume(2, 4), 20, 1) << "closing undoes nothing";
  }
}

}  // namespace
