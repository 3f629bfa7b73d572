#include "room/seams/CSignDlg.h"

#include <string>

CSignDlg::CSignDlg() = default;
CSignDlg::~CSignDlg() = default;
