/*
 * Paints a scrolling member list and turns clicks on its rows into messages for the room or, in
 * tick-box mode, for a notify window. The content sits in a MemberList that numbers its members
 * twice: a row is a line on screen after filtering, a position is what highlight and hover store,
 * and PositionOfRow leads from one to the other. Content changes end in Refresh, which brings the
 * base list's count and scroll range into line. Pictures are fetched when an item is first drawn
 * and then stay with it. One timer moves badges, vip colour, highlight and tooltip, the other
 * clears expired seals.
 */
#include "room/members/CMemberPage.h"

#include <algorithm>
#include <string>

#include "client/UserId.h"
#include "platform/base/path.h"
#include "platform/gdi/image.h"
#include "platform/wnd/input.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/members/CMemberBmpMgr.h"
#include "room/members/MemberPanelContent.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/Singleton.h"
#include "ui/CSkinScrollWnd.h"
#include "ui/SkinPaths.h"

namespace {

// Levels whose badge is always the still picture.
bool StaticBadgeLevel(int level) {
  // Tested against the item's level, not its badgeLevel. An item with a title is treated as not
  // still, whatever this returns.
  return level == 2 || level == 12 || level == 14 || level == 19 || level == 20 || level == 22;
}

// Any non-empty setting counts as on. When it is off, KindText tells only kinds 1 and 2 apart and
// DrawIdentity keeps to picture 0; when it is on, both look at kinds 3 to 7.
bool MultiIdentity() { return !GetConfigText(u"IDS_CONFIG_MULTISEX").IsEmpty(); }

// Draws a bitmap centred in the column [left, left + width) and vertically in [top, bottom).
void DrawCentred(CDC* dc, HBITMAP bitmap, int left, int top, int bottom, int width = 20) {
  if (bitmap == nullptr) return;
  BITMAP info{};
  if (GetObjectW(bitmap, sizeof info, &info) == 0) return;
  // Nothing is scaled: a 16 pixel wide bitmap in the default 20 pixel column starts at left + 2,
  // and one wider than the column gets a negative offset and sticks out on both sides.
  const int x = left + (width - info.bmWidth) / 2;
  const int y = top + (bottom - top - info.bmHeight) / 2;
  DrawBitmapTransparent(dc->GetSafeHdc(), x, y, info.bmWidth, info.bmHeight, bitmap, 0, 0,
                        kSkinKeyColor);
}

void DrawCentred(CDC* dc, const CachedMemberBitmap* bitmap, int left, int top, int bottom) {
  if (bitmap != nullptr) DrawCentred(dc, bitmap->handle, left, top, bottom);
}

void DrawAnimation(CDC* dc, CGifImage* image, int left, int top, int bottom) {
  if (image == nullptr || image->GetFrameCount() == 0) return;
  // The target is a fixed 16 x 16 square. Callers pass the row less 2 pixels above and below, so
  // in a 20 pixel row the height is 16 and y equals top.
  const int y = top + (bottom - top - 16) / 2;
  const RECT r{left + 2, y, left + 18, y + 16};
  image->Draw(dc, r);
}

HBITMAP Handle(const CBitmapEx& bitmap) { return static_cast<HBITMAP>(bitmap.GetSafeHandle()); }

// An unloaded bitmap measures 0 x 0, so offsets built from its width shrink to zero and callers
// need no check of their own.
SIZE SizeOf(const CBitmapEx& bitmap) {
  BITMAP info{};
  if (Handle(bitmap) == nullptr || GetObjectW(Handle(bitmap), sizeof info, &info) == 0)
    return SIZE{0, 0};
  return SIZE{info.bmWidth, info.bmHeight};
}

// Posting lets the list finish its own mouse handling before the room reacts. Without a room
// window the message is dropped.
void PostToRoom(UINT message, WPARAM wparam, int64_t id) {
  if (g_CurrentRoomWnd == nullptr || g_CurrentRoomWnd->GetSafeHwnd() == nullptr) return;
  ::PostMessageW(g_CurrentRoomWnd->GetSafeHwnd(), message, wparam, static_cast<LPARAM>(id));
}

// The kind shown in the head column's tooltip.
CString KindText(int kind) {
  // Kinds 3 to 7 use consecutive strings, so kind 5 loads 31798. Other kinds get the same default
  // text as in the branch without multiple identities.
  if (MultiIdentity())
    return kind >= 3 && kind <= 7 ? LoadResString(31796 + (kind - 3)) : LoadResString(10441);
  if (kind == 1) return LoadResString(10442);
  if (kind == 2) return LoadResString(10443);
  return LoadResString(10441);
}

}  // namespace

