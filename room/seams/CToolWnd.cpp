#include "room/seams/CToolWnd.h"

#include <string>

CToolWnd::CToolWnd() = default;
CToolWnd::~CToolWnd() = default;
