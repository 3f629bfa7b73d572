// The virtual-camera launcher (its table, and hostile install paths that must start nothing)
// and the video page with its preview over installed camera lists, with "config.dat".
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "client/HostMessages.h"
#include "client/HostText.h"
#include "client/LobbySettings.h"
#include "options/CCameraControlsDlg.h"
#include "options/CVideoPage.h"
#include "options/CVirtualCamList.h"
#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "platform/base/process.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/ctl/message_box.h"
#include "platform/media/v4l2_cameras.h"
#include "platform/media/video_devices.h"
#include "shell/CTextConfig.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/dialog_fixture.h"
#include "tests/media/one_camera_v4l2.h"
#include "tests/test_patience.h"

namespace {

namespace fs = std::filesystem;
using platform::media::VideoDeviceSpec;

constexpr char16_t kChirpKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\ChirpPlayer.exe";
constexpr char16_t kTuneKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\TunePlayer4.6.1.exe";
constexpr char16_t kBlueKey[] = u"SOFTWARE\\BlueCat\\BlueCam2";

// A null name writes the key's default value. An ASSERT that fails in here leaves only this
// helper, so the calling test still runs on with the value unset.
void SetMachineValue(const char16_t* key_path, const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  // This call opens the key if it already exists, so a test can set the same value again and
  // again, as the loop over paths further down does.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))));
  RegCloseKey(key);
}

std::u16string U16(const std::string& text) { return platform::Utf8ToUtf16(text); }

// Every SpawnProcess call lands here instead of starting a program.
struct SpawnRecorder {
  std::vector<std::string> programs;
  SpawnRecorder() {
    platform::SetSpawnHook(
        [this](const std::string& program, const std::vector<std::string>&, const std::string&) {
          programs.push_back(program);
          return platform::SpawnResult{0, 4242};
        });
  }
  ~SpawnRecorder() { platform::SetSpawnHook({}); }
};

class VirtualCamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_test::kEnvironment);
    // The counter gives each test in this process a folder of its own, so the copy below does not
    // run into a file left by an earlier test, which would make it throw.
    folder_ = app_test::PrivateRoot() + "/programs-" + std::to_string(counter_++);
    fs::create_directories(folder_ + "/plain");
    // A folder that carries the program's name, to check that a launch wants a file and not just a
    // matching last part of the path.
    fs::create_directories(folder_ + "/ChirpPlayer.exe.d/ChirpPlayer.exe");
    good_ = folder_ + "/ChirpPlayer.exe";
    // A real program under the expected name: started with a number of seconds it keeps running,
    // so a test can have a live process called "ChirpPlayer.exe".
    fs::copy_file("/bin/sleep", good_);
    fs::permissions(good_, fs::perms::owner_all);
    std::ofstream(folder_ + "/plain/ChirpPlayer.exe") << "#!/bin/sh\n";
    // Without an execute bit the file has the right name and a full path but cannot be started.
    chmod((folder_ + "/plain/ChirpPlayer.exe").c_str(), 0644);
  }
  void TearDown() override {
    HKEY software = nullptr;
    // An empty subkey opens the root itself. Deleting the whole "SOFTWARE" tree below it keeps a
    // camera registered by one test from counting as installed in the next.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"", 0, KEY_ALL_ACCESS, &software) == ERROR_SUCCESS) {
      RegDeleteTreeW(software, u"SOFTWARE");
      RegCloseKey(software);
    }
  }
  static inline int counter_ = 0;
  std::string folder_;
  std::string good_;
};

