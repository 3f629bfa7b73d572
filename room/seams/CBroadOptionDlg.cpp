/*
 * Records the request to clear the text as a log entry.
 */
#include "room/seams/CBroadOptionDlg.h"

#include <string>

CBroadOptionDlg::CBroadOptionDlg() = default;
CBroadOptionDlg::~CBroadOptionDlg() = default;

void CBroadOptionDlg::ClearText() { LogCall("ClearText"); }
