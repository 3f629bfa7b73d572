#include "shell/CFlashPlayer.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "platform/base/process.h"
#include "shell/FileUtil.h"

namespace {

// A descriptor for the process itself, so that signalling it can never hit another process
// that reused its id after it ended.
int OpenPidFd(int pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
void KillPidFd(int pidfd) { syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0); }

}  // namespace

// What the worker and the owner share about one launch.
struct CFlashPlayer::Launch {
  std::mutex mutex;
  std::condition_variable wake;
  bool cancelled = false;
  int pid = 0;
  int pidfd = -1;
  std::string program;
  std::vector<std::string> args;
};

CFlashPlayer::CFlashPlayer() = default;

CFlashPlayer::~CFlashPlayer() { Stop(); }

void CFlashPlayer::EndLaunch() {
  if (m_launch) {
    std::lock_guard<std::mutex> lock(m_launch->mutex);
    m_launch->cancelled = true;
    if (m_launch->pidfd >= 0) KillPidFd(m_launch->pidfd);
    m_launch->wake.notify_all();
  }
  if (m_worker.joinable()) m_worker.join();
  m_launch.reset();
}

void CFlashPlayer::Play(const WCHAR* file, const WCHAR* text, int number, HWND window) {
  EndLaunch();
  CString player = GetAppFilePath(u"flash.exe");
  std::string argument = platform::NativePath(file ? file : u"") + ";1;" +
                         std::to_string(reinterpret_cast<intptr_t>(window)) + ";" +
                         std::to_string(number) + ";" +
                         platform::Utf16ToUtf8(text ? std::u16string_view(text) : u"");
  m_strCmdLine = CString(platform::Utf8ToUtf16(argument));

  m_launch = std::make_shared<Launch>();
  m_launch->program = platform::NativePath(player);
  m_launch->args = {argument};
  m_worker = std::thread(&CFlashPlayer::Run, m_launch);
}

void CFlashPlayer::Stop() {
  EndLaunch();
  m_strCmdLine = CString();
}

int CFlashPlayer::GetPlayerPid() const {
  if (!m_launch) return 0;
  std::lock_guard<std::mutex> lock(m_launch->mutex);
  return m_launch->pidfd >= 0 ? m_launch->pid : 0;
}

void CFlashPlayer::Run(std::shared_ptr<Launch> launch) {
  int pidfd = -1;
  {
    std::unique_lock<std::mutex> lock(launch->mutex);
    // The player starts a moment after the call, unless it is stopped first.
    if (launch->wake.wait_for(lock, std::chrono::milliseconds(10),
                              [&] { return launch->cancelled; }))
      return;
    // Started under the lock, so a Stop either comes before (nothing starts) or finds the
    // process to end.
    platform::SpawnResult started = platform::SpawnProcess(launch->program, launch->args);
    if (started.error != 0) return;  // nothing runs; nothing to report
    launch->pid = started.pid;
    launch->pidfd = pidfd = OpenPidFd(started.pid);
  }
  if (pidfd >= 0) {
    pollfd wait{pidfd, POLLIN, 0};
    while (poll(&wait, 1, -1) < 0 && errno == EINTR) {
    }
  }
  std::lock_guard<std::mutex> lock(launch->mutex);
  if (launch->pidfd >= 0) close(launch->pidfd);
  launch->pidfd = -1;
}
