#include "shell/CTextConfig.h"

#include "platform/ctl/resource.h"
#include "shell/CXmlParse.h"
#include "shell/FileUtil.h"
#include "shell/TextUtil.h"

namespace {

// The data files keep keys and texts to 259 characters.
constexpr int kValueBuffer = 260;

CString ReadAttribute(CXmlParse& xml, XmlNodePtr node, const char16_t* name) {
  WCHAR buffer[kValueBuffer] = {};
  xml.GetAttribute(node, name, buffer, kValueBuffer);
  return CString(buffer);
}

}  // namespace

CTextConfig::CTextConfig() {
  const CString path = GetAppFilePath(u"textResource.xml");
  if (!FileExists(path)) return;
  CXmlParse xml(path, CXmlParse::kLoadFile);
  if (!xml.Load()) return;
  // Every sibling of the first entry is an entry, whatever its kind; one without attributes
  // (a comment) gives the empty key.
  for (XmlNodePtr node = xml.SelectSingleNode(u"TEXT/res"); node != nullptr;
       node = xml.NextSibling(node)) {
    table_[ReadAttribute(xml, node, u"keyname").str()] = ReadAttribute(xml, node, u"value");
  }
}

CTextConfig::~CTextConfig() = default;

CString CTextConfig::Lookup(const CString& key) const {
  auto found = table_.find(key.str());
  return found == table_.end() ? CString() : found->second;
}

CString GetConfigText(const CString& key) {
  return Singleton<CTextConfig>::Instance()->Lookup(key);
}

CString LoadResString(UINT id) { return platform::ctl::ResourceString(id); }