CMemberPage::CMemberPage(BOOL vertical, BOOL horizontal, int checkMode)
    : CSkinList(vertical, horizontal), m_checkMode(checkMode) {
  // Height and line step are both 20 pixels and belong together, so that a line step covers one
  // row. Locate multiplies row numbers by this height.
  m_nRowHeight = 20;
  m_nLineStep = 20;
}

CMemberPage::~CMemberPage() {
  // Unskinning needs a live window handle, so the frame goes before DestroyWindow. Destroying
  // here, while the object is still a CMemberPage, lets WM_DESTROY reach this class's WindowProc,
  // whose second release finds both pointers null.
  ReleaseScrollFrame();
  if (m_hWnd != nullptr) DestroyWindow();
}

void CMemberPage::ReleaseScrollFrame() {
  if (m_hWnd != nullptr && m_scrollFrame != nullptr) UnskinWndScroll(m_hWnd);
  m_scrollFrame = nullptr;
  // Deleted only after the frame is detached, because the frame was made with this bitmap.
  // Clearing both pointers makes repeated calls do nothing.
  if (m_scrollBitmap != nullptr) ::DeleteObject(m_scrollBitmap);
  m_scrollBitmap = nullptr;
}

void CMemberPage::AttachList(MemberList* list) {
  // Null selects the page's own list, so m_list is never null and the other methods use it
  // unchecked.
  m_list = list != nullptr ? list : &m_ownList;
  // Both are positions in the old list and mean nothing in the new one. m_selectedId is kept, so
  // the animation timer highlights that user again when the new list shows the row.
  m_highlighted = m_hovered = -1;
  Refresh();
}

void CMemberPage::Refresh() {
  // Copied before the window check, so a page filled before its window exists already has the
  // right count.
  m_nItemCount = m_list->RowCount();
  if (GetSafeHwnd() == nullptr) return;
  CRect client;
  GetClientRect(&client);
  // The window keeps its size; the call only makes the base list work out its scrolling again for
  // the new count.
  OnSize(SIZE_RESTORED, client.Width(), client.Height());
  Invalidate(FALSE);
}

void CMemberPage::Add(const MemberItem& item) {
  m_list->Add(item);
  Refresh();
}

void CMemberPage::Remove(const MemberItem& item) {
  // Only the id text identifies the member, so the other fields of the item passed in may be out
  // of date.
  m_list->Remove(item.idText);
  Refresh();
}

void CMemberPage::Clear() {
  m_list->Clear();
  // The selected id survives, so the highlight comes back if the same user is added again.
  m_highlighted = m_hovered = -1;
  Refresh();
}

void CMemberPage::AddMembers(std::vector<MemberItem> items, const CString& ownId) {
  // A reload reads the priority table again.
  m_list->Reorder(CompareMembers::FromConfig());
  m_list->AddMembers(std::move(items), ownId);
  Refresh();
}

void CMemberPage::SetFilter(const CString& text) {
  m_list->SetFilter(text);
  Refresh();
}

void CMemberPage::SetVisibleFlag(int flag) {
  // Only the value 1 shows the frame, while the animation timer runs for any non-zero flag.
  m_visible = flag;
  if (m_scrollFrame != nullptr && m_scrollFrame->GetSafeHwnd() != nullptr)
    m_scrollFrame->ShowWindow(flag == 1 ? SW_SHOW : SW_HIDE);
}

