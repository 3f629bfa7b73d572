/*
 * Logs the points it is given; the host window is ignored.
 */
#include "room/seams/CChargeDlg.h"

#include <string>

CChargeDlg::CChargeDlg() = default;
CChargeDlg::~CChargeDlg() = default;

void CChargeDlg::SetPoints(int64_t points, HWND) { LogCall("SetPoints " + std::to_string(points)); }
