#include "room/core/CChatRoomWnd.h"

#include <random>

#include "app/CheckedFormat.h"
#include "platform/base/profile.h"
#include "platform/base/tick_clock.h"
#include "room/core/RoomNotifyMessages.h"
#include "room/core/RoomSessionMessages.h"
#include "room/seams/AvMedia.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "shell/FileUtil.h"
#include "ui/SkinPaths.h"

BEGIN_MESSAGE_MAP(CChatRoomWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_MESSAGE(WM_HOST_ENTER_ROOM, OnHostEnterRoom)
ON_MESSAGE(WM_HOST_ENTER_ROOM_RELAY, OnHostEnterRoomRelay)
ON_MESSAGE(WM_HOST_URL_TABLE, OnHostUrlTable)
ON_MESSAGE(WM_ROOM_LEAVE, OnRoomLeave)
ON_MESSAGE(WM_ROOM_CLOSED_BY_SERVER, OnRoomClosedByServer)
ON_MESSAGE(WM_ROOM_KICKED_BOX, OnKickedBox)
END_MESSAGE_MAP()

namespace {

constexpr UINT kSystemLineString = 10167;
// The first control id of the nine HTML views; chat views 0 and 1 keep the ids the room's
// other windows know them by.
constexpr UINT kHtmlViewIds[kHtmlViewCount] = {1004, 1005, 1047, 1006, 1007,
                                               1008, 1009, 1010, 1011};
constexpr int kViewOfIndex[4] = {kChatView0, kChatView1, kView2, kView3};

}  // namespace

CChatRoomWnd::CChatRoomWnd() {
  for (size_t i = 0; i < m_icbmDlg.size(); ++i) m_icbmDlg[i].m_nPropId = kWorldPropIds[i];
  // Two windows made in the same millisecond may start at the same serial; the server only
  // needs the serials of one connection to differ.
  std::minstd_rand random(GetTickCount());
  m_giftSerial = static_cast<uint32_t>(random() % 100000);
  RegisterHandlers();
}

CChatRoomWnd::~CChatRoomWnd() {
  if (g_CurrentRoomWnd == this) g_CurrentRoomWnd = nullptr;
  DestroyMikes();
  // A session still here (the window was never created or destroyed) is closed by its own
  // destructor, so nothing outlives the room.
}

void CChatRoomWnd::RegisterHandlers() {
  m_dispatch.On<0x110, &CChatRoomWnd::OnChatNotify>();
  RegisterSessionHandlers(m_dispatch);
  RegisterAnswerHandlers(m_dispatch);
  RegisterNotificationHandlers(m_dispatch);
}

BOOL CChatRoomWnd::CreateInHost(CWnd* host) {
  return Create(nullptr, nullptr, kStyle, CRect(0, 0, 0, 0), host, kControlId);
}

int CChatRoomWnd::OnCreate(LPCREATESTRUCT create) {
  if (CWnd::OnCreate(create) == -1) return -1;
  m_shutDown = false;
  const CString skin_root = GetSkinRootFolder();
  AvImagePaths paths;
  paths.actLoading = GetSkinImagePath(skin_root, u"Actloadvideo.gif");
  paths.actNoVideo = GetSkinImagePath(skin_root, u"Actnovideo.gif");
  paths.actBackground = GetSkinImagePath(skin_root, u"ActBgphoto.jpg");
  paths.pubLoading = GetSkinImagePath(skin_root, u"Publoadvideo.gif");
  paths.pubNoVideo = GetSkinImagePath(skin_root, u"Pubnovideo.gif");
  paths.pubBackground = GetSkinImagePath(skin_root, u"PubBgphoto.jpg");
  paths.priLoading = GetSkinImagePath(skin_root, u"Priloadvideo.gif");
  paths.priNoVideo = GetSkinImagePath(skin_root, u"Prinovideo.gif");
  paths.priBackground = GetSkinImagePath(skin_root, u"PriBgphoto.jpg");
  AvMedia::Init(paths, m_hWnd);

  m_dataFolder = GetUserDataDir(GetConfigText(u"IDS_VERSION_BACKUP_PATH"));
  const CString config = GetConfigDatPath();
  if (GetPrivateProfileIntW(u"Device", u"AutoDev", -1, config.GetString()) == 0) {
    WCHAR camera[260] = {};
    GetPrivateProfileStringW(u"Device", u"camera", u"", camera, 260, config.GetString());
    m_cameraName = camera;
  }
  m_resourceRoot = GetSeriesRootDir();

  CreateViews();
  CreateMikes();
  SetTimer(ROOM_TIMER_HOVER, kHoverTickMs, nullptr);
  return 0;
}

void CChatRoomWnd::CreateViews() {
  for (int i = 0; i < kHtmlViewCount; ++i) {
    m_html[i].CreateControl(CRect(0, 0, 0, 0), this, kHtmlViewIds[i]);
    m_html[i].m_bAutoScroll = 1;
  }
}

void CChatRoomWnd::CreateMikes() {
  for (int i = 0; i < kMikeSlotCount; ++i) {
    const int kind = i < 3 ? 1 : (i < 13 ? 2 : 3);
    m_mikes[i] = std::make_unique<CAvMikeCtrl>();
    m_mikes[i]->CreateWindows(this, kind);
    if (kind == 2) m_mikes[i]->Show(false);
  }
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
  m_chatQueue.Clear();
  if (m_chatTimerRunning && m_hWnd != nullptr) KillTimer(ROOM_TIMER_CHAT_QUEUE);
  m_chatTimerRunning = false;
  FreePostedSessionRecords();
  FreePostedRoomTexts();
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

void CChatRoomWnd::AppendHtml(const CString& html, int index) {
  if (html.IsEmpty() || index < 0 || index > 3) return;
  CHtmlCtrl& view = m_html[kViewOfIndex[index]];
  if (m_viewLines[index] >= kViewLineLimits[index]) {
    view.Clear();
    if (!m_viewHeaders[index].IsEmpty()) view.WriteHtml(m_viewHeaders[index]);
    m_viewLines[index] = 0;
  }
  view.WriteHtml(html);
  ++m_viewLines[index];
  if (index == 3) {
    m_sidePaneMode = 1;
    ShowSidePane();
  }
}

int CChatRoomWnd::ViewLineCount(int index) const {
  return index >= 0 && index < 4 ? m_viewLines[index] : 0;
}

void CChatRoomWnd::ShowSystemLine(const WCHAR* text, uint32_t type) {
  if (text == nullptr || text[0] == 0) return;
  ShowSystemLine(CString(text), type);
}

void CChatRoomWnd::ShowSystemLine(const CString& text, uint32_t type) {
  if (text.IsEmpty()) return;
  const CString line = FormatChecked(LoadResString(kSystemLineString),
                                     {HtmlEscape(text), static_cast<int64_t>(type)});
  AppendHtml(line, 1);
}

void CChatRoomWnd::ShowSidePane() {
  // The side panes are laid out by the room's layout; until it exists only the mode is kept.
}
