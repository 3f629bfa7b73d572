/*
 * Creates the dialog from the shared skin template, registering that template first so Create can
 * find it.
 */
#include "app/COptionDlg.h"

#include "ui/CKtvBaseDlg.h"

COptionDlg::COptionDlg() = default;

COptionDlg::~COptionDlg() {
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL COptionDlg::CreateHidden(CWnd* parent) {
  RegisterSkinDialogTemplate();
  return Create(CKtvBaseDlg::kTemplateId, parent);
}
