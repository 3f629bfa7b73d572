#include "room/seams/CWordBigGiftDlg.h"

#include <string>

CWordBigGiftDlg::CWordBigGiftDlg() = default;
CWordBigGiftDlg::~CWordBigGiftDlg() = default;
