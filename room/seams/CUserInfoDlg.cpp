#include "room/seams/CUserInfoDlg.h"

#include <string>

CUserInfoDlg::CUserInfoDlg() = default;
CUserInfoDlg::~CUserInfoDlg() = default;
