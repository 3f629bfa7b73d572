/*
 * Walks the site list once, remembering only the flagged site's id, and copies that site out of
 * the map when parsing is over. The free getters go through the singleton but keep static copies
 * of their own, so the first call of each fixes its answer for the process. The root folder
 * combines the module path with the cached series name.
 */
#include "shell/CEnvConfig.h"

#include "platform/base/known_folders.h"
#include "shell/CXmlParse.h"
#include "shell/FileUtil.h"
#include "shell/TextUtil.h"

CEnvConfig::CEnvConfig() : CEnvConfig(GetAppFilePath(u"config.xml")) {}

CEnvConfig::CEnvConfig(const CString& path) {
  CString current_id;
  if (FileExists(path)) {
    CXmlParse xml(path, CXmlParse::kLoadFile);
    if (!xml.Load()) return;
    if (XmlNodePtr series = xml.SelectSingleNode(u"config/SiteSeries")) {
      series_name_ = ReadDataAttribute(xml, series, u"name");
      for (XmlNodePtr node = xml.FirstChild(series); node != nullptr;
           node = xml.NextSibling(node)) {
        SiteEntry site{ReadDataAttribute(xml, node, u"id"), ReadDataAttribute(xml, node, u"name"),
                       ReadDataAttribute(xml, node, u"guid"),
                       ReadDataAttribute(xml, node, u"skinpath")};
        const CString flag = ReadDataAttribute(xml, node, u"flag");
        if (ParseLeadingInt(flag.view()) == 1) current_id = site.id;
        // The flagged id is copied before this move empties site. A flagged duplicate makes the
        // first entry of its id current, and among several flagged entries the last decides.
        sites_.emplace(site.id, std::move(site));  // the first entry of an id stays
      }
    }
    if (XmlNodePtr query = xml.SelectSingleNode(u"config/SiteQuery")) {
      site_query_hosts_ = ReadDataAttribute(xml, query, u"hosts");
      const int port = ParseLeadingInt(ReadDataAttribute(xml, query, u"port").view());
      // The range test comes before the cast, which would otherwise wrap 70000 to 4464.
      site_query_port_ = port > 0 && port < 65536 ? static_cast<uint16_t>(port) : 0;
    }
  }
  auto found = sites_.find(current_id);
  if (found != sites_.end()) current_ = found->second;
}

CEnvConfig::~CEnvConfig() = default;

CString GetSeriesName() {
  static const CString cached = Singleton<CEnvConfig>::Instance()->GetSeriesName();
  return cached;
}

CString GetSiteId() {
  static const CString cached = Singleton<CEnvConfig>::Instance()->GetSiteId();
  return cached;
}

CString GetSiteName() {
  static const CString cached = Singleton<CEnvConfig>::Instance()->GetSiteName();
  return cached;
}

CString& GetSeriesRootDir() {
  static CString cached;
  if (!cached.IsEmpty()) return cached;
  WCHAR module[4096] = {};
  GetModuleFileNameW(nullptr, module, 4096);
  CString folder(module);
  // The first cut drops the program name, the second its folder: C:\App\bin\x.exe becomes
  // C:\App\bin, then C:\App. Without a backslash the text becomes empty.
  folder.Truncate(folder.ReverseFind(u'\\') < 0 ? 0 : folder.ReverseFind(u'\\'));
  folder.Truncate(folder.ReverseFind(u'\\') < 0 ? 0 : folder.ReverseFind(u'\\'));
  cached = folder + u"\\" + GetSeriesName() + u"\\";
  return cached;
}
