#include "room/seams/CPersonalMicDlg.h"

#include <string>

CPersonalMicDlg::CPersonalMicDlg() = default;
CPersonalMicDlg::~CPersonalMicDlg() = default;
