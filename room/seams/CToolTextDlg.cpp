#include "room/seams/CToolTextDlg.h"

#include <string>

CToolTextDlg::CToolTextDlg() = default;
CToolTextDlg::~CToolTextDlg() = default;
