// A program whose X server goes away ends, with the settings it handed over on the disk and its
// forwarding pages removed, instead of spinning on the dead connection or losing a save still
// on its way. The program here is this test program run again as a child (spawned, not
// forked) that shows a window on a private Xvfb; the server is then killed. The child's disk is
// slow: its save is held until the test has read, on the child's error output, that the child
// is ending, so the save is still on its way when the program decides to end.
#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/base/background_file_writer.h"
#include "platform/base/file.h"
#include "platform/base/forwarding_page.h"
#include "platform/present/present.h"
#include "platform/wnd/test_harness.h"
#include "platform/wnd/wnd.h"
#include "tests/forked_child.h"
#include "tests/present/private_xvfb.h"
#include "tests/present/solid_window.h"
#include "tests/scoped_env.h"
#include "tests/test_patience.h"

extern char** environ;

namespace {

constexpr char kChildFolder[] = "PLINOVO_DISPLAY_LOSS_FOLDER";
constexpr char kChildReadyFd[] = "PLINOVO_DISPLAY_LOSS_READY_FD";
constexpr char kChildReleaseFd[] = "PLINOVO_DISPLAY_LOSS_RELEASE_FD";
constexpr char kSaved[] = "kept through the display's loss";

// The end of the pipe on which the test lets the child's disk go on.
int g_release_fd = -1;

// A disk that saves only once the test lets it.
void SlowDisk(const std::string&) { plinovo_test::ReadByteWithin(g_release_fd, 20000); }

// The child: shows a window, hands a save to the writer and writes a forwarding page, says it is
// ready and runs its loop until its display breaks (or, failing that, a deadline).
TEST(DisplayLoss, ChildShowsAWindowUntilItsDisplayGoes) {
  const char* folder = std::getenv(kChildFolder);
  const char* ready_fd = std::getenv(kChildReadyFd);
  const char* release_fd = std::getenv(kChildReleaseFd);
  if (folder == nullptr || ready_fd == nullptr || release_fd == nullptr)
    GTEST_SKIP() << "run by TheProgramEndsWhenItsDisplayGoes";
  platform::wnd::Harness harness;
  ASSERT_TRUE(platform::present::Attach());
  platform::SaveSettingsInBackground(true);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = present_test::SolidWindowProc;
  wc.lpszClassName = u"DisplayLossShown";
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, u"DisplayLossShown", u"shown", WS_POPUP | WS_VISIBLE, 10, 10, 200,
                           100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  // Until the desktop shows it.
  const auto shown_by =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(10000));
  SDL_Window* window = nullptr;
  while (std::chrono::steady_clock::now() < shown_by) {
    harness.RunUntilIdle();
    platform::present::Pump();
    window = SDL_GetWindowFromID(1);
    if (window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0) break;
    poll(nullptr, 0, 10);
  }
  ASSERT_TRUE(window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0);
  g_release_fd = std::atoi(release_fd);
  platform::SetDiskFlushWatchForTests(&SlowDisk);
  platform::WriteFileLater(std::string(folder) + "/settings.ini", kSaved);
  ASSERT_FALSE(platform::WriteForwardingPage("http://127.0.0.1/open?sign=1").empty());
  const int fd = std::atoi(ready_fd);
  ASSERT_EQ(write(fd, "r", 1), 1);
  close(fd);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(20000));
  while (std::chrono::steady_clock::now() < deadline) {
    harness.RunUntilIdle();
    platform::present::Pump();
    poll(nullptr, 0, 20);
  }
  ADD_FAILURE() << "the display never went";
}

// Whether `text` came on `fd` within `ms` (stretched by the machine's load).
bool ReadsWithin(int fd, const std::string& text, int ms) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(ms));
  std::string got;
  while (got.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    got.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

TEST(DisplayLoss, TheProgramEndsWhenItsDisplayGoes) {
  if (std::getenv(kChildFolder) != nullptr) GTEST_SKIP() << "this is the child";
  plinovo_test::PrivateXvfb xvfb;
  if (!xvfb.ok()) GTEST_SKIP() << "no Xvfb on this machine";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("display-loss-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "runtime");
  // The child says it shows its window on `ready`, writes its notices on `errors` and saves
  // once a byte comes on `release`.
  int ready[2], errors[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(errors), 0);
  ASSERT_EQ(pipe(release), 0);
  const std::string ready_text = std::to_string(ready[1]);
  const std::string release_text = std::to_string(release[0]);
  const std::string runtime = (folder / "runtime").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  pid_t child = -1;
  int spawned = -1;
  {
    plinovo_test::ScopedEnv display("DISPLAY", xvfb.name().c_str()),
        wayland("WAYLAND_DISPLAY", nullptr), headless("PLINOVO_HEADLESS", nullptr),
        driver("SDL_VIDEODRIVER", "x11"), child_folder(kChildFolder, folder.c_str()),
        child_ready(kChildReadyFd, ready_text.c_str()),
        child_release(kChildReleaseFd, release_text.c_str()),
        runtime_dir("PLINOVO_RUNTIME_DIR", runtime.c_str());
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=DisplayLoss.ChildShowsAWindowUntilItsDisplayGoes";
    char* argv[] = {self.data(), filter.data(), nullptr};
    spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : {ready[1], errors[1], release[0]}) close(fd);
  const auto end_child = [&] {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  };
  ASSERT_EQ(spawned, 0);
  const bool shown = plinovo_test::ReadByteWithin(ready[0], 20000);
  close(ready[0]);
  if (!shown) {
    end_child();
    FAIL() << "the child did not show its window";
  }

  xvfb.End();
  // Its save is let through only once it has decided to end: the end must wait for it.
  const bool ending = ReadsWithin(errors[0], "display connection was lost", 10000);
  close(errors[0]);
  const char byte = 1;
  EXPECT_EQ(write(release[1], &byte, 1), 1);
  close(release[1]);
  if (!ending) {
    end_child();
    FAIL() << "the program went on after its display was lost";
  }
  const std::optional<int> status = plinovo_test::WaitForChild(child, 10000);
  ASSERT_TRUE(status.has_value()) << "the program did not end after its display was lost";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
  std::ifstream saved(folder / "settings.ini");
  std::stringstream text;
  text << saved.rdbuf();
  EXPECT_EQ(text.str(), kSaved) << "a save on its way was lost";
  EXPECT_TRUE(std::filesystem::is_empty(folder / "runtime")) << "a forwarding page was left";
  std::filesystem::remove_all(folder);
}

}  // namespace
