/*
 * Keeps main's arguments twice in one shared object, as a list and as a single quoted line, both
 * rebuilt together by SetCommandLineArgs.
 */
#include "platform/base/command_line.h"

#include <string_view>

#include "platform/base/codepage.h"

namespace {

struct CommandLine {
  std::vector<CString> args;
  std::u16string line;
};

CommandLine& Line() {
  static CommandLine line;
  return line;
}

// Backslashes are held back until the next character shows whether they need doubling: a\"b
// becomes "a\\\"b", while C:\x keeps its single backslash.
void AppendQuoted(std::u16string& out, std::u16string_view arg) {
  out += u'"';
  size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      out.append(backslashes * 2 + 1, u'\\');  // the quote itself is escaped too
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');  // so the closing quote stays a quote
  out += u'"';
}

}  // namespace

void SetCommandLineArgs(int argc, char** argv) {
  CommandLine& line = Line();
  line.args.clear();
  line.line.clear();
  for (int i = 0; i < argc && argv != nullptr; ++i) {
    if (argv[i] == nullptr) break;
    line.args.emplace_back(platform::Utf8ToUtf16(std::string_view(argv[i])));
    if (i > 0) line.line += u' ';
    AppendQuoted(line.line, line.args.back().view());
  }
}

const std::vector<CString>& CommandLineArgs() { return Line().args; }

// The pointer goes into the shared string, so another SetCommandLineArgs call invalidates it.
LPCWSTR GetCommandLineW() { return Line().line.c_str(); }
