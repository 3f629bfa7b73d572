/*
 * Resolves links against a base URL, turns file links into native paths and converts page bytes to
 * UTF-8. The three public functions do not call one another; they share only small text helpers.
 * ResolveUrl works purely on text and hands back the reference unchanged when the base gives
 * nothing to resolve against, while LocalPathOf answers with an empty string for what it does not
 * take as local.
 */
#include "platform/ctl/html/html_url.h"

#include <cctype>

#include "platform/base/codepage.h"
#include "platform/base/path.h"

namespace platform::ctl::html {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Length of "scheme:" at the start, 0 when there is none.
size_t SchemeLength(std::string_view url) {
  for (size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') return i > 1 ? i + 1 : 0;  // one letter: a drive, not a scheme
    const bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
                    (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' ||
                               c == '-' || c == '.'));
    if (!ok) return 0;
  }
  return 0;
}

std::string_view WithoutFragment(std::string_view url) { return url.substr(0, url.find('#')); }
// The fragment goes first, since a '?' after '#' belongs to the fragment and starts no query.
std::string_view WithoutQuery(std::string_view url) {
  url = WithoutFragment(url);
  return url.substr(0, url.find('?'));
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a '%' with two hex digits is decoded, so "100%" stays as it is and stoi never meets
    // text it would throw on.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Works on a header value and on raw HTML alike: both charset=GBK and charset="gbk" give "gbk".
// The first occurrence counts.
std::string CharsetOf(std::string_view text) {
  const std::string lower = Lower(text);
  const size_t at = lower.find("charset=");
  if (at == std::string::npos) return "";
  size_t i = at + 8;
  while (i < lower.size() && (lower[i] == '"' || lower[i] == '\'' || lower[i] == ' ')) ++i;
  size_t end = i;
  while (end < lower.size() && (std::isalnum(static_cast<unsigned char>(lower[end])) ||
                                lower[end] == '-' || lower[end] == '_'))
    ++end;
  return lower.substr(i, end - i);
}

}  // namespace

std::string ResolveUrl(std::string_view base, std::string_view ref) {
  while (!ref.empty() && (ref.front() == ' ' || ref.front() == '\t' || ref.front() == '\n'))
    ref.remove_prefix(1);
  while (!ref.empty() && (ref.back() == ' ' || ref.back() == '\t' || ref.back() == '\n'))
    ref.remove_suffix(1);
  if (ref.empty()) return std::string(WithoutFragment(base));
  // A reference with its own scheme is complete already. This has to come before the tests that
  // build on the base.
  if (SchemeLength(ref) > 0) return std::string(ref);
  if (ref[0] == '#') return std::string(WithoutFragment(base)) + std::string(ref);
  if (ref[0] == '?') return std::string(WithoutQuery(base)) + std::string(ref);
  const size_t scheme = SchemeLength(base);
  if (scheme == 0) return std::string(ref);
  const std::string_view scheme_text = base.substr(0, scheme);
  if (ref.size() > 1 && ref[0] == '/' && ref[1] == '/')
    return std::string(scheme_text) + std::string(ref);
  // Dropped before looking for the last slash, because a slash inside the query would be mistaken
  // for a folder.
  const std::string_view path_part = WithoutQuery(base);
  size_t authority_end = scheme;
  if (path_part.substr(scheme, 2) == "//") {
    authority_end = path_part.find('/', scheme + 2);
    if (authority_end == std::string_view::npos) authority_end = path_part.size();
  } else {
    return std::string(ref);  // about:, data: and the like have no paths to be relative to
  }
  if (ref[0] == '/') return std::string(path_part.substr(0, authority_end)) + std::string(ref);
  // Without a path the last slash is one of the two before the host, hence the comparison with
  // authority_end; a "/" is then appended.
  const size_t slash = path_part.rfind('/');
  std::string folder = slash != std::string_view::npos && slash >= authority_end
                           ? std::string(path_part.substr(0, slash + 1))
                           : std::string(path_part) + "/";
  // "./" and "../" segments.
  std::string rest(ref);
  for (;;) {
    if (rest.rfind("./", 0) == 0) {
      rest.erase(0, 2);
    } else if (rest.rfind("../", 0) == 0) {
      rest.erase(0, 3);
      // Never climbs above the root: a surplus "../" is removed from the reference and the folder
      // stays. With a base path of /a/b.html, "../c.png" gives /c.png.
      if (folder.size() > authority_end + 1) {
        const size_t up = folder.rfind('/', folder.size() - 2);
        if (up != std::string::npos && up >= authority_end) folder.resize(up + 1);
      }
    } else {
      break;
    }
  }
  return folder + rest;
}

std::string LocalPathOf(std::string_view url) {
  if (!url.empty() && url[0] == '/') return std::string(url);
  if (Lower(url.substr(0, 7)) != "file://") return "";
  // The fragment is cut before decoding, so an encoded %23 stays part of the file name. A host
  // name after the two slashes yields an empty result.
  std::string_view rest = WithoutFragment(url.substr(7));
  if (rest.empty() || (rest[0] != '/' && rest[0] != '\\')) return "";
  return NativePathUtf8(PercentDecode(rest));
}

std::string PageTextToUtf8(std::string_view bytes, std::string_view content_type) {
  // A byte order mark outranks any declared charset, so both marks are tested first.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    std::u16string text;
    // Pairs are read low byte first, and an odd last byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return Utf16ToUtf8(text);
  }
  std::string charset = CharsetOf(content_type);
  if (charset.empty()) {
    // The page's own meta tag is consulted only when content_type names no charset, and only in
    // the first 2048 bytes.
    const std::string_view head = bytes.substr(0, 2048);
    const std::string lower = Lower(head);
    if (lower.find("<meta") != std::string::npos) charset = CharsetOf(head);
  }
  std::u16string text;
  const bool gbk = charset == "gbk" || charset == "gb2312" || charset == "gb18030" ||
                   charset == "x-gbk" || charset == "cp936";
  // Unless GBK is declared, UTF-8 is tried first and the bytes are returned unchanged on success.
  // GBK is the fallback whatever other charset was named.
  if (!gbk && Utf8ToUtf16(bytes, text)) return std::string(bytes);
  if (GbkToUtf16(bytes, text)) return Utf16ToUtf8(text);
  return Utf16ToUtf8(Utf8ToUtf16(bytes));  // what cannot be read becomes replacement marks
}

}  // namespace platform::ctl::html
