/*
 * Logs which cheque item was set, by its id alone.
 */
#include "room/seams/CCheckToolDlg.h"

#include <string>

CCheckToolDlg::CCheckToolDlg() = default;
CCheckToolDlg::~CCheckToolDlg() = default;

void CCheckToolDlg::SetItem(const GiftItem& item) { LogCall("SetItem " + Utf8(CString(item.id))); }
