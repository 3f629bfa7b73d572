// Pieces the world-prop, world big-gift and short-message dialogs share on screen: the count
// box's presets, the notes they show for refusals they make themselves, whether the room can
// send at all, the group-option check mark and the frames around the edits. UI thread only.
#pragma once

#include "platform/gdi/CDC.h"
#include "platform/wnd/CWnd.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CComBoxEx.h"

class CChatRoomWnd;

// The text of a control with a window; empty otherwise.
CString ComboTextOf(const CWnd& control);
// Whether the room has a connection its senders can use.
bool RoomCanSend(const CChatRoomWnd& room);
// The note of a send refused because the room has no connection.
CString NotConnectedNote();
// The note of a count outside 1 to 9999.
CString BadCountNote();
// The colour a note is drawn in: a refusal red, a confirmation (a target found) green.
COLORREF NoteColour(bool refusal);
// The empty (22 x 22, left half of `check`) or ticked (right half) mark at x, level with the
// label of the row that starts at y (ui/CheckPicture.h); a plain box when the picture is missing.
void DrawCheckMark(CDC* dc, const CBitmapEx& check, int x, int y, bool ticked);
// A one-pixel frame in chat colour 0 one pixel outside the control's place; nothing for an
// empty place.
void FrameControl(CDC* dc, const RECT& client, const ButtonSkin& place);
