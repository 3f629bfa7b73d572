/*
 * Walks HTML text once, without building a tree, to tell whether it ends with something unfinished
 * and to collect the attributes of its body tags. ScanHtml keeps a stack of open element names:
 * ReadAttributes carries it past each tag, CloseImplied pops what a new tag ends, and an end tag
 * pops its match. A construct cut off by the end of the text makes it return at once with `closed`
 * false; otherwise the stack must end up empty. DecodeEntities serves attribute values here and
 * can be called on its own.
 */
#include "platform/ctl/html/html_scan.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/base/codepage.h"

namespace platform::ctl::html {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool In(std::string_view name, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// These elements take no end tag. If one were pushed on the stack, nothing would pop it and the
// text would count as open.
bool IsVoid(std::string_view name) {
  return In(name, {"area", "base", "basefont", "br", "col", "embed", "hr", "img", "input", "keygen",
                   "link", "meta", "param", "source", "track", "wbr", "frame", "isindex"});
}

// A "<" inside these is content, not a tag, so the scan jumps straight to their end tag.
bool IsRawText(std::string_view name) {
  return In(name, {"script", "style", "textarea", "title", "xmp"});
}

// Elements that an opening sibling closes implicitly: the new tag and what it closes.
void CloseImplied(std::string_view name, std::vector<std::string>& open) {
  // Pops from the innermost element and stops at the first name not listed, so an element in
  // between shields the outer ones. With ul, li, p open, a new li pops p and li; with ul, li, ul
  // open, it pops nothing.
  auto pop_while = [&](std::initializer_list<std::string_view> closable) {
    while (!open.empty() && In(open.back(), closable)) open.pop_back();
  };
  if (name == "dt" || name == "dd")
    pop_while({"dt", "dd", "p"});
  else if (name == "li")
    pop_while({"li", "p"});
  else if (name == "p")
    pop_while({"p"});
  else if (name == "tr")
    pop_while({"td", "th", "tr"});
  else if (name == "td" || name == "th")
    pop_while({"td", "th"});
  else if (name == "option")
    pop_while({"option"});
}

// Only `text` is folded to lower case, so `what` must already be lower-case.
size_t FindNoCase(std::string_view text, std::string_view what, size_t from) {
  if (what.empty() || text.size() < what.size()) return std::string_view::npos;
  for (size_t i = from; i + what.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < what.size() && Lower(text[i + k]) == what[k]) ++k;
    if (k == what.size()) return i;
  }
  return std::string_view::npos;
}

// Code point 0 is replaced by U+FFFD, so a reference such as "&#0;" puts no NUL into the text.
void AppendUtf8(std::string& out, uint32_t cp) {
  platform::AppendUtf8(out, cp == 0 ? char32_t{0xFFFD} : static_cast<char32_t>(cp));
}

// Reads the attributes of a start tag from `pos` (just after the name) to its '>'. Returns the
// position after the '>', or npos when the tag is not finished.
size_t ReadAttributes(std::string_view text, size_t pos, AttributeList* attributes) {
  while (pos < text.size()) {
    while (pos < text.size() && (IsSpace(text[pos]) || text[pos] == '/')) ++pos;
    if (pos >= text.size()) return std::string_view::npos;
    if (text[pos] == '>') return pos + 1;
    const size_t name_start = pos;
    while (pos < text.size() && !IsSpace(text[pos]) && text[pos] != '=' && text[pos] != '>' &&
           text[pos] != '/')
      ++pos;
    std::string name(text.substr(name_start, pos - name_start));
    for (char& c : name) c = Lower(c);
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    std::string value;
    if (pos < text.size() && text[pos] == '=') {
      ++pos;
      while (pos < text.size() && IsSpace(text[pos])) ++pos;
      if (pos >= text.size()) return std::string_view::npos;
      if (text[pos] == '"' || text[pos] == '\'') {
        const char quote = text[pos];
        // The value runs to the matching quote, so a '>' inside it, as in title="a>b", doesn't end
        // the tag.
        const size_t end = text.find(quote, pos + 1);
        if (end == std::string_view::npos) return std::string_view::npos;
        value = DecodeEntities(text.substr(pos + 1, end - pos - 1));
        pos = end + 1;
      } else {
        const size_t value_start = pos;
        while (pos < text.size() && !IsSpace(text[pos]) && text[pos] != '>') ++pos;
        value = DecodeEntities(text.substr(value_start, pos - value_start));
      }
    }
    // With null `attributes` the values are still parsed, since that is how the tag's real end is
    // found. A stray '=' yields an empty name, which is dropped.
    if (attributes && !name.empty()) attributes->emplace_back(std::move(name), std::move(value));
  }
  return std::string_view::npos;
}

}  // namespace

