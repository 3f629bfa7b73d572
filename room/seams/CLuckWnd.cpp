#include "room/seams/CLuckWnd.h"

#include <string>

CLuckWnd::CLuckWnd() = default;
CLuckWnd::~CLuckWnd() = default;
