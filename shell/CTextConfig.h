// CTextConfig: the text table read once from "textResource.xml" next to the executable: "IDS_"
// keys to texts (brand name, folder names, colours, URLs, most messages). GetConfigText is how
// the client reads a configurable text.
//
// LoadResString reads the program's numbered string table from "strings.xml" next to the
// executable: <STRINGTABLE><string id="10451" value="哦"/>...</STRINGTABLE>.
//
// Both tables are created on first use through their singletons and never change afterwards;
// lookups are safe on any thread.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/base/CString.h"
#include "shell/Singleton.h"

class CTextConfig : public Singleton<CTextConfig> {
 public:
  // Loads the file; a missing or malformed file gives an empty table.
  CTextConfig();
  ~CTextConfig() override;

  // The text of the key (compared exactly, letter case included); empty when absent.
  CString Lookup(const CString& key) const;

 private:
  std::unordered_map<std::u16string, CString> table_;
};

CString GetConfigText(const CString& key);

// The string of that id in the program's string table; empty when absent.
CString LoadResString(UINT id);
