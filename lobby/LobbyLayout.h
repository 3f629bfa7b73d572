// LobbyLayout: the fixed places of the lobby window's face (top bar, avatar, toolbar, panel,
// splitter, pages) and the child rectangles computed from them for a client rectangle, the
// panel's shown flag and the splitter's offset. Also the texts and address of the user area.
//
// Pure values: no windows, no drawing, so the geometry can be checked without a screen.
#pragma once

#include <array>

#include "platform/base/CString.h"
#include "platform/base/win_types.h"
#include "platform/gdi/geometry.h"

struct LobbySettings;

// One element of the face. Toolbar buttons measure x from the client area's right edge.
struct LobbyElement {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  CString image;  // skin picture name, empty for elements without one
};

// The toolbar buttons in their order on the bar, with their command ids.
enum LobbyToolButton { kToolHome, kToolProxy, kToolScore, kToolCharge, kToolHelp, kToolCount };
inline constexpr UINT kLobbyToolCommands[kToolCount] = {3006, 3007, 3008, 3009, 3010};

// Child control ids of the lobby window.
inline constexpr UINT kLobbyPanelId = 3002;
inline constexpr UINT kLobbyMainPageId = 3003;
inline constexpr UINT kLobbyMenuButtonId = 3004;
inline constexpr UINT kLobbyBannerId = 3013;
inline constexpr UINT kLobbySplitterId = 3015;

// The lobby menu's commands (the avatar click raises the second one too).
inline constexpr UINT kLobbyChangeLoginCommand = 31783;
inline constexpr UINT kLobbyPersonalSettingsCommand = 31793;

// The splitter's drag range (lobby client x).
inline constexpr int kLobbySplitMin = 281;
inline constexpr int kLobbySplitMax = 484;
// The banner page needs the toolbar, its own left edge and width and a gap: a client area this
// wide or narrower hides it.
inline constexpr int kLobbyBannerMinWidth = 434 + 245 + 315 + 10;
inline constexpr int kLobbyBarHeight = 77;

struct LobbyLayout {
  LobbyElement userInfo;  // background of the user area
  LobbyElement bar;       // 1-pixel strip stretched across the top
  LobbyElement panel;     // zone list
  LobbyElement splitter;
  LobbyElement mainPage;  // w is the right margin
  LobbyElement banner;
  std::array<LobbyElement, kToolCount> tools;
  LobbyElement avatar;     // frame over the head image
  LobbyElement menu;       // the lobby menu button
  LobbyElement levelLine;  // text origin
  LobbyElement quickLink;
};

// The face's fixed table.
LobbyLayout MakeLobbyLayout();

// Where everything goes for one client rectangle (client coordinates).
struct LobbyPlaces {
  RECT linkRect{};
  RECT avatarRect{};
  RECT nameRect{};
  RECT splitter{};
  RECT panel{};  // empty while the panel is hidden
  RECT mainPage{};
  bool bannerShown = false;
  RECT banner{};
  RECT menuButton{};
  std::array<RECT, kToolCount> tools{};
  RECT mainFrame{};  // outline drawn around the main page area
};

LobbyPlaces PlaceLobby(const LobbyLayout& layout, const RECT& client, bool panelShown,
                       int splitOffset);

// "级别：" followed by the level's name, or "未知" for a level without one.
CString LevelLineText(int level);
// The quick link's caption: "快速升级", or "我要充值" above level 1.
CString QuickLinkText(int level);
// The quick link's address: the "fastlevel" page, or the "bank" page from level 2, with the
// user's name as a percent-encoded value. Empty when the site gave no such page.
CString QuickLinkAddress(const LobbySettings& settings, int level, const CString& name);
