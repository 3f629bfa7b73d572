/*
 * Holds the account rows, draws them and turns mouse and key input into posted messages for the
 * owner window. Rows change through AddItem and RemoveItem, which end in Relayout so that the item
 * count and the layout follow m_items. Mouse, keys and drawing share m_nHover: it picks the row
 * drawn in the tall form with the delete mark, and the row Enter chooses. Notify sends a text of
 * its own, so a row may be gone by the time its message is handled.
 */
#include "lobby/CComListPage.h"

#include <algorithm>

#include "client/HostText.h"
#include "lobby/LobbyMessages.h"
#include "platform/base/path.h"
#include "platform/gdi/image.h"
#include "platform/wnd/posted_records.h"
#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "shell/DrawUtil.h"
#include "ui/SkinPaths.h"

BEGIN_MESSAGE_MAP(CComListPage, CSkinList)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_KEYDOWN()
ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

CComListPage::Row::~Row() {
  // The row owns its picture, so a Row must not be copied: both copies would delete the same
  // handle. The list holds rows by pointer, and growing it moves only the pointers.
  if (image != nullptr) DeleteObject(image);
}

CComListPage::CComListPage() : CSkinList(FALSE, FALSE) {
  m_nRowHeight = kRowHeight;
  m_nLineStep = kRowHeight;
}

CComListPage::~CComListPage() = default;

BOOL CComListPage::CreatePage(const RECT& rect, CWnd* parent, HWND owner, UINT id) {
  m_hOwner = owner;
  const CString root = GetSkinRootFolder();
  LoadPoolBitmap(GetSkinImagePath(root, u"comlistfocus.bmp"), m_bmpFocus);
  LoadPoolBitmap(GetSkinImagePath(root, u"comlistcolse.bmp"), m_bmpDelete);
  return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, id);
}

void CComListPage::AddItem(const ComboAccountItem& item) {
  // An account already listed moves to the end: adding A to A, B, C gives B, C, A. The item must
  // not come from GetItem or FindItem of this page, because the removal would destroy it before it
  // is copied.
  RemoveItem(item.account);
  auto row = std::make_unique<Row>();
  row->item = item;
  m_items.push_back(std::move(row));
  Relayout();
}

bool CComListPage::RemoveItem(const CString& account) {
  for (auto it = m_items.begin(); it != m_items.end(); ++it)
    if ((*it)->item.account == account) {
      m_items.erase(it);
      // The highlight is an index, not an account, and is dropped only when it falls off the end:
      // with 3 rows and row 2 highlighted, removing one leaves 2 rows and gives -1. Otherwise it
      // stays on the same position, which may now show the next account.
      if (m_nHover >= GetCount()) m_nHover = -1;
      Relayout();
      return true;
    }
  return false;
}

// The pointer lasts until that row is removed; adding other accounts does not move it.
const ComboAccountItem* CComListPage::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &m_items[static_cast<size_t>(index)]->item;
}

const ComboAccountItem* CComListPage::FindItem(const CString& account) const {
  for (const auto& row : m_items)
    if (row->item.account == account) return &row->item;
  return nullptr;
}

void CComListPage::Relayout() {
  // Stored before the window test, so accounts added before the page has a window are counted too.
  m_nItemCount = GetCount();
  if (m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  OnSize(SIZE_RESTORED, client.Width(), client.Height());
  Invalidate();
}

void CComListPage::SetScrolling(bool on) {
  m_bScroll = on ? TRUE : FALSE;
  if (m_hWnd == nullptr) return;
  if (on) ModifyStyle(0, WS_VSCROLL, SWP_FRAMECHANGED);
  else ModifyStyle(WS_VSCROLL, 0, SWP_FRAMECHANGED);
  // A list left scrolled down would otherwise keep its upper rows out of sight with no bar to
  // bring them back.
  if (!on) SetVertPos(0);
}

CRect CComListPage::DeleteMarkRect(int index) const {
  const CRect row = GetItemRect(index);
  // An empty rectangle contains no point, so hit tests against it fail. Otherwise a row with right
  // edge 200 and top 48 has its mark from (178, 66) to (189, 77).
  if (row.IsRectEmpty()) return row;
  const int left = row.right - kDeleteMarkRight;
  const int top = row.top + kDeleteMarkTop;
  return CRect(left, top, left + kDeleteMarkSize, top + kDeleteMarkSize);
}

void CComListPage::DrawBackground(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, RGB(255, 255, 255));
}

void CComListPage::DrawAvatar(CDC* dc, Row& row, int x, int y, int side) {
  // Marked before loading, so a missing or unreadable picture is tried once and not again at each
  // paint.
  if (!row.image_tried) {
    row.image_tried = true;
    row.image = platform::gdi::LoadImageFile(platform::NativePath(row.item.avatar));
  }
  if (row.image == nullptr) return;
  CBitmap bitmap;
  bitmap.Attach(row.image);
  const CSize size = GetBitmapSize(&bitmap);
  // The CBitmap only borrows the handle to measure it; without Detach its destructor would delete
  // the row's picture.
  bitmap.Detach();
  // The centred square of the picture, scaled to the side.
  const int square = std::min(size.cx, size.cy);
  if (square <= 0) return;
  // A 100 by 60 picture gives a square of 60 taken from x = 20, y = 0: the sides are cropped, not
  // squeezed.
  StretchDrawBitmap(dc, x, y, side, side, row.image, (size.cx - square) / 2, (size.cy - square) / 2,
                    square, square);
}

