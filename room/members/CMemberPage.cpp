#include "room/members/CMemberPage.h"

CMemberPage::CMemberPage(BOOL vertical, BOOL horizontal, int checkMode)
    : CSkinList(vertical, horizontal), m_checkMode(checkMode) {
  // The priority table is read when the list is loaded (AddMembers).
  m_nRowHeight = 20;
  m_nLineStep = 20;
}

CMemberPage::~CMemberPage() = default;

void CMemberPage::Sync() {
  m_nItemCount = m_list.RowCount();
  if (GetSafeHwnd() == nullptr) return;
  CRect client;
  GetClientRect(&client);
  OnSize(SIZE_RESTORED, client.Width(), client.Height());
  Invalidate(FALSE);
}

void CMemberPage::Add(const MemberItem& item) {
  m_list.Add(item);
  Sync();
}

void CMemberPage::Remove(const MemberItem& item) {
  m_list.Remove(item.idText);
  Sync();
}

void CMemberPage::Clear() {
  m_list.Clear();
  m_highlighted = -1;
  Sync();
}

void CMemberPage::AddMembers(std::vector<MemberItem> items, const CString& ownId) {
  // A reload reads the priority table again.
  m_list.Reorder(MemberOrder::FromConfig());
  m_list.AddMembers(std::move(items), ownId);
  Sync();
}

void CMemberPage::SetFilter(const CString& text) {
  m_list.SetFilter(text);
  Sync();
}

void CMemberPage::Locate(int64_t id) {
  const int row = m_list.RowOfId(id);
  if (row < 0) return;
  const int position = m_list.PositionOfRow(row);
  m_selectedId = m_list.GetItemAt(position)->idText;
  if (GetSafeHwnd() != nullptr && m_nRowHeight > 0) {
    CRect client;
    GetClientRect(&client);
    const int top = row * m_nRowHeight;
    const int bottom = top + m_nRowHeight;
    // Offsets are whole ints: rows past 16-bit pixel offsets are reached too.
    if (top < m_nVertPos)
      SetVertPos(top);
    else if (bottom > m_nVertPos + client.Height())
      SetVertPos(bottom - client.Height());
  }
  m_highlighted = position;
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void CMemberPage::DrawItem(CDC* dc, int index, const CRect& rect) {
  const int position = m_list.PositionOfRow(index);
  const MemberItem* item = m_list.GetItemAt(position);
  if (item == nullptr) return;
  COLORREF fill = index % 2 == 0 ? RGB(0xE9, 0xEB, 0xEC) : RGB(0xF8, 0xF8, 0xF8);
  if (position == m_highlighted) fill = RGB(0x33, 0x99, 0xFF);
  dc->FillSolidRect(&rect, fill);
  dc->SetBkMode(TRANSPARENT);
  const bool red = item->managerRole > 0 && item->managerRole != 2;
  dc->SetTextColor(red ? RGB(0xFF, 0, 0) : RGB(0, 0, 0));
  const int nameLeft =
      m_checkMode == 1 ? rect.left + 40 : rect.left + 72 + (item->certified ? 20 : 0);
  CRect name(nameLeft, rect.top, rect.left + 174, rect.bottom);
  CRect id(rect.right - 60, rect.top, rect.right, rect.bottom);
  const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  dc->DrawText(item->nick, -1, &name, format);
  dc->DrawText(item->idText, -1, &id, format);
}
