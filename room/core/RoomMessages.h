// The room window's own messages: what its views, panels, dialogs, mike windows, the media
// engine and the IP lookup worker send or post to it. Host messages (HostMessages.h), the HTML
// views' link messages (CHtmlCtrl.h) and the session's messages (KyComSession.h) keep their own
// headers.
//
// Posted texts: WM_ROOM_NOTICE_TEXT and WM_ROOM_SYSTEM_TEXT carry a heap text made with
// NewHostText and are posted with FreeQueuedHostText as their freer: the room frees the text
// when it handles the message, the queue when the room window goes first. WM_ROOM_SYSTEM_TEXT is
// plain text: the room escapes it. WM_AV_SNAPSHOT carries a heap picture (below). Every other
// pointer in these messages is sent, not posted, and stays the sender's.
#pragma once

#include <cstddef>

#include "client/OptionMessages.h"  // WM_ITEM_CHOSEN (0x466) and the audio page messages
#include "client/RoomMediaDialog.h"  // WM_ROOM_FORWARD_MEDIA (0x483)
#include "platform/base/win_types.h"

constexpr UINT WM_ROOM_RESIZE_VIEWS = 0x4E;           // WM_NOTIFY of control 1015
static_assert(WM_ITEM_CHOSEN == 0x466);              // 0, FaceItem* (sent)
constexpr UINT WM_ROOM_USE_ITEM = 0x467;              // target id, GiftItem* (sent)
constexpr UINT WM_ROOM_FONT_CHANGED = 0x469;          // 0 + LOGFONTW*, or 1 + COLORREF (sent)
constexpr UINT WM_FACE_MAP = 0x4BF;                   // 0, const FaceMapSnapshot* (sent)
constexpr UINT WM_ROOM_NOTICE_TEXT = 0x475;           // view selector 0..5 (+ kind), heap text
constexpr UINT WM_ROOM_USER_ACTION = 0x476;           // action 0..4, user id
constexpr UINT WM_ROOM_SEND_HORN = 0x477;             // 0 show / 1 send, text (sent)
constexpr UINT WM_ROOM_TOGGLE_FONT_BAR = 0x479;       //
constexpr UINT WM_ROOM_SHOW_HORN_DLG = 0x47A;         //
constexpr UINT WM_ROOM_SHOW_BROADCASTS = 0x47B;       // window or 0, selector 0..2
constexpr UINT WM_ROOM_SETTINGS_MENU = 0x47C;         // tool 1..8
constexpr UINT WM_ROOM_MIC_MENU = 0x47E;              //
constexpr UINT WM_ROOM_OWNER_MENU = 0x47F;            //

constexpr UINT WM_ROOM_USER_MENU = 0x486;             // -, user id
constexpr UINT WM_ROOM_MIKE_MENU = 0x488;             // kind, user id
constexpr UINT WM_ROOM_SHOW_OPTION_DLG = 0x48B;       //
constexpr UINT WM_ROOM_RELOAD_TIPS = 0x48D;           //
constexpr UINT WM_ROOM_ADMIN_REQUEST = 0x48E;         // 1..3, user id
constexpr UINT WM_ROOM_PERSONAL_MIC_REQUEST = 0x48F;  // -, std::vector<MemberItem>* (sent)
constexpr UINT WM_ROOM_SHOW_GIFT_DETAIL = 0x492;      //
constexpr UINT WM_ROOM_EXCHANGE_RESULT = 0x499;       // score, result
constexpr UINT WM_ROOM_SYSTEM_TEXT = 0x49B;           // -, heap text
constexpr UINT WM_ROOM_SHOW_MEDIA_DLG = 0x49F;        //
constexpr UINT WM_ROOM_MEDIA_SETTING = 0x4A0;         // and 0x4A1: passed on to the media dialog
constexpr UINT WM_ROOM_MEDIA_SETTING2 = 0x4A1;        //
constexpr UINT WM_ROOM_SET_ONLINE_STATE = 0x4B7;      //
constexpr UINT WM_ROOM_DIALOG_LOOKUP = 0x4BB;         // asking dialog (CWnd*), text (sent)
constexpr UINT WM_ROOM_WORLD_LOOKUP = 0x4BC;          // user id, text (sent)
constexpr UINT WM_ROOM_ROOM_LOOKUP = 0x4BE;           // room number
constexpr UINT WM_ROOM_SNAPSHOT_SAVED = 0x4C4;        //
constexpr UINT WM_ROOM_FORWARD_FACE_MAP = 0x4C8;      // 0, const FaceMapSnapshot* (sent)
constexpr UINT WM_ROOM_SEAL_REQUEST = 0x4CD;          // -, GiftItem* (sent); returns the send
constexpr UINT WM_AV_MIKE_STATE = 0x3401;             // CAvMikeCtrl*, flags
constexpr UINT WM_AV_PREVIEW_STATE = 0x3402;          // 0 or 1, 1 or 2
constexpr UINT WM_AV_PRIVATE_MIKE = 0x3403;           // CAvMikeCtrl*, value
constexpr UINT WM_AV_SNAPSHOT = 0x3404;               // byte count, buffer
constexpr UINT WM_AV_CAPTURED_FRAME = 0x3405;         // pixels, BITMAPINFOHEADER* (sent)
constexpr UINT WM_AV_MIKE_BUTTON = 0x3406;            // button 1..3, CAvMikeCtrl*
constexpr UINT WM_AV_CAPTURE_STARTED = 0x3407;        //
constexpr UINT WM_AV_DECODER_EVENT = 0x3408;          // value
constexpr UINT WM_AV_SEND_MIC_STATE = 0x3409;         //

// WM_AV_SNAPSHOT carries its picture as a heap copy (lParam, wParam the byte count) that the
// room frees; every snapshot has its own copy.
LPARAM NewSnapshotBuffer(const void* bytes, size_t count);
void FreeSnapshotBuffer(LPARAM buffer);
// The queue's freer of a posted WM_AV_SNAPSHOT (platform/wnd/posted_records.h).
void FreeQueuedSnapshot(UINT message, WPARAM bytes, LPARAM buffer);
