/*
 * Recognises cameras that belong to a table of virtual-camera programs and can start the program
 * behind one. AddCamera looks a camera's name up in the table, reads the program's path from the
 * registry and keeps a record only if that succeeds. Launching works from these records alone,
 * without reading the registry again.
 */
#include "options/CVirtualCamList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/base/codepage.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"

// Each entry gives the camera name, registry key, value name and executable. Names are compared
// exactly, down to the two spaces in "BlueCap  Capture". The order matters too: CVideoPage takes
// the first entry whose camera is present as its default.
const CVirtualCamList::KnownProgram CVirtualCamList::kPrograms[5] = {
    {u"StarCap Capture", u"SOFTWARE\\StarVirtualCamera", u"MainRun", u"StarVirtualCamera.exe"},
    {u"BlueCap  Capture", u"SOFTWARE\\BlueCat\\BlueCam2", u"ExePath", u"BlueCam2.exe"},
    {u"Virtual Cam",
     u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\TunePlayer4.6.1.exe", u"",
     u"TunePlayer4.6.1.exe"},
    {u"Chirp Cam", u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\ChirpPlayer.exe", u"",
     u"ChirpPlayer.exe"},
    {u"LinkSoft Capture", u"SOFTWARE\\Link System,Ltd.\\LinkMPC", u"ExePath", u"LinkMPC.exe"},
};

namespace {

// Copies at most size - 1 units and the terminator; false when 'text' does not fit.
bool CopyField(std::u16string_view text, WCHAR* out, int size) {
  if (out == nullptr || size <= 0 || text.size() >= static_cast<size_t>(size)) return false;
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return true;
}

// The recorded path may start the program: absolute, an existing regular file we may run,
// and named exactly as the table's executable.
bool MayStart(const std::string& path, const std::string& executable) {
  if (path.empty() || path[0] != '/') return false;
  // A slash is always found, because the path was just seen to start with one.
  const size_t slash = path.rfind('/');
  if (path.compare(slash + 1, std::string::npos, executable) != 0) return false;
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return access(path.c_str(), X_OK) == 0;
}

}  // namespace

// The first entry with this name decides, and a failure there ends the search. When the executable
// does not fit, the path has already been written, so callers should ignore both buffers on false.
bool CVirtualCamList::LookUp(const WCHAR* name, WCHAR* path, int path_size, WCHAR* executable,
                             int executable_size) {
  if (name == nullptr) return false;
  const std::u16string_view wanted(name);
  for (const KnownProgram& program : kPrograms) {
    if (wanted != program.device) continue;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, program.key, 0, KEY_READ, &key) != ERROR_SUCCESS)
      return false;
    std::u16string value(kFieldChars, u'\0');
    DWORD type = 0;
    DWORD bytes = kFieldChars * sizeof(WCHAR);
    // An entry without a value name passes null, which reads the key's default value. 'bytes' goes
    // in as the buffer's size and comes back as the size of the data; a value too long for the
    // buffer is an error.
    const LSTATUS read =
        RegQueryValueExW(key, program.value[0] != 0 ? program.value : nullptr, nullptr, &type,
                         reinterpret_cast<BYTE*>(value.data()), &bytes);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    // 20 bytes become 10 units. Stored strings may or may not include their terminator, so
    // trailing zeros are removed next.
    value.resize(bytes / sizeof(WCHAR));
    while (!value.empty() && value.back() == 0) value.pop_back();
    return CopyField(value, path, path_size) &&
           CopyField(program.executable, executable, executable_size);
  }
  return false;
}

// Returns 1 only when a record was added. Names are cut to the field size before they are
// compared, and a second camera of the same name adds nothing.
int CVirtualCamList::AddCamera(const WCHAR* name) {
  if (name == nullptr || name[0] == 0) return 0;
  Record record;
  const std::u16string_view text(name);
  const size_t length = std::min<size_t>(text.size(), kFieldChars - 1);
  std::copy_n(text.begin(), length, record.device);
  const std::u16string_view device(record.device);
  for (const Record& existing : m_records)
    if (existing.device[0] != 0 && device == existing.device) return 0;
  if (!LookUp(record.device, record.path, kFieldChars, record.executable, kFieldChars)) return 0;
  m_records.push_back(record);
  return 1;
}

int CVirtualCamList::LaunchByName(const WCHAR* name) {
  if (name == nullptr || name[0] == 0) return 0;
  const std::u16string_view wanted(name);
  for (int i = 0; i < count(); ++i)
    if (wanted == m_records[static_cast<size_t>(i)].device) return Launch(i);
  return 0;
}

// Returns 1 when the program is already running or was started now, and 0 for a bad index, a path
// that MayStart refuses or a failed start.
int CVirtualCamList::Launch(int index) {
  if (index < 0 || index >= count()) return 0;
  const Record& record = m_records[static_cast<size_t>(index)];
  const std::string executable = platform::Utf16ToUtf8(record.executable);
  for (const platform::ProcessInfo& process : platform::ListProcesses())
    if (process.name == executable) return 1;
  const std::string path = platform::Utf16ToUtf8(record.path);
  if (!MayStart(path, executable)) return 0;
  return platform::SpawnProcess(path, {}).error == 0 ? 1 : 0;
}
