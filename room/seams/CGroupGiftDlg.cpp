#include "room/seams/CGroupGiftDlg.h"

#include <string>

CGroupGiftDlg::CGroupGiftDlg() = default;
CGroupGiftDlg::~CGroupGiftDlg() = default;
