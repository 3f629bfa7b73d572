/*
 * Draws a grid of gift pictures with their names and turns mouse moves into tooltips and clicks
 * into messages to an owner window. Each entry of m_items has a twin at the same index in
 * m_pictureStates, and the two vectors must grow and shrink together. A picture travels from
 * AskForPicture through the loader to OnPicturesDecoded, which finds the item by name and passes
 * the bitmap to KeepPicture. That method either charges it to the shared budget or drops it.
 * DrawItem closes the circle: drawing a cell that lacks its picture is what triggers another
 * request through AskAgainIfDue.
 */
#include "room/gifts/CGiftPage.h"

#include <algorithm>
#include <string>

#include "client/ResourceFolders.h"
#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "platform/base/tick_clock.h"
#include "platform/gdi/image.h"
#include "room/core/RoomMessages.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/Singleton.h"
#include "ui/SkinPaths.h"

BEGIN_MESSAGE_MAP(CGiftPage, CSkinList)
ON_WM_CREATE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(CGiftPage::kPicturesDecoded, OnPicturesDecoded)
END_MESSAGE_MAP()

namespace {

// Pixels of this colour are left out when a picture is drawn, so the cell's background or
// selection colour shows through them.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Gives 0 x 0 for a null handle or one GetObjectW cannot describe, so callers can compute with the
// result without a test of their own.
CSize SizeOf(HBITMAP bitmap) {
  BITMAP info{};
  if (bitmap == nullptr || ::GetObjectW(bitmap, sizeof(info), &info) == 0) return CSize(0, 0);
  return CSize(info.bmWidth, info.bmHeight);
}

}  // namespace

CGiftPage::CGiftPage() : CSkinList(TRUE, FALSE) {}

// OnDestroy has already emptied the list when the window went the usual way; this loop frees
// whatever bitmaps are still held otherwise.
CGiftPage::~CGiftPage() {
  for (GiftItem& item : m_items)
    if (item.bitmap != nullptr) ::DeleteObject(item.bitmap);
}

int CGiftPage::OnCreate(LPCREATESTRUCT create) {
  if (CWnd::OnCreate(create) == -1) return -1;
  m_strBaseDir = GetSkinRootFolder();
  LoadPoolBitmap(GetSkinImagePath(m_strBaseDir, u"gift.bmp"), m_bmpDefault);
  m_pictures = std::make_unique<platform::ctl::PictureFileLoader>(m_hWnd, kPicturesDecoded);
  // Items may be added before the window exists. AskForPicture returned at once for them because
  // there was no loader, so their pictures are requested here.
  for (size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i].bitmap == nullptr) AskForPicture(i);
  return 0;
}

// Starts a load and remembers which item it is for under the id the loader returns. The name is
// stored rather than the index, and AddItem keeps names unique, so the name finds the one right
// item when the result comes back. The state for `index` must already exist.
void CGiftPage::AskForPicture(size_t index) {
  if (m_pictures == nullptr) return;
  const GiftItem& item = m_items[index];
  const uint64_t id =
      m_pictures->Load(platform::NativePath(PicturePath(item)), kMaxPictureSide, kMaxPictureBytes);
  m_pictureFor[id] = CString(item.name);
  m_pictureStates[index].asked = true;
}

// Takes ownership of `bitmap`: it ends up either in the item or deleted. The budget gets a
// callback that names the item by index, so an item must keep its index for as long as its charge
// lives.
void CGiftPage::KeepPicture(size_t index, HBITMAP bitmap) {
  PictureState& state = m_pictureStates[index];
  const CSize size = SizeOf(bitmap);
  const std::string what =
      "the gift picture " + platform::Utf16ToUtf8(PicturePath(m_items[index]).GetString());
  // The charge counts 4 bytes a pixel, so a 50 x 50 picture costs 10,000 bytes.
  const platform::gdi::PictureBudget::Id charge = platform::gdi::Pictures().Charge(
      static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy) * 4,
      platform::gdi::PictureBudget::Holder::kWindowThread, [this, index] { LetGoPicture(index); },
      what.c_str());
  if (charge == 0) {
    ::DeleteObject(bitmap);
    // Zero means "never refused" in this field, so a tick count of 0 is stored as 1.
    state.refused_at = std::max<uint64_t>(GetTickCount64(), 1);
    return;
  }
  m_items[index].bitmap = bitmap;
  state.charge = platform::gdi::PictureCharge(charge);
  state.refused_at = 0;
}

