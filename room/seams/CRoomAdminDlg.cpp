#include "room/seams/CRoomAdminDlg.h"

#include <string>

CRoomAdminDlg::CRoomAdminDlg() = default;
CRoomAdminDlg::~CRoomAdminDlg() = default;
