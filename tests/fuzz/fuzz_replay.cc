// Runs a fuzz target once over every file named on the command line (directories: every file
// inside, in name order), so that a seed corpus runs as an ordinary test without a fuzzing
// engine. As the engine would, it fails an input that allocates more than 2 GiB at once or in
// all, or runs longer than kInputSeconds, and says which input it was.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A single allocation over the limit is reported by the sanitizer where it is made.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=2048"; }

namespace {

constexpr unsigned kInputSeconds = 60;
constexpr long kMaxResidentKiB = 2048L * 1024;

char g_input[4096];

void OnAlarm(int) {
  static const char kWhat[] = "fuzz replay: input ran too long: ";
  (void)!write(2, kWhat, sizeof kWhat - 1);
  (void)!write(2, g_input, std::strlen(g_input));
  (void)!write(2, "\n", 1);
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  signal(SIGALRM, OnAlarm);
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<fs::path> paths;
    if (fs::is_directory(argv[i])) {
      for (const auto& entry : fs::directory_iterator(argv[i]))
        if (entry.is_regular_file()) paths.push_back(entry.path());
      std::sort(paths.begin(), paths.end());
    } else {
      paths.emplace_back(argv[i]);
    }
    for (const fs::path& p : paths) {
      std::ifstream in(p, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", p.c_str());
        return 1;
      }
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
      std::snprintf(g_input, sizeof g_input, "%s", p.c_str());
      std::fprintf(stderr, "fuzz replay: %s\n", g_input);
      alarm(kInputSeconds);
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      alarm(0);
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      if (usage.ru_maxrss > kMaxResidentKiB) {
        std::fprintf(stderr, "fuzz replay: over 2 GiB resident after %s\n", g_input);
        return 1;
      }
      ++files;
    }
  }
  std::printf("replayed %d inputs\n", files);
  return files > 0 ? 0 : 1;
}
