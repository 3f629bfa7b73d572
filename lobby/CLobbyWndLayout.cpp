// The lobby window's face: the fixed table of its elements, its children (toolbar, lobby menu
// button, pages, splitter) and where they go on every resize and splitter drag.
#include "lobby/CLobbyListWnd.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/CSplitWnd.h"
#include "lobby/CSysMsgDlg.h"
#include "shell/BitmapPool.h"
#include "shell/DrawUtil.h"
#include "ui/SkinPaths.h"

namespace {

constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr int kLinkFontHeight = 12;

// The system message popup's place: the bottom right of the desktop work area.
constexpr int kPopupWidth = 240;
constexpr int kPopupHeight = 160;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

void Place(CWnd& child, const RECT& r) {
  if (child.m_hWnd != nullptr) child.MoveWindow(r.left, r.top, Width(r), Height(r), TRUE);
}

}  // namespace

bool CLobbyWnd::InitLayout() {
  m_layout = MakeLobbyLayout();
  bool all = true;
  for (auto [element, bitmap] :
       {std::pair{&m_layout.bar, &m_bmpBar}, std::pair{&m_layout.userInfo, &m_bmpUserInfo},
        std::pair{&m_layout.avatar, &m_bmpAvatarFrame}}) {
    all = LoadPoolBitmap(GetSkinImagePath(m_skinRoot, element->image), *bitmap) && all;
  }
  return all;
}

void CLobbyWnd::SetButtonSkin(const LobbyElement& element, CSkinButton& button) {
  button.SetBitmap(GetSkinImagePath(m_skinRoot, element.image), 4);
}

void CLobbyWnd::CreateFace() {
  if (m_linkFont.m_hObject == nullptr)
    m_linkFont.Attach(CreateUIFont(kLinkFontHeight, FW_BOLD, 0, false));

  m_btnMenu.Create(u"", kChildStyle, CRect(0, 0, 0, 0), this, kLobbyMenuButtonId);
  SetButtonSkin(m_layout.menu, m_btnMenu);
  for (int i = 0; i < kToolCount; ++i) {
    m_btnTools[i].Create(u"", kChildStyle, CRect(0, 0, 0, 0), this, kLobbyToolCommands[i]);
    SetButtonSkin(m_layout.tools[i], m_btnTools[i]);
  }

  m_mainPage.CreateControl(CRect(0, 0, 0, 0), this, kLobbyMainPageId);
  m_bannerPage.CreateControl(CRect(0, 0, 0, 0), this, kLobbyBannerId);
  m_bannerPage.m_bHideScrollBar = 1;

  m_pSplitter = std::make_unique<CSplitWnd>();
  m_pSplitter->Create(kChildStyle, CRect(0, 0, 10, 100), this, kLobbySplitterId);
  m_pSplitter->SetOrientation(CSplitterControl::kVertical);

  // The score button's picture carries its own label; the page it opens (the user's points and
  // rights) is named in its tooltip.
  if (m_tooltip.m_hWnd == nullptr && m_tooltip.Create(this))
    m_tooltip.AddTool(&m_btnTools[kToolScore], kRightsButtonCaption);
}

BOOL CLobbyWnd::PreTranslateMessage(MSG* msg) {
  // The tip watches the pointer only through what it is handed: without the moves over the
  // score button it never learns the pointer rests there.
  if (msg != nullptr && msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST &&
      m_tooltip.m_hWnd != nullptr)
    m_tooltip.RelayEvent(msg);
  return CWnd::PreTranslateMessage(msg);
}

void CLobbyWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  LayoutChildren();
}

void CLobbyWnd::LayoutChildren() {
  CRect rc;
  GetClientRect(&rc);
  m_places = PlaceLobby(m_layout, rc, m_leftPanelShown != 0, m_splitOffset);

  if (m_pSplitter && m_pSplitter->m_hWnd != nullptr) {
    m_pSplitter->SetRange(kLobbySplitMin, kLobbySplitMax);
    Place(*m_pSplitter, m_places.splitter);
  }
  if (m_pListWnd) Place(*m_pListWnd, m_places.panel);
  Place(m_mainPage, m_places.mainPage);

  if (m_bannerPage.m_hWnd != nullptr) {
    m_bannerPage.ShowWindow(SW_HIDE);
    if (m_places.bannerShown) m_bannerPage.ShowWindow(SW_SHOW);
    Place(m_bannerPage, m_places.banner);
  }

  Place(m_btnMenu, m_places.menuButton);
  for (int i = 0; i < kToolCount; ++i) Place(m_btnTools[i], m_places.tools[i]);

  PlaceSysMsgDialog();
  Invalidate(FALSE);
}

