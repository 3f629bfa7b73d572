#include "options/COptionPage.h"

#include "app/COptionDlg.h"

COptionPage::COptionPage() = default;
COptionPage::~COptionPage() = default;

BOOL COptionPage::CreatePage(CWnd* parent, UINT id) {
  const CRect none(0, 0, 0, 0);
  return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, none, parent, id);
}

COptionDlg* COptionPage::OptionDialog() const {
  return m_hWnd != nullptr ? dynamic_cast<COptionDlg*>(GetParent()) : nullptr;
}

RoomUser* COptionPage::UserRecord() const {
  COptionDlg* dialog = OptionDialog();
  return dialog != nullptr ? &dialog->user_info() : nullptr;
}

LobbySettings* COptionPage::Settings() const {
  COptionDlg* dialog = OptionDialog();
  return dialog != nullptr ? dialog->settings() : nullptr;
}

HWND COptionPage::LobbyWindow() const {
  COptionDlg* dialog = OptionDialog();
  return dialog != nullptr ? dialog->LobbyWindow() : nullptr;
}
