#include "room/seams/CChargeDlg.h"

#include <string>

CChargeDlg::CChargeDlg() = default;
CChargeDlg::~CChargeDlg() = default;
