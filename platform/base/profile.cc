#include "platform/base/profile.h"

#include <sys/stat.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/background_file_writer.h"
#include "platform/base/codepage.h"
#include "platform/base/file.h"
#include "platform/base/file_lock.h"
#include "platform/base/path.h"

namespace {

using Text = std::u16string;
using View = std::u16string_view;

enum class Encoding { kUtf8, kUtf16Le, kUtf16Be };

// What a line of the file was beside its text: its line end, and the bytes of a line of a
// UTF-8 file that are not UTF-8 (empty for every other line).
struct LineKept {
  bool crlf = false;
  std::string unreadable;
};

// One INI file as lines without their line ends. Each line is written back with the line end it
// had (new lines with the first line's), a line of bytes that are not UTF-8 as it was until a
// write replaces it, and a UTF-16 file as UTF-16 with its code units as they were and a last
// odd byte: a write never loses what was not read.
struct IniFile {
  std::vector<Text> lines;
  std::vector<LineKept> kept;  // one per line
  bool crlf = false;
  bool utf8_bom = false;
  Encoding encoding = Encoding::kUtf8;
  std::string odd_byte;  // of a UTF-16 file of odd length

  void Add(Text line, bool line_crlf, std::string unreadable = std::string()) {
    if (lines.empty()) crlf = line_crlf;
    lines.push_back(std::move(line));
    kept.push_back({line_crlf, std::move(unreadable)});
  }
  void Erase(size_t first, size_t last) {
    lines.erase(lines.begin() + static_cast<ptrdiff_t>(first),
                lines.begin() + static_cast<ptrdiff_t>(last));
    kept.erase(kept.begin() + static_cast<ptrdiff_t>(first),
               kept.begin() + static_cast<ptrdiff_t>(last));
  }
  void Insert(size_t at, Text line) {
    lines.insert(lines.begin() + static_cast<ptrdiff_t>(at), std::move(line));
    kept.insert(kept.begin() + static_cast<ptrdiff_t>(at), LineKept{crlf, std::string()});
  }
  void Replace(size_t at, Text line) {
    lines[at] = std::move(line);
    kept[at].unreadable.clear();
  }
};

enum class LineKind { kOther, kSection, kKey };

struct Line {
  LineKind kind = LineKind::kOther;
  View name;   // section or key name, trimmed
  View value;  // key value, trimmed
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

View Trim(View v) {
  while (!v.empty() && IsBlank(v.front())) v.remove_prefix(1);
  while (!v.empty() && IsBlank(v.back())) v.remove_suffix(1);
  return v;
}

char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool EqualNoCase(View a, View b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

Line Classify(View text) {
  Line line;
  View t = Trim(text);
  if (t.empty() || t.front() == u';') return line;
  if (t.front() == u'[') {
    size_t close = t.find(u']');
    line.kind = LineKind::kSection;
    line.name = Trim(t.substr(1, close == View::npos ? View::npos : close - 1));
    return line;
  }
  size_t eq = t.find(u'=');
  if (eq == View::npos) return line;
  line.kind = LineKind::kKey;
  line.name = Trim(t.substr(0, eq));
  line.value = Trim(t.substr(eq + 1));
  return line;
}

Text DecodeUtf16(std::string_view bytes, bool big_endian) {
  Text out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    out += static_cast<char16_t>(big_endian ? (b0 << 8) | b1 : (b1 << 8) | b0);
  }
  return out;
}

// Splits `text` (UTF-16 code units, or UTF-8 bytes) at its line feeds; `take` gets each line
// without its line end, and whether that was a carriage return and a line feed.
template <typename String, typename Take>
void SplitLines(const String& text, Take take) {
  using Char = typename String::value_type;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(Char('\n'), start);
    if (end == String::npos) end = text.size();
    String line = text.substr(start, end - start);
    const bool crlf = !line.empty() && line.back() == Char('\r');
    if (crlf) line.pop_back();
    take(std::move(line), crlf);
    start = end + 1;
  }
}

// Missing file: nullopt with GetLastError set.
std::optional<IniFile> Load(const std::string& native) {
  std::string bytes;
  if (!platform::ReadWholeFile(native, bytes)) return std::nullopt;
  IniFile file;
  const bool le = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
  const bool be = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
  if (le || be) {
    file.encoding = le ? Encoding::kUtf16Le : Encoding::kUtf16Be;
    if (bytes.size() % 2 != 0) file.odd_byte = bytes.substr(bytes.size() - 1);
    const Text text = DecodeUtf16(std::string_view(bytes).substr(2), be);
    SplitLines(text, [&](Text line, bool crlf) { file.Add(std::move(line), crlf); });
    return file;
  }
  std::string_view body(bytes);
  if (body.substr(0, 3) == "\xEF\xBB\xBF") {
    file.utf8_bom = true;
    body.remove_prefix(3);
  }
  // Line feeds and carriage returns never stand inside a UTF-8 sequence: the file splits into
  // the same lines as its text does.
  SplitLines(std::string(body), [&](std::string raw, bool crlf) {
    Text line;
    if (platform::Utf8ToUtf16(raw, line)) {
      file.Add(std::move(line), crlf);
    } else {
      Text lossy = platform::Utf8ToUtf16(raw);
      file.Add(std::move(lossy), crlf, std::move(raw));
    }
  });
  return file;
}

void AppendUtf16(std::string& bytes, char16_t unit, bool big_endian) {
  const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
  bytes += big_endian ? high : low;
  bytes += big_endian ? low : high;
}

bool Save(const std::string& native, const IniFile& file) {
  std::string bytes;
  if (file.encoding != Encoding::kUtf8) {
    const bool be = file.encoding == Encoding::kUtf16Be;
    AppendUtf16(bytes, 0xFEFF, be);
    for (size_t i = 0; i < file.lines.size(); ++i) {
      for (char16_t unit : file.lines[i]) AppendUtf16(bytes, unit, be);
      if (file.kept[i].crlf) AppendUtf16(bytes, u'\r', be);
      AppendUtf16(bytes, u'\n', be);
    }
    bytes += file.odd_byte;
  } else {
    if (file.utf8_bom) bytes = "\xEF\xBB\xBF";
    for (size_t i = 0; i < file.lines.size(); ++i) {
      const LineKept& kept = file.kept[i];
      bytes += kept.unreadable.empty() ? platform::Utf16ToUtf8(file.lines[i]) : kept.unreadable;
      bytes += kept.crlf ? "\r\n" : "\n";
    }
  }
  struct stat st;
  mode_t mode = stat(native.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  return platform::SaveSettingsFile(native, std::move(bytes), mode);
}

// Index of the first header line of 'section', or npos.
size_t FindSection(const IniFile& file, View section) {
  for (size_t i = 0; i < file.lines.size(); ++i) {
    Line line = Classify(file.lines[i]);
    if (line.kind == LineKind::kSection && EqualNoCase(line.name, section)) return i;
  }
  return Text::npos;
}

// End of the section whose header is at 'header': the next header or the end of the file.
size_t SectionEnd(const IniFile& file, size_t header) {
  size_t i = header + 1;
  while (i < file.lines.size() && Classify(file.lines[i]).kind != LineKind::kSection) ++i;
  return i;
}

size_t FindKey(const IniFile& file, size_t header, View key) {
  for (size_t i = header + 1, end = SectionEnd(file, header); i < end; ++i) {
    Line line = Classify(file.lines[i]);
    if (line.kind == LineKind::kKey && EqualNoCase(line.name, key)) return i;
  }
  return Text::npos;
}

void AddUnique(std::vector<Text>& list, View name) {
  // An empty name would end the list early, and a name holding a NUL would split in two and
  // end it early too: neither can be listed, nor asked for by name.
  if (name.empty() || name.find(u'\0') != View::npos) return;
  for (const Text& existing : list)
    if (EqualNoCase(existing, name)) return;
  list.emplace_back(name);
}

std::vector<Text> SectionNames(const IniFile& file) {
  std::vector<Text> names;
  for (const Text& text : file.lines) {
    Line line = Classify(text);
    if (line.kind == LineKind::kSection) AddUnique(names, line.name);
  }
  return names;
}

std::vector<Text> KeyNames(const IniFile& file, size_t header) {
  std::vector<Text> names;
  for (size_t i = header + 1, end = SectionEnd(file, header); i < end; ++i) {
    Line line = Classify(file.lines[i]);
    if (line.kind == LineKind::kKey) AddUnique(names, line.name);
  }
  return names;
}

View StripQuotes(View v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

DWORD CopyString(View text, WCHAR* out, DWORD size) {
  if (out == nullptr || size == 0) return 0;
  if (text.size() >= size) {
    text.substr(0, size - 1).copy(out, size - 1);
    out[size - 1] = u'\0';
    return size - 1;
  }
  text.copy(out, text.size());
  out[text.size()] = u'\0';
  return static_cast<DWORD>(text.size());
}

// Each name terminated, one more terminator at the end.
DWORD CopyList(const std::vector<Text>& list, WCHAR* out, DWORD size) {
  if (out == nullptr || size == 0) return 0;
  if (size < 2) {
    out[0] = u'\0';
    return 0;
  }
  size_t pos = 0;
  for (const Text& name : list) {
    if (pos + name.size() + 1 > size - 1) {
      size_t room = size - 2 - pos;
      name.copy(out + pos, room);
      out[size - 2] = u'\0';
      out[size - 1] = u'\0';
      return size - 2;
    }
    name.copy(out + pos, name.size());
    pos += name.size();
    out[pos++] = u'\0';
  }
  out[pos] = u'\0';
  if (pos == 0 && size > 1) out[1] = u'\0';
  return static_cast<DWORD>(pos);
}

DWORD CopyDefault(const WCHAR* default_value, WCHAR* out, DWORD size) {
  View text = default_value != nullptr ? View(default_value) : View();
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  DWORD n = CopyString(text, out, size);
  // A caller that asked for a list still finds a double terminator when there is room.
  if (out != nullptr && n + 1 < size) out[n + 1] = u'\0';
  return n;
}

bool HasLineBreak(View v) { return v.find_first_of(u"\r\n") != View::npos; }

// A name that reads back as itself: lines are trimmed when read, so blanks around a name would
// make every write miss the line it wrote before and add another.
bool HasOuterBlanks(View v) { return !v.empty() && (IsBlank(v.front()) || IsBlank(v.back())); }

// A key line must not read as a section header or a comment.
bool IsUnreadableKey(View key) {
  return HasLineBreak(key) || key.find(u'=') != View::npos || HasOuterBlanks(key) ||
         (!key.empty() && (key.front() == u'[' || key.front() == u';'));
}

std::mutex& WriteMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

DWORD GetPrivateProfileStringW(const WCHAR* section, const WCHAR* key, const WCHAR* default_value,
                               WCHAR* out, DWORD size, const WCHAR* file_name) {
  if (file_name == nullptr) return CopyDefault(default_value, out, size);
  std::optional<IniFile> file = Load(platform::NativePath(file_name));
  if (!file) return CopyDefault(default_value, out, size);
  if (section == nullptr) return CopyList(SectionNames(*file), out, size);
  size_t header = FindSection(*file, section);
  if (header == Text::npos) return CopyDefault(default_value, out, size);
  if (key == nullptr) return CopyList(KeyNames(*file, header), out, size);
  size_t line = FindKey(*file, header, key);
  if (line == Text::npos) return CopyDefault(default_value, out, size);
  return CopyString(StripQuotes(Classify(file->lines[line]).value), out, size);
}

UINT GetPrivateProfileIntW(const WCHAR* section, const WCHAR* key, INT default_value,
                           const WCHAR* file_name) {
  if (section == nullptr || key == nullptr || file_name == nullptr)
    return static_cast<UINT>(default_value);
  WCHAR buffer[64];
  DWORD n = GetPrivateProfileStringW(section, key, u"", buffer, 64, file_name);
  if (n == 0) return static_cast<UINT>(default_value);
  View v = Trim(View(buffer, n));
  bool negative = false;
  if (!v.empty() && (v.front() == u'-' || v.front() == u'+')) {
    negative = v.front() == u'-';
    v.remove_prefix(1);
  }
  UINT value = 0;
  for (char16_t c : v) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + static_cast<UINT>(c - u'0');
  }
  return negative ? 0u - value : value;
}

DWORD GetPrivateProfileSectionNamesW(WCHAR* out, DWORD size, const WCHAR* file_name) {
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, out, size, file_name);
}

namespace {

bool IsWritable(const WCHAR* section, const WCHAR* key, const WCHAR* value) {
  return section != nullptr && !HasLineBreak(section) && View(section).find(u']') == View::npos &&
         !HasOuterBlanks(section) && (key == nullptr || !IsUnreadableKey(key)) &&
         (value == nullptr || !HasLineBreak(value));
}

// One write of the profile call's kinds on the loaded file; true when the file changed.
bool ApplyWrite(IniFile& file, const WCHAR* section, const WCHAR* key, const WCHAR* value) {
  size_t header = FindSection(file, section);
  if (key == nullptr) {
    if (header == Text::npos) return false;
    // Every copy of the section goes.
    while (header != Text::npos) {
      file.Erase(header, SectionEnd(file, header));
      header = FindSection(file, section);
    }
    return true;
  }
  size_t line = header == Text::npos ? Text::npos : FindKey(file, header, key);
  if (value == nullptr) {
    if (line == Text::npos) return false;
    file.Erase(line, line + 1);
    return true;
  }
  if (line != Text::npos) {
    // Keep the key as it is spelled in the file.
    file.Replace(line, Text(Classify(file.lines[line]).name) + u"=" + value);
  } else if (header != Text::npos) {
    size_t insert = header + 1;
    for (size_t i = header + 1, end = SectionEnd(file, header); i < end; ++i)
      if (Classify(file.lines[i]).kind == LineKind::kKey) insert = i + 1;
    file.Insert(insert, Text(key) + u"=" + value);
  } else {
    file.Insert(file.lines.size(), u"[" + Text(section) + u"]");
    file.Insert(file.lines.size(), Text(key) + u"=" + value);
  }
  return true;
}

// Loads the file under its locks, applies the writes in order and saves once.
BOOL ApplyWrites(const WCHAR* file_name, const ProfileWrite* writes, size_t count) {
  const std::string native = platform::NativePath(file_name);
  std::lock_guard<std::mutex> lock(WriteMutex());
  // Another process may write the same file: hold its lock from reading to saving.
  platform::FileLock file_lock(native);
  if (!file_lock.locked()) return FALSE;
  std::optional<IniFile> loaded = Load(native);
  if (!loaded && GetLastError() != ERROR_FILE_NOT_FOUND) return FALSE;
  IniFile file = loaded ? std::move(*loaded) : IniFile();
  bool changed = false;
  for (size_t i = 0; i < count; ++i)
    changed = ApplyWrite(file, writes[i].section, writes[i].key, writes[i].value) || changed;
  if (!changed) return TRUE;
  return Save(native, file) ? TRUE : FALSE;
}

}  // namespace

BOOL WritePrivateProfileStringW(const WCHAR* section, const WCHAR* key, const WCHAR* value,
                                const WCHAR* file_name) {
  if (section == nullptr && key == nullptr && value == nullptr) return TRUE;  // nothing cached
  if (file_name == nullptr || !IsWritable(section, key, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ProfileWrite write{section, key, value};
  return ApplyWrites(file_name, &write, 1);
}

BOOL WritePrivateProfileStrings(const WCHAR* file_name, const ProfileWrite* writes, size_t count) {
  if (file_name == nullptr || (count > 0 && writes == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!IsWritable(writes[i].section, writes[i].key, writes[i].value)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  if (count == 0) return TRUE;
  return ApplyWrites(file_name, writes, count);
}
