// The audio page, the mixer page, the voice test wizard and the host's line table: what each
// posts, what the setters keep quiet about, the wizard's steps and the meter's life with them,
// and the mixer changes the host makes.
#include <cstring>

#include "client/OptionMessages.h"
#include "options/AudioLineTable.h"
#include "options/CAudioPage.h"
#include "options/COptionDlg.h"
#include "options/COptionList.h"
#include "options/CSoundPage.h"
#include "platform/base/file.h"
#include "platform/media/machine_audio.h"
#include "platform/media/mixer_model.h"
#include "platform/media/play_sound.h"
#include "platform/media/pulse_client.h"
#include "platform/media/pulse_mixer.h"
#include "platform/media/sound_output.h"
#include "platform/media/wave_in.h"
#include "shell/CAudioConfig.h"
#include "shell/CTextConfig.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/dialog_fixture.h"
#include "tests/media/private_sound_server.h"
#include "tests/test_patience.h"

namespace {

using dialog_test::Posted;
using dialog_test::RecordingWindow;

CString TextOf(const CWnd& wnd) {
  CString text;
  wnd.GetWindowText(text);
  return text;
}

// Parent of the pages: records what they post.
class PagesTest : public dialog_test::DialogTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_test::kEnvironment);
    ASSERT_TRUE(parent_.Make());
    parent_.MoveWindow(0, 0, 500, 400);
    parent_.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    platform::media::SetWaveInSource({});
    platform::media::SetPlaySoundRecorder({});
    platform::media::SetWaveMapperDevice(0);
    platform::media::ResetAudioSystem();
    DialogTest::TearDown();
  }
  template <typename Page>
  void Make(Page& page) {
    ASSERT_TRUE(page.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 420, 310),
                            &parent_, 3112));
    page.SendMessage(WM_SIZE, 0, MAKELPARAM(420, 310));
    harness_.RunUntilIdle();
  }
  // The voice and mixer pages on the machine's audio system over a private sound server.
  struct ServerPages {
    media_test::PrivateSoundServer server;
    CAudioPage voice;
    CSoundPage mixer;
    CAudioConfig config;
  };
  // Starts the server and makes the pages on it (the caller skips without pulseaudio).
  void OpenOnServer(ServerPages& pages) {
    ASSERT_TRUE(pages.server.Start());
    ASSERT_EQ(2, platform::media::InstallMachineAudioSystem());
    Make(pages.voice);
    Make(pages.mixer);
  }
  // The user picks item 'index' of a combo box.
  void Choose(CWnd& owner, CComboBox& box, int index) {
    box.SetCurSel(index);
    owner.SendMessage(WM_COMMAND, MAKEWPARAM(box.GetDlgCtrlID(), CBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(box.m_hWnd));
    harness_.RunUntilIdle();
  }
  std::vector<Posted> Take() {
    harness_.RunUntilIdle();
    std::vector<Posted> got;
    for (const Posted& p : parent_.received)
      if (p.message >= WM_PAGE_VOLUME && p.message <= WM_PAGE_RECORD_SOURCE) got.push_back(p);
    parent_.received.clear();
    return got;
  }
  void Click(CWnd& wnd, const CRect& r) {
    wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 2, r.top + 2));
    wnd.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.left + 2, r.top + 2));
    harness_.RunUntilIdle();
  }

  RecordingWindow parent_;
};

TEST_F(PagesTest, AudioPageReportsEachNewDeviceOnceAndSettersStayQuiet) {
  CAudioPage page;
  Make(page);
  for (const char16_t* name : {u"Mic A", u"Mic B", u"Mic C", u"Mic A"}) page.AddDeviceName(0, name);
  page.AddDeviceName(1, u"Mic A");  // only in the other box so far
  EXPECT_EQ(3, page.combo(0).GetCount());
  EXPECT_EQ(1, page.combo(1).GetCount());
  EXPECT_EQ(3, page.wizard().mic_page().combo().GetCount());  // the wizard keeps in step

  page.SetDeviceSel(0, 2);
  page.SetVolumePos(0, 30);
  page.SetVolumePos(1, 70);
  page.SetMuteCheck(0, 1);
  EXPECT_TRUE(Take().empty());
  EXPECT_NEAR(30, page.slider(0).GetPos(), 1);  // positions go through pixels
  EXPECT_EQ(0, page.mic_check());

  Choose(page, page.combo(0), 2);
  EXPECT_TRUE(Take().empty());  // already reported by the setter
  Choose(page, page.combo(0), 1);
  Choose(page, page.combo(0), 1);
  Choose(page, page.combo(1), 0);
  EXPECT_EQ((std::vector<Posted>{{WM_PAGE_DEVICE, 1, 1}, {WM_PAGE_DEVICE, 0, 0}}), Take());
}