void CMemberPage::Locate(int64_t id) {
  // Only the rows shown are searched: a user hidden by the filter is not located.
  const int row = m_list->RowOfId(id);
  // A user without a row leaves selection, highlight and scroll offset as they were.
  if (row < 0) return;
  const int position = m_list->PositionOfRow(row);
  m_selectedId = m_list->GetItemAt(position)->idText;
  if (GetSafeHwnd() != nullptr && m_nRowHeight > 0) {
    CRect client;
    GetClientRect(&client);
    // With 20 pixel rows, a 200 pixel high view and offset 0, row 12 covers 240 to 260, so the
    // list scrolls to 60 and the row ends at the lower edge. A row already in full view does not
    // scroll.
    const int top = row * m_nRowHeight;
    const int bottom = top + m_nRowHeight;
    // Offsets are whole ints: rows past 16-bit pixel offsets are reached too.
    if (top < m_nVertPos)
      SetVertPos(top);
    else if (bottom > m_nVertPos + client.Height())
      SetVertPos(bottom - client.Height());
  }
  // Hover is set too, but UpdateTooltip uses it only as a gate and takes the text from the real
  // cursor place.
  m_hovered = m_highlighted = position;
  if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void CMemberPage::DrawBackground(CDC* dc) {
  // A paint starts here: no item of the list is held, and the rows about to be drawn are built
  // again if the items kept for rows drawn before grew too many.
  m_list->TrimShown();
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, RGB(0xF8, 0xF8, 0xF8));
}

void CMemberPage::DrawItem(CDC* dc, int index, const CRect& rect) {
  const int position = m_list->PositionOfRow(index);
  MemberItem* item = m_list->GetItemAt(position);
  if (item == nullptr) return;
  // Stripes go by row, so they keep alternating when a filter hides members. The highlight goes by
  // position and replaces the stripe.
  COLORREF fill = index % 2 == 0 ? RGB(0xE9, 0xEB, 0xEC) : RGB(0xF8, 0xF8, 0xF8);
  if (position == m_highlighted) fill = RGB(0x33, 0x99, 0xFF);
  dc->FillSolidRect(&rect, fill);
  // Has to come before the drawing helpers: they take the item as const and only read the pictures
  // stored here.
  ResolvePictures(*item);
  HGDIOBJ oldFont = nullptr;
  if (HFONT font = Singleton<CFontCreator>::Instance()->GetFont())
    oldFont = ::SelectObject(dc->GetSafeHdc(), font);
  dc->SetBkMode(TRANSPARENT);
  // Every positive manager role except 2 is written in red. In normal mode the vip colour below
  // can still replace it.
  COLORREF colour =
      item->managerRole > 0 && item->managerRole != 2 ? RGB(0xFF, 0, 0) : RGB(0, 0, 0);
  CRect name, id;
  if (m_checkMode == 1) {
    DrawCheckRow(dc, *item, rect);
    // Half the bitmap's width is one tick box. For a 40 pixel wide bitmap half is 20, so the name
    // runs from 49 to 146 within the row.
    const int half = SizeOf(m_tickBox).cx / 2;
    name.SetRect(rect.left + 3 + half + 26, rect.top, rect.left + 3 + half + 123, rect.bottom);
    id.SetRect(rect.right - 58, rect.top, rect.right, rect.bottom);
  } else {
    DrawPictures(dc, *item, rect);
    // The picture columns end at 69, so the name starts at 72. A certified user's name starts at
    // 92, which puts the identity picture at 74; the right end stays at 174, so that name has less
    // room.
    name.SetRect(rect.left + 72 + (item->certified ? 20 : 0), rect.top, rect.left + 174,
                 rect.bottom);
    id.SetRect(rect.right - 60, rect.top, rect.right, rect.bottom);
    if (item->certified) DrawIdentity(dc, *item, name.left - 18, rect.top + 4);
    // The conditional gives a temporary, which the const reference keeps alive to the end of this
    // block.
    const CString& vip = g_CurrentRoomWnd != nullptr ? g_CurrentRoomWnd->m_vipIdText : CString();
    if (!vip.IsEmpty() && item->idText == vip)
      colour = kVipColours[static_cast<size_t>(m_colourIndex) % kVipColours.size()];
  }
  dc->SetTextColor(colour);
  const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  dc->DrawText(item->nick, -1, &name, format);
  dc->DrawText(item->idText, -1, &id, format);
  // The font comes from the shared creator, so it must not stay selected in the device context.
  if (oldFont != nullptr) ::SelectObject(dc->GetSafeHdc(), oldFont);
}

