// The lobby window's face on screen: the painted bar with the user's avatar, name, level and
// quick link, the cursor and clicks over them, the lobby menu, the head image and the pages a
// login shows.
#include "client/LobbyWebAddress.h"
#include "client/LobbyWndMessages.h"
#include "lobby/CLobbyWnd.h"
#include "platform/ctl/CMenu.h"
#include "platform/wnd/CWndDC.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/CFontCreator.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/CSkinDC.h"

namespace {

// Palette entries of the face.
constexpr int kBackgroundColour = 4;
constexpr int kNameColour = 5;
constexpr int kLinkColour = 2;
constexpr int kPageFrameColour = 0;
constexpr int kBannerFrameColour = 10;

// The head image sits this far inside the avatar frame.
constexpr int kHeadInset = 2;

// The old pen goes back before the local one is destroyed, because GDI does not delete a pen that
// is still selected into a DC.
void Frame(CDC* dc, const RECT& rect, COLORREF colour) {
  CPen pen(PS_SOLID, 1, colour);
  CPen* old = dc->SelectObject(&pen);
  DrawRectFrame(dc, rect);
  dc->SelectObject(old);
}

HBITMAP Handle(const CBitmap& bitmap) { return static_cast<HBITMAP>(bitmap.m_hObject); }

}  // namespace

// Claims the erase as done: PaintFace fills the whole client rectangle first, so a separate erase
// would only add flicker.
BOOL CLobbyWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CLobbyWnd::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  CSkinDC skin(&dc, rc);
  PaintFace(&skin, rc);
}

void CLobbyWnd::PaintFace(CDC* dc, const RECT& rc) {
  dc->FillSolidRect(&rc, GetTypeColor(kBackgroundColour));

  // The strip's last row carries the bar's colour down behind the pages.
  const LobbyElement& bar = m_layout.bar;
  if (m_bmpBar.m_hObject != nullptr) {
    const CSize strip = GetBitmapSize(&m_bmpBar);
    // The source height is capped at the strip's own: with bar.h 100 and a strip 60 high, all 60
    // rows are stretched over the 100.
    StretchDrawBitmap(dc, rc.left + bar.x, rc.top, rc.right - 2 * bar.x - rc.left, bar.h,
                      Handle(m_bmpBar), 0, 0, strip.cx, std::min<int>(bar.h, strip.cy));
    // Row bar.h - 1 exists only in a strip at least that high; for a shorter one the background
    // fill stays visible below the bar.
    if (strip.cy >= bar.h)
      StretchDrawBitmap(dc, rc.left + bar.x, rc.top + bar.h, rc.right - rc.left,
                        rc.bottom - bar.h - rc.top, Handle(m_bmpBar), 0, bar.h - 1, strip.cx, 1);
  }

  const LobbyElement& info = m_layout.userInfo;
  if (m_bmpUserInfo.m_hObject != nullptr)
    DrawBitmap(dc, info.x, info.y, info.w, info.h, Handle(m_bmpUserInfo), 0, 0);
  const LobbyElement& avatar = m_layout.avatar;
  if (m_bmpAvatarFrame.m_hObject != nullptr)
    DrawBitmapTransparent(dc, avatar.x, avatar.y, avatar.w, avatar.h, Handle(m_bmpAvatarFrame), 0,
                          0, kSkinKeyColor);
  // Drawn after the frame so that it lies on top. ShowLoginRefused detaches the bitmap, which
  // leaves the frame empty. An avatar 48 wide gives a head 44 wide.
  if (m_bmpHead.m_hObject != nullptr) {
    const CSize head = GetBitmapSize(&m_bmpHead);
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap* old = memory.SelectObject(&m_bmpHead);
    dc->TransparentBlt(avatar.x + kHeadInset, avatar.y + kHeadInset, avatar.w - 2 * kHeadInset,
                       avatar.h - 2 * kHeadInset, &memory, 0, 0, head.cx, head.cy, kSkinKeyColor);
    // A bitmap can be selected into only one DC at a time, so m_bmpHead is released here for the
    // next paint or load.
    memory.SelectObject(old);
  }

  dc->SetBkMode(TRANSPARENT);
  CFont* oldFont =
      dc->SelectObject(CFont::FromHandle(Singleton<CFontCreator>::Instance()->GetFont()));
  dc->SetTextColor(GetTypeColor(kNameColour));
  RECT name = m_places.nameRect;
  dc->DrawText(m_displayName, &name, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);

  dc->SetTextColor(RGB(0, 0, 0));
  dc->TextOut(m_layout.levelLine.x, m_layout.levelLine.y, LevelLineText(m_ownUser.level));

  // Worked out at every paint, so a level that OnUserInfoAnswer stores shows with the next
  // repaint.
  m_linkText = QuickLinkText(m_ownUser.level);
  // The font returned here is dropped on purpose: oldFont already holds the one to restore.
  if (m_linkFont.m_hObject != nullptr) dc->SelectObject(&m_linkFont);
  dc->SetTextColor(GetTypeColor(kLinkColour));
  RECT link = m_places.linkRect;
  dc->DrawText(m_linkText, &link, DT_RIGHT | DT_SINGLELINE);
  dc->SelectObject(oldFont);

  Frame(dc, m_places.mainFrame, GetTypeColor(kPageFrameColour));
  if (m_places.bannerShown) {
    // For a banner from 10 to 110, the inflated edges are 9 and 111; taking one off the right
    // gives lines at 9 and 110, just outside pixels 10 to 109.
    RECT around = m_places.banner;
    ::InflateRect(&around, 1, 1);
    // The outline's right and bottom lines are drawn on those coordinates, one pixel outside
    // the page on every side.
    around.right -= 1;
    around.bottom -= 1;
    Frame(dc, around, GetTypeColor(kBannerFrameColour));
  }
}