TEST_F(PagesTest, AudioPageSlidersAndMuteChecks) {
  CAudioPage page;
  Make(page);
  page.SendMessage(WM_SLIDER_POS_CHANGING, CAudioPage::kSpeakerSliderId, 40);
  page.SendMessage(WM_SLIDER_POS_CHANGED, CAudioPage::kSpeakerSliderId, 41);
  page.SendMessage(WM_SLIDER_POS_CHANGED, CAudioPage::kMicSliderId, 7);
  page.SendMessage(WM_SLIDER_POS_CHANGED, 4999, 7);
  EXPECT_EQ((std::vector<Posted>{
                {WM_PAGE_VOLUME, 0, 40}, {WM_PAGE_VOLUME, 0, 41}, {WM_PAGE_VOLUME, 2, 7}}),
            Take());
  page.SetMuteCheck(0, 1);
  Click(page, page.CheckRect(0));  // unmutes the microphone
  Click(page, page.CheckRect(1));  // mutes the speaker
  EXPECT_EQ((std::vector<Posted>{{WM_PAGE_MUTE, 2, 0}, {WM_PAGE_MUTE, 0, 1}}), Take());
  EXPECT_EQ(1, page.mic_check());
  EXPECT_EQ(0, page.speaker_check());
  dialog_test::SavedPicture picture(harness_, page.m_hWnd, "audio_page");
  EXPECT_TRUE(picture.ok());
}

TEST_F(PagesTest, MixerPageLinesSourceAndBoost) {
  CSoundPage page;
  Make(page);
  // Slider id -> line: 4101 0, 4102 4, 4103 2, 4104 3, 4105 1.
  for (UINT id = 4101; id <= 4105; ++id) page.SendMessage(WM_SLIDER_POS_CHANGED, id, 50);
  page.SendMessage(WM_SLIDER_POS_CHANGED, 4106, 50);
  EXPECT_EQ((std::vector<Posted>{{WM_PAGE_VOLUME, 0, 50},
                                 {WM_PAGE_VOLUME, 4, 50},
                                 {WM_PAGE_VOLUME, 2, 50},
                                 {WM_PAGE_VOLUME, 3, 50},
                                 {WM_PAGE_VOLUME, 1, 50}}),
            Take());
  page.SetSliderPos(3, 66);
  EXPECT_NEAR(66, page.slider_by_id(4102).GetPos(), 1);
  page.SetSliderPos(6, 10);  // no such slider

  for (const char16_t* name : {u"麦克风", u"线路输入", u"立体声混音", u"CD", u"辅助"})
    page.AddRecordSource(name);
  EXPECT_FALSE(page.SetRecordSourceSel(5));
  EXPECT_TRUE(page.SetRecordSourceSel(2));
  EXPECT_EQ(2, page.GetRecordSourceSel());
  Choose(page, page.source_combo(), 2);  // the setter did not count as a report
  Choose(page, page.source_combo(), 2);
  page.SetBoostCheck(1, 0);
  EXPECT_TRUE(Take() == (std::vector<Posted>{{WM_PAGE_RECORD_SOURCE, 1, 2}}));
  Click(page, page.BoostRect());
  Click(page, page.BoostRect());
  EXPECT_EQ((std::vector<Posted>{{WM_PAGE_BOOST, 0, 0}, {WM_PAGE_BOOST, 0, 1}}), Take());
  dialog_test::SavedPicture picture(harness_, page.m_hWnd, "mixer_page");
  EXPECT_TRUE(picture.ok());
}

// A steady tone for the wizard's microphone step.
void Tone() {
  platform::media::SetWaveInSource([](const WAVEFORMATEX&, char* data, DWORD size) {
    for (DWORD i = 0; i + 1 < size; i += 2) {
      data[i] = 0x00;
      data[i + 1] = 0x10;  // 4096
    }
  });
}