TEST_F(VirtualCamTest, TableNamesDuplicatesAndLongValues) {
  // This program keeps its path in a named value, while the two App Paths keys use the default
  // one. The file does not exist, yet the camera is added below: the path is looked at when
  // launching, not when adding.
  SetMachineValue(kBlueKey, u"ExePath", U16(folder_ + "/BlueCam2.exe"));
  SetMachineValue(kTuneKey, nullptr, u"/opt/tune/TunePlayer4.6.1.exe");
  SetMachineValue(kChirpKey, nullptr, std::u16string(260, u'x'));  // does not fit 259 + 1
  CVirtualCamList list;
  EXPECT_EQ(0, list.AddCamera(nullptr));
  EXPECT_EQ(0, list.AddCamera(u""));
  EXPECT_EQ(0, list.AddCamera(u"BlueCap Capture"));  // one blank: no such row
  EXPECT_EQ(1, list.AddCamera(u"BlueCap  Capture"));
  EXPECT_EQ(1, list.AddCamera(u"Virtual Cam"));
  EXPECT_EQ(0, list.AddCamera(u"Virtual Cam"));
  EXPECT_EQ(0, list.AddCamera(u"virtual cam"));  // names compare exactly
  EXPECT_EQ(0, list.AddCamera(u"Chirp Cam"));
  EXPECT_EQ(0, list.AddCamera(u"StarCap Capture"));  // not installed
  // Of all the calls above just two added a row, with "Virtual Cam" second and so at index 1.
  // Launch(2) is then one past the end and returns 0, as does -1.
  ASSERT_EQ(2, list.count());
  EXPECT_EQ(std::u16string(u"TunePlayer4.6.1.exe"), list.record(1).executable);
  EXPECT_EQ(std::u16string(u"/opt/tune/TunePlayer4.6.1.exe"), list.record(1).path);
  EXPECT_EQ(0, list.Launch(list.count()));
  EXPECT_EQ(0, list.Launch(-1));
  EXPECT_EQ(0, list.LaunchByName(u"Nobody"));
}

TEST_F(VirtualCamTest, HostilePathsStartNothing) {
  // Would come into being only if a shell ran the "touch" that one of the paths below carries.
  const std::string marker = folder_ + "/touched";
  const std::string hostile[] = {
      "ChirpPlayer.exe",                               // relative
      "bin/ChirpPlayer.exe",                           // relative with a folder
      folder_ + "/plain/ChirpPlayer.exe",              // not executable
      "/bin/sleep",                                    // another program's name
      folder_ + "/ChirpPlayer.exe.d/ChirpPlayer.exe",  // a folder
      good_ + "; touch " + marker,                     // shell words after the path
      good_ + " --evil",                               // an argument glued on
      "C:\\Program Files\\Chirp\\ChirpPlayer.exe",     // a Windows path
      folder_ + "/missing/ChirpPlayer.exe",            // missing
  };
  SpawnRecorder spawns;
  // A launch counts a running "ChirpPlayer.exe" as started; another test of this folder, run in
  // parallel, may have one running for a moment: wait until it has gone (bounded).
  const auto chirp_runs = [] {
    for (const platform::ProcessInfo& process : platform::ListProcesses())
      if (process.name == "ChirpPlayer.exe") return true;
    return false;
  };
  for (const std::string& path : hostile) {
    const auto gone_by =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(5000));
    while (chirp_runs() && std::chrono::steady_clock::now() < gone_by)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetMachineValue(kChirpKey, nullptr, U16(path));
    // A new list for each path, because a list refuses a name it already holds and keeps the path
    // it read when the camera was added.
    CVirtualCamList list;
    // Adding works for every one of these paths, since the value can be read. It is the launch
    // that has to turn them down.
    ASSERT_EQ(1, list.AddCamera(u"Chirp Cam")) << path;
    // 1 only because another test's copy runs at that moment; a hostile path starts nothing.
    const int launched = list.LaunchByName(u"Chirp Cam");
    EXPECT_TRUE(launched == 0 || (chirp_runs() && spawns.programs.empty())) << path;
  }
  EXPECT_TRUE(spawns.programs.empty());
  EXPECT_FALSE(fs::exists(marker));
  // The good path starts that program itself, with no arguments.
  SetMachineValue(kChirpKey, nullptr, U16(good_));
  CVirtualCamList list;
  ASSERT_EQ(1, list.AddCamera(u"Chirp Cam"));
  EXPECT_EQ(1, list.LaunchByName(u"Chirp Cam"));
  EXPECT_EQ(std::vector<std::string>{good_}, spawns.programs);
}