std::string DecodeEntities(std::string_view text) {
  static constexpr std::pair<std::string_view, uint32_t> kNamed[] = {
      {"amp", '&'},   {"lt", '<'},    {"gt", '>'},     {"quot", '"'},
      {"apos", '\''}, {"nbsp", 0xA0}, {"times", 0xD7}, {"divide", 0xF7},
      {"copy", 0xA9}, {"reg", 0xAE},  {"middot", 0xB7}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const size_t semi = text.find(';', i + 1);
    // A ';' more than 12 characters after the '&' is taken as unrelated, and the '&' stays plain
    // text. For "&amp;" the distance is 4.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += '&';
      continue;
    }
    const std::string_view ref = text.substr(i + 1, semi - i - 1);
    bool done = false;
    if (ref.size() > 1 && ref[0] == '#') {
      uint32_t cp = 0;
      const bool hex = ref[1] == 'x' || ref[1] == 'X';
      size_t k = hex ? 2 : 1;
      // "&#x;" has no digits after the prefix, so it isn't decoded.
      bool digits = k < ref.size();
      // For "#x41" cp goes 4, then 4 * 16 + 1 = 65, 'A'. Capping it at 0x110000, one past the last
      // code point, at each step keeps a long run of digits from overflowing 32 bits.
      for (; k < ref.size() && digits; ++k) {
        const char c = ref[k];
        int v = -1;
        if (c >= '0' && c <= '9')
          v = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
          v = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
          v = c - 'A' + 10;
        if (v < 0)
          digits = false;
        else
          cp = std::min<uint32_t>(cp * (hex ? 16 : 10) + static_cast<uint32_t>(v), 0x110000);
      }
      if (digits) {
        AppendUtf8(out, cp);
        done = true;
      }
    } else {
      for (const auto& [name, cp] : kNamed) {
        if (ref == name) {
          AppendUtf8(out, cp);
          done = true;
          break;
        }
      }
    }
    if (done) {
      // Goes on after the ';', so decoded text isn't decoded again: "&amp;lt;" gives "&lt;". When
      // nothing matched, only the '&' is written and the loop copies the rest as it stands.
      i = semi;
    } else {
      out += '&';
    }
  }
  return out;
}

ScanResult ScanHtml(std::string_view text) {
  ScanResult result;
  std::vector<std::string> open;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos) break;
    pos = lt + 1;
    if (pos >= text.size()) {
      result.closed = false;  // a lone "<" at the very end may still become a tag
      return result;
    }
    // Tested before tag names are read, so tags written inside a comment open nothing.
    if (text.substr(lt, 4) == "<!--") {
      const size_t end = text.find("-->", lt + 4);
      if (end == std::string_view::npos) {
        result.closed = false;
        return result;
      }
      pos = end + 3;
      continue;
    }
    const bool end_tag = text[pos] == '/';
    if (end_tag) ++pos;
    if (text[pos] == '!' || text[pos] == '?') {  // doctype, processing instruction
      const size_t gt = text.find('>', pos);
      if (gt == std::string_view::npos) {
        result.closed = false;
        return result;
      }
      pos = gt + 1;
      continue;
    }
    const size_t name_start = pos;
    while (pos < text.size() && (std::isalnum(static_cast<unsigned char>(text[pos])) ||
                                 text[pos] == '-' || text[pos] == ':'))
      ++pos;
    // In "a < b" the scan simply goes on after the '<'.
    if (pos == name_start) continue;  // "<" followed by no name is text
    // A name that touches the end of the text may go on in the next write: "<b" could become
    // "<body".
    if (pos >= text.size()) {
      result.closed = false;
      return result;
    }
    std::string name(text.substr(name_start, pos - name_start));
    for (char& c : name) c = Lower(c);
    AttributeList attributes;
    // Only a body start tag has its attributes collected; for other tags the call just finds the
    // end.
    pos = ReadAttributes(text, pos, name == "body" && !end_tag ? &attributes : nullptr);
    if (pos == std::string_view::npos) {
      result.closed = false;
      return result;
    }
    // These are never pushed, so leaving out their end tags doesn't make the text count as open.
    if (name == "html" || name == "head" || name == "body") {
      for (auto& a : attributes) result.body_attributes.push_back(std::move(a));
      continue;
    }
    if (end_tag) {
      // Finds the innermost element of that name and drops it with everything opened inside it:
      // with div, b, i open, "</b>" leaves div. An end tag without a match changes nothing. A
      // reverse iterator's base() is one past its element, hence the std::prev.
      auto it = std::find(open.rbegin(), open.rend(), name);
      if (it != open.rend()) open.erase(std::prev(it.base()), open.end());
      continue;
    }
    // `pos` is just after the '>', so pos - 2 is the character before it, the '/' of a tag written
    // as "<div/>".
    if (IsVoid(name) || text[pos - 2] == '/') continue;
    if (IsRawText(name)) {
      const size_t close = FindNoCase(text, "</" + name, pos);
      if (close == std::string_view::npos) {
        result.closed = false;
        return result;
      }
      const size_t gt = text.find('>', close);
      if (gt == std::string_view::npos) {
        result.closed = false;
        return result;
      }
      pos = gt + 1;
      continue;
    }
    // Must come before the push, or a new li would be popped by its own rule.
    CloseImplied(name, open);
    open.push_back(std::move(name));
  }
  result.closed = result.closed && open.empty();
  return result;
}

}  // namespace platform::ctl::html