void CMemberPage::DrawCheckRow(CDC* dc, const MemberItem& item, const CRect& rect) {
  const HBITMAP tick = Handle(m_tickBox);
  // Stays 0 without a tick bitmap. The badge then moves left to 6 pixels from the row's edge, and
  // DrawItem shifts the name by the same rule.
  int half = 0;
  if (tick != nullptr) {
    half = SizeOf(m_tickBox).cx / 2;
    // A bitmap taller than the row is cut off at the bottom, not scaled.
    const int height = std::min(static_cast<int>(SizeOf(m_tickBox).cy), rect.Height());
    const int y = rect.top + (rect.Height() - height) / 2;
    DrawBitmapTransparent(dc->GetSafeHdc(), rect.left + 3, y, half, height, tick, 0, 0,
                          kSkinKeyColor);
    // The left half, the empty box, is already drawn; the right half with the tick is laid over
    // it.
    if (item.checked == 1)
      DrawBitmapTransparent(dc->GetSafeHdc(), rect.left + 3, y, half, height, tick, half, 0,
                            kSkinKeyColor);
  }
  const int left = rect.left + 3 + half + 3;
  const int top = rect.top + 2, bottom = rect.bottom - 2;
  // A title always wins over the still table. Level 12 with badgeLevel 8 draws the still bitmap,
  // and the same item with a title draws the animation.
  const bool still = StaticBadgeLevel(item.level) && item.title == 0;
  const bool animated = item.badgeLevel == 4 || item.badgeLevel >= 6 || item.title != 0;
  if (!still && animated) {
    CGifImage* animation = item.badgeImage.get();
    DrawAnimation(dc, animation, left, top, bottom);
  } else {
    DrawCentred(dc, item.badgeBitmap.get(), left, top, bottom);
  }
}

void CMemberPage::DrawIdentity(CDC* dc, const MemberItem& item, int x, int y) {
  // Picture 0 is the default. Kinds 3 to 7 select pictures 1 to 5, so kind 4 uses picture 2, but
  // only with multiple identities on and a badge level of 5 to 10 or from 18 up.
  size_t which = 0;
  const bool levelWithKinds =
      (item.badgeLevel >= 5 && item.badgeLevel <= 10) || item.badgeLevel >= 18;
  if (MultiIdentity() && levelWithKinds && item.kind >= 3 && item.kind <= 7)
    which = static_cast<size_t>(item.kind - 2);
  const HBITMAP picture = Handle(m_identity[which]);
  if (picture == nullptr) return;
  const SIZE size = SizeOf(m_identity[which]);
  DrawBitmapTransparent(dc->GetSafeHdc(), x, y, size.cx, size.cy, picture, 0, 0, kSkinKeyColor);
}

void CMemberPage::ResolvePictures(MemberItem& item) {
  if (item.badgeImage) return;  // resolved before: every resolved item has an image
  CMemberBmpMgr* cache = CMemberBmpMgr::Instance();
  item.badgeBitmap = cache->GetBitmap(item.badgePicture);
  item.micBitmap = cache->GetBitmap(item.micPicture);
  item.headBitmap = cache->GetBitmap(item.headPicture);
  // An item without an animation gets an empty image instead of null, because a non-null
  // badgeImage is the mark that stops the lookups from being repeated on every paint.
  item.badgeImage = item.badgeAnimation.IsEmpty() ? std::make_shared<CGifImage>()
                                                  : cache->GetImage(item.badgeAnimation);
}