TEST_F(PagesTest, WizardStepsAndTheMeterRecordsOnlyOnTheVisibleMicrophoneStep) {
  CAudioPage page;
  Make(page);
  CMediaWizardDlg& wizard = page.wizard();
  CWaveform& meter = wizard.mic_page().meter();
  ASSERT_NE(nullptr, wizard.m_hWnd);
  EXPECT_FALSE(wizard.IsWindowVisible());
  EXPECT_FALSE(meter.is_open());

  page.SendMessage(WM_COMMAND, CAudioPage::kWizardId, 0);
  harness_.RunUntilIdle();
  EXPECT_TRUE(wizard.IsWindowVisible());
  EXPECT_EQ(CMediaWizardDlg::kMicStep, wizard.step());
  EXPECT_EQ(LoadResString(10094), TextOf(wizard.step_button()));
  EXPECT_EQ(LoadResString(10049), TextOf(wizard.end_button()));
  EXPECT_TRUE(meter.is_open());

  struct Step {
    UINT command;
    int step;
    UINT step_caption, end_caption, title;
    bool recording;
  } steps[] = {
      {CMediaWizardDlg::kStepId, CMediaWizardDlg::kSoundStep, 10096, 10098, 10097, false},
      {CMediaWizardDlg::kStepId, CMediaWizardDlg::kMicStep, 10094, 10049, 10093, true},
  };
  for (const Step& s : steps) {
    wizard.SendMessage(WM_COMMAND, s.command, 0);
    harness_.RunUntilIdle();
    EXPECT_EQ(s.step, wizard.step());
    EXPECT_EQ(LoadResString(s.step_caption), TextOf(wizard.step_button()));
    EXPECT_EQ(LoadResString(s.end_caption), TextOf(wizard.end_button()));
    EXPECT_EQ(LoadResString(s.title), wizard.step_title());
    EXPECT_EQ(s.recording, meter.is_open());
    EXPECT_EQ(s.step == CMediaWizardDlg::kMicStep, wizard.mic_page().IsWindowVisible() != 0);
  }

  // Hiding stops the recording.
  wizard.ShowWindow(SW_HIDE);
  harness_.RunUntilIdle();
  EXPECT_FALSE(meter.is_open());

  // Finishing from the speaker step hides the wizard back on the microphone step, and the
  // microphone is not left recording in the background.
  page.SendMessage(WM_COMMAND, CAudioPage::kWizardId, 0);
  wizard.SendMessage(WM_COMMAND, CMediaWizardDlg::kStepId, 0);
  wizard.SendMessage(WM_COMMAND, CMediaWizardDlg::kEndId, 0);
  harness_.RunUntilIdle();
  EXPECT_FALSE(wizard.IsWindowVisible());
  EXPECT_EQ(CMediaWizardDlg::kMicStep, wizard.step());
  EXPECT_FALSE(meter.is_open());
  // The same for the close button.
  page.SendMessage(WM_COMMAND, CAudioPage::kWizardId, 0);
  wizard.SendMessage(WM_CLOSE);
  harness_.RunUntilIdle();
  EXPECT_FALSE(wizard.IsWindowVisible());
  EXPECT_FALSE(meter.is_open());
}

TEST_F(PagesTest, MicrophoneIsReportedWorkingOnlyAfterASignalWasMeasured) {
  CAudioPage page;
  Make(page);
  CMicWizardPage& mic = page.wizard().mic_page();
  page.SendMessage(WM_COMMAND, CAudioPage::kWizardId, 0);
  harness_.RunUntilIdle();
  // Silence: recording, but nothing proves the microphone works.
  harness_.RunUntil([] { return false; }, 300);
  harness_.Advance(500);
  EXPECT_EQ(CMicWizardPage::kWaiting, mic.result());
  Tone();
  ASSERT_TRUE(harness_.RunUntil([&] { return mic.meter().current_level() > 0; },
                                plinovo_test::PatientMs(3000)));
  harness_.Advance(200);
  EXPECT_EQ(CMicWizardPage::kWorking, mic.result());
  harness_.Advance(100);
  dialog_test::SavedPicture picture(harness_, page.wizard().m_hWnd, "media_wizard_mic");
  EXPECT_TRUE(picture.ok());
  page.wizard().SendMessage(WM_COMMAND, CMediaWizardDlg::kEndId, 0);
  harness_.RunUntilIdle();

  // Without any recording device the step says the microphone has no sound.
  platform::media::InstallAudioSystem(platform::media::AudioSystemSpec{});
  page.SendMessage(WM_COMMAND, CAudioPage::kWizardId, 0);
  harness_.RunUntilIdle();
  EXPECT_EQ(CMicWizardPage::kFailed, mic.result());
  EXPECT_FALSE(mic.meter().is_open());
}

TEST_F(PagesTest, WizardDeviceChoicesReachTheHostAndTheTestSoundRestarts) {
  std::vector<std::pair<std::u16string, DWORD>> played;
  platform::media::SetPlaySoundRecorder(
      [&played](const std::u16string& sound, DWORD flags) { played.emplace_back(sound, flags); });
  CAudioPage page;
  Make(page);
  for (const char16_t* name : {u"Mic A", u"Mic B"}) page.AddDeviceName(0, name);
  for (const char16_t* name : {u"Out A", u"Out B", u"Out B"}) page.AddDeviceName(1, name);
  CMediaWizardDlg& wizard = page.wizard();
  EXPECT_EQ(2, wizard.sound_page().combo().GetCount());
  Choose(wizard.mic_page(), wizard.mic_page().combo(), 0);  // item 0 right after creation
  Choose(wizard.mic_page(), wizard.mic_page().combo(), 1);
  Choose(wizard.sound_page(), wizard.sound_page().combo(), 1);
  EXPECT_EQ((std::vector<Posted>{{WM_PAGE_DEVICE, 1, 1}, {WM_PAGE_DEVICE, 0, 1}}), Take());
  EXPECT_EQ(0, page.combo(0).GetCurSel() == 1);  // the page's own box is not changed

  page.SendMessage(WM_COMMAND, CAudioPage::kWizardId, 0);
  wizard.SendMessage(WM_COMMAND, CMediaWizardDlg::kStepId, 0);
  harness_.RunUntilIdle();
  played.clear();
  for (int i = 0; i < 2; ++i)
    wizard.sound_page().SendMessage(WM_COMMAND, CSoundWizardPage::kPlayId, 0);
  ASSERT_EQ(2u, played.size());
  for (const auto& [sound, flags] : played) {
    EXPECT_TRUE(sound.ends_with(u"/Sound/sound.wav"));
    EXPECT_EQ(SND_ASYNC | SND_FILENAME, flags);
  }
  // The default skin has the sound: a PCM tone of some length.
  FILE* file = _wfopen(played.front().first.c_str(), u"rb");
  ASSERT_NE(nullptr, file) << "no test sound in the default skin";
  char header[44] = {};
  const size_t got = fread(header, 1, sizeof header, file);
  fclose(file);
  ASSERT_EQ(sizeof header, got);
  EXPECT_EQ(std::string(header, 4), "RIFF");
  EXPECT_EQ(std::string(header + 8, 8), "WAVEfmt ");
  uint32_t data_bytes = 0;
  std::memcpy(&data_bytes, header + 40, 4);
  EXPECT_GT(data_bytes, 22050u);  // more than half a second of 16-bit sound
  dialog_test::SavedPicture picture(harness_, wizard.m_hWnd, "media_wizard_speaker");
  EXPECT_TRUE(picture.ok());
}