TEST_F(VirtualCamTest, ARunningProgramIsNotStartedAgain) {
  SetMachineValue(kChirpKey, nullptr, U16(good_));
  // Started before a recorder exists, because the hook would swallow this call and no real process
  // would run.
  const platform::SpawnResult running = platform::SpawnProcess(good_, {"30"});
  ASSERT_EQ(0, running.error);
  bool listed = false;
  const auto listed_by =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(1000));
  // A new child can still carry this test's own name for a moment, until it has become the copied
  // program. The loop waits up to a bounded time for the process id and the name to match
  // together.
  while (!listed && std::chrono::steady_clock::now() < listed_by) {
    for (const platform::ProcessInfo& p : platform::ListProcesses())
      listed = listed || (p.pid == running.pid && p.name == "ChirpPlayer.exe");
    if (!listed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(listed);
  {
    SpawnRecorder spawns;
    CVirtualCamList list;
    ASSERT_EQ(1, list.AddCamera(u"Chirp Cam"));
    // A running program counts as success, so the result is 1 although the recorder sees no start.
    EXPECT_EQ(1, list.LaunchByName(u"Chirp Cam"));
    EXPECT_TRUE(spawns.programs.empty());
  }
  // Left alone, the copy would run for its 30 seconds and make launches in other tests count as
  // already started. Waiting for it also clears its entry from the process list.
  kill(running.pid, SIGKILL);
  waitpid(running.pid, nullptr, 0);
}

// The video page inside a recording parent, with the room (context) window recording too.
class VideoPageTest : public dialog_test::DialogTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_test::kEnvironment);
    ASSERT_TRUE(parent_.Make());
    ASSERT_TRUE(room_.Make());
    parent_.MoveWindow(0, 0, 440, 320);
    parent_.ShowWindow(SW_SHOW);
    // Without the settings file the page starts from its defaults. A missing file is no error
    // here, hence the ignored code.
    std::error_code ignored;
    fs::remove(platform::NativePath(GetConfigDatPath().view()), ignored);
    platform::ctl::ClearMessageBoxLog();
  }
  void TearDown() override {
    // The page goes first so that it stops posting. Only then is the queue drained and each name
    // left in the list freed, since the receiver of WM_ROOM_SET_STRING owns its text. The device
    // list is reset last, when no preview uses it any more.
    if (page_.m_hWnd) page_.DestroyWindow();
    harness_.RunUntilIdle();  // camera names still queued for the room are received and freed
    for (const dialog_test::Posted& p : room_.received)
      if (p.message == WM_ROOM_SET_STRING) FreeHostText(p.lparam);
    platform::media::ResetVideoDevices();
    HKEY software = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"", 0, KEY_ALL_ACCESS, &software) == ERROR_SUCCESS) {
      RegDeleteTreeW(software, u"SOFTWARE");
      RegCloseKey(software);
    }
    DialogTest::TearDown();
  }
  // The page looks up the cameras while it is created, so a test has to install its camera list
  // and registry values before this call. The stored settings are read later, by LoadDeviceConfig.
  void Make() {
    ASSERT_TRUE(page_.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 420, 300),
                             &parent_, 3113));
    page_.SendMessage(WM_SIZE, 0, MAKELPARAM(420, 300));
    page_.SetPreviewContext(&room_);
    harness_.RunUntilIdle();
  }
  // "AutoDev" is "1" for automatic and "0" for manual mode, and "camera" holds the camera's name
  // rather than its index.
  static void WriteDevice(const char16_t* automatic, const char16_t* camera) {
    const CString file = GetConfigDatPath();
    WritePrivateProfileStringW(u"Device", u"AutoDev", automatic, file.GetString());
    WritePrivateProfileStringW(u"Device", u"camera", camera, file.GetString());
  }
  static CString ReadDevice(const char16_t* key) {
    WCHAR value[129] = {};
    GetPrivateProfileStringW(u"Device", key, u"", value, 129, GetConfigDatPath().GetString());
    return CString(value);
  }
  // Each name is taken out of its message before the text is freed. The list is then cleared, so
  // that TearDown does not free the same text a second time and a later call returns only new
  // names.
  std::vector<CString> CameraNames() {
    harness_.RunUntilIdle();
    std::vector<CString> names;
    for (const dialog_test::Posted& p : room_.received)
      if (p.message == WM_ROOM_SET_STRING) {
        EXPECT_EQ(1u, p.wparam);
        names.emplace_back(HostText(p.lparam));
        FreeHostText(p.lparam);
      }
    room_.received.clear();
    return names;
  }
  // Only the press is sent, 2 pixels inside the corner, because the page acts when the button goes
  // down.
  void Click(const CRect& r) {
    page_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 2, r.top + 2));
    harness_.RunUntilIdle();
  }

  // Members are destroyed in reverse order, so both recording windows outlive the page that posts
  // to them.
  dialog_test::RecordingWindow parent_;
  dialog_test::RecordingWindow room_;
  CVideoPage page_;
};

