#include "room/core/CChatRoomWnd.h"

#include <random>

#include "client/CheckedFormat.h"
#include "platform/base/profile.h"
#include "platform/base/tick_clock.h"
#include "room/core/RoomNotifyMessages.h"
#include "room/core/RoomSessionMessages.h"
#include "room/core/RoomViews.h"
#include "room/media/AvMedia.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "shell/FileUtil.h"
#include "ui/SkinPaths.h"

BEGIN_MESSAGE_MAP(CChatRoomWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_PAINT()
ON_NOTIFY(SPN_MOVED, kSplitterId, OnSplitterMoved)
ON_WM_TIMER()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_HOST_ENTER_ROOM, OnHostEnterRoom)
ON_MESSAGE(WM_HOST_ENTER_ROOM_RELAY, OnHostEnterRoomRelay)
ON_MESSAGE(WM_HOST_URL_TABLE, OnHostUrlTable)
ON_MESSAGE(WM_ROOM_LEAVE, OnRoomLeave)
ON_MESSAGE(WM_ROOM_STATUS_TIMEOUT, OnEntryTimedOut)
ON_MESSAGE(WM_ROOM_CLOSED_BY_SERVER, OnRoomClosedByServer)
ON_MESSAGE(WM_ROOM_KICKED_BOX, OnKickedBox)
ON_MESSAGE(WM_ROOM_LOGIN_SLICE, OnLoginSlice)
ON_MESSAGE(WM_ROOM_RELEASE_SLICE, OnReleaseSlice)
ON_MESSAGE(WM_ROOM_MEMBER_CHANGES, OnMemberChanges)
ON_MESSAGE(WM_PASTE_NOTICE, OnPasteNotice)
END_MESSAGE_MAP()

CChatRoomWnd::CChatRoomWnd() {
  for (size_t i = 0; i < m_icbmDlg.size(); ++i) m_icbmDlg[i].m_nPropId = kWorldPropIds[i];
  for (CString& header : m_viewHeaders) header = kRoomPageHeader;
  m_chatFont = ChatFontOf(m_roomSettings);
  m_chatColor = m_roomSettings.rgb;
  // Two windows made in the same millisecond may start at the same serial; the server only
  // needs the serials of one connection to differ.
  std::minstd_rand random(GetTickCount());
  m_giftSerial = static_cast<uint32_t>(random() % 100000);
  RegisterHandlers();
}

CChatRoomWnd::~CChatRoomWnd() {
  if (g_CurrentRoomWnd == this) g_CurrentRoomWnd = nullptr;
  DestroyMikes();
  // The panel is destroyed after the member list it reads: it is emptied and reads no more.
  m_memberWnd.m_content.ReadRecords(nullptr);
  // So are the dialogs that list the room's members.
  m_groupGiftDlg.SetMembers({}, CString());
  m_checkWnd.SetCandidates(std::vector<MemberItem>{}, 0);
  // A session still here (the window was never created or destroyed) is closed by its own
  // destructor, so nothing outlives the room.
}

void CChatRoomWnd::RegisterHandlers() {
  m_dispatch.On<0x110, &CChatRoomWnd::OnChatNotify>();
  RegisterSessionHandlers(m_dispatch);
  RegisterAnswerHandlers(m_dispatch);
  RegisterNotificationHandlers(m_dispatch);
  RegisterMediaHandlers(m_dispatch);
}

BOOL CChatRoomWnd::CreateInHost(CWnd* host) {
  return Create(nullptr, nullptr, kStyle, CRect(0, 0, 0, 0), host, kControlId);
}

void CChatRoomWnd::DestroyMikes() {
  for (auto& mike : m_mikes) {
    if (!mike) continue;
    mike->DestroyWindow();
    mike.reset();
  }
}

void CChatRoomWnd::ShutDown() {
  if (m_shutDown) return;
  m_shutDown = true;
  AvMedia::Shutdown();
  if (m_pOwnUser != nullptr) LoadSaveRoomSettings(m_pOwnUser->idText, 0);
  DestroyMikes();
  CloseSession();
  m_recovery.End();
  m_chatQueue.Clear();
  if (m_chatTimerRunning && m_hWnd != nullptr) KillTimer(ROOM_TIMER_CHAT_QUEUE);
  m_chatTimerRunning = false;
}

void CChatRoomWnd::OnDestroy() {
  ShutDown();
  CWnd::OnDestroy();
}

void CChatRoomWnd::PostNcDestroy() {
  // The plug-in owns and deletes the object.
}

void CChatRoomWnd::OnTimer(UINT_PTR id) {
  if (id == ROOM_TIMER_CHAT_QUEUE) {
    OnChatQueueTimer();
    return;
  }
  OnRoomTimer(id);
}

LRESULT CChatRoomWnd::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message >= WM_SESSION_BASE && message <= kLastSessionMessage) {
    OnSessionMessage(message, wparam, lparam);
    return 0;
  }
  LRESULT result = 0;
  if (RouteWindowMessage(message, wparam, lparam, &result)) return result;
  return CWnd::DefWindowProc(message, wparam, lparam);
}
