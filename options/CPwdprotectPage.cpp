/*
 * Shows a fixed text and a line with one link. OnCreate fills the two place records that OnSize
 * and DrawPage read, Refresh gives the link its target from the lobby's settings, and a click
 * comes back as a message whose target is handed to OpenPageForUser.
 */
#include "options/CPwdprotectPage.h"

#include "client/LobbySettings.h"
#include "client/PageForUser.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"

BEGIN_MESSAGE_MAP(CPwdprotectPage, COptionPage)
ON_WM_CREATE()
ON_WM_SIZE()
ON_MESSAGE(WM_HYPERLINK_CLICK, OnLinkClick)
END_MESSAGE_MAP()

CPwdprotectPage::CPwdprotectPage() = default;
CPwdprotectPage::~CPwdprotectPage() = default;

int CPwdprotectPage::OnCreate(LPCREATESTRUCT) {
  Default();
  m_text.Set(20, 60, 360, 40, LoadResString(10128));
  m_linkRecord.Set(210, 150, 80, 20, LoadResString(10129));
  const CRect none(0, 0, 0, 0);
  m_link.Create(LoadResString(10127), WS_CHILD | WS_VISIBLE | SS_NOTIFY, none, this, kLinkId);
  m_link.SetBaseFont(Singleton<CFontCreator>::Instance()->GetFont());
  m_link.SetText(LoadResString(10127));
  return 0;
}

void CPwdprotectPage::OnSize(UINT, int, int) {
  Default();
  // The size message may come before the link window exists.
  if (m_link.m_hWnd != nullptr)
    m_link.MoveWindow(m_linkRecord.x, m_linkRecord.y, m_linkRecord.width, m_linkRecord.height,
                      TRUE);
}

void CPwdprotectPage::Refresh() {
  const LobbySettings* settings = Settings();
  if (settings == nullptr) return;
  const CString target = settings->GetUrl(u"savepwd");
  if (!target.IsEmpty()) m_link.SetUrl(target);
}

LRESULT CPwdprotectPage::OnLinkClick(WPARAM wparam, LPARAM lparam) {
  // The target is taken out of lparam before the sender is checked, so this happens for a message
  // from any window.
  const CString target = TakeHyperlinkTarget(lparam);
  // Only web addresses reach the browser; the opener refuses every other scheme. The signed
  // address goes through a forwarding page, never on a command line.
  if (reinterpret_cast<HWND>(wparam) == m_link.m_hWnd) OpenPageForUser(target);
  return 0;
}

void CPwdprotectPage::DrawPage(CDC& dc, const CRect&) {
  HFONT font = Singleton<CFontCreator>::Instance()->GetFont();
  // The font belongs to the shared creator, so it is only selected and put back here, not deleted.
  HGDIOBJ old_font = font != nullptr ? ::SelectObject(dc.m_hDC, font) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  CRect text(m_text.x, m_text.y, m_text.x + m_text.width, m_text.y + m_text.height);
  // DT_NOPREFIX keeps an ampersand in the text from turning into an underline.
  dc.DrawText(m_text.image[0], &text, DT_WORDBREAK | DT_NOPREFIX);
  // The caption starts 165 pixels left of the link, at x 45, on the same line.
  dc.TextOut(m_linkRecord.x - 165, m_linkRecord.y, m_linkRecord.image[0]);
  if (old_font != nullptr) ::SelectObject(dc.m_hDC, old_font);
}