TEST_F(VideoPageTest, AutomaticModePrefersTheKnownVirtualCamera) {
  platform::media::InstallVideoDevices({{u"USB Cam"}, {u"Virtual Cam"}});
  SetMachineValue(kTuneKey, nullptr, u"/opt/tune/TunePlayer4.6.1.exe");
  Make();
  EXPECT_EQ(1, page_.default_camera());
  EXPECT_EQ(1, page_.virtual_cams().count());
  page_.LoadDeviceConfig();
  // No settings file exists at this point, so automatic mode is the default. It locks the box and
  // takes camera 1, whose name is in the launcher's table and whose program is registered, ahead
  // of camera 0.
  EXPECT_EQ(1, page_.auto_mode());
  EXPECT_FALSE(page_.combo().IsWindowEnabled());
  EXPECT_EQ(1, page_.combo().GetCurSel());
  EXPECT_EQ(1, page_.preview().device());
  // State 2 is a running preview and 0 a stopped one.
  EXPECT_EQ(2, page_.preview().state());
  EXPECT_EQ(std::vector<CString>{u"Virtual Cam"}, CameraNames());
  // A second call while it runs starts nothing new.
  page_.LoadDeviceConfig();
  // The build count goes up with each preview that is really started, so it still reads 1 after
  // the second call.
  EXPECT_EQ(1, page_.preview().builds());
  // Hiding stops it; the next showing's call starts a new preview.
  page_.ShowWindow(SW_HIDE);
  harness_.RunUntilIdle();
  EXPECT_EQ(0, page_.preview().state());
  page_.ShowWindow(SW_SHOW);
  page_.LoadDeviceConfig();
  EXPECT_EQ(2, page_.preview().state());
  // With two cameras the valid indexes are 0 and 1. The refused call returns 0 and leaves the
  // running preview on its camera.
  EXPECT_EQ(0, page_.preview().StartPreview(2));  // index = count
  EXPECT_EQ(1, page_.preview().device());
}

TEST_F(VideoPageTest, ManualModeAndSwitchingBack) {
  platform::media::InstallVideoDevices({{u"USB Cam"}, {u"Second Cam"}});
  WriteDevice(u"0", u"Second Cam");
  Make();
  page_.LoadDeviceConfig();
  EXPECT_EQ(0, page_.auto_mode());
  EXPECT_TRUE(page_.combo().IsWindowEnabled());
  EXPECT_EQ(1, page_.combo().GetCurSel());
  EXPECT_EQ(1, page_.preview().device());
  // Kept so that the checks below count only the restarts caused by the clicks.
  const int builds = page_.preview().builds();

  Click(page_.ManualRect());  // back to automatic: the default camera, restarted
  EXPECT_EQ(1, page_.auto_mode());
  EXPECT_EQ(CString(u"1"), ReadDevice(u"AutoDev"));
  // Neither camera is a known virtual one, so the default is simply the first.
  EXPECT_EQ(0, page_.preview().device());
  EXPECT_EQ(builds + 1, page_.preview().builds());
  Click(page_.ManualRect());  // manual again: no restart, the shown camera stored with it
  EXPECT_EQ(0, page_.auto_mode());
  EXPECT_EQ(CString(u"0"), ReadDevice(u"AutoDev"));
  // The file held "Second Cam" until now. Going back to manual mode stores the camera on show,
  // which automatic mode had changed to the first one.
  EXPECT_EQ(CString(u"USB Cam"), ReadDevice(u"camera"));
  EXPECT_EQ(builds + 1, page_.preview().builds());

  // Choosing a camera by hand switches the preview and stores its name.
  page_.combo().SetCurSel(1);
  // Choosing from code raises no notice, so the one a user's choice would send is sent here. It
  // makes the page switch the preview and save the name.
  page_.SendMessage(WM_COMMAND, MAKEWPARAM(CVideoPage::kComboId, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(page_.combo().m_hWnd));
  EXPECT_EQ(1, page_.preview().device());
  EXPECT_EQ(CString(u"Second Cam"), ReadDevice(u"camera"));

  // A camera name that no longer exists leaves manual mode without a preview.
  VideoPageTest::WriteDevice(u"0", u"Gone Cam");
  // A second page reads the changed settings from scratch, while the first one keeps its own
  // state.
  CVideoPage other;
  ASSERT_TRUE(
      other.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 420, 300), &parent_, 3114));
  other.LoadDeviceConfig();
  EXPECT_EQ(0, other.preview().state());
  other.DestroyWindow();
}

