// The COM class blocker: browser add-ons registered on the machine (URL search hooks and the
// like) must never be created inside the client. At start-up InstallComBlocker collects the
// class ids to refuse, from "dis_com_list.list" next to the executable (one braced class id a
// line; blank lines and lines starting with "#" are skipped, blanks around an id are allowed)
// and from the value names under Software\Microsoft\Internet Explorer\URLSearchHooks of
// HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, and installs the layer's COM creation filter, so
// that creating one of those classes fails with E_FAIL and every other creation is unchanged.
//
// Call it once on the user-interface thread before the first COM object is created. The filter
// runs on any thread that creates objects and only reads the set.
#pragma once

#include "platform/base/win_types.h"

// Always 1. A missing list file or registry key, or an unparsable line, is skipped silently.
int InstallComBlocker();