void CMemberPage::DrawPictures(CDC* dc, const MemberItem& item, const CRect& rect) {
  const int top = rect.top + 2, bottom = rect.bottom - 2;
  // Three columns of 20 pixels with gaps of 3, at 3, 26 and 49. TooltipAt tests the same numbers,
  // so the two must change together.
  const int a = rect.left + 3, b = rect.left + 26, c = rect.left + 49;
  // An image without frames counts as no animation, so the branches that have a still badge draw
  // that instead.
  CGifImage* animation =
      item.badgeImage && item.badgeImage->GetFrameCount() > 0 ? item.badgeImage.get() : nullptr;
  const bool titled = item.title != 0;
  const bool still = StaticBadgeLevel(item.level) && !titled;
  // There are three layouts. From badge level 19 the badge is in the third column and the mic
  // shows only for a micState above 1; a titled item has mic and animated badge in the second and
  // third; any other item has badge, mic and head in order.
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
    // Badge level 4 animates even when the level is in the still table, while levels from 6 up
    // obey the table.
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
    // Only seals 10001 to 49999 are drawn; seal 10001 reads "/sign/10001_a.png" below the skin
    // folder.
    const CString path = m_skinFolder + CString(u"/sign/") +
                         CString(std::to_string(item.seal).c_str()) + CString(u"_a.png");
    constexpr SIZE kSealShown{44, 20};
    if (auto seal = CMemberBmpMgr::Instance()->GetBitmap(path, kSealShown); seal && seal->handle) {
      // The bitmap's real size is the source of the stretch, so the seal fills its 44 x 20 place
      // whatever size the cache holds.
      BITMAP info{};
      if (GetObjectW(seal->handle, sizeof info, &info) > 0)
        StretchDrawBitmap(dc->GetSafeHdc(), rect.left + 130,
                          rect.top + (rect.Height() - kSealShown.cy) / 2, kSealShown.cx,
                          kSealShown.cy, seal->handle, 0, 0, info.bmWidth, info.bmHeight);
    }
  }
}

int CMemberPage::PositionAt(int x, int y) const { return m_list->PositionOfRow(HitTest(x, y)); }

CString CMemberPage::TooltipAt(int x, int y) const {
  const int row = HitTest(x, y);
  // Off the rows the lookup ends in a null item, which gives an empty text and so no tooltip.
  const MemberItem* item = m_list->GetItemAt(m_list->PositionOfRow(row));
  if (item == nullptr) return CString();
  const int dx = x - GetItemRect(row).left;
  const bool inA = dx >= 3 && dx < 23, inB = dx >= 26 && dx < 46, inC = dx >= 49 && dx < 69;
  const bool inName = dx >= 72;
  CString prefix;
  const RoomUser* own = g_CurrentRoomWnd != nullptr ? g_CurrentRoomWnd->m_pOwnUser : nullptr;
  // Only an own user of level 13 sees the extra text in front of the name.
  if (own != nullptr && own->level == 13 && !item->extraText.IsEmpty())
    prefix = item->extraText + CString(u": ");
  // Names and extra texts hold no control characters, so they cannot forge the second line.
  CString name = StripControlCharacters(prefix) + StripControlCharacters(item->nick) +
                 CString(u"(") + item->idText + CString(u")");
  if (item->certified) name += CString(u"\r\n 是认证用户");
  CString text;
  // Follows the layouts of DrawPictures, so the tip describes the picture under the cursor: from
  // badge level 19 the badge tip belongs to the third column, below that to the first.
  if (item->badgeLevel >= 19) {
    if (inC) text = item->badgeTip;
    if (inName) text = name;
    if (item->micState > 1 && inB) text = item->micTip;
  } else {
    if (inA) text = item->badgeTip;
    if (inB) text = item->micTip;
    if (inName) text = name;
    if (inC) text = KindText(item->kind);
  }
  // Runs last because a titled item has its badge in the third column, where the lines above may
  // have put the kind text.
  if (item->title != 0 && inC) text = item->badgeTip;
  return text;
}

void CMemberPage::UpdateTooltip() {
  CString text;
  if (m_hovered >= 0 && m_hovered < m_list->MemberCount()) {
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    text = TooltipAt(cursor.x, cursor.y);
  }
  // The timer asks every 600 ms; unchanged text stops here, so the control is not updated for
  // nothing.
  if (text == m_tipText && m_tooltip.GetSafeHwnd() != nullptr) return;
  if (m_tooltip.GetSafeHwnd() == nullptr) {
    // The control is created only when there is a first text to show. Later an empty text is
    // passed on, which keeps the tip from appearing.
    if (text.IsEmpty()) return;
    m_tooltip.Create(this);
    m_tooltip.AddTool(this, text.GetString());
    m_tooltip.Activate(TRUE);
    m_tooltip.SetMaxTipWidth(200);
  } else {
    m_tooltip.UpdateTipText(text.GetString(), this);
  }
  m_tipText = text;
}

