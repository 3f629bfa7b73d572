// The crash handler in forked children that crash: the dump, the appended UTF-16 report, the
// argument the stand-in report program receives, and what happens without the program.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/known_folders.h"
#include "shell/CrashDumpModule.h"
#include "shell/CrashHandler.h"
#include "shell/CrashSignal.h"
#include "shell/LobbyServices.h"
#include "tests/forked_child.h"
#include "tests/platform/temp_dir.h"
#include "tests/test_patience.h"

// Sanitizer builds: let the handler under test take SIGSEGV instead of the sanitizer's own.
extern "C" const char* __asan_default_options() { return "allow_user_segv_handler=1"; }

namespace {

// Returns the whole file as bytes. A file that can't be opened gives an empty string, which the
// tests below also take as the sign that nothing was written.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs each crash in a forked child, because the crash ends the process. The child inherits the
// folders of folders_, so the test can read the dump, the report and the recorded arguments there
// once the child is gone.
class CrashHandlerTest : public ::testing::Test {
 protected:
  // Runs 'crash' in a child that installed the handler; returns its wait status. The child's
  // standard error goes to "stderr.txt".
  int CrashChild(void (*crash)(), bool remove_program_after_install = false) {
    pid_t child = fork();
    if (child == 0) {
      int err = open(folders_.File("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, STDERR_FILENO);
      SetLobbyUserIdx(42);
      InstallCrashHandler(ClearCrashParam, nullptr);
      // The handler was installed with the program in place, so removing it now makes the start
      // fail at the time of the crash.
      if (remove_program_after_install) unlink(Program().c_str());
      crash();
      // Reached only if the crash function returns. 99 can't be confused with 128 plus a signal
      // number, and _exit keeps the child from running the exit handlers it inherited from the
      // test process.
      _exit(99);
    }
    const std::optional<int> status = plinovo_test::WaitForChild(child, 30000);
    EXPECT_TRUE(status) << "the crashing child hung";
    last_child_ = child;
    // After a timeout the 0 reads as a normal exit with code 0, so the callers' checks for a crash
    // fail too.
    return status.value_or(0);
  }
  std::string Program() const { return folders_.Exe() + "/CrashDumper.exe"; }
  // The zelmodumps folder: the temporary folder is itself a private folder of the user.
  std::string Dumps() const { return platform::TempDir() + "/zelmodumps"; }
  // Arguments of every run of the stand-in report program (waits up to 5 s, stretched by the
  // machine's load, for 'count').
  std::vector<std::vector<std::string>> Records(size_t count) {
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < 500 * plinovo_test::Patience(); ++i) {
      // Each pass starts from an empty list, so a file seen in two passes isn't counted twice.
      // With a count of 0 the first pass is enough and there is no wait.
      out.clear();
      DIR* d = opendir(folders_.Exe().c_str());
      while (dirent* e = d ? readdir(d) : nullptr) {
        std::string name = e->d_name;
        // The length test comes first because size() - 5 would wrap around for a shorter name.
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".args") != 0) continue;
        std::string all = Slurp(folders_.Exe() + "/" + name);
        std::vector<std::string> args;
        // Each argument ends with a null byte: the bytes a, 0, b, c, 0 give "a" and "bc". Anything
        // after the last null byte is left out.
        for (size_t s = 0, e2; (e2 = all.find('\0', s)) != std::string::npos; s = e2 + 1)
          args.push_back(all.substr(s, e2 - s));
        out.push_back(args);
      }
      if (d) closedir(d);
      if (out.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
  }
  std::string Report() {
    std::string bytes = Slurp(Dumps() + "/Errorcode.exception");
    std::u16string text(bytes.size() / 2, u'\0');
    // Joins each pair of bytes, low byte first: 0x2D 0x00 becomes 0x002D, a dash. The unsigned
    // casts keep a byte such as 0xE9 from being sign-extended over the high byte.
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                      static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return platform::Utf16ToUtf8(text);
  }
  // Counts occurrences that don't overlap, moving on by the length of the match. The text searched
  // for must not be empty, or the position would never advance.
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) ++n;
    return n;
  }

  platform_test::IsolatedFolders folders_;
  pid_t last_child_ = 0;
};

// A store to an unmapped address (not null, which the sanitizers would catch first).
void WriteThroughNull() {
  // Address 16 comes back in the report as 0x00000010; volatile stops the compiler from dropping
  // the store.
  volatile int* p = reinterpret_cast<volatile int*>(uintptr_t{16});
  *p = 1;
}
void Abort() { abort(); }

