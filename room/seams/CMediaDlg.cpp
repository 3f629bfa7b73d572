/*
 * Logs the device state passed in and keeps no copy.
 */
#include "room/seams/CMediaDlg.h"

#include <string>

CMediaDlg::CMediaDlg() = default;
CMediaDlg::~CMediaDlg() = default;

void CMediaDlg::SetDeviceState(int state) { LogCall("SetDeviceState " + std::to_string(state)); }
