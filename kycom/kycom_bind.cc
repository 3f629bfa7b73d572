// Registration of a URL scheme that starts the calling program: the registry keys the client
// looks at, and a desktop entry handling x-scheme-handler/<scheme> so that a browser on this
// system can really start the program.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "kycom/kycom.h"
#include "platform/base/codepage.h"
#include "platform/base/known_folders.h"
#include "platform/base/registry.h"

namespace {

using u16 = std::u16string;

// A scheme names a registry key and a file: only RFC 3986 scheme characters are accepted, so it
// can never reach outside "Software\Classes" or the applications folder.
bool ValidScheme(std::u16string_view s) {
  if (s.empty() || s.size() > 64) return false;
  auto alpha = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  if (!alpha(s[0])) return false;
  for (char16_t c : s)
    if (!alpha(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
      return false;
  return true;
}

// Folds ASCII letters only, so the result does not depend on the locale; other characters must
// match exactly.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// Writes one string value, creating the key when it is missing. A null `name` sets the key's
// default value. The size is in bytes and includes the terminating zero, so "ab" is stored as 6
// bytes.
bool SetString(HKEY root, const u16& subkey, const char16_t* name, const u16& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const LSTATUS r = RegSetValueExW(key, name, 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

// True when the scheme's open command is already this one, ignoring ASCII case. Any failure to
// read it, a value of another type included, counts as not registered, and the caller then writes
// the keys.
bool AlreadyRegistered(const u16& scheme, const u16& command) {
  HKEY key = nullptr;
  const u16 path = scheme + u"\\shell\\open\\command";
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  char16_t value[360] = {};
  DWORD size = sizeof value;
  DWORD type = 0;
  const LSTATUS r =
      RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  // Registry strings may be stored without a terminating zero, and the comparison below measures
  // the text up to one.
  value[359] = 0;
  if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || value[0] == 0)
    return false;
  return EqualsNoCase(value, command);
}

// Desktop-entry Exec quoting: the path in double quotes with its special characters escaped;
// "%" doubled so it is never taken for a field code.
std::string QuoteExec(const std::string& path) {
  // The path /opt/a$b/50% comes out as "/opt/a\$b/50%%", quotes included.
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

// Writes the entry to a temporary file in the same folder and renames it over the final name, so a
// reader finds either the old entry or the complete new one.
bool WriteDesktopEntry(const std::string& scheme, const std::string& program) {
  const std::string data = platform::AppDataDir();
  if (data.empty()) return false;
  const std::string dir = data + "/applications";
  ::mkdir(data.c_str(), 0700);
  // An existing folder is fine. The result of the first mkdir is not looked at, because a missing
  // parent makes this one fail.
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  const std::string file = dir + "/plinovo-" + scheme + "-handler.desktop";
  const std::string temp = file + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return false;
  const int written = std::fprintf(f,
                                   "[Desktop Entry]\nType=Application\nName=%s URL handler\n"
                                   "Exec=%s %%u\nNoDisplay=true\nMimeType=x-scheme-handler/%s;\n",
                                   scheme.c_str(), QuoteExec(program).c_str(), scheme.c_str());
  // The order matters: fflush hands the buffered text to the system, and only then can fsync bring
  // it to the disk before the rename.
  const bool ok = written > 0 && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
  // fclose stands first in the condition so that the file is closed even when writing failed.
  if (std::fclose(f) != 0 || !ok || std::rename(temp.c_str(), file.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool kycom_bind(bool machine_wide, const char16_t* scheme_text) {
  if (scheme_text == nullptr) return false;
  const u16 scheme = scheme_text;
  if (!ValidScheme(scheme)) return false;
  const std::string program_utf8 = platform::ExecutablePath();
  const u16 program = platform::Utf8ToUtf16(program_utf8);
  // Refuses an unknown program path and one that does not fit MAX_PATH with its terminating zero.
  if (program.empty() || program.size() >= MAX_PATH) return false;

  u16 escaped;
  // Doubles each per cent sign of the path, so the "%1" added below stays the only placeholder. A
  // folder named "a%1" would otherwise be taken for the URL.
  for (char16_t c : program) {
    escaped += c;
    if (c == u'%') escaped += u'%';
  }
  const u16 command = u"\"" + escaped + u"\" \"%1\"";
  const std::string scheme_utf8 = platform::Utf16ToUtf8(scheme);
  if (AlreadyRegistered(scheme, command)) return true;

  // The machine-wide root normally needs administrator rights; without them the first `SetString`
  // fails and nothing has been written.
  HKEY root = machine_wide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  const u16 base = u"Software\\Classes\\" + scheme;
  if (!SetString(root, base + u"\\shell\\open\\command", nullptr, command)) return false;
  if (!SetString(root, base + u"\\DefaultIcon", nullptr, program)) return false;
  if (!SetString(root, base, nullptr, u"URL: " + scheme + u" Protocol")) return false;
  // By Windows convention the presence of this value marks the key as a URL scheme.
  if (!SetString(root, base, u"URL Protocol", u"")) return false;
  HKEY open = nullptr;
  const u16 open_path = base + u"\\shell\\open";
  if (RegOpenKeyExW(root, open_path.c_str(), 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE,
                    &open) != ERROR_SUCCESS)
    return false;
  // A leftover DDE subkey would make the Windows shell try a DDE conversation besides the command.
  // The results are ignored because these subkeys are normally absent.
  RegDeleteTreeW(open, u"ddexec");
  RegDeleteTreeW(open, u"ddeexec");
  RegCloseKey(open);
  // Takes the path without the doubled per cent signs, since `QuoteExec` does its own doubling.
  return WriteDesktopEntry(scheme_utf8, program_utf8);
}