// Called back by the budget through the lambda given in KeepPicture. It only frees the bitmap and
// sets let_go; no load starts here, so a picture that is out of view costs nothing until its cell
// is drawn again.
void CGiftPage::LetGoPicture(size_t index) {
  PictureState& state = m_pictureStates[index];
  state.charge.Forget();  // the budget knows it no more
  if (m_items[index].bitmap != nullptr) ::DeleteObject(m_items[index].bitmap);
  m_items[index].bitmap = nullptr;
  state.let_go = true;
}

// Runs at each draw of a cell without a picture, so it must be cheap and must not pile up loads:
// `asked` blocks a second request while one is on the way. A picture that failed to decode for a
// reason other than room sets neither let_go nor refused_at, so it is not requested again and the
// default picture stays.
void CGiftPage::AskAgainIfDue(size_t index) {
  PictureState& state = m_pictureStates[index];
  if (state.asked) return;
  const bool refused_long_enough =
      state.refused_at != 0 &&
      GetTickCount64() - state.refused_at >= platform::gdi::PictureBudget::kPinnedMs;
  if (!state.let_go && !refused_long_enough) return;
  // Both reasons are cleared before the new request; if that one is refused too, refused_at starts
  // a fresh wait.
  state.let_go = false;
  state.refused_at = 0;
  AskForPicture(index);
}

// Collects all finished loads in one go. A result whose id is no longer in m_pictureFor, for
// instance after ClearItems, is skipped.
LRESULT CGiftPage::OnPicturesDecoded(WPARAM, LPARAM) {
  if (m_pictures == nullptr) return 0;
  bool shown = false;
  for (platform::ctl::PictureFileLoader::Result& result : m_pictures->TakeResults()) {
    const auto asked = m_pictureFor.find(result.id);
    if (asked == m_pictureFor.end()) continue;
    const CString name = asked->second;
    m_pictureFor.erase(asked);
    for (size_t i = 0; i < m_items.size(); ++i) {
      if (CString(m_items[i].name) != name || m_items[i].bitmap != nullptr) continue;
      m_pictureStates[i].asked = false;
      // The picture is moved out of the result here, so it can serve one item only; the break
      // below ends the search for that reason.
      HBITMAP bitmap = platform::gdi::BitmapFromPicture(std::move(result.picture));
      if (bitmap != nullptr)
        KeepPicture(i, bitmap);
      else if (result.no_room)  // asked for again like a picture the budget refused
        m_pictureStates[i].refused_at = std::max<uint64_t>(GetTickCount64(), 1);
      shown = shown || m_items[i].bitmap != nullptr;
      break;
    }
  }
  // One repaint covers the whole batch, and none happens when no bitmap was kept.
  if (shown) Invalidate(FALSE);
  return 0;
}

CString CGiftPage::PicturePath(const GiftItem& item) const {
  // Catalogue ids are checked to be decimal digits when read, so the name stays in the folder.
  return FindResourceFolder(u"gift") + u"\\" + CString(item.id) + u".bmp";
}

UINT CGiftPage::ClickMessage() const { return WM_ROOM_USE_ITEM; }

// The static is shared by all grids that use this version of the hook, so a derived class needs
// its own override to remember a separate point. The start value (-1, -1) lies outside the client
// area.
CPoint& CGiftPage::LastPoint() const {
  static CPoint point(-1, -1);
  return point;
}

CString& CGiftPage::LastText() const {
  static CString text;
  return text;
}

void CGiftPage::AddItem(const GiftItem& item) {
  for (const GiftItem& shown : m_items)
    if (CString(shown.name) == CString(item.name)) return;
  GiftItem copy = item;
  // The caller's bitmap handle is not taken over: each copy owns only what KeepPicture gives it,
  // otherwise two owners would delete one handle.
  copy.bitmap = nullptr;
  if (m_strBaseDir.IsEmpty()) m_strBaseDir = GetSkinRootFolder();
  m_items.push_back(copy);
  // The state has to be added before AskForPicture, which writes to m_pictureStates at the new
  // index.
  m_pictureStates.emplace_back();
  AskForPicture(m_items.size() - 1);
  m_nItemCount = static_cast<int>(m_items.size());
}

