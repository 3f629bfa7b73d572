// The argument vector kept as UTF-16 and rebuilt as a Windows command line.
#include "platform/base/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/codepage.h"

namespace {

// Splits a command line the way Windows programs do (quotes, \" and doubled backslashes).
std::vector<std::u16string> SplitWindowsStyle(std::u16string_view line) {
  std::vector<std::u16string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == u' ') ++i;
    if (i == line.size()) break;
    std::u16string arg;
    bool quoted = false;
    // A blank ends the argument only outside quotes.
    for (; i < line.size() && (quoted || line[i] != u' '); ++i) {
      // Backslashes are counted before they are copied because their meaning depends on what
      // follows. Before a quote they pair up: two and a quote give one backslash and a quote that
      // opens or closes; three and a quote give one backslash and a literal quote.
      size_t slashes = 0;
      while (i < line.size() && line[i] == u'\\') ++slashes, ++i;
      if (i < line.size() && line[i] == u'"') {
        arg.append(slashes / 2, u'\\');
        if (slashes % 2) {
          arg += u'"';
        } else {
          // The quote itself adds nothing to the text, so a bare pair of quotes still yields an
          // empty argument.
          quoted = !quoted;
        }
      } else {
        arg.append(slashes, u'\\');
        if (i < line.size())
          arg += line[i];
        else
          break;
      }
    }
    out.push_back(arg);
  }
  return out;
}

class CommandLine : public ::testing::Test {
 protected:
  // The argument list is global to the process, so it is emptied for the next test.
  void TearDown() override { SetCommandLineArgs(0, nullptr); }
  void Set(std::vector<std::string> args) {
    storage_ = std::move(args);
    pointers_.clear();
    // The pointers lead into the strings of storage_, so they are rebuilt whenever it changes.
    // Both are members so that they stay valid after Set returns.
    for (auto& a : storage_) pointers_.push_back(a.data());
    // The closing null of an argv, which the count passed below leaves out.
    pointers_.push_back(nullptr);
    SetCommandLineArgs(static_cast<int>(storage_.size()), pointers_.data());
  }
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

TEST_F(CommandLine, EmptyBeforeItIsSet) {
  EXPECT_TRUE(CommandLineArgs().empty());
  EXPECT_EQ(std::u16string_view(GetCommandLineW()), u"");
}

TEST_F(CommandLine, UrlArgumentArrivesQuotedAtTheEnd) {
  Set({"/opt/plinovo/Plinovo", "Plinovo://roomid=7&type=1&/"});
  EXPECT_EQ(std::u16string_view(GetCommandLineW()),
            u"\"/opt/plinovo/Plinovo\" \"Plinovo://roomid=7&type=1&/\"");
  ASSERT_EQ(CommandLineArgs().size(), 2u);
  EXPECT_EQ(CommandLineArgs()[0], CString(u"/opt/plinovo/Plinovo"));
  // What the launch-URL reader does with it: from after "//", without the last two units.
  std::u16string line = GetCommandLineW();
  size_t n = line.find(u"//");
  // Skips the two slashes at n and drops the final slash and closing quote, hence n + 4 units
  // fewer than the line.
  EXPECT_EQ(line.substr(n + 2, line.size() - n - 4), u"roomid=7&type=1&");
}

TEST_F(CommandLine, ArgumentsSurviveTheRoundTrip) {
  // Cases that quoting can spoil: an empty argument, blanks, quotes, and backslashes that end up
  // next to the closing quote.
  const std::vector<std::string> cases = {"prog",      "",         "two words", "say \"hi\"",
                                          "C:\\dir\\", "a\\\\\"b", "房间 7",    "trailing\\\\"};
  Set(cases);
  std::vector<std::u16string> expected;
  for (const auto& c : cases) expected.push_back(platform::Utf8ToUtf16(c));
  // Splitting must give back the arguments; the exact quoting style is left open.
  EXPECT_EQ(SplitWindowsStyle(GetCommandLineW()), expected);
  ASSERT_EQ(CommandLineArgs().size(), cases.size());
  EXPECT_EQ(CommandLineArgs()[6], CString(u"房间 7"));
}

TEST_F(CommandLine, InvalidUtf8IsKeptWithReplacementCharacters) {
  Set({"prog", "bad\xff\xfe!", "\xc3", "ok"});
  ASSERT_EQ(CommandLineArgs().size(), 4u);
  EXPECT_EQ(CommandLineArgs()[1].str().substr(0, 3), u"bad");
  // The bytes 0xFF and 0xFE never occur in UTF-8. They are replaced, while the text on both sides
  // survives.
  EXPECT_NE(CommandLineArgs()[1].Find(u'\xFFFD'), -1);
  EXPECT_EQ(CommandLineArgs()[1].str().back(), u'!');
  EXPECT_EQ(CommandLineArgs()[2], CString(u"\xFFFD"));
  EXPECT_EQ(CommandLineArgs()[3], CString(u"ok"));
}

}  // namespace
