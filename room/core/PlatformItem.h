// PlatformItem: one platform (site) of the network, as the platform list answer lists it.
#pragma once

#include "platform/base/CString.h"

struct PlatformItem {
  CString code;
  CString name;
};