void CMemberPage::OnAnimationTimer() {
  // Ticks on a hidden page do nothing, so its badges and vip colour stand still until it is shown
  // again.
  if (!m_visible || IsIconic()) return;
  m_list->TrimShown();
  const int position = m_selectedId.IsEmpty() ? -1 : m_list->PositionOf(m_selectedId);
  CRect client;
  GetClientRect(&client);
  bool shown = false, stepped = false;
  // Walks from the first row in view to the first one below the client area, so animations out of
  // sight are not stepped here.
  for (int row = UpdateScroll(); row >= 0 && row < m_list->RowCount(); ++row) {
    const CRect r = GetItemRect(row);
    if (r.top >= client.bottom) break;
    const int at = m_list->PositionOfRow(row);
    if (at == position) shown = true;
    MemberItem* item = m_list->GetItemAt(at);
    if (item != nullptr && item->badgeImage &&
        (item->badgeImage->GetFrameCount() > 1 || item->badgeImage->IsPending())) {
      item->badgeImage->NextFrame();
      stepped = true;
    }
  }
  // The vip name changes colour on every tick, so it needs a repaint even when no badge moved.
  const bool vipShown = g_CurrentRoomWnd != nullptr && !g_CurrentRoomWnd->m_vipIdText.IsEmpty();
  if (stepped || vipShown) {
    m_colourIndex = (m_colourIndex + 1) % static_cast<int>(kVipColours.size());
    Invalidate(FALSE);
  }
  // A selected row out of view loses only its highlight. m_selectedId stays, and the highlight
  // returns on a tick after the row is scrolled back.
  m_highlighted = shown ? position : -1;
  if (m_checkMode != 1) UpdateTooltip();
}

void CMemberPage::OnSealTimer() {
  // Rows with tick boxes show no seal.
  if (g_CurrentRoomWnd == nullptr || m_checkMode == 1) return;
  CChatRoomWnd& room = *g_CurrentRoomWnd;
  if (m_list->ReadsRecords()) {
    // The rows read the room's records: a seal that expired is cleared there, and the item of a
    // row shown made again.
    bool cleared = false;
    for (int at = 0; at < m_list->MemberCount(); ++at) {
      RoomUser* user = room.FindUserById(m_list->KeyAt(at)->id);
      // A seal lasts through the second of its expiry: with expiry 500 it stays at clock 500 and
      // goes at 501.
      if (user == nullptr || user->seal == 0 || user->sealExpiry >= room.m_serverClock) continue;
      user->seal = 0;
      m_list->ForgetShown(m_list->KeyAt(at)->id);
      cleared = true;
    }
    if (cleared) Invalidate(FALSE);
    return;
  }
  // Only items with a seal are looked at, each through the room's id index.
  for (int at = 0; at < m_list->MemberCount(); ++at) {
    MemberItem* item = m_list->GetItemAt(at);
    if (item->seal == 0) continue;
    RoomUser* user = room.FindUserByIdText(item->idText);
    if (user == nullptr || user->sealExpiry >= room.m_serverClock) continue;
    // The record is cleared as well as the item, or an item filled from that record later would
    // bring the seal back.
    user->seal = 0;
    item->seal = 0;
    Invalidate(FALSE);
  }
}

void CMemberPage::OnCreatePage() {
  if (m_skinFolder.IsEmpty())
    m_skinFolder = GetSkinRootFolder() + Singleton<CEnvConfig>::Instance()->GetSkinPath();
  // The page owns this bitmap and deletes it in ReleaseScrollFrame.
  m_scrollBitmap =
      platform::gdi::LoadImageFile(platform::NativePath(m_skinFolder + u"/skin/scroll.bmp"));
  m_scrollFrame = SkinWndScroll(this, m_scrollBitmap);
  // The page is still hidden while it is being created, and the frame took that state from it:
  // a page created visible would show inside a hidden frame, that is not at all. Owners that
  // switch pages hide the frame through the visible flag.
  if (m_scrollFrame != nullptr && m_scrollFrame->GetSafeHwnd() != nullptr)
    m_scrollFrame->ShowWindow(SW_SHOW);
  m_bScroll = TRUE;
  LoadPoolBitmap(m_skinFolder + u"\\skin\\checkMulti.bmp", m_tickBox);
  // The order is the index DrawIdentity computes: entry 0 is the default and entry 1 belongs to
  // kind 3.
  static constexpr const char16_t* kIdentity[] = {u"identy",  u"identyt", u"identyp",
                                                  u"identyh", u"identyz", u"identyg"};
  for (size_t i = 0; i < m_identity.size(); ++i)
    LoadPoolBitmap(m_skinFolder + u"\\head\\" + kIdentity[i] + u".bmp", m_identity[i]);
  SetTimer(kAnimationTimer, 600, nullptr);
  SetTimer(kSealTimer, 1000, nullptr);
}