void CLobbyWnd::PlaceSysMsgDialog() {
  if (m_pSysMsgDlg == nullptr || m_pSysMsgDlg->m_hWnd == nullptr) return;
  CWnd* main = GetParent();
  const bool main_shown = main != nullptr && main->IsWindowVisible() && !main->IsIconic();
  CRect room;
  const bool room_shown = m_hShownRoom != nullptr && ::IsWindow(m_hShownRoom) &&
                          ::IsWindowVisible(m_hShownRoom) && !::IsIconic(m_hShownRoom) &&
                          ::GetWindowRect(m_hShownRoom, &room);
  // Placed to be read: a shown popup also comes back over the windows the desktop raised
  // meanwhile (the main window restored after a room), without taking the keyboard.
  UINT flags = SWP_NOACTIVATE;
  if (!m_pSysMsgDlg->IsWindowVisible()) flags |= SWP_NOZORDER;
  if (!main_shown && !room_shown && m_sysMsgPlaced) {
    // Its place follows the main window's status strip: the minimised main window's restore
    // finds it where it was.
    if (m_pSysMsgDlg->IsWindowVisible())
      m_pSysMsgDlg->SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, flags | SWP_NOMOVE | SWP_NOSIZE);
    return;
  }
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const CSize size(kPopupWidth, kPopupHeight);
  CRect place(CPoint(work.right - 2 - size.cx, work.bottom - 2 - size.cy), size);
  // The main window's status strip (its rows under the lobby: the notice and the network state)
  // stays readable: a popup that would cover it sits just above it instead.
  if (main_shown && IsWindowVisible()) {
    CRect frame, lobby, covered;
    main->GetWindowRect(&frame);
    GetWindowRect(&lobby);
    const CRect strip(frame.left, lobby.bottom, frame.right, frame.bottom);
    if (covered.IntersectRect(&place, &strip) && lobby.bottom - 2 - size.cy >= work.top)
      place.OffsetRect(0, lobby.bottom - 2 - place.bottom);
  }
  // A room keeps its buttons along its bottom and at its caption's right end.
  CRect covered;
  if (room_shown && covered.IntersectRect(&place, &room)) {
    const CRect corners[] = {
        CRect(CPoint(work.left + 2, work.bottom - 2 - size.cy), size),
        CRect(CPoint(work.right - 2 - size.cx, work.top + 2), size),
        CRect(CPoint(work.left + 2, work.top + 2), size),
    };
    place = corners[2];
    for (const CRect& corner : corners) {
      if (!covered.IntersectRect(&corner, &room)) {
        place = corner;
        break;
      }
    }
  }
  m_pSysMsgDlg->SetWindowPos(&CWnd::wndTopMost, place.left, place.top, size.cx, size.cy, flags);
  m_sysMsgPlaced = true;
}

void CLobbyWnd::OnSplitterNotify(NMHDR* header, LRESULT* result) {
  OnSplitterMoved(reinterpret_cast<SplitterMoveNotify*>(header)->delta);
  *result = 0;
}

void CLobbyWnd::OnSplitterMoved(int delta) {
  m_splitOffset += delta;
  CRect rc;
  GetClientRect(&rc);
  // A drag only happens while the panel is shown.
  const LobbyPlaces places = PlaceLobby(m_layout, rc, true, m_splitOffset);
  if (m_pListWnd) Place(*m_pListWnd, places.panel);
  Place(m_mainPage, places.mainPage);
  if (m_pSplitter) Place(*m_pSplitter, places.splitter);
  m_places.splitter = places.splitter;
  m_places.panel = places.panel;
  m_places.mainPage = places.mainPage;
  m_places.mainFrame = places.mainFrame;
  Invalidate(FALSE);
}

void CLobbyWnd::NavigateBannerOnce() {
  if (m_bannerNavigated || m_bannerPage.m_hWnd == nullptr) return;
  m_bannerNavigated = true;
  if (!m_settings.bannerUrl.IsEmpty()) m_bannerPage.Navigate2(m_settings.bannerUrl);
}
