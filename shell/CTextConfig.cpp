/*
 * Fills a hash table from the XML file in the constructor and answers GetConfigText from it, while
 * resource strings and icons bypass the table.
 */
#include "shell/CTextConfig.h"

#include "platform/ctl/resource.h"
#include "shell/CXmlParse.h"
#include "shell/FileUtil.h"
#include "shell/TextUtil.h"

CTextConfig::CTextConfig() : CTextConfig(GetAppFilePath(u"textResource.xml")) {}

CTextConfig::CTextConfig(const CString& path) {
  if (!FileExists(path)) return;
  CXmlParse xml(path, CXmlParse::kLoadFile);
  if (!xml.Load()) return;
  // Every sibling of the first entry is an entry, whatever its kind; one without attributes
  // (a comment) gives the empty key.
  for (XmlNodePtr node = xml.SelectSingleNode(u"TEXT/res"); node != nullptr;
       node = xml.NextSibling(node)) {
    // Assigning through the index lets a later entry with the same keyname replace an earlier one.
    table_[ReadDataAttribute(xml, node, u"keyname").str()] = ReadDataAttribute(xml, node, u"value");
  }
}

CTextConfig::~CTextConfig() = default;

CString CTextConfig::Lookup(const CString& key) const {
  // Searching with find adds no entry for a missing key, so a lookup never alters the table.
  auto found = table_.find(key.str());
  return found == table_.end() ? CString() : found->second;
}

CString GetConfigText(const CString& key) {
  return Singleton<CTextConfig>::Instance()->Lookup(key);
}

CString LoadResString(UINT id) { return platform::ctl::ResourceString(id); }

HICON LoadAppIcon(UINT id) { return LoadIconW(nullptr, MAKEINTRESOURCEW(id)); }
