/*
 * Joins a host label and a net interface into the site's address, and finds both from
 * configuration. The net interface comes from the first source that has a non-empty value:
 * environment, registry, then text table.
 */
#include "client/SiteHost.h"

#include <cstdlib>

#include "platform/base/codepage.h"
#include "platform/base/registry.h"
#include "shell/CTextConfig.h"

CString BuildSiteHost(const CString& label, const CString& net_interface) {
  const std::u16string_view text = label.view();
  const bool bare_scheme = text.size() >= 2 && text.substr(text.size() - 2) == u"//";
  CString host = label;
  if (!bare_scheme) host += u".";
  // Page paths start with "/": a net interface written with a trailing one would double it,
  // and a site answers "//page.aspx" as a missing page.
  std::u16string_view name = net_interface.view();
  while (!name.empty() && name.back() == u'/') name.remove_suffix(1);
  host += CString(name);
  return host;
}

CString GetSiteHostLabel() {
  const CString label = GetConfigText(u"IDS_CONFIG_HOSTLABEL");
  return label.IsEmpty() ? CString(u"http://www") : label;
}

CString GetConfiguredNetInterface() {
  const char* env = std::getenv("PLINOVO_SITE_NETINTERFACE");
  if (env != nullptr && env[0] != '\0') return CString(platform::Utf8ToUtf16(env));
  const CString root = GetConfigText(u"IDS_CONFIG_APPROOT");
  HKEY key = nullptr;
  if (!root.IsEmpty() &&
      RegOpenKeyExW(HKEY_CURRENT_USER, root.GetString(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    WCHAR buffer[256] = {};
    // The size is in bytes. The last element of the zeroed buffer is held back, so a value stored
    // without its terminator still ends; a longer value fails the read and falls through to the
    // text table.
    DWORD size = sizeof(buffer) - sizeof(WCHAR);  // always terminated
    DWORD type = 0;
    const LSTATUS read = RegQueryValueExW(key, u"Netinterface", nullptr, &type,
                                          reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (read == ERROR_SUCCESS && type == REG_SZ && buffer[0] != 0) return CString(buffer);
  }
  return GetConfigText(u"IDS_CONFIG_NETINTERFACE");
}