TEST_F(VideoPageTest, FailingCameraShowsTheFailureAndNoCameraAsksOnce) {
  // The last flag makes this camera fail when it is opened, though it still appears in the list.
  platform::media::InstallVideoDevices({{u"Busy Cam", false, true}});
  Make();
  page_.LoadDeviceConfig();
  EXPECT_EQ(0, page_.preview().state());
  EXPECT_EQ(1, page_.failure());
  {
    dialog_test::SavedPicture picture(harness_, parent_.m_hWnd, "video_page_failure");
    EXPECT_TRUE(picture.ok());
  }
  // The first page goes before the camera list is emptied beneath it. TearDown checks the window
  // handle, so destroying the page early does no harm.
  page_.DestroyWindow();

  platform::media::InstallVideoDevices({});
  CVideoPage empty;
  ASSERT_TRUE(
      empty.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 420, 300), &parent_, 3115));
  empty.LoadDeviceConfig();  // nothing to start
  // Hiding and showing the page twice must not ask again. The log was cleared in SetUp, so the
  // single entry also shows that the failing camera above opened no message box.
  for (int i = 0; i < 2; ++i) {
    empty.ShowWindow(SW_HIDE);
    empty.ShowWindow(SW_SHOW);
    harness_.RunUntilIdle();
  }
  EXPECT_EQ(1u, platform::ctl::MessageBoxLog().size());
  EXPECT_EQ(1, empty.failure());
  empty.DestroyWindow();
}

TEST_F(VideoPageTest, PreviewMovesBetweenTicks) {
  Make();  // the default camera model: "Test Camera"
  page_.LoadDeviceConfig();
  ASSERT_EQ(2, page_.preview().state());
  harness_.RunUntilIdle();
  // The first picture must be taken before time moves on, because the preview draws its next frame
  // only when a full frame interval has passed.
  dialog_test::SavedPicture first(harness_, parent_.m_hWnd, "video_page_1");
  harness_.Advance(platform::media::kVideoFrameMs);
  dialog_test::SavedPicture second(harness_, parent_.m_hWnd, "video_page_2");
  ASSERT_TRUE(first.ok() && second.ok());
  int differ = 0;
  // Compares 27 points along one row, from x = 30 to x = 238. A single changed point is enough, as
  // only part of the picture needs to move.
  for (int x = 30; x < 246; x += 8) differ += first.Pixel(x, 60) != second.Pixel(x, 60);
  EXPECT_GT(differ, 0);
}

