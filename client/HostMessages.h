// The host messages: the numbers the plug-ins (lobby, chat room) and their windows exchange
// with the main window through their host callback, and the messages the main window passes
// on. Numbers keep their historic values; several are reused with another meaning by other
// windows (1135 is also the login dialog's request, 1204 also the room's leave command), so a
// number alone never says who owns its arguments: the receiving window does.
//
// HostCallback carries pointer-sized arguments: heap records, heap texts and the address of a
// caller's answer travel in them.
#pragma once

#include "platform/base/win_types.h"

using HostCallback = void (*)(UINT message, WPARAM wparam, LPARAM lparam);

// To the main window (and, passed on, to the plug-ins and the room host window).
constexpr UINT WM_HOST_ENTER_ROOM = 1125;        // wParam ServerEntry*, lParam RoomEntry* (owned)
constexpr UINT WM_LOBBY_RELOGIN = 1132;          // to the lobby: back to the login (wParam, lParam)
constexpr UINT WM_HOST_STATUS = 1135;            // wParam kind, lParam step
constexpr UINT WM_HOST_ENTER_ROOM_RELAY = 1138;  // as 1125
constexpr UINT WM_HOST_STATUS_TIMEOUT = 1139;    // lParam mode
constexpr UINT WM_LOBBY_STATUS_TIMEOUT = 1139;   // to the lobby: the popup gave up (lParam mode)
constexpr UINT WM_ROOM_STATUS_TIMEOUT = 1139;    // to the room plug-in (sent): see kRoomWasEntered
constexpr UINT WM_HOST_URL_TABLE = 1140;         // wParam URL table, lParam user (lobby-owned)
constexpr UINT WM_HOST_ROOM_ENTERED = 1144;      // lParam result
constexpr UINT WM_ROOM_ADMIN_PAGE = 1151;        // to the room plug-in: room administration
constexpr UINT WM_HOST_MESSAGE_TEXT = 1153;      // wParam 1 = upgrade link, lParam heap text
constexpr UINT WM_ROOM_STATUS_EVENT = 1162;      // wParam kind, lParam value
constexpr UINT WM_HOST_ASK_ENTER = 1168;         // sent: wParam kind, lParam HWND* answer
constexpr UINT WM_HOST_NET_STATE = 1171;         // wParam 1 main / 2 room, lParam state
constexpr UINT WM_HOST_ADD_FAVOURITE = 1172;
constexpr UINT WM_HOST_FAVOURITE_ANSWER = 1173;  // lParam result
constexpr UINT WM_ROOM_OPEN_PAGE = 1174;         // wParam, lParam select the page
constexpr UINT WM_LOBBY_CHANGE_SCORE = 1176;     // lParam heap text
constexpr UINT WM_HOST_POINTS_ANSWER = 1177;     // lParam result
constexpr UINT WM_HOST_ELSEWHERE_LOGIN = 1178;   // lParam 1 = close the room
constexpr UINT WM_ROOM_SET_STRING = 1180;        // lParam heap text
constexpr UINT WM_ROOM_SHOW_ADMIN_PAGE = 1182;   // lParam heap URL text
constexpr UINT WM_HOST_ROOM_TYPE = 1187;         // lParam kind (1 chat room, 2 ten-seat room)
constexpr UINT WM_HOST_ROOM_REQUEST = 1189;      // lParam heap text of a room request
constexpr UINT WM_LOBBY_ROOM_STATUS = 1192;      // to the lobby: (5, value) of a room status
constexpr UINT WM_ROOM_TO_HOST = 1196;
constexpr UINT WM_ROOM_DISCONNECTED = 1197;
constexpr UINT WM_LOBBY_LAUNCH_TEXT = 1198;  // to the lobby: lParam heap text (handed over)
constexpr UINT WM_HOST_RUN_DIALOG = 1204;    // lParam heap CDialog* (run modally, deleted)
constexpr UINT WM_ROOM_LEAVE = 1204;         // to the room plug-in: leave now (0, 0)
constexpr UINT WM_HOST_MARQUEE = 1208;       // lParam heap URL text
constexpr UINT WM_HOST_SKIN_CHANGED = 1213;  // wParam, lParam icon id
constexpr UINT WM_HOST_ROOM_1224 = 1224;     // passed on to the room as it stands
constexpr UINT WM_HOST_USER_IDX = 1359;      // lParam user number
// To the lobby: a room came up, went, or the main window came back (0, the shown room's window
// or null); the system message popup finds its place again, clear of the room.
constexpr UINT WM_LOBBY_PLACE_POPUP = 1229;

// The room's answer to WM_ROOM_STATUS_TIMEOUT when its entry had already logged in and is being
// shown: the popup's time-out is stale. Any other answer: the entry under way was ended.
constexpr LRESULT kRoomWasEntered = 1;

// The range every host message lies in.
constexpr UINT kFirstHostMessage = 1125;
constexpr UINT kLastHostMessage = 1359;
