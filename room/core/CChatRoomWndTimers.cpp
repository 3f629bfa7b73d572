// The room's timers (all but the chat queue's): the watchdog and the reconnect it asks for,
// the media address request, refreshes, the marquee, bulletin repeats and the hover buttons.
#include <algorithm>
#include <cstdio>

#include "client/CheckedFormat.h"
#include "client/HostMessages.h"
#include "platform/base/tick_clock.h"
#include "platform/wnd/input.h"
#include "room/core/CChatRoomWnd.h"
#include "room/media/AvMedia.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "shell/Singleton.h"
#include "ui/SkinPaths.h"

namespace {

constexpr uint32_t kMediaAddressType = 0x11E;
constexpr uint16_t kMediaPort = 10010;
constexpr UINT kNetworkLostString = 10341;
constexpr UINT kMarqueeEndMessage = 0x4BA;
constexpr uint32_t kProbeType = 28;       // a keep-alive
constexpr uint32_t kLoginCheckType = 34;  // the platform list
constexpr int kAudioOff = 2;

constexpr WCHAR kReconnectLine[] =
    u"<dt><font style=\"font-size:13px\" color=\"#FF0000\"><b>【系统提示】: </b>"
    u"房间已断开，正在重连。。。。</font></dt>";
constexpr WCHAR kRepeatTemplate[] =
    u"<dt style=\"float:left;padding:0 10px 0 0\"><img src=\"file://%s\\broad\\icon_fang.gif\" "
    u"alt=\"房间公告\" /></dt><dt style=\"float:left\"><font style=\"line-height: 22px; "
    u"margin-bottom: 5px;color:#006699; font-size:14px\" face=\"simsun\">%s</font></dt><dt></dt>"
    u"<div style=\"clear:both\"></div>";

// The part before the last marker; -1 when the text has no marker (an empty marker is none).
int LastMarker(const CString& text, const CString& marker) {
  if (marker.IsEmpty()) return -1;
  int last = -1;
  for (int at = text.Find(marker.GetString()); at >= 0;
       at = text.Find(marker.GetString(), at + marker.GetLength()))
    last = at;
  return last;
}

const gep_msg_empty kEmptyProbe;

}  // namespace

void CChatRoomWnd::StartRoomTimer(UINT_PTR id, UINT interval) {
  if (m_hWnd == nullptr) return;
  KillTimer(id);
  SetTimer(id, interval, nullptr);
}

void CChatRoomWnd::OnRoomTimer(UINT_PTR id) {
  switch (id) {
    case ROOM_TIMER_GIFT_ANIMATION:
      OnGiftAnimationTick();
      break;
    case ROOM_TIMER_WATCHDOG:
      OnWatchdogTick();
      break;
    case ROOM_TIMER_MEDIA_ADDRESS: {
      if (m_pSession && m_pSession->connection() != nullptr) {
        gep_msg_286 ask;
        ask.server.status =
            m_pOwnUser != nullptr ? static_cast<uint8_t>(m_pOwnUser->recvStreamType) : 0;
        ask.server.port = kMediaPort;
        ask.server.addr = u"0.0.0.0";
        m_pSession->Send(kMediaAddressType, &ask);
      }
      KillTimer(id);
      break;
    }
    case ROOM_TIMER_TOOL_REFRESH:
      if (m_toolWnd.HasWindow()) m_toolWnd.Invalidate(FALSE);
      KillTimer(id);
      break;
    case ROOM_TIMER_RESUME_DECODE:
      for (int i = 0; i < kMikeSlotCount; ++i)
        if (m_mikes[i]) AvMedia::PlayPause(i, m_mikes[i]->GetState() & ~kAudioOff);
      KillTimer(id);
      break;
    case ROOM_TIMER_MARQUEE:
      OnMarqueeTimer();
      break;
    case ROOM_TIMER_MARQUEE_END:
      KillTimer(id);
      if (CWnd* host = GetParent()) host->PostMessage(kMarqueeEndMessage, 0, 0);
      break;
    case ROOM_TIMER_RECOVERY:
      KillTimer(id);
      RunRecovery();
      break;
    case ROOM_TIMER_BULLETIN_REPEAT: {
      const CString marker = GetConfigText(u"IDS_VERSION_BROAD_GUID");
      const CString skin = HtmlEscapeAttribute(GetSkinRootFolder() +
                                               Singleton<CEnvConfig>::Instance()->GetSkinPath());
      for (const RoomBulletin& bulletin : m_currentRoom.bulletins) {
        const int last = LastMarker(bulletin.text, marker);
        if (last < 0) continue;
        AppendHtml(FormatChecked(kRepeatTemplate, {skin, HtmlEscape(bulletin.text.Left(last))}), 0,
                   LineKind::kNotice);
      }
      break;
    }
    case ROOM_TIMER_HOVER:
      OnHoverTimer();
      break;
    default:
      break;
  }
}

