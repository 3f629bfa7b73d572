// Heavy download against curl: both fetch the same file from a loopback HTTP server in the same
// run, each download paired with a curl run (the order alternating); prints min/median/max over
// the pairs of the ratio of CPU time (user + system of every thread of each program, from
// wait4), of the achieved rate (MB/s of real time; nothing limits it: no rate is nominal) and
// of peak memory, with the load average, and the peak memory of the heavy download for a small
// and a large file (it should not grow with the file).
//
//   kyupdate_heavy_download_bench [size in MB, default 200]
//
// Each side runs in a process of its own (this program again, or curl) and starts from the same
// state: the output file does not exist, so both create it. The server runs in a third process.
// Peak memory is each program's own: its VmHWM read while the process stops at its exit (ptrace
// exit event). The resource usage that wait4 reports is not used for it, because a child started
// with fork or vfork carries its parent's high-water mark across exec into ru_maxrss.
// Goal: the CPU ratio <= 1.20 at the median. Goals and exit status as bench/common/GoalReport.h
// gives them: a server that did not start or a download (ours or curl's) that failed is a
// figure not measured. Not run by CI.
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "bench/common/BenchMeasure.h"
#include "bench/common/GoalReport.h"
#include "kyupdate/kyupdate.h"
#include "platform/base/codepage.h"

extern char** environ;

namespace {

constexpr int kPairs = 5;

struct RunResult {
  double seconds = 0;
  double cpu_seconds = 0;  // user + system, every thread
  long peak_kb = 0;       // the program's own VmHWM
  long wait4_maxrss = 0;  // for comparison: includes the parent's mark
  int status = -1;
};

std::string SelfPath() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

pid_t Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

// The "VmHWM:" line of /proc/<pid>/status in KiB; 0 when unreadable.
long PeakOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Runs argv to its end under ptrace, stopping it once at its exit to read its own peak memory.
RunResult Measure(const std::vector<std::string>& argv) {
  RunResult r;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return r;
  if (pid == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  // The first stop is the trap after exec.
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return r;
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
  ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  for (;;) {
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return r;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      r.wait4_maxrss = usage.ru_maxrss;
      r.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
      break;
    }
    int forward = 0;
    if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      r.peak_kb = PeakOf(pid);
    } else if (WSTOPSIG(status) != SIGTRAP) {
      forward = WSTOPSIG(status);
    }
    ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(forward)));
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.status = status;
  return r;
}

