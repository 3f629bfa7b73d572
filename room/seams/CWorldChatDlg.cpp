#include "room/seams/CWorldChatDlg.h"

#include <string>

CWorldChatDlg::CWorldChatDlg() = default;
CWorldChatDlg::~CWorldChatDlg() = default;