// ---- Watchdog and recovery --------------------------------------------------------------------

void CChatRoomWnd::OnWatchdogTick() {
  m_serverClock += 5;
  // A lost connection is shown as lost until a new login is accepted: "normal" on every pass
  // would hide the outage for as long as it lasts, even while the connection stays open to a
  // server that no longer answers.
  PostNetState();
  switch (m_recovery.Look(GetTickCount64())) {
    case RoomRecovery::Verdict::kUnstable:
      if (m_hMainWnd != nullptr)
        ::PostMessageW(m_hMainWnd, WM_HOST_NET_STATE, 2,
                       static_cast<LPARAM>(RoomRecovery::Header::kUnstable));
      break;
    case RoomRecovery::Verdict::kNetworkLost:
      // The room has said the network is gone: so says the header until a login is accepted.
      PostNetState();
      if (m_html[kChatView1].m_hWnd != nullptr) {
        AppendHtml(LoadResString(kNetworkLostString), 1, LineKind::kNotice);
        m_recovery.Told();
      }
      break;
    case RoomRecovery::Verdict::kNone:
      break;
  }
  RunRecovery();
}

void CChatRoomWnd::PostNetState() {
  if (m_hMainWnd != nullptr)
    ::PostMessageW(m_hMainWnd, WM_HOST_NET_STATE, 2, static_cast<LPARAM>(m_recovery.header()));
}

void CChatRoomWnd::RunRecovery() {
  const uint64_t now = GetTickCount64();
  for (;;) {
    const RoomRecovery::Step step = m_recovery.Next(now);
    if (step == RoomRecovery::Step::kNone) break;
    if (step == RoomRecovery::Step::kAsk) {
      // A lobby that logged the user out has nobody to enter the room for.
      if (m_reconnectAllowed == 0 || (m_pOwnUser != nullptr && m_pOwnUser->loggedIn == 0)) break;
      AskForReconnect();
    } else if (step == RoomRecovery::Step::kLogin) {
      SendRoomLogin();
    } else if (step == RoomRecovery::Step::kProbe && m_pSession) {
      // On an entry's connection, before or behind its login; on a logged-in one, after a
      // keep-alive period without an answer.
      m_pSession->Send(kProbeType, &kEmptyProbe);
    } else if (step == RoomRecovery::Step::kCheck && m_pSession) {
      // Answered with the list only on a connection whose login the server took.
      m_pSession->Send(kLoginCheckType, &kEmptyProbe);
    }
  }
  ScheduleRecovery();
}

void CChatRoomWnd::ScheduleRecovery() {
  if (m_hWnd == nullptr) return;
  KillTimer(ROOM_TIMER_RECOVERY);
  const uint64_t due = m_recovery.NextDue();
  if (due == 0) return;
  const uint64_t now = GetTickCount64();
  SetTimer(ROOM_TIMER_RECOVERY, due > now ? static_cast<UINT>(due - now) : 1, nullptr);
}

