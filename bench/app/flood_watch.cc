// flood_watch: watches a program's window thread while the test site floods it with chat lines.
//
//   flood_watch [--type N] <pid> <exchange log> <lines> <seconds after the last line>
//               [<term at line>]
//
// Every 10 ms it reads the main thread's (the window thread's) scheduler counts of process <pid>
// (/proc/<pid>/task/<pid>/schedstat: nanoseconds run and waited for a processor), the
// nanoseconds run by all its other threads together (the connections' reactor threads unpack
// and decode the lines), how many of its threads are stopped (state T or t: a signal's stop, or a
// tracer such as a debugger holding them; a stopped thread neither runs nor waits for a processor,
// so its counts read as idle), the process's resident memory (VmRSS) and how many room chat lines
// the site has sent so far (lines of the site's exchange log, read as it grows, with
// "dir":"out", "server":"room" and "type":272, or the room record type --type names: 274 for
// gift records), and prints one line a sample:
//
//   s <ms> <run ns> <run delay ns> <rss kB> <lines sent> <other threads' run ns> <stopped>
//
// with <ms> on the monotonic clock from the watch's start, and the moments that mark the flood:
// "first <ms>" (the first line sent), "last <ms>" (the <lines>-th). It stops <seconds> after the
// last line, when the process has ended ("gone <ms>") or when no line came for 60 s ("stalled").
// With <term at line>, it sends SIGTERM once that many lines were sent ("term <ms>") and then
// looks every millisecond whether the process has ended (gone from /proc, or a zombie waiting for
// its parent): "exited <ms>", or "not_exited" after 10 s.
//
// Exit status 0 when the watch ran, 2 for bad arguments or a process it cannot read.
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

double NowMs(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1e3 + (now.tv_nsec - start.tv_nsec) / 1e6;
}

// 'R', 'S', 'Z'...: the state in /proc/<pid>/stat, or 0 when the process is gone.
char State(const std::string& proc) {
  std::ifstream in(proc + "/stat");
  std::string text;
  if (!std::getline(in, text)) return 0;
  const size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : 0;
}

bool Ended(const std::string& proc) {
  const char s = State(proc);
  return s == 0 || s == 'Z' || s == 'X';
}

struct Threads {
  unsigned long long others_run = 0;  // ns run by every thread but the main one
  int stopped = 0;                    // threads in state T or t, the main one included
};

// The threads of the process now (threads ended before are not counted).
Threads ReadThreads(const std::string& proc, int main_tid) {
  Threads t;
  std::error_code error;
  const std::string main_name = std::to_string(main_tid);
  for (const auto& task : std::filesystem::directory_iterator(proc + "/task", error)) {
    const char state = State(task.path().string());
    if (state == 'T' || state == 't') ++t.stopped;
    if (task.path().filename() == main_name) continue;
    std::ifstream in(task.path() / "schedstat");
    unsigned long long run = 0;
    if (in >> run) t.others_run += run;
  }
  return t;
}

long RssKb(const std::string& proc) {
  std::ifstream in(proc + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Counts the chat lines sent in the exchange log's new whole lines; keeps a partial last line for
// the next call.
class LogCounter {
 public:
  LogCounter(const char* path, int type)
      : path_(path), type_field_("\"type\":" + std::to_string(type)) {}
  long Count() {
    if (!file_) file_ = std::fopen(path_, "r");
    if (!file_) return sent_;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
      partial_.append(buffer, n);
      size_t from = 0, end;
      while ((end = partial_.find('\n', from)) != std::string::npos) {
        const std::string_view line(partial_.data() + from, end - from);
        if (HasField(line, type_field_) && line.find("\"dir\":\"out\"") != line.npos &&
            line.find("\"server\":\"room\"") != line.npos)
          ++sent_;
        from = end + 1;
      }
      partial_.erase(0, from);
    }
    std::clearerr(file_);
    return sent_;
  }

 private:
  // `field` followed by a character that ends a number ("type":27 is not "type":272).
  static bool HasField(std::string_view line, const std::string& field) {
    const size_t at = line.find(field);
    return at != line.npos && (at + field.size() == line.size() || line[at + field.size()] < '0' ||
                               line[at + field.size()] > '9');
  }
  const char* path_;
  std::string type_field_;
  std::FILE* file_ = nullptr;
  std::string partial_;
  long sent_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int type = 272;
  if (argc >= 3 && std::strcmp(argv[1], "--type") == 0) {
    type = std::atoi(argv[2]);
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  if ((argc != 5 && argc != 6) || type <= 0) {
    std::fprintf(stderr,
                 "usage: %s [--type N] <pid> <exchange log> <lines> <seconds after the last "
                 "line> [<term at line>]\n",
                 argv[0]);
    return 2;
  }
  const int pid = std::atoi(argv[1]);
  const long lines = std::atol(argv[3]);
  const double after_ms = std::atof(argv[4]) * 1e3;
  const long term_at = argc == 6 ? std::atol(argv[5]) : -1;
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string schedstat = proc + "/task/" + std::to_string(pid) + "/schedstat";
  if (pid <= 0 || Ended(proc)) {
    std::fprintf(stderr, "flood_watch: no process %s\n", argv[1]);
    return 2;
  }
  LogCounter log(argv[2], type);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  timespec next = start;
  double first = -1, last = -1, quiet_since = 0;
  long seen = 0;
  while (true) {
    const double t = NowMs(start);
    unsigned long long run = 0, delay = 0;
    {
      std::ifstream in(schedstat);
      if (!(in >> run >> delay) || Ended(proc)) {
        std::printf("gone %.3f\n", t);
        return 0;
      }
    }
    const long rss = RssKb(proc);
    const long sent = log.Count();
    const Threads threads = ReadThreads(proc, pid);
    std::printf("s %.3f %llu %llu %ld %ld %llu %d\n", t, run, delay, rss, sent, threads.others_run,
                threads.stopped);
    if (sent > seen) quiet_since = t;
    seen = sent;
    if (sent > 0 && first < 0) {
      first = t;
      std::printf("first %.3f\n", t);
    }
    if (sent >= lines && last < 0) {
      last = t;
      std::printf("last %.3f\n", t);
    }
    if (term_at >= 0 && sent >= term_at) {
      kill(pid, SIGTERM);
      const double sent_at = NowMs(start);
      std::printf("term %.3f\n", sent_at);
      while (NowMs(start) - sent_at < 10e3) {
        if (Ended(proc)) {
          std::printf("exited %.3f\n", NowMs(start));
          return 0;
        }
        const timespec ms{0, 1000000};
        nanosleep(&ms, nullptr);
      }
      std::printf("not_exited\n");
      return 0;
    }
    if (last >= 0 && t - last >= after_ms) return 0;
    if (t - quiet_since >= 60e3) {
      std::printf("stalled %.3f\n", t);
      return 0;
    }
    std::fflush(stdout);
    next.tv_nsec += 10000000;
    if (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
}
