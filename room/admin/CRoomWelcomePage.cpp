#include "room/admin/CRoomWelcomePage.h"

CRoomWelcomePage::CRoomWelcomePage() = default;
CRoomWelcomePage::~CRoomWelcomePage() = default;

void CRoomWelcomePage::LoadWelcome() {}

int CRoomWelcomePage::SaveWelcome() { return m_nWelcomeEnabled != 0 ? 1 : 0; }
