// The lobby window's own message and timer numbers for its conversation with the lobby server,
// room entry and the requests of its pages and dialogs. Numbers keep their historic values.
#pragma once

#include "platform/base/win_types.h"

// Timers of the lobby window.
constexpr UINT kLobbyWatchTimer = 700;         // 5000 ms, repeating: connection watch, update poll
constexpr UINT kLobbyDailyMessageTimer = 701;  // 5000 ms, once: the site's daily message
constexpr UINT kLobbyReconnectTimer = 702;     // once: the login connection's next try is due
constexpr UINT kLobbyResourceTimer = 705;      // 5000 ms, repeating: resource-pack check
constexpr UINT kLobbyWatchPeriodMs = 5000;
constexpr UINT kLobbyReconnectDelayMs = 1000;
// A login connection whose reconnect fails tries again after twice the pause, at most this long,
// so a site that stays away sees no storm and one that returns is reached within seconds.
constexpr UINT kLobbyLongestReconnectDelayMs = 2000;

// To the lobby window.
constexpr UINT WM_LOBBY_OPTIONS_APPLIED = 1136;  // the options dialog applied its pages
constexpr UINT WM_LOBBY_REFRESH_USER = 1177;     // ask the site for the own balances again
constexpr UINT WM_LOBBY_LOGIN_WITH = 1194;       // wParam, lParam: heap texts (HostText) of account
                                                 // and password, freed by the lobby
constexpr UINT WM_LOBBY_STREAM_TYPE = 1200;      // wParam 1 send / 2 receive, lParam the type
constexpr UINT WM_LOBBY_USER_CHECKED = 1201;     // lParam 1 the user exists (log in), 0 not
constexpr UINT WM_LOBBY_MANUAL_MIC = 1205;       // lParam the private-mic choice
constexpr UINT WM_LOBBY_LEFT_PANEL = 1209;       // lParam 1 shows the left panel, 0 hides it
constexpr UINT WM_LOBBY_SERVER_LINE = 1216;      // lParam a heap text (HostText), freed here
constexpr UINT WM_LOBBY_VIDEO_TOOL = 1221;       // lParam the device name (the sender keeps it)

// Net states of WM_HOST_NET_STATE.
constexpr LPARAM kNetStateNormal = 0;
constexpr LPARAM kNetStateNotStable = 1;
constexpr LPARAM kNetStateReconnecting = 2;
constexpr LPARAM kNetStateNotConnected = 3;
