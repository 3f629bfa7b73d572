#include "room/seams/CGiftDetailDlg.h"

#include <string>

CGiftDetailDlg::CGiftDetailDlg() = default;
CGiftDetailDlg::~CGiftDetailDlg() = default;
