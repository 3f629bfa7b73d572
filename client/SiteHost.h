// The site's web address (scheme and host, without a trailing "/"), which the client puts in
// front of the site's page paths ("/zhuang.aspx?...", "/reg_c.aspx?...").
//
// It is the host label, ".", and the site's net interface (its domain name, which may carry a
// ":port"). A label that ends with "//" is a bare scheme and takes the net interface directly,
// so that a site reached by address and port works: "http://" + "127.0.0.1:8080". Trailing "/"
// of the net interface are left off.
// Safe on any thread once the text table exists.
#pragma once

#include "platform/base/CString.h"

CString BuildSiteHost(const CString& label, const CString& net_interface);

// The host label: the text of "IDS_CONFIG_HOSTLABEL", or "http://www" when the text table has
// none.
CString GetSiteHostLabel();

// The net interface known before any site query has answered: the environment value
// PLINOVO_SITE_NETINTERFACE (set by whoever starts the client against a particular site), else
// the registry value "Netinterface" under the text of "IDS_CONFIG_APPROOT" (the last site
// query's answer), else the text of "IDS_CONFIG_NETINTERFACE".
CString GetConfiguredNetInterface();
