// CVirtualCamList: the virtual-camera programs of other vendors that the video page knows by
// the capture device name they register. A camera whose program is installed (its path is in
// the HKEY_LOCAL_MACHINE store under the table's key) is kept with that path; Launch starts
// the program unless one with the table's executable name already runs.
//
// A program is started only when its recorded path is absolute, names an existing regular
// executable file and that file's name equals the table's executable name; it is started
// directly with an argument vector (never through a shell or a desktop opener), so a path
// in the store cannot run anything else. UI thread only.
#pragma once

#include <vector>

#include "platform/base/win_types.h"

class CVirtualCamList {
 public:
  static constexpr int kFieldChars = 260;
  struct Record {
    WCHAR device[kFieldChars] = {};
    WCHAR executable[kFieldChars] = {};
    WCHAR path[kFieldChars] = {};
  };
  struct KnownProgram {
    const char16_t* device;
    const char16_t* key;    // under HKEY_LOCAL_MACHINE
    const char16_t* value;  // empty: the key's default value
    const char16_t* executable;
  };
  static const KnownProgram kPrograms[5];

  // 1 when a record was added.
  int AddCamera(const WCHAR* name);
  // 0 for an empty or unknown name; else Launch of the first record with that device name.
  int LaunchByName(const WCHAR* name);
  // 0 for an index past the end or a start that failed or was refused; 1 when the program
  // runs already or was started.
  int Launch(int index);

  int count() const { return static_cast<int>(m_records.size()); }
  const Record& record(int index) const { return m_records[static_cast<size_t>(index)]; }

  // The install path and executable of a known device name; false for an unknown name, a
  // missing key or value, or strings that do not fit the buffers.
  static bool LookUp(const WCHAR* name, WCHAR* path, int path_size, WCHAR* executable,
                     int executable_size);

 private:
  std::vector<Record> m_records;
};