TEST_F(CrashHandlerTest, WritesDumpAndReportAndStartsTheReportProgram) {
  // The recorder stands in under the report program's name and leaves its arguments in a .args
  // file, which Records() collects.
  ASSERT_EQ(0, symlink(MEDIA_ARG_RECORDER, Program().c_str()));
  int status = CrashChild(&WriteThroughNull);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // With the report program started, the child exits by itself with 128 + 11 = 139 and isn't
  // killed by the signal.
  EXPECT_EQ(128 + SIGSEGV, WEXITSTATUS(status));

  auto records = Records(1);
  ASSERT_EQ(1u, records.size());
  ASSERT_EQ(1u, records[0].size());  // one argument, however the path is spelt
  std::string pid = std::to_string(last_child_);
  // The child has a single thread, whose id equals the process id on Linux, so one number fills
  // both fields. The path is escaped because it becomes part of a regular expression, where a
  // plain dot would match any character.
  std::regex expected("pid=" + pid + ";tid=" + pid + ";excaddr=[0-9]+;param=;apppath=" +
                      std::regex_replace(platform::ExecutablePath(),
                                         std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                      ";useridx=42;dumpmodule=Kestrane\\.exe");
  EXPECT_TRUE(std::regex_match(records[0][0], expected)) << records[0][0];

  struct stat st;
  // lstat looks at the entry itself, so a link to a private folder wouldn't pass as one.
  ASSERT_EQ(0, lstat(Dumps().c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  std::string dump = Slurp(Dumps() + "/dumpInpro.dmp");
  EXPECT_EQ(0u, dump.find("PLINOVO CRASH DUMP 1\nsignal 11 "));
  EXPECT_NE(std::string::npos, dump.find("\nbacktrace\n 0x"));
  EXPECT_NE(std::string::npos, dump.find("\nmodules\n"));

  std::string report = Report();
  EXPECT_EQ(0u, report.find("-----------------------------------------------------\r\n"
                            "Time of Exception: "));
  EXPECT_NE(std::string::npos, report.find("\r\nException Code: 0x0000000B\r\n"));
  EXPECT_NE(std::string::npos,
            report.find("Access Violation Exception: Due to the thread attempting to write to "
                        "an inaccessible address\r\nAccess Violation Address: 0x00000010\r\n"
                        "Exception is continuable\r\n"));
  EXPECT_NE(std::string::npos, report.find(" Global Usage Count: "));
  EXPECT_NE(std::string::npos, report.find(" Process Usage Count: "));
  EXPECT_NE(std::string::npos, report.find("Thread ID where exception has occurred: 0x"));
  EXPECT_NE(std::string::npos, report.find("\r\nThreads:\r\n  Thread ID: 0x"));
  EXPECT_NE(std::string::npos, report.find("Modules:\r\n Name: "));
  EXPECT_NE(std::string::npos, report.find("\r\nRegisters:\r\n RAX    "));
  EXPECT_NE(std::string::npos, report.find("\r\nCall Stack:\r\n 0x"));
  EXPECT_EQ(2u, Count(report, "-----------------------------------------------------\r\n"));
  // The separator is 53 dashes plus CR and LF, 55 bytes in all, so this asks that the report end
  // with one.
  EXPECT_EQ(report.size() - 55,
            report.rfind("-----------------------------------------------------\r\n"));
}

TEST_F(CrashHandlerTest, WithoutTheProgramReportsAppendAndTheDumpIsReplaced) {
  // No program was ever put in place here, and the child still exits with 128 plus the signal,
  // unlike when the program disappears after the install.
  EXPECT_EQ(128 + SIGSEGV, WEXITSTATUS(CrashChild(&WriteThroughNull)));
  int status = CrashChild(&Abort);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(128 + SIGABRT, WEXITSTATUS(status));
  std::string report = Report();
  // Two reports with an opening and a closing separator each make four, so the second crash added
  // to the file and didn't overwrite it.
  EXPECT_EQ(4u, Count(report, "-----------------------------------------------------\r\n"));
  EXPECT_EQ(1u, Count(report, "Exception Code: 0x0000000B"));
  EXPECT_EQ(1u, Count(report, "Exception Code: 0x00000006"));
  EXPECT_EQ(1u, Count(report, "Exception is continuable"));     // the fault
  EXPECT_EQ(1u, Count(report, "Exception is noncontinuable"));  // abort()
  EXPECT_EQ(0u, Slurp(Dumps() + "/dumpInpro.dmp").find("PLINOVO CRASH DUMP 1\nsignal 6 "));
  EXPECT_TRUE(Records(0).empty());
}

TEST_F(CrashHandlerTest, AProgramThatCannotStartLeavesTheSignalItsCourse) {
  ASSERT_EQ(0, symlink(MEDIA_ARG_RECORDER, Program().c_str()));
  int status = CrashChild(&WriteThroughNull, true);
  // The child must die from the signal itself: a failed start isn't turned into an exit status.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(SIGSEGV, WTERMSIG(status));
  EXPECT_EQ("ERROR: Unknown Error! CrashDumper not found!\n", Slurp(folders_.File("stderr.txt")));
  EXPECT_NE(std::string::npos, Report().find("Exception Code: 0x0000000B"));
}

TEST_F(CrashHandlerTest, UnsafeDumpFolderIsNotUsed) {
  // A link planted where the folder belongs is not followed.
  ASSERT_EQ(0, mkdir(folders_.File("elsewhere").c_str(), 0700));
  ASSERT_EQ(0, symlink(folders_.File("elsewhere").c_str(), Dumps().c_str()));
  int status = CrashChild(&WriteThroughNull);
  EXPECT_TRUE(WIFSIGNALED(status)) << status;  // no dump written: default course
  EXPECT_EQ("", Slurp(folders_.File("elsewhere/dumpInpro.dmp")));
  EXPECT_EQ("", Slurp(folders_.File("elsewhere/Errorcode.exception")));
}

TEST(CrashCommandLineTest, FieldsInOrder) {
  CrashLaunchInfo info{};
  info.pid = 1234;
  info.tid = 56;
  info.excaddr = 1000000;
  std::snprintf(info.apppath, sizeof info.apppath, "/a/Kestrane.exe");
  std::snprintf(info.useridx, sizeof info.useridx, "0");
  std::snprintf(info.dumpmodule, sizeof info.dumpmodule, "Kestrane.exe");
  // Filled first, so that the empty param field in the result proves that ClearCrashParam emptied
  // it.
  std::snprintf(info.param, sizeof info.param, "x");
  ClearCrashParam(&info);
  char out[256];
  size_t n = FormatCrashCommandLine(info, out, sizeof out);
  EXPECT_EQ(
      "pid=1234;tid=56;excaddr=1000000;param=;apppath=/a/Kestrane.exe;useridx=0;"
      "dumpmodule=Kestrane.exe",
      std::string(out, n));
  // A buffer of 6 holds five characters and the terminator. The result is the length written, not
  // the length the whole text would need, as snprintf would return.
  EXPECT_EQ(5u, FormatCrashCommandLine(info, out, 6));
  EXPECT_STREQ("pid=1", out);
}

// The line of 'source' that holds 'marker' (1-based; 0 when missing).
unsigned LineOf(const std::string& source, const std::string& marker) {
  size_t at = source.find(marker);
  if (at == std::string::npos) return 0;
  // Line breaks before the marker plus one: a marker on the third line has two before it and gives
  // 3.
  return static_cast<unsigned>(std::count(source.begin(), source.begin() + at, '\n') + 1);
}

TEST_F(CrashHandlerTest, ReportProgramNamesEachFrameFromTheDebugInformation) {
  // A separate program, so that the frames belong to an executable built for it.
  char* argv[] = {const_cast<char*>(CRASH_VICTIM), const_cast<char*>(CRASH_DUMPER), nullptr};
  pid_t child = 0;
  // The victim gets the report program's path as its argument and this process's environment, so
  // its report ends up where Report() looks.
  ASSERT_EQ(0, posix_spawn(&child, CRASH_VICTIM, nullptr, nullptr, argv, environ));
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(128 + SIGSEGV, WEXITSTATUS(status));

  // The report program runs on after the crashed process; wait for it (at most 10 s).
  std::string report;
  for (int i = 0; i < 1000 * plinovo_test::Patience(); ++i) {
    report = Report();
    // This name serves as the sign that the report program has added its names. Until the file
    // exists, Report() gives an empty string and the loop goes on.
    if (report.find("VictimCallsTheFaultingCode") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string source = Slurp(CRASH_VICTIM_SOURCE);
  const std::string file = "crash_victim.cpp line ";
  // Looked up by a marker in the source, so that edits that move the victim's lines don't change
  // what is expected.
  const unsigned store = LineOf(source, "crash_victim: the faulting store");
  const unsigned call = LineOf(source, "crash_victim: the call");
  ASSERT_NE(0u, store);
  // The faulting frame, then its caller (named by the call, not by the line after it).
  std::regex frames(
      " 0x[0-9A-F]+ \\[r-xp\\]:0x[0-9A-F]+ [^\\r]*crash_victim "
      "VictimWritesThroughABadPointer\\(int\\)\\+[0-9A-F]+ [^\\r]*" +
      file + std::to_string(store) +
      "\\r\\n  Variables\\r\\n\\r\\n"
      " 0x[0-9A-F]+ \\[r-xp\\]:0x[0-9A-F]+ [^\\r]*crash_victim "
      "VictimCallsTheFaultingCode\\(int\\)\\+[0-9A-F]+ [^\\r]*" +
      file + std::to_string(call) + "\\r\\n");
  // The two frames must follow each other directly, the faulting one first, with its empty
  // Variables part between them.
  EXPECT_TRUE(std::regex_search(report, frames)) << report.substr(report.find("Call Stack:"));
  // The rest of the block is as the handler wrote it, framed as before.
  EXPECT_EQ(2u, Count(report, "-----------------------------------------------------\r\n"));
  EXPECT_NE(std::string::npos, report.find("Exception is continuable\r\n"));
}

TEST(CrashSignalTest, OnlyAbortIsNoncontinuable) {
  const pid_t self = 100, other = 200;
  struct Case {
    int signal, code;
    pid_t sender;
    bool continuable;
  } cases[] = {
      {SIGSEGV, SEGV_MAPERR, 0, true},  // a fault: the instruction could run again
      {SIGFPE, FPE_INTDIV, 0, true},
      {SIGBUS, BUS_ADRERR, 0, true},
      {SIGSEGV, SI_TKILL, self, true},   // raise() returns to its caller
      {SIGABRT, SI_TKILL, self, false},  // abort()
      {SIGABRT, SI_USER, self, false},
      {SIGABRT, SI_USER, other, true},  // sent from outside: the program goes on
  };
  for (const Case& c : cases) {
    siginfo_t info{};
    info.si_code = c.code;
    info.si_pid = c.sender;
    // The signal, the code and the sender decide together: SIGABRT is final when the sender is the
    // process itself, 100 here, with either code, but not when it is 200.
    EXPECT_EQ(c.continuable, crash::IsContinuable(c.signal, info, self))
        << c.signal << " " << c.code << " " << c.sender;
  }
}

TEST(CrashDumpModuleTest, FirstOwnLibraryMetIsBlamed) {
  platform_test::TempDir folder;
  for (const char* name : {"libown.so", "libother.so", "MFC100U.dll", "mfc100u.dll", "readme.txt"})
    std::ofstream(folder.File(name)) << "x";
  ASSERT_EQ(0, mkdir(folder.File("plugins.so").c_str(), 0700));  // a folder is not a library
  crash::DumpModuleChoice choice;
  choice.FindOwnModules(folder.path());
  // libown.so, libother.so and MFC100U.dll count. The cases below show that mfc100u.dll, which
  // differs only in case, is left out; the text file and the folder don't count either.
  EXPECT_EQ(3, choice.own_module_count());

  struct Case {
    std::vector<std::string> offered;
    std::string blamed;
  } cases[] = {
      {{}, "Kestrane.exe"},
      {{"/usr/lib/libc.so.6", "/opt/x/plugins.so", "/opt/x/mfc100u.dll"}, "Kestrane.exe"},
      {{"/usr/lib/libc.so.6", "/opt/x/libother.so", "/opt/x/libown.so"}, "libother.so"},
      {{"/opt/x/MFC100U.dll", "/opt/x/libown.so"}, "MFC100U.dll"},  // case differs: ours
      {{"/opt/x/", "/opt/x/libown.so.1", "/libown.so"}, "libown.so"},
  };
  // In the last case the first path has no file name and libown.so.1 isn't an exact match, so
  // /libown.so is the first hit: the name after the last slash is compared, not the folder.
  for (const Case& c : cases) {
    // Begin() puts the fallback name back, so a library blamed in one case doesn't carry over to
    // the next, while the modules found above stay known.
    choice.Begin("Kestrane.exe");
    for (const std::string& path : c.offered) choice.Offer(path.data(), path.size());
    EXPECT_EQ(c.blamed, choice.name()) << c.offered.size();
  }
}

}  // namespace