// A save of "camera" and "AutoDev" killed at any moment leaves the old pair or the new one.
TEST(VideoDeviceSave, KilledMidSaveLeavesOldOrNew) {
  ASSERT_TRUE(app_test::kEnvironment);
  const std::string file = app_test::PrivateRoot() + "/device-save.dat";
  const std::u16string path = platform::Utf8ToUtf16(file);
  const ProfileWrite old_pair[] = {{u"Device", u"camera", u"USB Cam"},
                                   {u"Device", u"AutoDev", u"1"}};
  const ProfileWrite new_pair[] = {{u"Device", u"camera", u"Virtual Cam"},
                                   {u"Device", u"AutoDev", u"0"}};
  for (int round = 0; round < 12; ++round) {
    // Each round starts again from the old pair, so a kill that comes before the first write still
    // leaves a valid result.
    ASSERT_TRUE(WritePrivateProfileStrings(path.c_str(), old_pair, 2));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) {
        WritePrivateProfileStrings(path.c_str(), new_pair, 2);
        WritePrivateProfileStrings(path.c_str(), old_pair, 2);
      }
    }
    // The wait runs from 300 microseconds in round 0 to 5250 in round 11, to stop the child at
    // different points of its two saves.
    std::this_thread::sleep_for(std::chrono::microseconds(300 + round * 450));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    WCHAR camera[64] = {}, automatic[8] = {};
    GetPrivateProfileStringW(u"Device", u"camera", u"", camera, 64, path.c_str());
    GetPrivateProfileStringW(u"Device", u"AutoDev", u"", automatic, 8, path.c_str());
    // Joined so that both values are judged together: "USB Cam|0" would be a new mode beside an
    // old name and fails.
    const std::u16string pair = std::u16string(camera) + u"|" + automatic;
    EXPECT_TRUE(pair == u"USB Cam|1" || pair == u"Virtual Cam|0") << round;
  }
}

}  // namespace

namespace {

using plinovo_test::OneCameraV4l2;

TEST_F(VideoPageTest, QualityButtonOpensTheCamerasOwnSettings) {
  // Shared between the backend and this test, which reads the control values back after the dialog
  // has changed them.
  auto v4l2 = std::make_shared<OneCameraV4l2>();
  platform::media::InstallV4l2Backend(v4l2);
  platform::media::InstallVideoDevices(
      {{u"USB Cam", false, false, "/dev/video0"}, {u"Test Camera"}});
  Make();
  page_.LoadDeviceConfig();
  RECT slider{};
  bool found = false;
  // Both idle steps are queued before the click that opens the dialog, so that they run while it
  // is open. The first moves the slider and ticks the check box, and the second looks the dialog
  // up again and presses OK.
  harness_.OnIdle([&] {
    HWND dialog = FindWindowW(nullptr, u"画质调节 - USB Cam");
    found = dialog != nullptr;
    // Without a dialog the rest would work on a null window. The test goes on instead and reports
    // the missing dialog through the flag.
    if (!found) return;
    harness_.SavePng(dialog, std::string(PLINOVO_TEST_OUTPUT_DIR) + "/camera_controls.png");
    HWND track = GetDlgItem(dialog, CCameraControlsDlg::kFirstControlId);
    GetClientRect(track, &slider);
    // Two pixels short of the right end and at half the height, which lands near the top of the
    // range whatever the slider's size.
    dialog_test::ClickAt(track, POINT{slider.right - 2, slider.bottom / 2});  // towards the end
    dialog_test::ClickAt(dialog,
                         dialog_test::ChildCentre(dialog, CCameraControlsDlg::kFirstControlId + 1));
  });
  harness_.OnIdle([&] {
    HWND dialog = FindWindowW(nullptr, u"画质调节 - USB Cam");
    if (dialog) dialog_test::ClickAt(dialog, dialog_test::ChildCentre(dialog, IDOK));
  });
  dialog_test::ClickAt(page_.m_hWnd,
                       dialog_test::ChildCentre(page_.m_hWnd, CVideoPage::kQualityId));
  harness_.RunUntilIdle();
  EXPECT_TRUE(found) << "the settings dialog opened";
  EXPECT_GT(v4l2->controls[0].value, 100) << "the slider moved the camera's brightness";
  EXPECT_EQ(v4l2->controls[1].value, 1) << "the check box switched automatic white balance on";
  EXPECT_EQ(nullptr, FindWindowW(nullptr, u"画质调节 - USB Cam"));

  // A generated camera has no settings of its own: the user is told so in a message box named
  // after the camera, and no settings dialog opens.
  page_.combo().SetCurSel(1);
  // Emptied so that the count below covers only the box raised by the next click.
  platform::ctl::ClearMessageBoxLog();
  dialog_test::ClickAt(page_.m_hWnd,
                       dialog_test::ChildCentre(page_.m_hWnd, CVideoPage::kQualityId));
  harness_.RunUntilIdle();
  const auto& boxes = platform::ctl::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u) << "the quality button said nothing for the generated camera";
  EXPECT_EQ(boxes[0].caption, CString(u"Test Camera"));
  EXPECT_EQ(boxes[0].text, CString(u"这个摄像头没有可以调节的画质设置。"));
  EXPECT_EQ(nullptr, FindWindowW(nullptr, u"画质调节 - Test Camera"));
  platform::media::InstallV4l2Backend(nullptr);
  platform::media::ResetVideoDevices();
}

}  // namespace

