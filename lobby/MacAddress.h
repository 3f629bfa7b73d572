// GetMacAddressText: the hardware address of this computer's first wired network adapter, as
// the site expects it in install reports and in the lobby's hello: each byte as two upper-case
// hexadecimal digits, joined by "-" ("00-1A-2B-3C-4D-5E").
//
// Adapters are read from /sys/class/net (PLINOVO_SYSFS_NET_DIR replaces that folder for
// tests): only Ethernet adapters (type 1) count, in interface-index order, so the loopback
// adapter and tunnels are never taken. The first one whose address is not all zero wins; when
// every one is all zero the last one's text is returned; with none the text is empty.
// Safe on any thread.
#pragma once

#include "platform/base/CString.h"

CString GetMacAddressText();
