/*
 * Handles painting and parent lookup for the pages derived from it. A paint fills a white back
 * buffer, lets the derived page draw through DrawPage and puts the note on top. The protected
 * accessors all go through OptionDialog, which asks for the parent anew on each call, so nothing
 * here goes stale when the page is not inside a dialog.
 */
#include "options/COptionPage.h"

#include <algorithm>

#include "options/COptionDlg.h"
#include "platform/wnd/CWndDC.h"
#include "ui/CSkinDC.h"

BEGIN_MESSAGE_MAP(COptionPage, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

COptionPage::COptionPage() = default;
COptionPage::~COptionPage() = default;

BOOL COptionPage::CreatePage(CWnd* parent, UINT id) {
  const CRect none(0, 0, 0, 0);
  return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, none, parent, id);
}

// OnPaint covers the whole client area, so a separate erase would only make the page flicker.
BOOL COptionPage::OnEraseBkgnd(CDC*) { return TRUE; }

void COptionPage::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client);
  dc.FillSolidRect(&client, RGB(255, 255, 255));
  DrawPage(dc, client);
  if (!m_strNote.IsEmpty()) {
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(128, 128, 128));
    const CRect place = NoteRect(dc);
    dc.TextOut(place.left, place.top, m_strNote);
  }
}

CRect COptionPage::NoteRect(CDC& dc) const {
  CRect client;
  GetClientRect(&client);
  // Top right, where no page keeps a control.
  const CSize size = dc.GetTextExtent(m_strNote);
  // In a client area 400 wide, a text of 100 starts at 400 - 100 - 16 = 284. A text too wide to
  // fit starts at 4 and runs off the right edge instead of the left.
  const int left = std::max<int>(client.left + 4, client.right - size.cx - kNoteMargin);
  return CRect(left, client.top + 2, left + size.cx, client.top + 2 + size.cy);
}

void COptionPage::SetNote(const CString& note) {
  if (note == m_strNote) return;
  m_strNote = note;
  if (m_hWnd != nullptr) Invalidate();
}

void COptionPage::PostToParent(UINT message, WPARAM wparam, LPARAM lparam) {
  if (CWnd* parent = GetParent()) parent->PostMessage(message, wparam, lparam);
}

// The cast also gives null under a parent of another class, so the accessors below need a single
// test.
COptionDlg* COptionPage::OptionDialog() const {
  return m_hWnd != nullptr ? dynamic_cast<COptionDlg*>(GetParent()) : nullptr;
}

OwnUser* COptionPage::UserRecord() const {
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
