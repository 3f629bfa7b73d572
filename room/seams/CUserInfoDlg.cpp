/*
 * Turns a navigation request into one log entry with the URL.
 */
#include "room/seams/CUserInfoDlg.h"

#include <string>

CUserInfoDlg::CUserInfoDlg() = default;
CUserInfoDlg::~CUserInfoDlg() = default;

void CUserInfoDlg::Navigate(const CString& url) { LogCall("Navigate " + Utf8(url)); }