// --serve FILE PORT_FILE: serves FILE at /file in 64 KiB reads until killed.
int Serve(const std::string& file, const std::string& port_file) {
  httplib::Server server;
  server.Get("/file", [&](const httplib::Request&, httplib::Response& res) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) {
      res.status = 404;
      return;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    res.set_content_provider(size, "application/octet-stream",
                             [file](size_t offset, size_t length, httplib::DataSink& sink) {
                               static thread_local std::vector<char> buffer(65536);
                               const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
                               if (fd < 0) return false;
                               const size_t want = std::min(length, buffer.size());
                               const ssize_t n =
                                   ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
                               ::close(fd);
                               if (n <= 0) return false;
                               sink.write(buffer.data(), static_cast<size_t>(n));
                               return true;
                             });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  FILE* out = std::fopen(port_file.c_str(), "w");
  std::fprintf(out, "%d\n", port);
  std::fclose(out);
  server.listen_after_bind();
  return 0;
}

struct Done {
  std::mutex lock;
  std::condition_variable changed;
  int final_value = 0;
};

void OnProgress(HANDLE, void* user, int percent) {
  if (percent != 101 && percent != -2) return;
  auto* done = static_cast<Done*>(user);
  std::lock_guard<std::mutex> hold(done->lock);
  done->final_value = percent;
  done->changed.notify_all();
}

// --fetch URL FILE: one heavy download; exit code 0 when it finished.
int Fetch(const std::string& url, const std::string& file) {
  if (::access(file.c_str(), F_OK) == 0) return 3;  // would resume: not the state curl starts from
  Done done;
  HANDLE download = kyupdate_download_heavy_new(
      platform::Utf8ToUtf16(url).c_str(), platform::Utf8ToUtf16(file).c_str(), &OnProgress, &done);
  if (!download) return 2;
  kyupdate_download_heavy_action(download, KYUPDATE_ACTION_START);
  kyupdate_download_heavy_action(download, KYUPDATE_ACTION_WAIT);
  kyupdate_download_heavy_action(download, KYUPDATE_ACTION_STOP);
  return done.final_value == 101 ? 0 : 1;
}

bool MakeFile(const std::string& path, size_t megabytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::vector<char> block(1 << 20);
  uint32_t x = 12345;
  for (size_t i = 0; i < megabytes; ++i) {
    for (char& c : block) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 16);
    }
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--serve") == 0) return Serve(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--fetch") == 0) return Fetch(argv[2], argv[3]);

  bench::GoalReport report;
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const size_t small_megabytes = std::max<size_t>(1, megabytes / 10);
  const char* tmp = std::getenv("TMPDIR");
  std::string folder_pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kyupdate-bench-XXXXXX";
  std::vector<char> folder_buffer(folder_pattern.begin(), folder_pattern.end());
  folder_buffer.push_back('\0');
  if (!::mkdtemp(folder_buffer.data())) {
    report.CouldNotMeasure("the downloads (no scratch folder)");
    return report.Finish();
  }
  const std::string folder = folder_buffer.data();
  const std::string big = folder + "/big.bin", small = folder + "/small.bin";
  if (!MakeFile(big, megabytes) || !MakeFile(small, small_megabytes)) {
    report.CouldNotMeasure("the downloads (the files to serve could not be written)");
    for (const std::string& file : {big, small}) ::unlink(file.c_str());
    ::rmdir(folder.c_str());
    return report.Finish();
  }

  const std::string self = SelfPath();
  const std::string port_file = folder + "/port";
  const pid_t server = Spawn({self, "--serve", folder + "/served.bin", port_file});
  int port = 0;
  for (int i = 0; i < 500 && port == 0; ++i) {
    ::usleep(10000);
    if (FILE* in = std::fopen(port_file.c_str(), "r")) {
      if (std::fscanf(in, "%d", &port) != 1) port = 0;
      std::fclose(in);
    }
  }
  if (port == 0) {
    report.CouldNotMeasure("the downloads (the server did not start)");
    if (server > 0) {
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
    }
    for (const char* name : {"/big.bin", "/small.bin", "/port"}) ::unlink((folder + name).c_str());
    ::rmdir(folder.c_str());
    return report.Finish();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/file";
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");

  auto serve = [&](const std::string& file) {
    ::unlink((folder + "/served.bin").c_str());
    return ::link(file.c_str(), (folder + "/served.bin").c_str()) == 0;
  };
  const std::string out = folder + "/out.bin";
  auto run = [&](const std::vector<std::string>& argv_run) {
    ::unlink(out.c_str());  // every run creates its file
    const RunResult r = Measure(argv_run);
    if (r.status != 0)
      std::fprintf(stderr, "%s failed (status %d)\n", argv_run[0].c_str(), r.status);
    return r;
  };
  const std::vector<std::string> heavy_argv = {self, "--fetch", url, out};
  const std::vector<std::string> curl_argv = {"/usr/bin/curl", "-s", "-f", "-o", out, url};

  serve(small);
  const RunResult heavy_small = run(heavy_argv);
  serve(big);
  // Each download is paired with a curl run right beside it, the order alternating from pair to
  // pair, so a change in the machine's load reaches both sides of a ratio alike.
  const std::string load_before = bench::LoadAverage();
  std::vector<double> cpu_ratios, time_ratios, memory_ratios, heavy_cpu, curl_cpu, heavy_rate,
      curl_rate;
  RunResult heavy, curl;
  bool failed = heavy_small.status != 0;
  for (int pair = 0; pair < kPairs && !failed; ++pair) {
    const bool curl_first = pair % 2 == 1;
    const RunResult first = run(curl_first ? curl_argv : heavy_argv);
    const RunResult second = run(curl_first ? heavy_argv : curl_argv);
    heavy = curl_first ? second : first;
    curl = curl_first ? first : second;
    if (heavy.status != 0 || curl.status != 0 || curl.seconds <= 0 || curl.peak_kb <= 0) {
      failed = true;
      break;
    }
    heavy_cpu.push_back(heavy.cpu_seconds);
    curl_cpu.push_back(curl.cpu_seconds);
    heavy_rate.push_back(static_cast<double>(megabytes) / heavy.seconds);
    curl_rate.push_back(static_cast<double>(megabytes) / curl.seconds);
    cpu_ratios.push_back(heavy.cpu_seconds / curl.cpu_seconds);
    time_ratios.push_back(heavy.seconds / curl.seconds);
    memory_ratios.push_back(static_cast<double>(heavy.peak_kb) / static_cast<double>(curl.peak_kb));
  }

  std::printf("file: %zu MB from 127.0.0.1 into a new file, %d pairs (heavy, curl) alternating "
              "(%s before, %s after)\n",
              megabytes, kPairs, load_before.c_str(), bench::LoadAverage().c_str());
  if (failed) report.CouldNotMeasure("the downloads (one failed: see above)");
  if (!failed) {
    using bench::Show;
    using bench::SpreadOf;
    std::printf("heavy download: CPU %s s, achieved %s MB/s, peak %ld KiB (wait4 says %ld)\n",
                Show(SpreadOf(heavy_cpu), 3).c_str(), Show(SpreadOf(heavy_rate), 1).c_str(),
                heavy.peak_kb, heavy.wait4_maxrss);
    std::printf("curl:           CPU %s s, achieved %s MB/s, peak %ld KiB (wait4 says %ld)\n",
                Show(SpreadOf(curl_cpu), 3).c_str(), Show(SpreadOf(curl_rate), 1).c_str(),
                curl.peak_kb, curl.wait4_maxrss);
    std::printf("heavy download of %zu MB: peak %ld KiB\n", small_megabytes, heavy_small.peak_kb);
    const bench::Spread cpu = SpreadOf(cpu_ratios);
    std::printf("CPU ratio (heavy / curl) per pair:    %s  %s\n", Show(cpu).c_str(),
                report.AtMost(cpu, 1.20, bench::GoalReport::By::kMedian, "pairs").c_str());
    std::printf("real-time ratio (heavy / curl):       %s\n", Show(SpreadOf(time_ratios)).c_str());
    std::printf("memory ratio (heavy / curl):          %s\n",
                Show(SpreadOf(memory_ratios)).c_str());
    if (heavy_small.peak_kb > 0) {
      std::printf("memory growth %zu MB -> %zu MB: %.2f\n", small_megabytes, megabytes,
                  static_cast<double>(heavy.peak_kb) / static_cast<double>(heavy_small.peak_kb));
    }
  }

  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  for (const char* name : {"/big.bin", "/small.bin", "/served.bin", "/out.bin", "/port"}) {
    ::unlink((folder + name).c_str());
  }
  ::rmdir(folder.c_str());
  return report.Finish();
}
