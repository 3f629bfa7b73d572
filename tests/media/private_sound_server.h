// A private PulseAudio daemon for tests: its own runtime and state folders under a temporary
// folder, a null sink ("Test_Speakers") and two null sources ("Test_Microphone",
// "Test_Line_In"), reached through its own socket. Start points this process's sound clients
// (libpulse, SDL2) at it; Stop ends the daemon and points them back.
//
// SilentSoundServer below is a server that never answers, for the client's side only.
//
// Tests skip cleanly when the pulseaudio program is not installed; any other failure to start
// is a failure. Stop and start again keeps the state folder: what the daemon remembers about
// its devices survives, as a machine's server does across a restart.
#pragma once

#include <filesystem>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/pulse_client.h"

extern char** environ;

namespace media_test {

class PrivateSoundServer {
 public:
  static constexpr const char* kProgram = "/usr/bin/pulseaudio";

  static bool Installed() { return access(kProgram, X_OK) == 0; }

  PrivateSoundServer() {
    char pattern[] = "/tmp/plinovo-sound-XXXXXX";
    const char* made = mkdtemp(pattern);
    folder_ = made ? made : "";
  }
  ~PrivateSoundServer() {
    Stop();
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }

  std::string socket() const { return folder_ + "/native"; }

  // Starts the daemon and waits (bounded) until it answers. False on any failure.
  bool Start() {
    if (folder_.empty() || pid_ > 0) return false;
    mkdir((folder_ + "/runtime").c_str(), 0700);
    mkdir((folder_ + "/state").c_str(), 0700);
    const std::string script = folder_ + "/default.pa";
    {
      std::ofstream out(script);
      out << "load-module module-device-restore\n"
             "load-module module-default-device-restore\n"
             "load-module module-native-protocol-unix auth-anonymous=1 socket="
          << socket()
          << "\n"
             "load-module module-null-sink sink_name=test_speakers "
             "sink_properties=device.description=Test_Speakers\n"
             "load-module module-null-source source_name=test_microphone "
             "description=Test_Microphone\n"
             "load-module module-null-source source_name=test_line_in description=Test_Line_In\n"
             "set-default-source test_microphone\n";
    }
    std::vector<std::string> env = {"PULSE_RUNTIME_PATH=" + folder_ + "/runtime",
                                    "PULSE_STATE_PATH=" + folder_ + "/state", "HOME=" + folder_,
                                    "XDG_RUNTIME_DIR=" + folder_ + "/runtime",
                                    "PATH=/usr/bin:/bin"};
    std::vector<std::string> args = {kProgram,
                                     "-n",
                                     "-F",
                                     script,
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--disable-shm=yes",
                                     "--use-pid-file=no",
                                     "--system=no",
                                     "--log-target=file:" + folder_ + "/log"};
    pid_ = Spawn(args, env);
    if (pid_ <= 0) return false;
    PointClientsHere();
    // Bounded: the daemon answers within a few hundred milliseconds on an idle machine.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      if (access(socket().c_str(), F_OK) == 0 && platform::media::PulseClient().Connected())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return false;
  }

  // Freezes the daemon where it is: its socket still takes connections, but nothing answers, as
  // with a hung server. Resume lets it go on.
  void Pause() {
    if (pid_ > 0) kill(pid_, SIGSTOP);
  }
  void Resume() {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }

  void Stop() {
    StopPlaying();
    if (pid_ <= 0) return;
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > limit) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    unsetenv("PULSE_SERVER");
    unsetenv("PULSE_COOKIE");
    unsetenv("SDL_AUDIODRIVER");
  }

  // Plays noise into the null sink (so its monitor source carries sound) until StopPlaying.
  bool PlayNoise() {
    if (player_ > 0) return true;
    player_ = Spawn({"/usr/bin/pacat", "--raw", "--format=s16le", "--rate=16000", "--channels=1",
                     "--device=test_speakers", "/dev/urandom"},
                    ServerEnvironment());
    return player_ > 0;
  }
  void StopPlaying() {
    if (player_ <= 0) return;
    kill(player_, SIGTERM);
    int status = 0;
    waitpid(player_, &status, 0);
    player_ = -1;
  }

 private:
  std::vector<std::string> ServerEnvironment() const {
    return {"PULSE_SERVER=unix:" + socket(), "HOME=" + folder_, "PATH=/usr/bin:/bin"};
  }

  void PointClientsHere() {
    setenv("PULSE_SERVER", ("unix:" + socket()).c_str(), 1);
    // libpulse looks for a cookie and a client configuration under HOME; ours are empty.
    setenv("PULSE_COOKIE", (folder_ + "/cookie").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  }

  static pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }

  std::string folder_;
  pid_t pid_ = -1;
  pid_t player_ = -1;
};

// A sound server that takes connections and never answers, from the start: a socket listening
// in a private folder that nobody accepts on (the connection waits in its backlog). Start points
// this process's sound clients at it, and SDL2 at its dummy driver (SDL's own wait for such a
// server is half a minute); Stop removes it and points them back.
class SilentSoundServer {
 public:
  SilentSoundServer() {
    char pattern[] = "/tmp/plinovo-silent-XXXXXX";
    const char* made = mkdtemp(pattern);
    folder_ = made ? made : "";
  }
  ~SilentSoundServer() {
    Stop();
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }

  bool Start() {
    if (folder_.empty() || fd_ >= 0) return false;
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder_ + "/native";
    if (fd_ < 0 || path.size() >= sizeof address.sun_path) return false;
    path.copy(address.sun_path, path.size());
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 16) != 0)
      return false;
    setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
    setenv("PULSE_COOKIE", (folder_ + "/cookie").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return true;
  }

  void Stop() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
    unsetenv("PULSE_SERVER");
    unsetenv("PULSE_COOKIE");
    unsetenv("SDL_AUDIODRIVER");
  }

 private:
  std::string folder_;
  int fd_ = -1;
};

}  // namespace media_test
