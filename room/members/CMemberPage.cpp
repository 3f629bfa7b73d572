#include "room/members/CMemberPage.h"

#include <string>

#include "app/UserId.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/members/CMemberBmpMgr.h"
#include "shell/DrawUtil.h"

namespace {

// Levels whose badge is always the still picture.
bool StaticBadgeLevel(int level) {
  return level == 2 || level == 12 || level == 14 || level == 19 || level == 20 || level == 22;
}

// Draws a bitmap centred in the column [left, left + 20) and vertically in [top, bottom).
void DrawCentred(CDC* dc, const CachedMemberBitmap* bitmap, int left, int top, int bottom) {
  if (bitmap == nullptr || bitmap->handle == nullptr) return;
  BITMAP info{};
  if (GetObjectW(bitmap->handle, sizeof info, &info) == 0) return;
  const int x = left + (20 - info.bmWidth) / 2;
  const int y = top + (bottom - top - info.bmHeight) / 2;
  DrawBitmapTransparent(dc->GetSafeHdc(), x, y, info.bmWidth, info.bmHeight, bitmap->handle, 0, 0,
                        kSkinKeyColor);
}

void DrawAnimation(CDC* dc, CGifImage* image, int left, int top, int bottom) {
  if (image == nullptr || image->GetFrameCount() == 0) return;
  const int y = top + (bottom - top - 16) / 2;
  const RECT r{left + 2, y, left + 18, y + 16};
  image->Draw(dc, r);
}

}  // namespace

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
  MemberItem* item = m_list.GetItemAt(position);
  if (item == nullptr) return;
  COLORREF fill = index % 2 == 0 ? RGB(0xE9, 0xEB, 0xEC) : RGB(0xF8, 0xF8, 0xF8);
  if (position == m_highlighted) fill = RGB(0x33, 0x99, 0xFF);
  dc->FillSolidRect(&rect, fill);
  ResolvePictures(*item);
  if (m_checkMode != 1) DrawPictures(dc, *item, rect);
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

void CMemberPage::ResolvePictures(MemberItem& item) {
  if (item.badgeImage) return;  // resolved before: every resolved item has an image
  CMemberBmpMgr* cache = CMemberBmpMgr::Instance();
  item.badgeBitmap = cache->GetBitmap(item.badgePicture);
  item.micBitmap = cache->GetBitmap(item.micPicture);
  item.headBitmap = cache->GetBitmap(item.headPicture);
  item.badgeImage = item.badgeAnimation.IsEmpty() ? std::make_shared<CGifImage>()
                                                  : cache->GetImage(item.badgeAnimation);
}

void CMemberPage::DrawPictures(CDC* dc, const MemberItem& item, const CRect& rect) {
  const int top = rect.top + 2, bottom = rect.bottom - 2;
  const int a = rect.left + 3, b = rect.left + 26, c = rect.left + 49;
  CGifImage* animation =
      item.badgeImage && item.badgeImage->GetFrameCount() > 0 ? item.badgeImage.get() : nullptr;
  const bool titled = item.title != 0;
  const bool still = StaticBadgeLevel(item.level) && !titled;
  if (item.badgeLevel >= 19) {
    if (item.micState > 1) DrawCentred(dc, item.micBitmap.get(), b, top, bottom);
    if (still || animation == nullptr)
      DrawCentred(dc, item.badgeBitmap.get(), c, top, bottom);
    else
      DrawAnimation(dc, animation, c, top, bottom);
  } else if (titled) {
    DrawCentred(dc, item.micBitmap.get(), b, top, bottom);
    DrawAnimation(dc, animation, c, top, bottom);
  } else {
    const bool animated = item.badgeLevel == 4 || item.badgeLevel >= 6;
    if (animated && !(still && item.badgeLevel >= 6) && animation != nullptr)
      DrawAnimation(dc, animation, a, top, bottom);
    else
      DrawCentred(dc, item.badgeBitmap.get(), a, top, bottom);
    DrawCentred(dc, item.micBitmap.get(), b, top, bottom);
    DrawCentred(dc, item.headBitmap.get(), c, top, bottom);
  }
  // Seals: read once through the cache, not from disk on every paint.
  if (item.seal > 10000 && item.seal < 50000 && !m_skinFolder.IsEmpty()) {
    const CString path = m_skinFolder + CString(u"/sign/") +
                         CString(std::to_string(item.seal).c_str()) + CString(u"_a.png");
    if (auto seal = CMemberBmpMgr::Instance()->GetBitmap(path); seal && seal->handle) {
      BITMAP info{};
      if (GetObjectW(seal->handle, sizeof info, &info) > 0)
        StretchDrawBitmap(dc->GetSafeHdc(), rect.left + 130, rect.top + (rect.Height() - 20) / 2,
                          44, 20, seal->handle, 0, 0, info.bmWidth, info.bmHeight);
    }
  }
}