LRESULT CMemberPage::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      const LRESULT result = CSkinList::WindowProc(message, wparam, lparam);
      // A result of -1 means the window is not going to exist, so no frame, bitmaps or timers are
      // set up for it.
      if (result != -1) OnCreatePage();
      return result;
    }
    case WM_DESTROY: {
      const LRESULT result = CSkinList::WindowProc(message, wparam, lparam);
      // The handle is still valid during WM_DESTROY, so the frame can be detached properly here.
      ReleaseScrollFrame();
      return result;
    }
    case WM_TIMER:
      if (wparam == kAnimationTimer) OnAnimationTimer();
      if (wparam == kSealTimer) OnSealTimer();
      if (wparam == kAnimationTimer || wparam == kSealTimer) return 0;
      break;
    case WM_MOUSEMOVE: {
      const CPoint point(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      // Windows also sends WM_MOUSEMOVE when the cursor has not moved. Those are not relayed,
      // since they would disturb the tooltip's timing.
      if (m_tooltip.GetSafeHwnd() != nullptr && point != m_lastMouse) {
        MSG msg{m_hWnd, message, wparam, lparam, 0, {point.x, point.y}};
        m_tooltip.RelayEvent(&msg);
      }
      m_lastMouse = point;
      // The hovered row follows the cursor onto the highlighted row too, so its tooltip shows.
      m_hovered = PositionAt(point.x, point.y);
      if (m_hovered >= 0) {
        // A leave request is used up once it fires, so it is made again on each move over a row.
        // Without it the hover would stay after the cursor left.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        ::TrackMouseEvent(&track);
      }
      return CSkinList::WindowProc(message, wparam, lparam);
    }
    case WM_MOUSELEAVE:
      m_hovered = -1;
      return 0;
    default:
      break;
  }
  if (message != WM_LBUTTONDOWN && message != WM_LBUTTONDBLCLK && message != WM_RBUTTONDOWN)
    return CSkinList::WindowProc(message, wparam, lparam);
  if (message == WM_RBUTTONDOWN && m_checkMode == 1) return 0;
  const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
  const int row = HitTest(x, y);
  const int position = m_list->PositionOfRow(row);
  MemberItem* item = m_list->GetItemAt(position);
  m_hovered = position;
  // The plain button-down came first, so in normal mode the room has already received 2 for this
  // user before it gets 0. The early return also keeps the second click from toggling a tick box.
  if (message == WM_LBUTTONDBLCLK) {
    if (item != nullptr) PostToRoom(WM_ROOM_USER_ACTION, 0, ParseId64(item->idText));
    return 0;
  }
  if (message == WM_LBUTTONDOWN && m_tooltip.GetSafeHwnd() != nullptr) {
    MSG msg{m_hWnd, message, wparam, lparam, 0, {x, y}};
    m_tooltip.RelayEvent(&msg);
  }
  // A click beside the rows gives no item and so clears both highlight and selection.
  m_highlighted = position;
  m_selectedId.Empty();
  if (item != nullptr) {
    m_selectedId = item->idText;
    if (message == WM_RBUTTONDOWN) {
      PostToRoom(WM_ROOM_USER_MENU, 0, ParseId64(item->idText));
    } else if (m_checkMode == 1) {
      const CRect r = GetItemRect(row);
      // Only the 22 pixels from 3 to 24 toggle the tick, but the owner is notified of a click
      // anywhere on the row.
      if (x >= r.left + 3 && x < r.left + 25) m_list->SetChecked(position, item->checked != 1);
      if (m_notify != nullptr && m_notify->GetSafeHwnd() != nullptr)
        m_notify->PostMessage(kCheckClicked, 0, 0);
    } else {
      PostToRoom(WM_ROOM_USER_ACTION, 2, ParseId64(item->idText));
    }
  }
  if (::ClickTakesFocus(m_hWnd)) SetFocus();
  Invalidate(FALSE);
  return 0;
}
