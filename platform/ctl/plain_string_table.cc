/*
 * Reads a string table from a narrow form of XML without an XML library, and returns false for
 * whatever it does not handle, even if that is valid XML. ReadPlainStringTable checks the
 * characters of the text, then walks it with a Reader: declaration, root element, and ReadEntry
 * for each child. A Reader step that fails may already have moved the position, so a false result
 * must end the parse. Nothing reaches the caller's map until the whole text is accepted.
 */
#include "platform/ctl/plain_string_table.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/base/codepage.h"

namespace platform::ctl {

namespace {

constexpr std::string_view kRoot = "STRINGTABLE";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// ASCII only and without a colon, so other letters and namespace prefixes make the parse fail.
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// A character a reference may stand for in an XML 1.0 document.
bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The whole text is UTF-8 with only characters an XML document may hold.
bool IsXmlText(std::string_view text) {
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise be negative
  // and count as control characters.
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 && !IsSpace(c)) return false;
  std::u16string wide;
  if (!platform::Utf8ToUtf16(text, wide)) return false;
  for (char16_t c : wide)
    if (c == 0xFFFE || c == 0xFFFF) return false;
  return true;
}

// A forward cursor. It and the names it hands out are views, so the text must outlive them.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ >= text_.size(); }
  // Past the end this gives NUL, which no name or digit test accepts, so the scanning loops stop
  // there.
  char Peek(size_t ahead = 0) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
  }
  bool Take(std::string_view s) {
    if (text_.substr(at_, s.size()) != s) return false;
    at_ += s.size();
    return true;
  }
  // True when any white space was skipped.
  bool SkipSpace() {
    const size_t from = at_;
    while (!AtEnd() && IsSpace(text_[at_])) ++at_;
    return at_ != from;
  }
  // White space and comments between tags; false on a comment that is not well formed.
  bool SkipSpaceAndComments() {
    for (;;) {
      SkipSpace();
      if (!Take("<!--")) return true;
      // XML forbids a double hyphen inside a comment, so the first one found must belong to the
      // closing mark.
      const size_t end = text_.find("--", at_);
      if (end == std::string_view::npos || text_.substr(end, 3) != "-->") return false;
      at_ = end + 3;
    }
  }
  bool Name(std::string_view* name) {
    if (!IsNameStart(Peek())) return false;
    const size_t from = at_;
    while (IsNameChar(Peek())) ++at_;
    *name = text_.substr(from, at_ - from);
    return true;
  }
  // A quoted attribute value, its references resolved, as UTF-8.
  bool Value(std::string* value) {
    const char quote = Peek();
    if (quote != '"' && quote != '\'') return false;
    ++at_;
    value->clear();
    for (;;) {
      if (AtEnd()) return false;
      const char c = text_[at_++];
      if (c == quote) return true;
      // Raw line breaks and tabs in a value are turned into spaces by the XML rules: left to
      // the library, as is anything else out of the ordinary.
      if (c == '<' || c == '\t' || c == '\n' || c == '\r') return false;
      if (c != '&') {
        value->push_back(c);
        continue;
      }
      if (!Reference(value)) return false;
    }
  }
  // The version (1.0) and encoding (UTF-8) of an XML declaration, when there is one.
  bool Declaration() {
    if (!Take("<?xml")) return true;
    bool version = false;
    std::vector<std::string_view> seen;
    for (;;) {
      // White space must precede an attribute but is optional before the closing mark.
      const bool spaced = SkipSpace();
      if (Take("?>")) return version;
      std::string_view name;
      std::string value;
      if (!spaced || !Name(&name)) return false;
      for (std::string_view earlier : seen)
        if (earlier == name) return false;
      seen.push_back(name);
      SkipSpace();
      if (!Take("=")) return false;
      SkipSpace();
      if (!Value(&value)) return false;
      if (name == "version") {
        // seen already includes this name, so size 1 means version comes first and, below, size 2
        // puts encoding straight after it.
        if (value != "1.0" || seen.size() != 1) return false;
        version = true;
      } else if (name == "encoding") {
        if ((value != "UTF-8" && value != "utf-8") || seen.size() != 2) return false;
      } else if (name == "standalone") {
        if (value != "yes" && value != "no") return false;
      } else {
        return false;
      }
    }
  }

 private:
  // Runs once the & is consumed. A hexadecimal 4E2D builds up as 4, 78, 1250, 20013; names other
  // than the five below fail.
  bool Reference(std::string* value) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    for (const auto& [name, c] : kNamed) {
      if (Take(name)) {
        value->push_back(c);
        return true;
      }
    }
    if (!Take("#")) return false;
    const bool hex = Take("x");
    char32_t code = 0;
    int digits = 0;
    for (;; ++digits) {
      const char c = Peek();
      int digit = -1;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      if (digit < 0) break;
      code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
      // Checked after each digit, so code cannot overflow however many digits follow.
      if (code > 0x10FFFF) return false;
      ++at_;
    }
    if (digits == 0 || !Take(";") || !IsXmlChar(code)) return false;
    platform::AppendUtf8(*value, code);
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
};

