/*
 * Builds a password prompt in code and returns its result through Ask. OnInitDialog creates the
 * edit field and buttons, while DrawContent paints the label and border around the field from the
 * same kEditRect. The button, the Enter key and OnOK all end in OnOkButton, which stores the text
 * before the dialog closes.
 */
#include "lobby/CRoomPwdDlg.h"

#include "platform/wnd/CWndDC.h"
#include "platform/wnd/dialog.h"
#include "shell/CTextConfig.h"
#include "ui/SkinPaths.h"

namespace {
constexpr RECT kEditRect = {126, 60, 126 + 110, 60 + 18};
constexpr int kLabelGap = 95;  // the label starts this far left of the edit field
}  // namespace

BEGIN_MESSAGE_MAP(CRoomPwdDlg, CBaseDlg)
ON_BN_CLICKED(CRoomPwdDlg::kOkId, OnOkButton)
ON_BN_CLICKED(CRoomPwdDlg::kCancelId, OnCancelButton)
END_MESSAGE_MAP()

CRoomPwdDlg::CRoomPwdDlg(CWnd* parent) : CBaseDlg(parent, 1) {}

CRoomPwdDlg::~CRoomPwdDlg() = default;

// The dialog lives on the stack, so the text is handed over before it goes out of scope. On any
// result but IDOK the caller's string keeps its old value.
INT_PTR CRoomPwdDlg::Ask(CWnd* parent, CString* password) {
  CRoomPwdDlg dialog(parent);
  const INT_PTR result = dialog.DoModal();
  if (result == IDOK && password != nullptr) *password = dialog.GetPassword();
  return result;
}

BOOL CRoomPwdDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  m_strCaption = LoadResString(10137);
  const CString skin = GetSkinImagePath(m_strSkinRoot, u"");
  m_edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, CRect(kEditRect),
                this, kEditId);
  if (HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)))
    m_edit.SetFont(CFont::FromHandle(font));
  m_btnOk.Create(LoadResString(10048), WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                 CRect(120, 130, 190, 152), this, kOkId);
  m_btnCancel.Create(LoadResString(10049), WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                     CRect(198, 130, 268, 152), this, kCancelId);
  m_btnOk.SetBitmap(skin + u"btnCom.bmp", 4);
  m_btnCancel.SetBitmap(skin + u"btnCom.bmp", 4);
  SetWindowText(m_strCaption);
  // The size must be set before CenterWindow, which centres the window by its current size.
  SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CenterWindow();
  m_edit.SetFocus();
  // FALSE keeps the focus just given to the edit field; TRUE would let the dialog manager choose
  // the control.
  return FALSE;
}

void CRoomPwdDlg::DrawContent(CDC* dc) {
  CRect frame(kEditRect);
  // One pixel larger on each side, {125, 59, 237, 79}, so the border lies outside the edit window
  // and is not covered by it.
  frame.InflateRect(1, 1);
  dc->FrameRect(&frame, CBrush::FromHandle(static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))));
  dc->SetBkMode(TRANSPARENT);
  CRect label(kEditRect.left - kLabelGap, kEditRect.top, kEditRect.left, kEditRect.bottom);
  dc->DrawText(LoadResString(10138), &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

BOOL CRoomPwdDlg::PreTranslateMessage(MSG* msg) {
  // Enter is taken before normal dialog handling, unless ControlWantsKey claims it for the
  // control.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN &&
      !platform::wnd::ControlWantsKey(*msg)) {
    OnOkButton();
    return TRUE;
  }
  return CBaseDlg::PreTranslateMessage(msg);
}

void CRoomPwdDlg::OnOK() { OnOkButton(); }

void CRoomPwdDlg::OnOkButton() {
  // Read here because the edit window still exists; Ask uses the stored member after the modal
  // loop has ended.
  m_edit.GetWindowText(m_strPassword);
  EndDialog(IDOK);
}

void CRoomPwdDlg::OnCancelButton() { EndDialog(IDCANCEL); }
