/*
 * Logs the admin dialog's mode and the upload page's address; no page is opened here.
 */
#include "room/seams/CRoomAdminDlg.h"

#include <string>

CRoomAdminDlg::CRoomAdminDlg() = default;
CRoomAdminDlg::~CRoomAdminDlg() = default;

void CRoomAdminDlg::SetMode(int mode) { LogCall("SetMode " + std::to_string(mode)); }

void CRoomAdminDlg::ShowUploadPage(const CString& url) { LogCall("ShowUploadPage " + Utf8(url)); }