struct Entry {
  bool has_id = false;
  std::string id;
  std::string value;
};

// One empty element's attributes, after its name, through its "/>".
bool ReadEntry(Reader& in, Entry* entry) {
  // Attributes other than id and value are still checked for form and repeats, then dropped. An
  // element with a separate end tag fails, since only the empty-element close ends the loop
  // successfully.
  std::vector<std::string_view> seen;
  for (;;) {
    const bool spaced = in.SkipSpace();
    if (in.Take("/>")) return true;
    std::string_view name;
    std::string value;
    if (!spaced || !in.Name(&name)) return false;
    for (std::string_view earlier : seen)
      if (earlier == name) return false;
    seen.push_back(name);
    in.SkipSpace();
    if (!in.Take("=")) return false;
    in.SkipSpace();
    if (!in.Value(&value)) return false;
    if (name == "id") {
      entry->has_id = true;
      entry->id = std::move(value);
    } else if (name == "value") {
      entry->value = std::move(value);
    }
  }
}

}  // namespace

// Accepts decimal digits only. The limit before each multiplication keeps the result in 32 bits:
// 268435455 * 10 + 9 = 2684354559 is the largest id taken, and 4294967295 is refused at its tenth
// digit. Use number only on true; a failure can leave a partial value.
bool ParseStringId(std::string_view id, UINT* number) {
  *number = 0;
  bool digits = !id.empty();
  for (size_t i = 0; digits && i < id.size(); ++i) {
    digits = id[i] >= '0' && id[i] <= '9' && *number <= 0x0FFFFFFF;
    *number = *number * 10 + static_cast<UINT>(id[i] - '0');
  }
  return digits;
}

bool ReadPlainStringTable(std::string_view text, std::map<UINT, CString>* out) {
  if (!IsXmlText(text)) return false;
  Reader in(text);
  if (!in.Declaration() || !in.SkipSpaceAndComments()) return false;
  std::string_view name;
  if (!in.Take("<") || !in.Name(&name) || name != kRoot) return false;
  // Only white space may follow the root's name; an attribute there fails the parse.
  in.SkipSpace();
  std::vector<Entry> entries;
  if (!in.Take("/>")) {
    if (!in.Take(">")) return false;
    for (;;) {
      if (!in.SkipSpaceAndComments()) return false;
      if (in.Take("</")) {
        if (!in.Name(&name) || name != kRoot) return false;
        in.SkipSpace();
        if (!in.Take(">")) return false;
        break;
      }
      if (!in.Take("<") || !in.Name(&name)) return false;
      // The element's name is not compared with anything; its id and value decide.
      Entry entry;
      if (!ReadEntry(in, &entry)) return false;
      entries.push_back(std::move(entry));
    }
  }
  if (!in.SkipSpaceAndComments() || !in.AtEnd()) return false;

  // Entries are added to what the map already holds. An id that is not a number is skipped without
  // failing the table, and of equal ids, such as 7 and 007, the last one wins.
  for (const Entry& entry : entries) {
    UINT number = 0;
    if (entry.has_id && ParseStringId(entry.id, &number))
      (*out)[number] = CString(platform::Utf8ToUtf16(entry.value));
  }
  return true;
}

}  // namespace platform::ctl