// The host's line table over the default software mixer.
class LineTableTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    Make(voice_);
    Make(mixer_);
    table_ = std::make_unique<AudioLineTable>(&config_, &voice_, &mixer_);
    table_->LoadAudioSettings();
    parent_.received.clear();
  }
  void TearDown() override {
    config_.Close();
    PagesTest::TearDown();
  }
  LRESULT Send(UINT message, WPARAM w, LPARAM l) {
    LRESULT result = -1;
    EXPECT_TRUE(table_->Handle(message, w, l, &result));
    return result;
  }

  CAudioPage voice_;
  CSoundPage mixer_;
  CAudioConfig config_;
  std::unique_ptr<AudioLineTable> table_;
};

TEST_F(LineTableTest, LoadFillsBothPagesFromTheMixer) {
  EXPECT_EQ(1, voice_.combo(0).GetCount());  // the model's one input and one output
  EXPECT_EQ(1, voice_.combo(1).GetCount());
  EXPECT_EQ(1, table_->multiplexer());
  EXPECT_EQ(3, mixer_.source_combo().GetCount());
  EXPECT_EQ(0, mixer_.GetRecordSourceSel());
  EXPECT_EQ(config_.GetLineVolume(2, 0), voice_.slider(1).GetPos());
  EXPECT_EQ(0, voice_.mic_check());  // playback microphone ships muted
  EXPECT_EQ(1, voice_.speaker_check());
  EXPECT_TRUE(Take().empty());
  // The software mixer says what it acts on, at the bottom of both pages.
  EXPECT_FALSE(voice_.note().IsEmpty());
  EXPECT_EQ(voice_.note(), mixer_.note());
  mixer_.ShowWindow(SW_HIDE);
  harness_.RunUntilIdle();
  dialog_test::SavedPicture voice(harness_, voice_.m_hWnd, "audio_page_software_mixer");
  mixer_.ShowWindow(SW_SHOW);
  harness_.RunUntilIdle();
  dialog_test::SavedPicture mixer(harness_, mixer_.m_hWnd, "mixer_page_software_mixer");
  ASSERT_TRUE(voice.ok() && mixer.ok());
}

