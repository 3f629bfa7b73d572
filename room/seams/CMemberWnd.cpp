#include "room/seams/CMemberWnd.h"

#include <string>

CMemberWnd::CMemberWnd() = default;
CMemberWnd::~CMemberWnd() = default;
