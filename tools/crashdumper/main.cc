// The crash-report program. A crashing client starts it with one argument,
//   "pid=%d;tid=%d;excaddr=%d;param=%s;apppath=%s;useridx=%s;dumpmodule=%s",
// after it has appended its report to "Errorcode.exception" in the crash folder of the user's
// temporary folder. The program completes that report: it adds to each frame of the crashed
// thread the function name and source line from the modules' debug information, which the
// crashed process could not safely read inside its signal handler.
//
// Exit codes: 0 done (also when nothing could be resolved), 1 the report could not be read or
// replaced, 2 a bad argument.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/known_folders.h"
#include "shell/CrashFiles.h"
#include "tools/crashdumper/report_annotator.h"
#include "tools/crashdumper/report_file.h"
#include "tools/crashdumper/symbolizer.h"

namespace {

// The value of "pid=" at the start of the argument.
bool ParsePid(const char* argument, uint32_t* pid) {
  if (std::string(argument).rfind("pid=", 0) != 0) return false;
  char* end = nullptr;
  unsigned long value = std::strtoul(argument + 4, &end, 10);
  if (end == argument + 4 || *end != ';' || value == 0 || value > 0x7FFFFFFF) return false;
  *pid = static_cast<uint32_t>(value);
  return true;
}

// How long the program waits for a crashing process that holds the report lock.
constexpr int kLockWaitMs = 10000;

}  // namespace

int main(int argc, char** argv) {
  uint32_t pid = 0;
  if (argc != 2 || !ParsePid(argv[1], &pid)) {
    std::fprintf(stderr, "usage: CrashDumper.exe pid=<n>;tid=<n>;...\n");
    return 2;
  }
  std::string temp = platform::TempDir();
  if (temp.empty()) return 1;
  std::string path = temp + "/" + crash::kFolderName;
  int folder = crash::OpenCrashFolder(path.c_str());
  if (folder < 0) return 1;
  int lock = crash::LockReport(folder, kLockWaitMs);
  if (lock < 0) {
    close(folder);
    return 1;
  }
  crashdumper::Symbolizer symbolizer;
  int result = crashdumper::CompleteReport(folder, crash::kReportName, [&](std::u16string& report) {
    return crashdumper::AnnotateReport(
               report, pid, [&](const std::string& module, uint64_t offset, bool return_address) {
                 return symbolizer.Resolve(module, offset, return_address);
               }) > 0;
  });
  close(lock);
  close(folder);
  return result;
}
