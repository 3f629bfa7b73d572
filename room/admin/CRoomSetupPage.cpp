#include "room/admin/CRoomSetupPage.h"

CRoomSetupPage::CRoomSetupPage() = default;
CRoomSetupPage::~CRoomSetupPage() = default;

void CRoomSetupPage::LoadSettings() {}

void CRoomSetupPage::ShowUploadPage(const CString&) {}

void CRoomSetupPage::ApplyOptionsToRoom() { m_nOptionsChanged = 0; }
