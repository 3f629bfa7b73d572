/*
 * Maps a program name to one desktop entry file and writes or deletes that file. Both operations
 * get the path from AutostartEntryPath, so removal must use a name that reduces to the same file
 * name. The environment is read anew on each call, and no state is kept in between.
 */
#include "platform/base/autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/codepage.h"
#include "platform/base/file.h"

namespace platform {
namespace {

std::string AutostartDir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative value counts as unset, and the lookup goes on to HOME.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/autostart";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/autostart";
  return {};
}

std::string SafeFileName(const std::u16string& name) {
  std::string out;
  for (char16_t c : name) {
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                       (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'.';
    // Different names can share a file: "a b" and "a_b" both give "a_b".
    out += plain ? static_cast<char>(c) : '_';
  }
  // Leading dots would hide the file or name the folder itself.
  while (!out.empty() && out.front() == '.') out.front() = '_';
  return out;
}

// One argument of an Exec line: quoted, with the characters the format reserves escaped, then
// escaped once more because the value is a string in the desktop file.
bool QuoteExecArgument(const std::string& argument, std::string& out) {
  out = "\"";
  for (char c : argument) {
    // On refusal `out` is left partly filled and must not be used.
    if (c == '\n' || c == '\r' || c == '\0') return false;
    if (c == '"' || c == '`' || c == '$') {
      // Two backslashes reach the file: reading the value as a string leaves one, which escapes
      // the character inside the quotes.
      out += "\\\\";
      out += c;
    } else if (c == '\\') {
      // One backslash becomes four: string unescaping leaves two, unquoting one.
      out += "\\\\\\\\";
    } else if (c == '%') {
      // A single percent sign would start a field code.
      out += "%%";
    } else {
      out += c;
    }
  }
  out += '"';
  return true;
}

}  // namespace

std::string AutostartEntryPath(const std::u16string& name) {
  const std::string file = SafeFileName(name);
  const std::string dir = AutostartDir();
  if (file.empty() || dir.empty()) return {};
  return dir + "/" + file + ".desktop";
}

bool WriteAutostartEntry(const std::u16string& name, const std::string& executable) {
  const std::string path = AutostartEntryPath(name);
  std::string exec;
  if (path.empty() || executable.empty() || !QuoteExecArgument(executable, exec)) return false;
  std::string display = Utf16ToUtf8(name);
  // A line break would end the Name line and turn the rest into further lines of the entry.
  for (char& c : display)
    if (c == '\n' || c == '\r') c = ' ';
  const std::string text = "[Desktop Entry]\nType=Application\nName=" + display + "\nExec=" + exec +
                           "\nX-GNOME-Autostart-enabled=true\n";
  if (!MakeDirs(path.substr(0, path.rfind('/')), 0700)) return false;
  return WriteFileAtomic(path, text, 0644);
}

bool RemoveAutostartEntry(const std::u16string& name) {
  const std::string path = AutostartEntryPath(name);
  if (path.empty()) return false;
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace platform
