/*
 * Finds the newest complete block of one process in the report text and appends symbol details to
 * its call stack lines. The text is cut into line positions, the block is chosen by its dash lines
 * and process id line, and each frame line is parsed and passed to the resolver. The resulting
 * texts are collected first and inserted only at the end, because the line positions and views
 * refer to the unchanged report.
 */
#include "tools/crashdumper/report_annotator.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/base/codepage.h"

namespace crashdumper {
namespace {

constexpr std::u16string_view kDashes = u"-----------------------------------------------------";
constexpr std::u16string_view kBlockStart = u"Time of Exception: ";
constexpr std::u16string_view kCallStack = u"Call Stack:";
constexpr std::u16string_view kFaultAddress = u"Exception Address Details: 0x";

struct Line {
  size_t start, end;  // without the CR LF
};

// Splits at CR LF only; a lone LF stays inside its line. A last line without CR LF counts, but a
// text ending in CR LF yields no extra empty line.
std::vector<Line> SplitLines(const std::u16string& text) {
  std::vector<Line> lines;
  size_t start = 0;
  for (size_t crlf; (crlf = text.find(u"\r\n", start)) != std::u16string::npos; start = crlf + 2)
    lines.push_back({start, crlf});
  if (start < text.size()) lines.push_back({start, text.size()});
  return lines;
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Upper- or lower-case hexadecimal digits at 'pos'; false when there are none.
bool ParseHex(std::u16string_view text, size_t& pos, uint64_t* value) {
  size_t begin = pos;
  *value = 0;
  // Sixteen digits fill 64 bits, so stopping there prevents overflow. A seventeenth digit stays at
  // pos, where the caller's check of the next character rejects it.
  for (; pos < text.size() && pos - begin < 16; ++pos) {
    char16_t c = text[pos];
    int d = c >= u'0' && c <= u'9'   ? c - u'0'
            : c >= u'A' && c <= u'F' ? c - u'A' + 10
            : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                     : -1;
    if (d < 0) break;
    *value = *value * 16 + static_cast<uint64_t>(d);
  }
  return pos > begin;
}

struct Frame {
  uint64_t address, offset;
  std::string module;
};

// " 0x<address> [<kind>]:0x<offset> <path>"; false for " 0x<address> [UNKNOWN]" and anything
// else.
bool ParseFrame(std::u16string_view text, Frame* frame) {
  // Position 3 is just past " 0x", and close + 4 is just past "]:0x". Only an absolute module path
  // is accepted.
  size_t pos = 3;
  if (!StartsWith(text, u" 0x") || !ParseHex(text, pos, &frame->address)) return false;
  size_t close = text.find(u"]:0x", pos);
  if (!StartsWith(text.substr(pos), u" [") || close == std::u16string_view::npos) return false;
  pos = close + 4;
  if (!ParseHex(text, pos, &frame->offset) || pos >= text.size() || text[pos] != u' ') return false;
  frame->module = platform::Utf16ToUtf8(text.substr(pos + 1));
  return !frame->module.empty() && frame->module[0] == '/';
}

std::u16string Describe(const FrameSymbol& symbol) {
  std::string text;
  if (!symbol.function.empty()) {
    char displacement[24];
    std::snprintf(displacement, sizeof displacement, "+%llX",
                  static_cast<unsigned long long>(symbol.displacement));
    text += " " + symbol.function + displacement;
  }
  if (!symbol.file.empty()) text += " " + symbol.file + " line " + std::to_string(symbol.line);
  return platform::Utf8ToUtf16(text);
}

}  // namespace

int AnnotateReport(std::u16string& report, uint32_t pid, const FrameResolver& resolve) {
  const std::vector<Line> lines = SplitLines(report);
  auto view = [&](size_t i) {
    return std::u16string_view(report).substr(lines[i].start, lines[i].end - lines[i].start);
  };
  char pid_line[64];
  std::snprintf(pid_line, sizeof pid_line, "Process ID: 0x%08X", pid);
  const std::u16string wanted = platform::Utf8ToUtf16(pid_line);

  // The newest block of the process: [first, last) between its dash lines.
  size_t first = 0, last = 0;
  // Later matches overwrite earlier ones, so the last complete block of the process wins.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (view(i) != kDashes || !StartsWith(view(i + 1), kBlockStart)) continue;
    size_t end = i + 1;
    while (end < lines.size() && view(end) != kDashes) ++end;
    bool ours = false;
    for (size_t k = i + 1; k < end && !ours; ++k) ours = view(k) == wanted;
    if (end == lines.size()) ours = false;  // a block cut short is not completed
    if (ours) first = i + 1, last = end;
    // The loop's increment then lands on the closing dash line, which may also open the next
    // block.
    i = end - 1;
  }
  if (first == last) return 0;

  uint64_t fault = 0;
  bool in_stack = false, first_frame = true;
  std::vector<std::pair<size_t, std::u16string>> additions;  // line end, text to insert
  for (size_t i = first; i < last; ++i) {
    std::u16string_view text = view(i);
    if (StartsWith(text, kFaultAddress)) {
      size_t pos = kFaultAddress.size();
      ParseHex(text, pos, &fault);
    }
    if (text == kCallStack) in_stack = true;
    Frame frame;
    if (!in_stack || !StartsWith(text, u" 0x")) continue;
    // Only the first frame line can be the faulting instruction, and only if its address equals
    // the reported one. Any other frame is resolved as a return address. An unparsable first line
    // still uses up this chance.
    bool exact = first_frame && ParseFrame(text, &frame) && frame.address == fault;
    first_frame = false;
    if (!ParseFrame(text, &frame)) continue;
    if (auto symbol = resolve(frame.module, frame.offset, !exact))
      additions.emplace_back(lines[i].end, Describe(*symbol));
  }
  // Inserting from the back keeps the remaining positions valid: with additions at 50 and 90,
  // doing 90 first leaves 50 where it was.
  for (auto it = additions.rbegin(); it != additions.rend(); ++it)
    report.insert(it->first, it->second);
  return static_cast<int>(additions.size());
}

}  // namespace crashdumper