// Pending loads are cancelled and their ids forgotten first, so a late result cannot land on an
// item added afterwards under the same name.
void CGiftPage::ClearItems() {
  if (m_pictures != nullptr) m_pictures->Cancel();
  m_pictureFor.clear();
  if (m_hWnd != nullptr) SendMessage(WM_VSCROLL, SB_TOP, 0);
  m_nSelected = -1;
  while (!m_items.empty()) {
    if (m_items.front().bitmap != nullptr) ::DeleteObject(m_items.front().bitmap);
    m_items.erase(m_items.begin());
    m_pictureStates.erase(m_pictureStates.begin());
    m_nItemCount = static_cast<int>(m_items.size());
  }
}

// Only stores the index: it does not repaint, scroll or notify the owner.
void CGiftPage::SetSelection(int index) {
  if (index < 0 || index >= static_cast<int>(m_items.size())) return;
  m_nSelected = index;
}

// An item named like string 10379 shows its name alone. With a tip the price is printed even when
// it is 0; without a tip a price of 0 leaves just the name. A gift "Rose" at 5 with the tip "Hi"
// gives "Rose(5", the unit, ")" and "Hi" on a second line.
CString CGiftPage::TooltipText(const GiftItem& item) const {
  const CString name(item.name);
  if (name == LoadResString(10379)) return name;
  CString text;
  if (item.tip[0] != 0)
    text.Format(u"%s(%d%s)\n%s", name.GetString(), item.price, LoadResString(10372).GetString(),
                item.tip);
  else if (item.price != 0)
    text.Format(u"%s(%d%s)", name.GetString(), item.price, LoadResString(10372).GetString());
  else
    text = name;
  return text;
}

void CGiftPage::DrawBackground(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, RGB(248, 248, 248));
}