void CChatRoomWnd::RestartRecovery() {
  CloseSession();
  m_recovery.Restart(GetTickCount64());
  RunRecovery();
}

void CChatRoomWnd::AskForReconnect() {
  ++m_reconnectAsks;
  std::fprintf(stderr, "room: connection lost, asking the lobby for the room again (%d)\n",
               m_reconnectAsks);
  // The line says the room is disconnected: the header says so from now on, not at the
  // watchdog's next pass.
  if (room_lost()) PostNetState();
  if (m_hMainWnd != nullptr) ::PostMessageW(m_hMainWnd, WM_ROOM_DISCONNECTED, 0, 0);
  if (m_html[kChatView1].m_hWnd != nullptr) {
    AppendHtml(kReconnectLine, 1, LineKind::kNotice);
    m_recovery.Told();
  }
}

void CChatRoomWnd::PauseMikeSound() {
  for (int i = 0; i < kMikeSlotCount; ++i)
    if (m_mikes[i]) AvMedia::PlayPause(i, m_mikes[i]->GetState() | kAudioOff);
}

// ---- Hover buttons (the marquee timer 205 is the banner's: CChatRoomWndBanner.cpp) -------

void CChatRoomWnd::OnHoverTimer() {
  const bool all_exist = std::all_of(m_skinButtons.begin(), m_skinButtons.begin() + 4,
                                     [](const CSkinButton& b) { return b.m_hWnd != nullptr; });
  if (!all_exist) {
    m_hoverArea = 0;
    return;
  }
  for (int i = 0; i < 4; ++i) m_skinButtons[i].ShowWindow(SW_HIDE);
  POINT cursor{};
  GetCursorPos(&cursor);
  auto inside = [&cursor](const CHtmlCtrl& view, RECT* rect) {
    if (view.m_hWnd == nullptr || !view.IsWindowVisible()) return false;
    view.GetWindowRect(rect);
    return cursor.x >= rect->left && cursor.x < rect->right && cursor.y >= rect->top &&
           cursor.y < rect->bottom;
  };
  // A pair is hovered through whichever of its two views is shown (a filter shows the twin).
  RECT rect{};
  size_t shown[3] = {kCleanButton, kScrollButton, kUpperFilterButton};
  int scrolling = 0;
  if (inside(m_html[kChatView0], &rect) || inside(m_html[kSecondView], &rect)) {
    m_hoverArea = 1;
    scrolling = m_html[kChatView0].m_bAutoScroll;
  } else if (inside(m_html[kChatView1], &rect) || inside(m_html[kFurtherView1], &rect)) {
    m_hoverArea = 2;
    shown[2] = kLowerFilterButton;
    scrolling = m_html[kChatView1].m_bAutoScroll;
  } else {
    m_hoverArea = 0;
    return;
  }
  const int scroll_record = scrolling ? kRecScrollButton : kRecNoScrollButton;
  if (scroll_record != m_scrollButtonRecord) {
    LoadSkinImage(m_skinButtons[kScrollButton], scroll_record);
    m_scrollButtonRecord = scroll_record;
  }
  // A row at the view's upper right corner, in room coordinates, in the layout records' sizes.
  POINT corner{rect.right, rect.top};
  ScreenToClient(&corner);
  const ButtonSkin& wide = m_buttonSkins[kRecCleanButton];
  const ButtonSkin& filter = m_buttonSkins[kRecFilterButton];
  int x = corner.x - 2 * wide.width - filter.width - 4;
  for (size_t index : shown) {
    const ButtonSkin& size = index == shown[2] ? filter : wide;
    m_skinButtons[index].SetWindowPos(nullptr, x, corner.y + 2, size.width, size.height,
                                      SWP_NOZORDER | SWP_NOACTIVATE);
    m_skinButtons[index].ShowWindow(SW_SHOW);
    x += size.width;
  }
}
