// Completing a report: only the newest block of the crashed process gains names, the faulting
// frame is looked up at its own address and the callers one byte before their return
// addresses, and everything else stays byte for byte.
#include "tools/crashdumper/report_annotator.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/base/codepage.h"

namespace crashdumper {
namespace {

// Builds one report block as UTF-16 text, the form AnnotateReport edits in place. pid and fault
// are hex digits without the 0x, so "00000010" is the process the tests ask for as 0x10. Only the
// fault's address varies; its section offset and module are fixed.
std::u16string Block(const char* pid, const char* fault, const std::vector<std::string>& frames) {
  std::string text =
      "-----------------------------------------------------\r\n"
      "Time of Exception: 10:00:00.000 1/1/2026 (D/M/Y)\r\n"
      "Exception Address Details: 0x" +
      std::string(fault) +
      " [r-xp]:0x00001000 /m/app\r\n"
      "Process ID: 0x" +
      pid + "\r\nCall Stack:\r\n";
  for (const std::string& f : frames) text += f + "\r\n  Variables\r\n\r\n";
  // CutShort cuts exactly this line with its line end, 55 characters, so its number must change
  // with the dashes here.
  text += "-----------------------------------------------------\r\n";
  return platform::Utf8ToUtf16(text);
}

// Without its closing dash line.
std::u16string CutShort(std::u16string block) { return block.substr(0, block.size() - 55); }

// One call of the symbol callback. The defaulted equality lets the test compare whole lists, so
// order and number of calls count too.
struct Lookup {
  std::string module;
  uint64_t offset;
  bool return_address;
  bool operator==(const Lookup&) const = default;
};

TEST(ReportAnnotatorTest, CompletesOnlyTheNewestBlockOfTheProcess) {
  // Four frames give three look-ups and two names: the first is the fault address itself,
  // [UNKNOWN] has no module to ask about, and the last is asked about but gets no answer.
  const std::vector<std::string> frames = {
      " 0x5000 [r-xp]:0x00001000 /m/app", " 0x5123 [r-xp]:0x00001123 /m/with space/lib.so",
      " 0x9999 [UNKNOWN]",
      " 0x5200 [r-xp]:0x00001200 /m/app",  // nothing known about it
  };
  // The older block has the same process and text as the newest, so matching by process ID alone
  // would change it too.
  const std::u16string older = Block("00000010", "5000", frames);
  const std::u16string other = Block("00000020", "5000", frames);
  std::u16string report = older + other + Block("00000010", "5000", frames);

  std::vector<Lookup> lookups;
  int done = AnnotateReport(report, 0x10,
                            [&](const std::string& module, uint64_t offset,
                                bool return_address) -> std::optional<FrameSymbol> {
                              // The callback gets the offset as the report prints it, 0x1123 and
                              // not 0x1122; the flag alone marks a return address.
                              lookups.push_back({module, offset, return_address});
                              if (offset == 0x1200) return std::nullopt;
                              if (offset == 0x1123)
                                return FrameSymbol{"ns::Caller(int)", 0x2A, "", 0};
                              return FrameSymbol{"Fault", 0x10, "/src/app.cpp", 17};
                            });

  EXPECT_EQ(2, done);
  std::vector<Lookup> expected = {
      {"/m/app", 0x1000, false}, {"/m/with space/lib.so", 0x1123, true}, {"/m/app", 0x1200, true}};
  EXPECT_EQ(expected, lookups);
  // Displacements are printed in hex without 0x, so 0x2A becomes +2A; with an empty file name, no
  // source or line follows.
  const std::u16string newest = Block(
      "00000010", "5000",
      {" 0x5000 [r-xp]:0x00001000 /m/app Fault+10 /src/app.cpp line 17",
       " 0x5123 [r-xp]:0x00001123 /m/with space/lib.so ns::Caller(int)+2A", frames[2], frames[3]});
  EXPECT_EQ(platform::Utf16ToUtf8(older + other + newest), platform::Utf16ToUtf8(report));
}

TEST(ReportAnnotatorTest, ReportWithoutTheProcessIsLeftAlone) {
  struct Case {
    const char* name;
    std::u16string report;
  } cases[] = {
      {"other process", Block("00000020", "5000", {" 0x5000 [r-xp]:0x00001000 /m/app"})},
      {"block cut short",
       CutShort(Block("00000010", "5000", {" 0x5000 [r-xp]:0x00001000 /m/app"}))},
      {"empty", u""},
  };
  // The callback offers a name for any frame, so an unchanged report cannot be due to a missing
  // symbol.
  for (Case& c : cases) {
    std::u16string before = c.report;
    int calls = 0;
    EXPECT_EQ(0, AnnotateReport(c.report, 0x10,
                                [&](auto&&...) -> std::optional<FrameSymbol> {
                                  ++calls;
                                  return FrameSymbol{"F", 0, "", 0};
                                }))
        << c.name;
    EXPECT_EQ(before, c.report) << c.name;
  }
}

}  // namespace
}  // namespace crashdumper
