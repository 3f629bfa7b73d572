/*
 * Shows a web page inside a skinned frame: OnInitDialog makes the view with no size, OnSize fits
 * it between the margins, and Navigate passes on an address only once the view exists and the
 * address has passed the web check.
 */
#include "room/dialogs/CUserInfoDlg.h"

#include "client/LobbyWebAddress.h"
#include "shell/CTextConfig.h"
#include "ui/CKtvBaseDlg.h"

namespace {

constexpr UINT kCaptionText = 10514;

}  // namespace

BEGIN_MESSAGE_MAP(CUserInfoDlg, CChatroomBaseDlg)
ON_WM_SIZE()
END_MESSAGE_MAP()

CUserInfoDlg::CUserInfoDlg() : CChatroomBaseDlg(nullptr, kWidth, kHeight) {}

CUserInfoDlg::~CUserInfoDlg() {
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CUserInfoDlg::Create(CWnd* parent) { return CDialog::Create(kUserInfoTemplateId, parent); }

BOOL CUserInfoDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  m_margins = CRect(2, 28, 2, 30);
  m_view.CreateControl(CRect(0, 0, 0, 0), this, kViewId);
  m_strCaption = LoadResString(kCaptionText);
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

void CUserInfoDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  if (m_view.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  // A client area of 300 by 345 leaves a view of 296 by 287. One smaller than the margins would
  // give a negative size, which is raised to 0 below.
  const int width = client.Width() - m_margins.left - m_margins.right;
  const int height = client.Height() - m_margins.top - m_margins.bottom;
  m_view.MoveWindow(client.left + m_margins.left, client.top + m_margins.top, width > 0 ? width : 0,
                    height > 0 ? height : 0, TRUE);
}

void CUserInfoDlg::Navigate(const CString& url) {
  if (m_view.m_hWnd == nullptr || !IsWebAddress(url)) return;
  m_view.Navigate(url.GetString());
}
