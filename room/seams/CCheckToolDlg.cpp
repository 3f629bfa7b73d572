#include "room/seams/CCheckToolDlg.h"

#include <string>

CCheckToolDlg::CCheckToolDlg() = default;
CCheckToolDlg::~CCheckToolDlg() = default;
