// CTextConfig: the text table read once from "textResource.xml" next to the executable: "IDS_"
// keys to texts (brand name, folder names, colours, URLs, most messages). GetConfigText is how
// the client reads a configurable text.
//
// LoadResString and LoadAppIcon read the program's own resources (the layer's string table,
// "strings.xml" next to the executable, and its icons).
//
// The text table is created on first use through its singleton and never changes afterwards;
// lookups are safe on any thread. The program's resources are read on the UI thread.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/base/CString.h"
#include "platform/base/win_handles.h"
#include "shell/Singleton.h"

class CTextConfig : public Singleton<CTextConfig> {
 public:
  // Loads the file; a missing or malformed file gives an empty table.
  CTextConfig();
  // The same from another file (tests).
  explicit CTextConfig(const CString& path);
  ~CTextConfig() override;

  // The text of the key (compared exactly, letter case included); empty when absent.
  CString Lookup(const CString& key) const;

 private:
  std::unordered_map<std::u16string, CString> table_;
};

CString GetConfigText(const CString& key);

// The string of that id in the program's string table; empty when absent.
CString LoadResString(UINT id);
// The icon of that id among the program's own icons (the main window frame asks for 20001).
HICON LoadAppIcon(UINT id);
