#include "platform/base/registry.h"

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/file.h"
#include "platform/base/file_lock.h"
#include "platform/base/known_folders.h"

using Text = std::u16string;
using View = std::u16string_view;

// An open key: its hive and the path of names below the hive's root, as given by the caller.
struct HKEY__ {
  int hive;
  std::vector<Text> path;
};

namespace {

constexpr int kHiveCount = 2;
constexpr const char* kHiveFiles[kHiveCount] = {"registry-hkcu", "registry-hklm"};
constexpr const char* kFileHeader = "# plinovo registry 1";

char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

Text FoldText(View v) {
  Text out(v);
  for (auto& c : out) c = Fold(c);
  return out;
}

struct Value {
  Text name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct Node {
  Text name;
  std::vector<Value> values;                       // in the order first set
  std::map<Text, std::unique_ptr<Node>> children;  // by folded name

  Value* FindValue(View value_name) {
    Text folded = FoldText(value_name);
    for (auto& v : values)
      if (FoldText(v.name) == folded) return &v;
    return nullptr;
  }
};

// What the hive file looked like when it was last read or written. Every module that links the
// layer (the program and each library) keeps its own cache of the same files, so a cache is
// trusted only while the file on disk is still the one it came from.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

struct Hive {
  bool loaded = false;
  bool unreadable = false;  // the file exists but could not be read: never overwrite it
  std::string path;
  FileStamp stamp;
  Node root;
};

struct Store {
  std::mutex mutex;
  Hive hives[kHiveCount];
};

Store& TheStore() {
  static Store* store = new Store;  // lives for the whole process, also during exit handlers
  return *store;
}

// --- The file format ---------------------------------------------------------------------
// "key <path>" starts a key (components joined with "\", the hive's root is the empty path);
// "val <name> <type> <payload>" adds a value to the last key: "@" is the default value's name,
// the payload is "s:<text>" for a string, "d:<number>" for a DWORD, "x:<hex>" otherwise.
// Names and texts are UTF-8 with "%XX" escapes for blanks, controls, "%", "\" and "@".

std::string Escape(View text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : platform::Utf16ToUtf8(text)) {
    if (b <= 0x20 || b == 0x7f || b == '%' || b == '\\' || b == '@') {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> HexBytes(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::optional<Text> Unescape(std::string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    auto decoded = HexBytes(text.substr(i + 1, 2));
    if (!decoded) return std::nullopt;
    bytes += *decoded;
    i += 2;
  }
  Text out;
  if (!platform::Utf8ToUtf16(bytes, out)) return std::nullopt;
  return out;
}

// The string a REG_SZ value holds when it can be written as text and read back unchanged.
std::optional<Text> AsText(const Value& value) {
  if ((value.type != REG_SZ && value.type != REG_EXPAND_SZ) || value.data.size() % 2 != 0 ||
      value.data.size() < 2)
    return std::nullopt;
  Text text(value.data.size() / 2, u'\0');
  std::memcpy(text.data(), value.data.data(), value.data.size());
  if (text.back() != u'\0') return std::nullopt;
  text.pop_back();
  if (text.find(u'\0') != Text::npos) return std::nullopt;
  Text round;
  if (!platform::Utf8ToUtf16(platform::Utf16ToUtf8(text), round) || round != text)
    return std::nullopt;
  return text;
}

void WriteNode(const Node& node, const std::string& path, std::string& out) {
  out += "key ";
  out += path;
  out += '\n';
  static const char kHex[] = "0123456789abcdef";
  for (const Value& v : node.values) {
    out += "val ";
    out += v.name.empty() ? std::string("@") : Escape(v.name);
    out += ' ';
    out += std::to_string(v.type);
    out += ' ';
    if (auto text = AsText(v)) {
      out += "s:" + Escape(*text);
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
      uint32_t number;
      std::memcpy(&number, v.data.data(), 4);
      out += "d:" + std::to_string(number);
    } else {
      out += "x:";
      for (BYTE b : v.data) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
    }
    out += '\n';
  }
  for (const auto& [folded, child] : node.children)
    WriteNode(*child, path.empty() ? Escape(child->name) : path + "\\" + Escape(child->name), out);
}

std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos <= line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

Node* Child(Node& node, View name, bool create) {
  Text folded = FoldText(name);
  auto it = node.children.find(folded);
  if (it != node.children.end()) return it->second.get();
  if (!create) return nullptr;
  auto child = std::make_unique<Node>();
  child->name = Text(name);
  Node* raw = child.get();
  node.children.emplace(std::move(folded), std::move(child));
  return raw;
}

bool ParseValue(const std::vector<std::string_view>& words, Value& value) {
  if (words.size() != 4) return false;
  if (words[1] == "@") {
    value.name.clear();
  } else {
    auto name = Unescape(words[1]);
    if (!name) return false;
    value.name = *name;
  }
  char* end = nullptr;
  std::string type_text(words[2]);
  unsigned long type = std::strtoul(type_text.c_str(), &end, 10);
  if (type_text.empty() || *end != '\0' || type > 0xFFFFFFFFul) return false;
  value.type = static_cast<DWORD>(type);
  std::string_view payload = words[3];
  if (payload.substr(0, 2) == "s:") {
    auto text = Unescape(payload.substr(2));
    if (!text) return false;
    text->push_back(u'\0');
    value.data.resize(text->size() * 2);
    std::memcpy(value.data.data(), text->data(), value.data.size());
  } else if (payload.substr(0, 2) == "d:") {
    std::string number_text(payload.substr(2));
    unsigned long number = std::strtoul(number_text.c_str(), &end, 10);
    if (number_text.empty() || *end != '\0' || number > 0xFFFFFFFFul) return false;
    uint32_t n = static_cast<uint32_t>(number);
    value.data.resize(4);
    std::memcpy(value.data.data(), &n, 4);
  } else if (payload.substr(0, 2) == "x:") {
    auto bytes = HexBytes(payload.substr(2));
    if (!bytes) return false;
    value.data.assign(bytes->begin(), bytes->end());
  } else {
    return false;
  }
  return true;
}

std::string HivePath(int hive) {
  std::string dir = platform::ConfigDir();
  return dir.empty() ? std::string() : dir + "/" + kHiveFiles[hive];
}

// Lines that do not parse are skipped: one damaged line costs one value, not the hive.
void Load(int hive, Hive& into) {
  into.root = Node();
  into.loaded = true;
  into.unreadable = false;
  std::string path = HivePath(hive);
  into.path = path;
  into.stamp = StampOf(path);
  std::string bytes;
  if (path.empty()) return;
  if (!platform::ReadWholeFile(path, bytes)) {
    DWORD error = GetLastError();
    into.unreadable = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    return;
  }
  Node* current = nullptr;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string_view> words = SplitWords(line);
    if (words[0] == "key" && words.size() == 2) {
      current = &into.root;
      size_t start = 0;
      std::string_view key_path = words[1];
      while (current != nullptr && start < key_path.size()) {
        size_t cut = key_path.find('\\', start);
        if (cut == std::string_view::npos) cut = key_path.size();
        auto name = Unescape(key_path.substr(start, cut - start));
        current = (name && !name->empty()) ? Child(*current, *name, true) : nullptr;
        start = cut + 1;
      }
    } else if (words[0] == "val" && current != nullptr) {
      Value value;
      if (!ParseValue(words, value) || current->FindValue(value.name) != nullptr) continue;
      current->values.push_back(std::move(value));
    }
  }
}

Hive& LoadedHive(int hive) {
  Hive& h = TheStore().hives[hive];
  if (!h.loaded) {
    Load(hive, h);
  } else {
    const std::string path = HivePath(hive);
    if (path != h.path || !(StampOf(path) == h.stamp)) Load(hive, h);
  }
  return h;
}

// Writes the hive; on failure the cache is dropped so memory never claims what the disk lacks.
LONG Save(int hive) {
  Hive& h = TheStore().hives[hive];
  std::string path = HivePath(hive);
  DWORD error = ERROR_SUCCESS;
  if (h.unreadable) {
    error = ERROR_ACCESS_DENIED;
  } else if (path.empty()) {
    error = ERROR_PATH_NOT_FOUND;
  } else {
    std::string out = std::string(kFileHeader) + "\n";
    WriteNode(h.root, std::string(), out);
    // Saved here even when the program saves its other settings in the background: the
    // communication and update libraries keep stores of their own over the same file and read
    // it from the disk, so a save they could not see yet would later overwrite theirs.
    if (platform::MakeDirs(platform::ConfigDir(), 0700) &&
        platform::WriteFileAtomic(path, out, 0600)) {
      h.path = path;
      h.stamp = StampOf(path);
      return ERROR_SUCCESS;
    }
    error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT;
  }
  h.loaded = false;
  h.root = Node();
  return static_cast<LONG>(error);
}

// The predefined roots as a hive and a base path.
bool Predefined(HKEY key, HKEY__& out) {
  auto value = reinterpret_cast<uintptr_t>(key);
  if (value == 0x80000000u) {
    out = HKEY__{0, {u"Software", u"Classes"}};
  } else if (value == 0x80000001u) {
    out = HKEY__{0, {}};
  } else if (value == 0x80000002u) {
    out = HKEY__{1, {}};
  } else {
    return false;
  }
  return true;
}

bool IsPredefinedValue(HKEY key) {
  auto value = reinterpret_cast<uintptr_t>(key);
  return value >= 0x80000000u && value <= 0x800000FFu;
}

// The key a handle names, as hive and path; false for a bad handle.
bool Describe(HKEY key, HKEY__& out) {
  if (key == nullptr) return false;
  if (IsPredefinedValue(key)) return Predefined(key, out);
  out = *key;
  return true;
}

// A name the file can hold and give back unchanged: UTF-8 has no form for a lone surrogate.
bool HasLoneSurrogate(View name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
        name[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

LONG CheckName(const WCHAR* name) {
  return name != nullptr && HasLoneSurrogate(name) ? static_cast<LONG>(ERROR_NO_UNICODE_TRANSLATION)
                                                   : static_cast<LONG>(ERROR_SUCCESS);
}

// The names of a subkey path. A null or empty path has none. An empty component (two separators
// in a row, a leading or a trailing one) is refused rather than skipped: skipping it would turn
// a name made of separators into the parent's own path, and a delete of it into a delete of the
// parent.
LONG SplitPath(const WCHAR* subkey, std::vector<Text>& parts) {
  parts.clear();
  if (subkey == nullptr || subkey[0] == u'\0') return ERROR_SUCCESS;
  View path(subkey);
  if (HasLoneSurrogate(path)) return static_cast<LONG>(ERROR_NO_UNICODE_TRANSLATION);
  size_t start = 0;
  while (start <= path.size()) {
    size_t cut = path.find(u'\\', start);
    if (cut == View::npos) cut = path.size();
    if (cut == start) return static_cast<LONG>(ERROR_BADKEY);
    parts.emplace_back(path.substr(start, cut - start));
    start = cut + 1;
  }
  return ERROR_SUCCESS;
}

Node* Walk(Node& root, const std::vector<Text>& path, bool create, bool* created = nullptr) {
  Node* node = &root;
  for (const Text& name : path) {
    Node* next = Child(*node, name, false);
    if (next == nullptr && create) {
      next = Child(*node, name, true);
      if (created != nullptr) *created = true;
    }
    if (next == nullptr) return nullptr;
    node = next;
  }
  return node;
}

// The node of an open handle; null (and *error set) when the handle is bad or the key gone.
Node* NodeOf(HKEY key, int* hive, LONG* error) {
  HKEY__ where;
  if (!Describe(key, where)) {
    *error = static_cast<LONG>(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  *hive = where.hive;
  Node* node = Walk(LoadedHive(where.hive).root, where.path, false);
  if (node == nullptr) *error = static_cast<LONG>(ERROR_KEY_DELETED);
  return node;
}

// Starts a change of a hive: takes the hive file's lock (held by 'lock' until the change is
// saved) and reads the hive again under it, so that what another process saved since our last
// read is kept. Node pointers taken before this call are invalid afterwards.
LONG BeginChange(int hive, std::optional<platform::FileLock>& lock) {
  const std::string path = HivePath(hive);
  if (path.empty()) return static_cast<LONG>(ERROR_PATH_NOT_FOUND);
  if (!platform::MakeDirs(platform::ConfigDir(), 0700)) return static_cast<LONG>(GetLastError());
  lock.emplace(path);
  if (!lock->locked()) return static_cast<LONG>(GetLastError());
  Load(hive, TheStore().hives[hive]);
  return ERROR_SUCCESS;
}

// The node of an open handle for a change, with the hive's lock taken and the hive fresh.
Node* NodeForChange(HKEY key, std::optional<platform::FileLock>& lock, int* hive, LONG* error) {
  HKEY__ where;
  if (!Describe(key, where)) {
    *error = static_cast<LONG>(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  *error = BeginChange(where.hive, lock);
  if (*error != ERROR_SUCCESS) return nullptr;
  return NodeOf(key, hive, error);
}

View NameOf(const WCHAR* name) { return name != nullptr ? View(name) : View(); }

// Copies value data following the size protocol of the query calls.
LONG CopyData(const Value& value, DWORD* type, BYTE* data, DWORD* size) {
  if (type != nullptr) *type = value.type;
  auto needed = static_cast<DWORD>(value.data.size());
  if (data != nullptr && size == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  if (size == nullptr) return ERROR_SUCCESS;
  if (data == nullptr) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return static_cast<LONG>(ERROR_MORE_DATA);
  }
  if (needed > 0) std::memcpy(data, value.data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

LONG CopyName(View text, WCHAR* out, DWORD* length) {
  if (out == nullptr || length == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  if (text.size() + 1 > *length) return static_cast<LONG>(ERROR_MORE_DATA);
  text.copy(out, text.size());
  out[text.size()] = u'\0';
  *length = static_cast<DWORD>(text.size());
  return ERROR_SUCCESS;
}

LONG OpenOrCreate(HKEY root, const WCHAR* subkey, bool create, HKEY* out, DWORD* disposition) {
  if (out == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  HKEY__ where;
  if (!Describe(root, where)) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  std::vector<Text> relative;
  if (LONG bad = SplitPath(subkey, relative); bad != ERROR_SUCCESS) return bad;
  for (Text& part : relative) where.path.push_back(std::move(part));
  std::lock_guard<std::mutex> lock(TheStore().mutex);
  bool created = false;
  Node* node = Walk(LoadedHive(where.hive).root, where.path, false);
  std::optional<platform::FileLock> file_lock;
  if (node == nullptr && create) {
    if (LONG error = BeginChange(where.hive, file_lock); error != ERROR_SUCCESS) return error;
    node = Walk(TheStore().hives[where.hive].root, where.path, true, &created);
  }
  if (node == nullptr) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  if (created) {
    LONG saved = Save(where.hive);
    if (saved != ERROR_SUCCESS) return saved;
  }
  if (disposition != nullptr)
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *out = new HKEY__(std::move(where));
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY root, const WCHAR* subkey, DWORD, REGSAM, HKEY* out) {
  return OpenOrCreate(root, subkey, false, out, nullptr);
}

LSTATUS RegCreateKeyExW(HKEY root, const WCHAR* subkey, DWORD, WCHAR*, DWORD, REGSAM, void*,
                        HKEY* out, DWORD* disposition) {
  return OpenOrCreate(root, subkey, true, out, disposition);
}

LSTATUS RegQueryValueExW(HKEY key, const WCHAR* name, DWORD*, DWORD* type, BYTE* data,
                         DWORD* size) {
  if (LONG bad = CheckName(name); bad != ERROR_SUCCESS) return bad;
  std::lock_guard<std::mutex> lock(TheStore().mutex);
  int hive = 0;
  LONG error = ERROR_SUCCESS;
  Node* node = NodeOf(key, &hive, &error);
  if (node == nullptr) return error;
  const Value* value = node->FindValue(NameOf(name));
  if (value == nullptr) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  return CopyData(*value, type, data, size);
}

LSTATUS RegSetValueExW(HKEY key, const WCHAR* name, DWORD, DWORD type, const BYTE* data,
                       DWORD size) {
  if (data == nullptr && size > 0) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  if (LONG bad = CheckName(name); bad != ERROR_SUCCESS) return bad;
  std::lock_guard<std::mutex> lock(TheStore().mutex);
  std::optional<platform::FileLock> file_lock;
  int hive = 0;
  LONG error = ERROR_SUCCESS;
  Node* node = NodeForChange(key, file_lock, &hive, &error);
  if (node == nullptr) return error;
  Value* value = node->FindValue(NameOf(name));
  if (value == nullptr) {
    node->values.push_back(Value{Text(NameOf(name)), type, {}});
    value = &node->values.back();
  }
  value->type = type;
  value->data.assign(data, data + size);
  return Save(hive);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, WCHAR* name, DWORD* name_length, DWORD*, DWORD* type,
                      BYTE* data, DWORD* size) {
  std::lock_guard<std::mutex> lock(TheStore().mutex);
  int hive = 0;
  LONG error = ERROR_SUCCESS;
  Node* node = NodeOf(key, &hive, &error);
  if (node == nullptr) return error;
  if (index >= node->values.size()) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
  const Value& value = node->values[index];
  LONG result = CopyName(value.name, name, name_length);
  if (result != ERROR_SUCCESS) return result;
  return CopyData(value, type, data, size);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, WCHAR* name, DWORD* name_length, DWORD*,
                      WCHAR* key_class, DWORD* class_length, FILETIME* last_write) {
  std::lock_guard<std::mutex> lock(TheStore().mutex);
  int hive = 0;
  LONG error = ERROR_SUCCESS;
  Node* node = NodeOf(key, &hive, &error);
  if (node == nullptr) return error;
  if (index >= node->children.size()) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
  auto it = node->children.begin();
  std::advance(it, index);
  LONG result = CopyName(it->second->name, name, name_length);
  if (result != ERROR_SUCCESS) return result;
  if (key_class != nullptr && class_length != nullptr && *class_length > 0) key_class[0] = u'\0';
  if (class_length != nullptr) *class_length = 0;
  if (last_write != nullptr) *last_write = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueW(HKEY key, const WCHAR* name) {
  if (LONG bad = CheckName(name); bad != ERROR_SUCCESS) return bad;
  std::lock_guard<std::mutex> lock(TheStore().mutex);
  std::optional<platform::FileLock> file_lock;
  int hive = 0;
  LONG error = ERROR_SUCCESS;
  Node* node = NodeForChange(key, file_lock, &hive, &error);
  if (node == nullptr) return error;
  Text folded = FoldText(NameOf(name));
  for (auto it = node->values.begin(); it != node->values.end(); ++it) {
    if (FoldText(it->name) == folded) {
      node->values.erase(it);
      return Save(hive);
    }
  }
  return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
}

namespace {

// Removes the key 'subkey' below 'key'. 'tree' allows subkeys; with an empty subkey and 'tree'
// the key itself is emptied instead (it stays, as on Windows).
LONG DeleteKey(HKEY key, const WCHAR* subkey, bool tree) {
  HKEY__ where;
  if (!Describe(key, where)) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  std::vector<Text> relative;
  if (LONG bad = SplitPath(subkey, relative); bad != ERROR_SUCCESS) return bad;
  if (!tree && subkey == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(TheStore().mutex);
  std::optional<platform::FileLock> file_lock;
  if (LONG error = BeginChange(where.hive, file_lock); error != ERROR_SUCCESS) return error;
  Node& root = TheStore().hives[where.hive].root;
  if (Walk(root, where.path, false) == nullptr) return static_cast<LONG>(ERROR_KEY_DELETED);
  for (Text& part : relative) where.path.push_back(std::move(part));
  Node* target = Walk(root, where.path, false);
  if (target == nullptr) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  if (tree && relative.empty()) {
    target->values.clear();
    target->children.clear();
    return Save(where.hive);
  }
  if (where.path.empty()) return static_cast<LONG>(ERROR_ACCESS_DENIED);  // a hive's root
  if (!tree && !target->children.empty()) return static_cast<LONG>(ERROR_ACCESS_DENIED);
  std::vector<Text> parent_path(where.path.begin(), where.path.end() - 1);
  Node* parent = Walk(root, parent_path, false);
  parent->children.erase(FoldText(where.path.back()));
  return Save(where.hive);
}

}  // namespace

LSTATUS RegDeleteKeyW(HKEY key, const WCHAR* subkey) { return DeleteKey(key, subkey, false); }

LSTATUS RegDeleteTreeW(HKEY key, const WCHAR* subkey) { return DeleteKey(key, subkey, true); }

LSTATUS RegCloseKey(HKEY key) {
  if (key == nullptr) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  if (IsPredefinedValue(key)) return ERROR_SUCCESS;
  delete key;
  return ERROR_SUCCESS;
}

namespace platform {

void ResetRegistryForTests() {
  std::lock_guard<std::mutex> lock(TheStore().mutex);
  for (Hive& hive : TheStore().hives) {
    hive.loaded = false;
    hive.root = Node();
  }
}

}  // namespace platform