namespace {

// A machine camera showing one grey picture until it is unplugged.
class UnpluggableCamera : public platform::media::V4l2Backend {
 public:
  // Open and Read follow this flag, but List goes on naming the camera. The test can therefore
  // pull the camera out under a running preview without changing the list.
  bool present = true;
  std::vector<platform::media::V4l2CameraInfo> List() override {
    return {{"/dev/video0", u"USB Cam", {0x56595559}}};
  }
  class Stream : public platform::media::V4l2Stream {
   public:
    explicit Stream(UnpluggableCamera* owner) : owner_(owner) {}
    // Asks the owner again for each frame, so unplugging takes effect at the next read. A false
    // result with the gone flag set means that the camera has left, not just that no picture was
    // ready.
    bool Read(std::vector<uint8_t>* yuy2, int* width, int* height, int, bool* gone) override {
      *gone = !owner_->present;
      if (*gone) return false;
      // Two bytes per pixel make 153600 bytes. The 128 left in the odd bytes is neutral colour,
      // and the loop sets the even bytes, the brightness, to 60, so every pixel is the same grey.
      yuy2->assign(320 * 240 * 2, 128);
      for (size_t i = 0; i < yuy2->size(); i += 2) (*yuy2)[i] = 60;  // dark grey
      *width = 320;
      *height = 240;
      return true;
    }

   private:
    // A plain pointer, so the camera has to live longer than the streams it hands out.
    UnpluggableCamera* owner_;
  };
  std::unique_ptr<platform::media::V4l2Stream> Open(
      const std::string&, int, int, platform::media::VideoOpenResult* why) override {
    *why = present ? platform::media::VideoOpenResult::kOk
                   : platform::media::VideoOpenResult::kNoDevice;
    return present ? std::make_unique<Stream>(this) : nullptr;
  }
  bool Controls(const std::string&, std::vector<platform::media::V4l2Control>*) override {
    return false;
  }
  bool SetControl(const std::string&, uint32_t, int32_t) override { return false; }
};

TEST_F(VideoPageTest, PreviewShowsTheMachineCameraUntilItIsUnplugged) {
  auto camera = std::make_shared<UnpluggableCamera>();
  platform::media::InstallV4l2Backend(camera);
  // Drops any installed list, so that the cameras come from the backend put in just before. The
  // page must be made after this, as it reads the list on creation.
  platform::media::ResetVideoDevices();
  Make();
  page_.LoadDeviceConfig();
  ASSERT_EQ(2, page_.preview().state());
  harness_.Advance(platform::media::kVideoFrameMs);
  dialog_test::SavedPicture shot(harness_, parent_.m_hWnd, "video_page_machine_camera");
  ASSERT_TRUE(shot.ok());
  const COLORREF pixel = shot.Pixel(100, 100);
  // Brightness runs from 16 to 235 in this format, so 60 becomes (60 - 16) * 255 / 219, about 51.
  // The margin of 6 leaves room for rounding and scaling.
  EXPECT_NEAR(GetRValue(pixel), 51, 6) << "the camera's own dark grey, not the test bars";
  EXPECT_NEAR(GetGValue(pixel), 51, 6);

  camera->present = false;
  // One more frame interval makes the preview read again and learn that the camera is gone. It
  // must then stop by itself and set the page's failure mark.
  harness_.Advance(platform::media::kVideoFrameMs);
  harness_.RunUntilIdle();
  EXPECT_EQ(0, page_.preview().state()) << "stopped, no crash";
  EXPECT_EQ(1, page_.failure()) << "reported as a camera that failed";
  // The backend is shared by the whole process, so it is taken out before the reset. Otherwise
  // later tests would still find this camera.
  platform::media::InstallV4l2Backend(nullptr);
  platform::media::ResetVideoDevices();
}

}  // namespace
