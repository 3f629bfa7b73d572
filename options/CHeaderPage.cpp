/*
 * Holds the avatar bitmaps with their numbers, draws each centred in its cell and turns a click
 * into a message to the owner. AddItem and Clear keep the inherited m_nItemCount equal to the size
 * of m_items.
 */
#include "options/CHeaderPage.h"

#include <algorithm>

#include "options/AvatarPath.h"
#include "client/OptionMessages.h"
#include "platform/base/path.h"
#include "platform/gdi/image.h"
#include "shell/DrawUtil.h"

BEGIN_MESSAGE_MAP(CHeaderPage, CSkinList)
ON_WM_LBUTTONDOWN()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CHeaderPage::CHeaderPage() : CSkinList(TRUE, FALSE) {}

CHeaderPage::~CHeaderPage() { Clear(); }

// The duplicate check comes before loading, so a repeated number costs no file access and creates
// no second bitmap.
int CHeaderPage::AddItem(const CString& number_text) {
  const std::optional<int> number = ParseAvatarNumber(number_text);
  if (!number) return 0;
  for (const Item& item : m_items)
    if (item.number == *number) return 0;
  HBITMAP image = platform::gdi::LoadImageFile(platform::NativePath(AvatarPicturePath(*number)));
  if (image == nullptr) return 0;
  m_items.push_back(Item{*number, image});
  m_nItemCount = static_cast<int>(m_items.size());
  return 1;
}

// Item holds a raw handle without a destructor, so the bitmaps must be deleted before the vector
// is emptied. A second call, from the destructor after OnDestroy, finds nothing left to delete.
void CHeaderPage::Clear() {
  for (Item& item : m_items)
    if (item.image != nullptr) DeleteObject(item.image);
  m_items.clear();
  m_nItemCount = 0;
}

int CHeaderPage::number_at(int index) const {
  if (index < 0 || index >= count()) return -1;
  return m_items[static_cast<size_t>(index)].number;
}

void CHeaderPage::DrawBackground(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, RGB(255, 255, 255));
  CPen pen(PS_SOLID, 1, RGB(248, 255, 255));
  CPen* old = dc->SelectObject(&pen);
  const RECT edge{client.left, client.top, client.right - 1, client.bottom - 1};
  DrawRectFrame(dc, edge);
  // The old pen goes back before the local pen is destroyed, as a selected pen must not be
  // deleted.
  dc->SelectObject(old);
}

void CHeaderPage::DrawItem(CDC* dc, int index, const CRect& rect) {
  if (index < 0 || index >= count()) return;
  const Item& item = m_items[static_cast<size_t>(index)];
  const CRect inner(rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2);
  if (index == m_nSelected) dc->FillSolidRect(&inner, RGB(241, 238, 231));
  CBitmap bitmap;
  // Attached just to read the size. Without the Detach the CBitmap destructor would delete the
  // picture the item still owns.
  bitmap.Attach(item.image);
  const CSize size = GetBitmapSize(&bitmap);
  bitmap.Detach();
  // Centres the picture: one 48 pixels wide in a 60-pixel cell starts 6 pixels in.
  DrawBitmap(dc, rect.left + (rect.Width() - size.cx) / 2, rect.top + (rect.Height() - size.cy) / 2,
             size.cx, size.cy, item.image, 0, 0);
  if (index == m_nSelected) {
    CPen pen(PS_SOLID, 1, RGB(79, 107, 106));
    CPen* old = dc->SelectObject(&pen);
    const RECT frame{inner.left, inner.top, inner.right - 1, inner.bottom - 1};
    DrawRectFrame(dc, frame);
    dc->SelectObject(old);
  }
}

void CHeaderPage::OnLButtonDown(UINT, CPoint point) {
  m_nSelected = HitTest(point.x, point.y);
  // A hit on an empty cell past the last picture counts as no selection.
  if (m_nSelected >= count()) m_nSelected = -1;
  if (m_nSelected >= 0 && m_pOwner != nullptr && m_pOwner->m_hWnd != nullptr) {
    // The picker is hidden first; the posted choice is handled after this click handler has
    // returned.
    m_pOwner->ShowWindow(SW_HIDE);
    m_pOwner->PostMessage(WM_ITEM_CHOSEN, reinterpret_cast<WPARAM>(m_hWnd),
                          static_cast<LPARAM>(number_at(m_nSelected)));
  }
  Invalidate();
  Default();
}

void CHeaderPage::OnDestroy() {
  Default();
  Clear();
}
