// CEnvConfig: the site configuration read once from "config.xml" next to the executable: the
// name of the site series, its sites, and the current site (the one marked with flag 1), whose
// skin folder the windows draw from. Plus the cached getters of the current site.
//
// Created through Singleton<CEnvConfig>::Instance() and never changed afterwards, so its getters
// are safe on any thread. The cached free getters fill their copy on first use and never
// refresh; GetSeriesRootDir is meant for the user-interface thread.
#pragma once

#include <cstdint>
#include <map>

#include "platform/base/CString.h"
#include "shell/Singleton.h"

struct SiteEntry {
  CString id;
  CString name;
  CString guid;
  CString skinpath;
};

class CEnvConfig : public Singleton<CEnvConfig> {
 public:
  // Loads the file; a missing or malformed file gives an empty configuration.
  CEnvConfig();
  // The same from another file (tests).
  explicit CEnvConfig(const CString& path);
  ~CEnvConfig() override;

  // The current site's skin folder; empty when no site is current.
  CString GetSkinPath() const { return current_.skinpath; }
  CString GetSeriesName() const { return series_name_; }
  CString GetSiteId() const { return current_.id; }
  CString GetSiteName() const { return current_.name; }
  const SiteEntry& GetCurrentSite() const { return current_; }
  // Every site by id (one entry per distinct id: the first in the file).
  const std::map<CString, SiteEntry>& GetSites() const { return sites_; }
  // Where the site query goes: <SiteQuery hosts="pattern" port="n"/>, a host pattern with at
  // most one %d (0, 1, 2) and a UDP port. Empty and 0 when the file does not say.
  CString GetSiteQueryHosts() const { return site_query_hosts_; }
  uint16_t GetSiteQueryPort() const { return site_query_port_; }

 private:
  CString series_name_;
  std::map<CString, SiteEntry> sites_;
  SiteEntry current_;
  CString site_query_hosts_;
  uint16_t site_query_port_ = 0;
};

// Cached on first call, never refreshed.
CString GetSeriesName();
CString GetSiteId();
CString GetSiteName();
// The parent of the executable's folder, "\", the series name and "\"; computed on the first
// call that finds the cache empty.
CString& GetSeriesRootDir();