void CGiftPage::DrawItem(CDC* dc, int index, const CRect& rect) {
  if (index < 0 || index >= static_cast<int>(m_items.size())) return;
  const GiftItem& item = m_items[static_cast<size_t>(index)];
  if (index == m_nSelected) dc->FillSolidRect(&rect, RGB(188, 224, 225));
  if (item.bitmap == nullptr) {
    AskAgainIfDue(static_cast<size_t>(index));
    const HBITMAP fallback = static_cast<HBITMAP>(m_bmpDefault.GetSafeHandle());
    if (fallback == nullptr) return;
    const CSize size = SizeOf(fallback);
    // Centres the default picture both ways: a 40 pixel picture in a 60 pixel cell starts 10
    // pixels in. No name is drawn under it.
    DrawBitmapTransparent(dc->m_hDC, rect.left + (rect.Width() - size.cx) / 2,
                          rect.top + (rect.Height() - size.cy) / 2, size.cx, size.cy, fallback, 0,
                          0, kWhite);
    return;
  }
  // Tells the budget, under this picture's charge, that it has just been drawn.
  if (const PictureState& state = m_pictureStates[static_cast<size_t>(index)]; state.charge)
    platform::gdi::Pictures().Shown(state.charge.id());
  const CSize size = SizeOf(item.bitmap);
  const int top = rect.top + 4;
  DrawBitmapTransparent(dc->m_hDC, rect.left + (rect.Width() - size.cx) / 2, top, size.cx, size.cy,
                        item.bitmap, 0, 0, kWhite);
  // The whole name; one wider than its cell ends with "…", never cut mid-word without a sign.
  const CString name(item.name);
  // The name gets what is left below the picture. In a cell starting at 0, a 32 pixel high picture
  // covers 4 to 36 and the text area starts at 38.
  CRect area(rect.left, top + size.cy + 2, rect.right, rect.bottom);
  HGDIOBJ old_font = nullptr;
  if (HFONT font = Singleton<CFontCreator>::Instance()->GetFont())
    old_font = ::SelectObject(dc->m_hDC, font);
  dc->SetBkMode(TRANSPARENT);
  dc->DrawText(name.GetString(), name.GetLength(), &area,
               DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (old_font != nullptr) ::SelectObject(dc->m_hDC, old_font);
}

// Rebuilds the mouse message for the tooltip control, which follows the mouse through RelayEvent.
// Until the first hover over an item has created the control there is nothing to relay to.
void CGiftPage::Relay(UINT message, UINT flags, CPoint point) {
  if (m_pToolTip.m_hWnd == nullptr) return;
  m_pToolTip.Update();
  MSG msg{};
  msg.hwnd = m_hWnd;
  msg.message = message;
  msg.wParam = flags;
  msg.lParam = MAKELPARAM(point.x, point.y);
  msg.pt = POINT{point.x, point.y};
  m_pToolTip.RelayEvent(&msg);
}

void CGiftPage::OnLButtonDown(UINT flags, CPoint point) {
  Relay(WM_LBUTTONDOWN, flags, point);
  if (::ClickTakesFocus(m_hWnd)) SetFocus();
  m_nSelected = HitTest(point.x, point.y);
  if (m_nSelected >= 0 && m_nSelected < static_cast<int>(m_items.size())) {
    // SendMessage returns only after the owner has handled the click. The pointer leads into
    // m_items, so the owner must not keep it: adding or clearing items can make it dangle.
    if (m_pOwner != nullptr && m_pOwner->m_hWnd != nullptr)
      m_pOwner->SendMessage(ClickMessage(), 0,
                            reinterpret_cast<LPARAM>(&m_items[static_cast<size_t>(m_nSelected)]));
    m_bTooltip = 0;
    if (m_pToolTip.m_hWnd != nullptr) m_pToolTip.UpdateTipText(u"", this);
    // Forgetting the last text makes the next hover count as changed, so the tip emptied here is
    // filled again after the pause.
    LastText().Empty();
    // Restarting the timer makes the pause run from the latest click: clicks at 0 ms and 150 ms
    // hold tooltips back until about 350 ms.
    KillTimer(kTooltipPauseTimer);
    SetTimer(kTooltipPauseTimer, kTooltipPauseMs, nullptr);
    Invalidate();
  }
  CSkinList::OnLButtonDown(flags, point);
}

void CGiftPage::OnTimer(UINT_PTR id) {
  if (id != kTooltipPauseTimer) {
    CSkinList::OnTimer(id);
    return;
  }
  // The timer fires once per pause. The tip itself comes back with the next mouse move, not here.
  m_bTooltip = 1;
  KillTimer(kTooltipPauseTimer);
}

void CGiftPage::OnMouseMove(UINT flags, CPoint point) {
  // Windows can send WM_MOUSEMOVE again without any movement, so only a changed point is relayed
  // to the tooltip.
  if (point != LastPoint()) {
    Relay(WM_MOUSEMOVE, flags, point);
    LastPoint() = point;
  }
  const int hit = HitTest(point.x, point.y);
  const int over = hit >= 0 && hit < static_cast<int>(m_items.size()) ? hit : -1;
  if (over != m_nHover) {
    if (::ClickTakesFocus(m_hWnd)) SetFocus();
    m_nHover = over;
  }
  if (over < 0) {
    if (m_pToolTip.m_hWnd != nullptr) m_pToolTip.UpdateTipText(u"", this);
  } else if (m_bTooltip != 0) {
    const CString text = TooltipText(m_items[static_cast<size_t>(over)]);
    if (m_pToolTip.m_hWnd != nullptr) {
      CString current;
      m_pToolTip.GetText(current, this);
      // Rewriting an unchanged tip is avoided. The test for an empty current text is still needed,
      // because leaving the items blanks the tip but keeps LastText, and coming back to the same
      // item must show its text again.
      if (text != LastText() || current.IsEmpty()) {
        m_pToolTip.UpdateTipText(text.GetString(), this);
        LastText() = text;
      }
    } else if (m_pToolTip.Create(this)) {
      m_pToolTip.AddTool(this, text.GetString());
      m_pToolTip.Activate(TRUE);
      m_pToolTip.SetMaxTipWidth(200);
      LastText() = text;
    }
  }
  CSkinList::OnMouseMove(flags, point);
}

void CGiftPage::OnDestroy() {
  CSkinList::OnDestroy();
  // The window handle is still valid during WM_DESTROY, so the scroll message ClearItems sends can
  // be delivered. The loader goes after it, since ClearItems cancels the loads through it.
  ClearItems();
  m_pictures.reset();
  if (m_pToolTip.m_hWnd != nullptr) m_pToolTip.DestroyWindow();
}
