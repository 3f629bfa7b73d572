/*
 * Calculates where the lobby's parts go and what its level line and link say, without touching a
 * window. MakeLobbyLayout supplies fixed design numbers, and PlaceLobby turns them into rectangles
 * for one client area, panel state and splitter offset. An element's numbers do not always mean
 * position and size: some are distances from the right edge or amounts to subtract. The text
 * functions at the end depend only on level, settings and name.
 */
#include "lobby/LobbyLayout.h"

#include "client/LobbySettings.h"
#include "client/UserLevel.h"
#include "shell/CTextConfig.h"

namespace {

constexpr UINT kLevelLabelId = 10035;
constexpr UINT kUnknownLevelId = 10045;
constexpr UINT kQuickLevelId = 10051;
constexpr UINT kRechargeId = 10057;

// Top and bottom margins of the panel, the splitter and the main page.
constexpr int kAreaTop = 81;
// Taken from the full client height, so it covers the 81 pixels above the area and one below: a
// client 700 high gives 618, from 81 to 699.
constexpr int kAreaBottomMargin = 82;

RECT Rect(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

// Suits only elements measured from the client's top-left corner.
RECT Offset(const LobbyElement& e, const RECT& client) {
  return Rect(client.left + e.x, client.top + e.y, e.w, e.h);
}

}  // namespace

LobbyLayout MakeLobbyLayout() {
  LobbyLayout l;
  l.userInfo = {0, 0, 240, 70, u"userinfobg.bmp"};
  l.bar = {0, 0, 1, kLobbyBarHeight, u"lobbybar.bmp"};
  l.panel = {1, kAreaTop, 280, kAreaBottomMargin, {}};
  l.splitter = {281, kAreaTop, 10, kAreaBottomMargin, {}};
  // The third number is what the page leaves free of the client width: 292 on its left and 2 on
  // its right.
  l.mainPage = {292, kAreaTop, 294, kAreaBottomMargin, {}};
  l.banner = {245, 6, 315, 54, {}};
  // For the tools x counts leftwards from the client's right edge. Steps of 86 equal the button
  // width, so they touch: in a client 1000 wide Home covers 566 to 652 and Proxy starts at 652.
  l.tools[kToolHome] = {434, 0, 86, 67, u"btnLobbyHome.bmp"};
  l.tools[kToolProxy] = {348, 0, 86, 68, u"btnLobbyProxy.bmp"};
  l.tools[kToolScore] = {262, 0, 86, 68, u"btnLobbyScore.bmp"};
  l.tools[kToolCharge] = {176, 0, 86, 68, u"btnLobbyCharge.bmp"};
  l.tools[kToolHelp] = {90, 0, 86, 68, u"btnLobbyHelp.bmp"};
  // From here positions build on earlier ones, so the order of assignments matters: avatar at (8,
  // 6), menu at (71, 14), level line at (71, 44), quick link at (156, 44).
  l.avatar = {l.userInfo.x + 8, l.userInfo.y + 6, 58, 58, u"headerMask.bmp"};
  l.menu = {l.avatar.x + l.avatar.w + 5, l.avatar.y + 8, 13, 13, u"btnLobbyMenu.bmp"};
  l.levelLine = {l.menu.x, l.menu.y + 30, 0, 0, {}};
  l.quickLink = {l.menu.x + 85, l.menu.y + 30, 60, 20, {}};
  return l;
}

LobbyPlaces PlaceLobby(const LobbyLayout& l, const RECT& rc, bool panelShown, int splitOffset) {
  LobbyPlaces p;
  p.linkRect = Offset(l.quickLink, rc);
  p.avatarRect = Offset(l.avatar, rc);
  p.menuButton = Offset(l.menu, rc);
  p.nameRect = Rect(p.menuButton.left + l.menu.w + 5, p.menuButton.top + 1, 130, 20);

  const int areaHeight = rc.bottom - kAreaBottomMargin - rc.top;
  const int top = rc.top + kAreaTop;
  // The offset widens the panel, shifts the bar and narrows the page by the same amount, so the
  // page's right edge stays put. In a client 1000 wide the page runs from 292 to 998; with an
  // offset of 40 it runs from 332 to 998.
  if (panelShown) {
    p.splitter = Rect(rc.left + l.splitter.x + splitOffset, top, l.splitter.w, areaHeight);
    p.panel = Rect(rc.left + l.panel.x, top, l.panel.w + splitOffset, areaHeight);
    p.mainPage = Rect(rc.left + l.mainPage.x + splitOffset, top,
                      rc.right - l.mainPage.w - splitOffset - rc.left, areaHeight);
    p.mainFrame =
        RECT{l.mainPage.x + splitOffset + rc.left - 1, top - 1, rc.right - 1, rc.bottom - 1};
  } else {
    // The bar stays at the left edge with its toggle; the page takes the panel's room.
    p.splitter = Rect(rc.left + 1, top, l.splitter.w, areaHeight);
    p.panel = RECT{0, 0, 0, 0};
    // The split offset is ignored while the panel is hidden: in a client 1000 wide the bar covers
    // 1 to 11 and the page 12 to 999.
    p.mainPage = Rect(rc.left + 1 + l.splitter.w + 1, top,
                      rc.right - 1 - l.splitter.w - rc.left - 2, areaHeight);
    p.mainFrame = RECT{rc.left + 1 + l.splitter.w, top - 1, rc.right - 1, rc.bottom - 1};
  }

  // A client exactly kLobbyBannerMinWidth wide shows no banner; its rectangle is filled in either
  // way.
  p.bannerShown = kLobbyBannerMinWidth < rc.right - rc.left;
  p.banner = Offset(l.banner, rc);

  for (int i = 0; i < kToolCount; ++i)
    p.tools[i] = Rect(rc.right - l.tools[i].x, rc.top, l.tools[i].w, l.tools[i].h);
  return p;
}

CString LevelLineText(int level) {
  CString name = UserLevel::Name(level);
  if (name.IsEmpty()) name = LoadResString(kUnknownLevelId);
  return LoadResString(kLevelLabelId) + name;
}

// Must split levels at the same point as QuickLinkAddress: up to 1 the quick-level text goes with
// "fastlevel", from 2 the recharge text goes with "bank".
CString QuickLinkText(int level) { return LoadResString(level > 1 ? kRechargeId : kQuickLevelId); }

CString QuickLinkAddress(const LobbySettings& settings, int level, const CString& name) {
  const CString page = settings.GetUrl(level >= 2 ? u"bank" : u"fastlevel");
  // An empty result means there is no page to open. Otherwise the name is appended directly, so
  // the configured address must end where that value belongs.
  if (page.IsEmpty()) return CString();
  return page + QueryValue(name);
}