// The wizard's microphone step records through the sound server from the chosen source: the
// monitor of the speakers, fed with noise, is heard.
TEST_F(PagesTest, WizardHearsTheSoundServersChosenSource) {
  media_test::PrivateSoundServer server;
  if (!media_test::PrivateSoundServer::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
  ASSERT_TRUE(server.Start());
  ASSERT_EQ(2, platform::media::InstallMachineAudioSystem());
  ASSERT_TRUE(platform::media::PulseClient().SetDefaultSource("test_speakers.monitor"));
  ASSERT_TRUE(server.PlayNoise());
  CAudioPage page;
  Make(page);
  page.AddDeviceName(0, u"Sound Server");
  CMicWizardPage& mic = page.wizard().mic_page();
  page.SendMessage(WM_COMMAND, CAudioPage::kWizardId, 0);
  harness_.RunUntilIdle();
  EXPECT_TRUE(mic.meter().is_open());
  EXPECT_TRUE(harness_.RunUntil([&] { return mic.meter().current_level() > 0; },
                                plinovo_test::PatientMs(10000)));
  harness_.Advance(200);
  EXPECT_EQ(CMicWizardPage::kWorking, mic.result());
  page.wizard().SendMessage(WM_COMMAND, CMediaWizardDlg::kEndId, 0);
  harness_.RunUntilIdle();
  server.Stop();
}

// The pages over a real sound server: what the pages report changes the server, and a new
// program (new pages, a new mixer) finds it there.
TEST_F(PagesTest, PagesWorkOnTheMachinesSoundServer) {
  media_test::PrivateSoundServer server;
  if (!media_test::PrivateSoundServer::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
  ASSERT_TRUE(server.Start());
  ASSERT_EQ(2, platform::media::InstallMachineAudioSystem());
  platform::media::PulseClient pulse;
  for (int run = 0; run < 2; ++run) {
    CAudioPage voice;
    CSoundPage mixer;
    CAudioConfig config;
    Make(voice);
    Make(mixer);
    AudioLineTable table(&config, &voice, &mixer);
    table.LoadAudioSettings();
    EXPECT_TRUE(voice.note().IsEmpty()) << "the server's mixer needs no warning";
    ASSERT_EQ(3, mixer.source_combo().GetCount());
    LRESULT result = -1;
    if (run == 0) {
      EXPECT_EQ(1, mixer.GetRecordSourceSel()) << "the server's default source";
      ASSERT_TRUE(table.Handle(WM_PAGE_VOLUME, 0, 40, &result));
      ASSERT_TRUE(table.Handle(WM_PAGE_RECORD_SOURCE, 1, 2, &result));
      ASSERT_TRUE(platform::media::SettleMachineMixer(std::chrono::seconds(10)));
      platform::media::PulseDevice sink;
      ASSERT_TRUE(pulse.Sink("test_speakers", &sink));
      EXPECT_NEAR(sink.volume, platform::media::PulseClient::NormalVolume() * 0.4, 700);
      std::string source;
      ASSERT_TRUE(pulse.DefaultSourceName(&source));
      EXPECT_EQ(source, "test_line_in");
    } else {
      EXPECT_NEAR(40, mixer.slider_by_id(4101).GetPos(), 1) << "kept by the server";
      EXPECT_NEAR(40, voice.slider(1).GetPos(), 1);
      EXPECT_EQ(2, mixer.GetRecordSourceSel());
    }
    config.Close();
    voice.DestroyWindow();
    mixer.DestroyWindow();
    ASSERT_EQ(2, platform::media::InstallMachineAudioSystem());  // the program again
  }
  server.Stop();
}

// The server freezes while the pages are open: moving a slider does not wait for it, and once
// the mixer finds that it does not answer, the host is told and the pages say so; when it
// answers again the note goes.
TEST_F(PagesTest, ThePagesSayWhenTheSoundServerDoesNotAnswer) {
  if (!media_test::PrivateSoundServer::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
  ServerPages pages;
  OpenOnServer(pages);
  if (HasFatalFailure()) return;
  auto& [server, voice, mixer, config] = pages;
  {
    AudioLineTable table(&config, &voice, &mixer);
    table.LoadAudioSettings();
    EXPECT_TRUE(voice.note().IsEmpty());
    parent_.received.clear();
    // The host hands every message it gets to the table, as the dialogs do.
    auto host_heard = [&](int times) {
      return harness_.RunUntil([&] { return parent_.Count(WM_PAGE_SERVER_STATE) >= times; },
                               plinovo_test::PatientMs(20000));
    };
    LRESULT result = -1;

    server.Pause();
    const uint64_t waits_before = platform::media::ServerMixerWaitsForTests();
    double longest_ms = 0;
    for (int position : {30, 50, 70}) {
      const auto start = std::chrono::steady_clock::now();
      ASSERT_TRUE(table.Handle(WM_PAGE_VOLUME, 0, position, &result));
      longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(
                                            std::chrono::steady_clock::now() - start)
                                            .count());
    }
    std::printf("hung server: the longest slider move held the window %.1f ms\n", longest_ms);
    EXPECT_LE(platform::media::ServerMixerWaitsForTests() - waits_before, 1u)
        << "a slider waited for the server after a frame had passed without an answer";
    ASSERT_TRUE(host_heard(1));
    ASSERT_TRUE(table.Handle(WM_PAGE_SERVER_STATE, 0, 0, &result));
    EXPECT_EQ(voice.note(), CString(u"声音服务器没有应答：音量暂时无法调节"));
    EXPECT_EQ(mixer.note(), voice.note());
    dialog_test::SavedPicture shot(harness_, voice.m_hWnd, "audio_page_server_not_answering");
    EXPECT_TRUE(shot.ok());

    server.Resume();
    ASSERT_TRUE(table.Handle(WM_PAGE_VOLUME, 0, 60, &result));
    ASSERT_TRUE(host_heard(2));
    ASSERT_TRUE(table.Handle(WM_PAGE_SERVER_STATE, 0, 0, &result));
    EXPECT_TRUE(voice.note().IsEmpty());
  }
  config.Close();
  voice.DestroyWindow();
  mixer.DestroyWindow();
  platform::media::ResetAudioSystem();
  server.Stop();
}

// The server freezes while the pages are open, and the host hands the pages' messages to the
// table before the mixer has given up on the server: once one call has waited its frame in
// vain, the rest are answered with the values known at once, so no message waits a frame per
// value it reads (the whole reload used to wait for every one).
TEST_F(PagesTest, AfterOneFrameWithoutAnAnswerNoMessageWaitsForTheServerAgain) {
  if (!media_test::PrivateSoundServer::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
  ServerPages pages;
  OpenOnServer(pages);
  if (HasFatalFailure()) return;
  auto& [server, voice, mixer, config] = pages;
  {
    AudioLineTable table(&config, &voice, &mixer);
    table.LoadAudioSettings();
    ASSERT_TRUE(platform::media::SettleMachineMixer(std::chrono::seconds(10)));
    server.Pause();
    const uint64_t waits_before = platform::media::ServerMixerWaitsForTests();
    struct Message {
      const char* name;
      UINT message;
      WPARAM wparam;
      LPARAM lparam;
    } messages[] = {
        {"master volume", WM_PAGE_VOLUME, 0, 30},
        {"the pages filled again", WM_PAGE_DEVICES_CHANGED, 0, 0},
        {"microphone volume", WM_PAGE_VOLUME, 1, 40},
        {"wave volume", WM_PAGE_VOLUME, 2, 50},
        {"recording volume", WM_PAGE_VOLUME, 3, 60},
        {"master mute", WM_PAGE_MUTE, 0, 1},
        {"boost", WM_PAGE_BOOST, 0, 1},
        {"recording source", WM_PAGE_RECORD_SOURCE, 1, 2},
        {"the pages filled again", WM_PAGE_DEVICES_CHANGED, 0, 0},
    };
    double longest_ms = 0;
    const char* longest = "";
    for (const Message& m : messages) {
      LRESULT result = -1;
      const auto start = std::chrono::steady_clock::now();
      ASSERT_TRUE(table.Handle(m.message, m.wparam, m.lparam, &result)) << m.name;
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      if (ms > longest_ms) {
        longest_ms = ms;
        longest = m.name;
      }
    }
    std::printf("hung server: the longest message (%s) held the window %.1f ms (load %.1f)\n",
                longest, longest_ms, plinovo_test::LoadNow());
    EXPECT_LE(platform::media::ServerMixerWaitsForTests() - waits_before, 1u)
        << "a message waited for the server after a frame had passed without an answer";
    server.Resume();
  }
  ASSERT_TRUE(platform::media::SettleMachineMixer(std::chrono::seconds(20)));
  config.Close();
  voice.DestroyWindow();
  mixer.DestroyWindow();
  platform::media::ResetAudioSystem();
  server.Stop();
}

TEST_F(LineTableTest, MessagesChangeTheMixerLines) {
  EXPECT_EQ(0, Send(WM_PAGE_VOLUME, 0, 40));
  EXPECT_NEAR(40, config_.GetLineVolume(2, 0), 1);  // percent -> range -> percent
  EXPECT_NEAR(40, mixer_.slider_by_id(4101).GetPos(), 1);
  EXPECT_NEAR(40, voice_.slider(1).GetPos(), 1);
  EXPECT_EQ(0, Send(WM_PAGE_VOLUME, 1, 30));
  EXPECT_NEAR(30, config_.GetMuxSourceVolume(1, 1), 1);
  EXPECT_EQ(0, Send(WM_PAGE_VOLUME, 4, 20));
  EXPECT_NEAR(20, config_.GetLineVolume(2, 4), 1);
  EXPECT_EQ(0, Send(WM_PAGE_VOLUME, 3, 10));  // selected source 0, the microphone
  EXPECT_NEAR(10, config_.GetMuxSourceVolume(1, 1), 1);
  EXPECT_EQ(12, Send(WM_PAGE_VOLUME, 5, 10));
  EXPECT_EQ(0, Send(WM_PAGE_MUTE, 0, 1));
  EXPECT_EQ(1, config_.GetLineMute(2, 0));
  EXPECT_EQ(0, Send(WM_PAGE_RECORD_SOURCE, 1, 2));
  EXPECT_EQ(2, config_.GetMixLine());
  // A boost click on the page (0, 1) switches both boosts on, (0, 0) both off.
  int boost = -1;
  EXPECT_EQ(0, Send(WM_PAGE_BOOST, 0, 1));
  EXPECT_TRUE(config_.GetMicBoost(1, boost) && boost == 1);
  EXPECT_TRUE(config_.GetMicBoost(2, boost) && boost == 1);
  EXPECT_EQ(0, Send(WM_PAGE_BOOST, 0, 0));
  EXPECT_TRUE(config_.GetMicBoost(2, boost) && boost == 0);
  // Choosing the speakers makes them the output that test sounds open.
  const int generation = platform::media::OutputDeviceGeneration();
  EXPECT_EQ(0, Send(WM_PAGE_DEVICE, 0, 0));
  EXPECT_EQ(0, platform::media::OutputDevice());
  EXPECT_EQ(generation + 1, platform::media::OutputDeviceGeneration());
  EXPECT_EQ(87, Send(WM_PAGE_DEVICE, 2, 0));
  EXPECT_EQ(0, Send(WM_PAGE_DEVICE, 1, 0));
  EXPECT_FALSE(table_->Handle(WM_PAGE_VOLUME + 3, 0, 0, nullptr));
  EXPECT_TRUE(Take().empty());  // setting the pages from here posts nothing back
}

// Inside the options dialog: a slider on the voice page changes the mixer.
TEST_F(PagesTest, WithoutSoundDevicesTheVoicePageSaysSoBesideEachEmptyList) {
  platform::media::InstallAudioSystem(platform::media::AudioSystemSpec{});
  LobbySettings settings;
  COptionDlg dlg;
  dlg.SetSettings(&settings);
  ASSERT_TRUE(dlg.CreateHidden(&parent_));
  dlg.ShowWindow(SW_SHOW);
  // The user picks "语音设置", the fifth row of the list.
  COptionList& list = dlg.option_list();
  dialog_test::ClickAt(list.m_hWnd, POINT{30, 4 * COptionList::kRowHeight + 5});
  harness_.RunUntilIdle();
  auto* voice = dynamic_cast<CAudioPage*>(dlg.PageWindow(5));
  ASSERT_NE(nullptr, voice);
  ASSERT_TRUE(voice->IsWindowVisible());
  EXPECT_EQ(0, voice->combo(0).GetCount());
  EXPECT_EQ(0, voice->combo(1).GetCount());
  const auto red = [](COLORREF c) {
    return GetRValue(c) > 150 && GetGValue(c) < 90 && GetBValue(c) < 90;
  };
  // Beside the input heading (16 down) and the output heading (98 down).
  const RECT input_line{120, 10, 420, 34}, output_line{120, 92, 420, 116};
  {
    dialog_test::SavedPicture picture(harness_, voice->m_hWnd, "options_voice_no_devices");
    ASSERT_TRUE(picture.ok());
    EXPECT_GT(picture.InkBox(input_line, red).right, 0) << "no word about the missing input";
    EXPECT_GT(picture.InkBox(output_line, red).right, 0) << "no word about the missing output";
  }
  // A device that arrives later takes its line away.
  voice->AddDeviceName(0, u"Mic A");
  harness_.RunUntilIdle();
  dialog_test::SavedPicture picture(harness_, voice->m_hWnd, "options_voice_one_device");
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(picture.InkBox(input_line, red).right, 0);
  EXPECT_GT(picture.InkBox(output_line, red).right, 0);
  dlg.DestroyWindow();
}

// The options dialog opened on the voice page, as the user opens it.
std::unique_ptr<COptionDlg> OpenVoicePage(LobbySettings* settings, CWnd* parent,
                                          platform::wnd::Harness& harness) {
  auto dlg = std::make_unique<COptionDlg>();
  dlg->SetSettings(settings);
  if (!dlg->CreateHidden(parent)) return nullptr;
  dlg->ShowWindow(SW_SHOW);
  dialog_test::ClickAt(dlg->option_list().m_hWnd, POINT{30, 4 * COptionList::kRowHeight + 5});
  harness.RunUntilIdle();
  return dlg;
}

// What is installed while the machine's devices are being listed: no devices, the software
// mixer attached to none.
platform::media::AudioSystemSpec NoDevicesYet() {
  platform::media::AudioSystemSpec spec = platform::media::DefaultAudioSystem();
  spec.wave_in_names.clear();
  spec.wave_out_names.clear();
  spec.wave_in_mixer.clear();
  spec.wave_out_mixer.clear();
  return spec;
}

platform::media::AudioSystemSpec WithInputs(std::vector<std::u16string> inputs) {
  platform::media::AudioSystemSpec spec = platform::media::DefaultAudioSystem();
  spec.wave_in_names = std::move(inputs);
  spec.wave_in_mixer.assign(spec.wave_in_names.size(), 0);
  return spec;
}

// Devices that arrive while the options dialog is open fill its pages there and then; what the
// user chose on them meanwhile stays where the new system has it, by name, and falls back to
// the first device where it does not.
TEST_F(PagesTest, DevicesThatArriveWhileThePagesAreOpenFillThemKeepingTheUsersChoices) {
  platform::media::InstallAudioSystem(NoDevicesYet());
  LobbySettings settings;
  const auto dlg = OpenVoicePage(&settings, &parent_, harness_);
  ASSERT_NE(nullptr, dlg);
  auto* voice = dynamic_cast<CAudioPage*>(dlg->PageWindow(5));
  auto* mixer = dynamic_cast<CSoundPage*>(dlg->PageWindow(4));
  ASSERT_NE(nullptr, voice);
  ASSERT_NE(nullptr, mixer);
  EXPECT_EQ(0, voice->combo(0).GetCount());
  EXPECT_EQ(0, mixer->source_combo().GetCount());
  // Meanwhile the user mutes the speakers and moves the wave slider: nothing to change yet.
  Click(*voice, voice->CheckRect(1));
  mixer->SendMessage(WM_SLIDER_POS_CHANGED, 4102, 30);
  harness_.RunUntilIdle();

  struct Step {
    const char* what;
    std::vector<std::u16string> inputs;
    int shown_input;   // the input shown once they arrived; -1: the first fill, not checked
    int choose_input;  // -1: the user chooses nothing on this step
  } const steps[] = {
      {"the first devices arrive", {u"Mic A", u"Mic B"}, -1, 1},
      {"the chosen microphone moves down the list", {u"Mic C", u"Mic D", u"Mic B"}, 2, -1},
      {"the chosen microphone is gone", {u"Mic C", u"Mic D"}, 0, -1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    platform::media::InstallAudioSystem(WithInputs(step.inputs));
    harness_.RunUntilIdle();  // the dialog hears of it and fills the pages
    ASSERT_EQ(static_cast<int>(step.inputs.size()), voice->combo(0).GetCount());
    EXPECT_EQ(1, voice->combo(1).GetCount());
    EXPECT_EQ(3, mixer->source_combo().GetCount());
    if (step.shown_input >= 0) {
      EXPECT_EQ(step.shown_input, voice->combo(0).GetCurSel());
    }
    // The mute and the wave volume the user set now act on the mixer, and the page shows them.
    CAudioConfig check;
    ASSERT_TRUE(check.Open(2, 0));
    EXPECT_EQ(1, check.GetLineMute(2, 0));
    EXPECT_EQ(0, voice->speaker_check());
    EXPECT_NEAR(30, check.GetLineVolume(2, 4), 1);
    EXPECT_NEAR(30, mixer->slider_by_id(4102).GetPos(), 1);
    if (step.choose_input >= 0) Choose(*voice, voice->combo(0), step.choose_input);
  }
  CString shown;
  voice->combo(0).GetLBText(voice->combo(0).GetCurSel(), shown);
  EXPECT_EQ(CString(u"Mic C"), shown);
  dlg->DestroyWindow();
}

// The options dialog is opened while the sound server hangs at start: it shows the stand-in
// (no devices) and, once the server answers, the machine's devices without being opened again.
TEST_F(PagesTest, PagesOpenedWhileTheSoundServerHangsShowItsDevicesOnceItAnswers) {
  media_test::PrivateSoundServer server;
  if (!media_test::PrivateSoundServer::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
  ASSERT_TRUE(server.Start());
  server.Pause();
  platform::media::StartMachineAudioSystem();
  LobbySettings settings;
  const auto dlg = OpenVoicePage(&settings, &parent_, harness_);
  ASSERT_NE(nullptr, dlg);
  auto* voice = dynamic_cast<CAudioPage*>(dlg->PageWindow(5));
  auto* mixer = dynamic_cast<CSoundPage*>(dlg->PageWindow(4));
  ASSERT_NE(nullptr, voice);
  ASSERT_NE(nullptr, mixer);
  EXPECT_EQ(0, voice->combo(0).GetCount());
  EXPECT_EQ(0, voice->combo(1).GetCount());

  server.Resume();
  const bool filled = harness_.RunUntil(
      [&] { return voice->combo(0).GetCount() > 0 && voice->combo(1).GetCount() > 0; },
      plinovo_test::PatientMs(60000));
  ASSERT_TRUE(platform::media::WaitForMachineAudioSystem(
      std::chrono::milliseconds(plinovo_test::PatientMs(60000))));
  harness_.RunUntilIdle();
  ASSERT_TRUE(filled) << "the open pages never showed the machine's devices";
  // Whichever way the listing went (the server's mixer, or its devices through SDL with the
  // software mixer), the pages show what was installed.
  EXPECT_EQ(platform::media::DeviceCount(platform::media::DeviceKind::kWaveIn),
            voice->combo(0).GetCount());
  EXPECT_EQ(platform::media::DeviceCount(platform::media::DeviceKind::kWaveOut),
            voice->combo(1).GetCount());
  EXPECT_GT(mixer->source_combo().GetCount(), 0);
  if (platform::media::MachineMixer()) {
    EXPECT_TRUE(voice->note().IsEmpty());
  }
  dialog_test::SavedPicture shot(harness_, voice->m_hWnd, "options_voice_after_server_hang");
  EXPECT_TRUE(shot.ok());
  dlg->DestroyWindow();
  platform::media::ResetAudioSystem();
  server.Stop();
}

TEST_F(PagesTest, OptionsDialogCarriesOutTheVoicePagesChanges) {
  LobbySettings settings;
  COptionDlg dlg;
  dlg.SetSettings(&settings);
  ASSERT_TRUE(dlg.CreateHidden(&parent_));
  auto* voice = dynamic_cast<CAudioPage*>(dlg.PageWindow(5));
  ASSERT_NE(nullptr, voice);
  EXPECT_EQ(1, voice->combo(0).GetCount());  // filled from the devices once
  voice->SendMessage(WM_SLIDER_POS_CHANGED, CAudioPage::kSpeakerSliderId, 40);
  harness_.RunUntilIdle();
  CAudioConfig check;
  ASSERT_TRUE(check.Open(2, 0));
  EXPECT_NEAR(40, check.GetLineVolume(2, 0), 1);
  EXPECT_EQ(0, dlg.LaunchVideoTool(u"Chirp Cam"));  // no such program installed
  dlg.DestroyWindow();
}

}  // namespace
