/*
 * Lets the user edit a single text in a modal dialog. The owner's text is copied into the edit at
 * initialisation, and OK copies the edit back into the same member before closing, so the owner
 * can read it once the window is gone. The controls are created empty and placed by the size
 * handler, which a posted message starts after initialisation.
 */
#include "room/chat/CEditBulletinDlg.h"

#include "ui/SkinPlacement.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"

BEGIN_MESSAGE_MAP(CEditBulletinDlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_COMMAND(CEditBulletinDlg::kOkId, OnOkButton)
ON_COMMAND(CEditBulletinDlg::kCancelId, OnCancelButton)
END_MESSAGE_MAP()

CEditBulletinDlg::CEditBulletinDlg(CWnd* parent, const CString& title)
    : CChatroomBaseDlg(parent, kWidth, kHeight) {
  m_strCaption = title;
}

CEditBulletinDlg::~CEditBulletinDlg() = default;

BOOL CEditBulletinDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  m_skinOk.Set(180, 180, 70, 22, u"btnCom.bmp");
  m_skinCancel.Set(260, 180, 70, 22, CString());
  // The image slot of this record holds the label's text, which DrawContent writes 15 pixels above
  // the edit.
  m_skinEdit.Set(15, 60, 320, 100, LoadResString(10436));
  const CRect none(0, 0, 0, 0);
  m_btnOk.Create(LoadResString(10048), WS_CHILD | WS_VISIBLE, none, this, kOkId);
  m_btnCancel.Create(LoadResString(10049), WS_CHILD | WS_VISIBLE, none, this, kCancelId);
  m_edit.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_WANTRETURN | ES_MULTILINE, none, this,
                kEditId);
  LoadButtonSkin(m_btnOk, m_skinOk);
  // Cancel shares the OK button's picture, as its own record names none and serves for its
  // position only.
  LoadButtonSkin(m_btnCancel, m_skinOk);
  if (m_editFont.GetSafeHandle() == nullptr)
    m_editFont.Attach(CreateUIFont(14, FW_NORMAL, 0, false));
  m_edit.SetFont(&m_editFont);
  m_edit.SetWindowText(m_strText);
  m_edit.SetFocus();
  PostMessage(WM_SIZE, 0, 0);
  return FALSE;  // the focus is set
}

void CEditBulletinDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  // Size messages can arrive before OnInitDialog has created the controls.
  if (m_edit.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  PlaceAtSkin(m_btnOk, client, m_skinOk);
  PlaceAtSkin(m_btnCancel, client, m_skinCancel);
  PlaceAtSkin(m_edit, client, m_skinEdit);
}

void CEditBulletinDlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  const int left = client.left + m_skinEdit.x, top = client.top + m_skinEdit.y;
  HGDIOBJ old_font = nullptr;
  if (m_hCaptionFont != nullptr) old_font = dc->SelectObject(static_cast<HGDIOBJ>(m_hCaptionFont));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  dc->TextOut(left, top - 15, m_skinEdit.image[0]);
  if (old_font != nullptr) dc->SelectObject(old_font);
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc->SelectObject(&pen);
  DrawRectFrame(dc->m_hDC,
                CRect(left - 1, top - 1, left + m_skinEdit.width, top + m_skinEdit.height));
  // The old pen goes back before `pen` is destroyed, as GDI does not delete a pen that is still
  // selected.
  dc->SelectObject(old_pen);
}

void CEditBulletinDlg::OnOkButton() {
  if (m_edit.m_hWnd != nullptr) m_edit.GetWindowText(m_strText);
  CChatroomBaseDlg::OnOK();
}

void CEditBulletinDlg::OnCancelButton() { CChatroomBaseDlg::OnCancel(); }