namespace {

void PostToRoom(UINT message, WPARAM wparam, int64_t id) {
  if (g_CurrentRoomWnd == nullptr || g_CurrentRoomWnd->GetSafeHwnd() == nullptr) return;
  ::PostMessageW(g_CurrentRoomWnd->GetSafeHwnd(), message, wparam, static_cast<LPARAM>(id));
}

}  // namespace

void CMemberPage::OnAnimationTimer() {
  if (!m_visible || IsIconic()) return;
  const int position = m_selectedId.IsEmpty() ? -1 : m_list.PositionOf(m_selectedId);
  CRect client;
  GetClientRect(&client);
  bool shown = false, stepped = false;
  for (int row = UpdateScroll(); row >= 0 && row < m_list.RowCount(); ++row) {
    const CRect r = GetItemRect(row);
    if (r.top >= client.bottom) break;
    const int at = m_list.PositionOfRow(row);
    if (at == position) shown = true;
    MemberItem* item = m_list.GetItemAt(at);
    if (item != nullptr && item->badgeImage && item->badgeImage->GetFrameCount() > 1) {
      item->badgeImage->NextFrame();
      stepped = true;
    }
  }
  m_highlighted = shown ? position : -1;
  if (stepped) Invalidate(FALSE);
}

LRESULT CMemberPage::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CREATE) {
    const LRESULT result = CSkinList::WindowProc(message, wparam, lparam);
    SetTimer(kAnimationTimer, 600, nullptr);
    return result;
  }
  if (message == WM_TIMER && wparam == kAnimationTimer) {
    OnAnimationTimer();
    return 0;
  }
  if (message != WM_LBUTTONDOWN && message != WM_LBUTTONDBLCLK && message != WM_RBUTTONDOWN)
    return CSkinList::WindowProc(message, wparam, lparam);
  if (message == WM_RBUTTONDOWN && m_checkMode == 1) return 0;
  const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
  const int row = HitTest(x, y);
  const int position = m_list.PositionOfRow(row);
  MemberItem* item = m_list.GetItemAt(position);
  if (message == WM_LBUTTONDBLCLK) {
    if (item != nullptr) PostToRoom(WM_ROOM_USER_ACTION, 0, ParseId64(item->idText));
    return 0;
  }
  m_highlighted = position;
  m_selectedId.Empty();
  if (item != nullptr) {
    m_selectedId = item->idText;
    if (message == WM_RBUTTONDOWN) {
      PostToRoom(WM_ROOM_USER_MENU, 0, ParseId64(item->idText));
    } else if (m_checkMode == 1) {
      const CRect r = GetItemRect(row);
      if (x >= r.left + 3 && x < r.left + 25) item->checked = item->checked == 1 ? 0 : 1;
      if (m_notify != nullptr && m_notify->GetSafeHwnd() != nullptr)
        m_notify->PostMessage(kCheckClicked, 0, 0);
    } else {
      PostToRoom(WM_ROOM_USER_ACTION, 2, ParseId64(item->idText));
    }
  }
  SetFocus();
  Invalidate(FALSE);
  return 0;
}
