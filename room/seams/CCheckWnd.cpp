#include "room/seams/CCheckWnd.h"

#include <string>

CCheckWnd::CCheckWnd() = default;
CCheckWnd::~CCheckWnd() = default;