void CComListPage::DrawItem(CDC* dc, int index, const CRect& rect) {
  Row& row = *m_items[static_cast<size_t>(index)];
  dc->SetBkMode(TRANSPARENT);
  HFONT font = Singleton<CFontCreator>::Instance()->GetFont();
  HGDIOBJ old_font = font != nullptr ? ::SelectObject(dc->m_hDC, font) : nullptr;
  if (index != m_nHover) {
    DrawAvatar(dc, row, rect.left + 1, rect.top + 4, 40);
    dc->SetTextColor(RGB(0, 0, 0));
    CRect text(rect.left + 45, rect.top, rect.right, rect.bottom);
    dc->DrawText(row.item.account, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  } else {
    if (m_bmpFocus.GetSafeHandle() != nullptr) {
      const CSize focus = GetBitmapSize(&m_bmpFocus);
      const HBITMAP bmp = static_cast<HBITMAP>(m_bmpFocus.GetSafeHandle());
      // The two ends are drawn unscaled and only the middle is stretched, 196 pixels for a row of
      // 200. The source width is kept at 1 or more for a picture too narrow to have a middle.
      const int cap = 2;
      DrawBitmap(dc, rect.left, rect.top, cap, kRowHeight, bmp, 0, 0);
      StretchDrawBitmap(dc, rect.left + cap, rect.top, rect.Width() - 2 * cap, kRowHeight, bmp, cap,
                        0, std::max<int>(1, focus.cx - 2 * cap), kRowHeight);
      DrawBitmap(dc, rect.right - cap, rect.top, cap, kRowHeight, bmp, focus.cx - cap, 0);
    }
    if (m_bmpDelete.GetSafeHandle() != nullptr) {
      const CRect mark = DeleteMarkRect(index);
      DrawBitmapTransparent(dc, mark.left, mark.top, kDeleteMarkSize, kDeleteMarkSize,
                            static_cast<HBITMAP>(m_bmpDelete.GetSafeHandle()), 0, 0, kSkinKeyColor);
    }
    DrawAvatar(dc, row, rect.left + 1, rect.top + 1, 46);
    // Both texts end where the delete mark begins, so a long name is not drawn under it.
    CRect nick(rect.left + 50, rect.top + 5, rect.right - kDeleteMarkRight, rect.top + 24);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->DrawText(row.item.nickname, &nick, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    CRect account(rect.left + 50, rect.top + 24, rect.right - kDeleteMarkRight, rect.top + 43);
    dc->SetTextColor(RGB(255, 255, 255));
    dc->DrawText(row.item.account, &account, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  if (old_font != nullptr) ::SelectObject(dc->m_hDC, old_font);
}

void CComListPage::OnMouseMove(UINT, CPoint point) {
  const int row = HitTest(point.x, point.y);
  // Moves within one row stop here, so focus and repainting are touched only when the row changes.
  if (row == m_nHover) return;
  m_nHover = row;
  SetFocus();
  Invalidate();
}

void CComListPage::OnLButtonDown(UINT, CPoint point) {
  const int row = HitTest(point.x, point.y);
  if (row < 0 || row >= GetCount()) return;
  if (DeleteMarkRect(row).PtInRect(point)) {
    // Only the hovered row shows its mark; a click where an unseen mark would be does nothing.
    if (row == m_nHover) Notify(0, row);
    return;
  }
  Notify(1, row);
}

void CComListPage::SetHover(int index) {
  if (index < -1 || index >= GetCount()) index = -1;
  // Scrolling comes before the same-row test, so asking again for the highlighted row still brings
  // it into sight. Only the hidden part is added: with a client area from 0 to 144 and a row from
  // 144 to 192, the position grows by 48.
  if (index >= 0 && m_hWnd != nullptr) {
    const CRect row = GetItemRect(index);
    if (row.top < m_rcClient.top)
      SetVertPos(m_nVertPos - (m_rcClient.top - row.top));
    else if (row.bottom > m_rcClient.bottom)
      SetVertPos(m_nVertPos + row.bottom - m_rcClient.bottom);
  }
  if (index == m_nHover) return;
  m_nHover = index;
  if (m_hWnd != nullptr) Invalidate();
}

void CComListPage::OnKeyDown(UINT key, UINT, UINT) {
  const int count = GetCount();
  if (count == 0) return;
  // With no highlight, Down starts at the first row and Up at the last. The ends do not wrap: with
  // 4 rows, Down on row 3 gives min(4, 3) = 3.
  switch (key) {
    case VK_DOWN:
      SetHover(m_nHover < 0 ? 0 : std::min(m_nHover + 1, count - 1));
      break;
    case VK_UP:
      SetHover(m_nHover < 0 ? count - 1 : std::max(m_nHover - 1, 0));
      break;
    case VK_RETURN:
      if (m_nHover >= 0) Notify(1, m_nHover);
      break;
    default:
      break;
  }
}

// Enter chooses the highlighted account; Escape is left to the popup, which closes.
UINT CComListPage::OnGetDlgCode() {
  // The lParam is null when the question is not about a particular message; then only the arrows
  // are claimed.
  const auto* msg = reinterpret_cast<const MSG*>(GetCurrentMessage()->lParam);
  const bool enter = msg != nullptr && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN;
  return DLGC_WANTARROWS | (enter ? DLGC_WANTALLKEYS : 0);
}

void CComListPage::Notify(WPARAM kind, int index) {
  // Tested before the text is made, so no heap text is left without a receiver. The index must be
  // a valid row.
  if (m_hOwner == nullptr) return;
  platform::wnd::PostRecordMessage(m_hOwner, WM_ACCOUNT_LIST_NOTIFY, kind,
                                   NewHostText(m_items[static_cast<size_t>(index)]->item.account),
                                   &FreeQueuedHostText);
}