void CLobbyWnd::OnMouseMove(UINT flags, CPoint point) {
  // OnSetCursor reads this flag. Windows sends WM_SETCURSOR before the matching WM_MOUSEMOVE, so
  // the cursor follows the position of the previous move.
  m_avatarHover = ::PtInRect(&m_places.avatarRect, point) ? 1 : 0;
  CWnd::OnMouseMove(flags, point);
}

BOOL CLobbyWnd::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  if (m_avatarHover == 1) {
    ::SetCursor(LoadCursorW(nullptr, IDC_HAND));
    // TRUE ends the processing here; the base handler could put another cursor over the hand.
    return TRUE;
  }
  return CWnd::OnSetCursor(wnd, hit, message);
}

void CLobbyWnd::OnLButtonDown(UINT flags, CPoint point) {
  // The link is tested first, so a point inside both rectangles opens only the link.
  if (::PtInRect(&m_places.linkRect, point)) {
    OpenQuickLink();
  } else if (::PtInRect(&m_places.avatarRect, point)) {
    // Posted, so the command runs after this click has been handled; the lobby menu sends the same
    // one.
    PostMessage(WM_COMMAND, kLobbyPersonalSettingsCommand, 0);
  }
  CWnd::OnLButtonDown(flags, point);
}

void CLobbyWnd::OpenQuickLink() {
  // Only web pages open: an address the site filled with something else is refused.
  OpenPageForUser(QuickLinkAddress(m_settings, m_ownUser.level, m_ownUser.account));
}

void CLobbyWnd::OnLobbyMenu() {
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  menu.AppendMenu(MF_STRING, kLobbyChangeLoginCommand, u"换名登录");
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING, kLobbyPersonalSettingsCommand, u"个人设置");
  POINT cursor{};
  ::GetCursorPos(&cursor);
  // Both the cursor position and the menu take screen coordinates. Without TPM_RETURNCMD the
  // choice reaches this window as WM_COMMAND.
  menu.TrackPopupMenu(TPM_LEFTBUTTON, cursor.x, cursor.y, this);
}

// An empty result means that no picture is known for this head; callers must test for it before
// loading.
CString CLobbyWnd::GetHeadImagePath(int head) const {
  const CString picture = m_headImages.FindPicture(head);
  if (picture.IsEmpty()) return CString();
  return m_skinRoot + Singleton<CEnvConfig>::Instance()->GetSkinPath() + u"/imageHeader/" +
         picture + u".bmp";
}

void CLobbyWnd::LoadAvatarImage() {
  const CString path = GetHeadImagePath(m_ownUser.headIndex);
  // Without a path the previous head image stays.
  if (!path.IsEmpty()) LoadPoolBitmap(path, m_bmpHead);
}

// Nick "Ann" with id text "1001" gives "Ann(1001)". Nothing is repainted here; the callers
// invalidate afterwards.
void CLobbyWnd::SetDisplayName() {
  m_displayName = m_ownUser.nick + u"(" + m_ownUser.idText + u")";
}

// OnLoginAnswer must have filled m_ownUser and m_sessionId before this call, since the name, head
// and page address are built from them. A relogin keeps the main page and the name, but loads the
// banner page again.
void CLobbyWnd::ShowLoggedInUser() {
  LoadAvatarImage();
  if (!m_link.relogin()) {
    const CString lobby = m_settings.GetUrl(u"lobby");
    if (!lobby.IsEmpty() && m_mainPage.m_hWnd != nullptr)
      m_mainPage.Navigate2(lobby + GetSessionIdHex());
    SetDisplayName();
  }
  const CString pictures = m_settings.GetUrl(u"lobbypic");
  if (!pictures.IsEmpty() && m_bannerPage.m_hWnd != nullptr) m_bannerPage.Navigate2(pictures);
  Invalidate(FALSE);
}
