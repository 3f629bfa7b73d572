// The room window's frame: what it creates with its window, where its children go whenever its
// size changes, what it paints around them, the view and side-pane buttons, and the summary of
// the visit when it is left.
#include <algorithm>
#include <memory>

#include "client/HostMessages.h"
#include "client/HostPayloads.h"
#include "client/LobbySettings.h"
#include "platform/base/profile.h"
#include "platform/ctl/menu.h"
#include "platform/wnd/CWndDC.h"
#include "platform/wnd/system_metrics.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/core/RoomViews.h"
#include "room/gifts/CGiftStatDlg.h"
#include "room/media/AvMedia.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/FileUtil.h"
#include "shell/ShellValues.h"
#include "ui/CSkinDC.h"
#include "ui/SkinPaths.h"

namespace {

constexpr UINT kToolBarId = 1007;
constexpr UINT kChatInputId = 1008;
constexpr UINT kMemberPanelId = 1009;
constexpr UINT kGiftPanelId = 1011;
constexpr UINT kFontBarId = 1012;
constexpr UINT kOptionStripId = 1014;
constexpr UINT kPickerId = 1033;

// The nine skinned buttons in member order (m_skinButtons): the view buttons first, as the
// hover timer places them, then the gift panel's four and the side-pane arrow.
constexpr UINT kSkinButtonIds[9] = {kCleanButtonId,  kScrollButtonId, kLowerFilterId,
                                    kUpperFilterId,  kModifyButtonId, kPayButtonId,
                                    kDetailButtonId, kChargeButtonId, kArrowButtonId};
// The layout record whose picture each button starts with (-1: the filter picture).
constexpr int kSkinButtonRecords[9] = {kRecCleanButton,
                                       kRecScrollButton,
                                       -1,
                                       -1,
                                       kRecModifyButton,
                                       kRecModifyButton + 1,
                                       kRecModifyButton + 2,
                                       kRecModifyButton + 3,
                                       kRecArrowClosed};

constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

CString GetSkinPathText() { return Singleton<CEnvConfig>::Instance()->GetSkinPath(); }

constexpr WCHAR kChatOnlyTip[] = u"仅显示聊天信息";
constexpr WCHAR kShowAllTip[] = u"恢复显示所有信息";
constexpr WCHAR kChatOnlyPicture[] = u"btnHtmlTalk.bmp";
constexpr WCHAR kShowAllPicture[] = u"btnHtmlAll.bmp";

void Move(CWnd& child, const RECT& rect, BOOL repaint = TRUE) {
  if (child.m_hWnd != nullptr) child.MoveWindow(&rect, repaint);
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return b < 0 ? INT64_MAX : INT64_MIN;
}

int64_t SaturatingMul(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_mul_overflow(a, b, &out)) return out;
  return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
}

int64_t ClampToInt64(uint64_t value) {
  return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
}

}  // namespace

VisitChanges ComputeVisitChanges(const VisitBalances& b) {
  VisitChanges out;
  out.points = SaturatingAdd(SaturatingSub(b.pointsNow, b.pointsAtEntry), b.pointsExchanged);
  out.coins = SaturatingSub(SaturatingSub(b.coinsNow, b.coinsAtEntry), b.coinsFromExchange);
  return out;
}

// ---- Creation -------------------------------------------------------------------------------

int CChatRoomWnd::OnCreate(LPCREATESTRUCT create) {
  // 1.
  if (CWnd::OnCreate(create) == -1) return -1;
  m_shutDown = false;
  m_baseFolder = GetSkinRootFolder();
  // The folder that holds the series and skin folders: pictures are looked up below it as
  // root + series name or root + skin folder, so it must not be the series folder itself.
  m_resourceRoot = GetSkinRootFolder();
  m_dataFolder = GetUserDataDir(GetConfigText(u"IDS_VERSION_BACKUP_PATH"));

  // 2.
  InitLayout(0);

  // 3.
  AvImagePaths paths;
  paths.actLoading = SkinFile(u"Actloadvideo.gif");
  paths.actNoVideo = SkinFile(u"Actnovideo.gif");
  paths.actBackground = SkinFile(u"ActBgphoto.jpg");
  paths.pubLoading = SkinFile(u"Publoadvideo.gif");
  paths.pubNoVideo = SkinFile(u"Pubnovideo.gif");
  paths.pubBackground = SkinFile(u"PubBgphoto.jpg");
  paths.priLoading = SkinFile(u"Priloadvideo.gif");
  paths.priNoVideo = SkinFile(u"Prinovideo.gif");
  paths.priBackground = SkinFile(u"PriBgphoto.jpg");
  AvMedia::Init(paths, m_hWnd);
  CreateMikeWindows();

  // 4. Panels that are not built yet make no window; the guards below skip them.
  m_toolBar.Create(this, kToolBarId);
  m_chatWnd.Create(this, kChatInputId);
  m_memberWnd.Create(this, kMemberPanelId);
  // The panel's lists read the room's own records: a member's record is held once, here.
  m_memberWnd.m_content.ReadRecords(
      [this](int64_t id) -> const RoomUser* { return FindUserById(id); });
  m_toolWnd.Create(this, kGiftPanelId);
  m_fontWnd.Create(this, kFontBarId);
  m_checkWnd.Create(this, kPickerId);
  m_optionWnd.Create(this, kOptionStripId);
  m_splitter.Create(kChildStyle, CRect(0, 0, 0, 0), this, kSplitterId);
  m_splitter.SetOrientation(CSplitterControl::kHorizontal);
  for (size_t i = 0; i < m_skinButtons.size(); ++i)
    m_skinButtons[i].Create(u"", kChildStyle, CRect(0, 0, 0, 0), this, kSkinButtonIds[i]);
  CreateViews();

  // 5. The room's dialogs are created here, hidden, as each of them is built.
  m_chargeDlg.Create(this);
  m_personalMicDlg.Create(this);
  m_roomAdminDlg.Create(this);
  if (m_mediaDlg) m_mediaDlg->Create(this);
  m_userInfoDlg.Create(this);
  m_toolTextDlg.Create(this);
  m_checkToolDlg.Create(this);
  m_groupGiftDlg.Create(this);
  m_giftDetailDlg.Create(this);
  m_signDlg.Create(this);
  for (CICBMdlg& dialog : m_icbmDlg) dialog.Create(this);
  m_wordBigGiftDlg.Create(this);
  m_worldChatDlg.Create(this);
  if (m_broadOptionDlg.Create(this)) m_broadOptionDlg.m_pRoomWnd = this;
  m_adviceDlg.Create(this);

  // 6.
  if (m_toolTip.Create(this)) {
    m_toolTip.AddTool(this, u"隐藏道具栏");
    m_toolTip.Activate(TRUE);
    m_toolTip.SetMaxTipWidth(200);
  }

  // 7.
  m_wavePlayer.Init(m_hWnd);
  m_luckWnd.Create(this);
  if (m_optionWnd.HasWindow()) m_optionWnd.ShowPart(2, false);
  for (int view : {kChatView0, kSecondView, kChatView1, kFurtherView1, kView2, kView3,
                   kFurtherView2, kGameView})
    m_html[view].m_bAutoScroll = 1;

  // 8.
  SetTimer(ROOM_TIMER_HOVER, kHoverTickMs, nullptr);

  // 9.
  LoadRoomConfig();

  // 10.
  for (CHtmlCtrl& view : m_html)
    if (view.m_hWnd != nullptr) view.WriteHtml(kRoomPageHeader);
  for (size_t i = 0; i < m_skinButtons.size(); ++i)
    if (kSkinButtonRecords[i] >= 0) LoadSkinImage(m_skinButtons[i], kSkinButtonRecords[i]);
  for (size_t i : {kLowerFilterButton, kUpperFilterButton}) {
    m_skinButtons[i].SetBitmap(SkinFile(kChatOnlyPicture));
    if (m_toolTip.m_hWnd != nullptr) m_toolTip.AddTool(&m_skinButtons[i], kChatOnlyTip);
  }
  // Both views of a pair are made with the same place; the full view is the one seen until
  // a filter button picks the chat-only twin.
  m_html[kSecondView].ShowWindow(SW_HIDE);
  m_html[kFurtherView1].ShowWindow(SW_HIDE);
  m_html[kFurtherView2].ShowWindow(SW_HIDE);
  m_html[kGameView].ShowWindow(SW_HIDE);
  ApplyScrollSettings();

  // 11.
  ReloadEnterRoomTips();
  LoadColorWordFile(m_baseFolder + GetSkinPathText() + u"/colorword/colorword.xml");

  // 12. The option strip starts with the media dialog's values: the playback microphone and
  // master volumes, the microphone check on, and the master's muted state.
  if (m_optionWnd.HasWindow()) {
    const bool dialog = m_mediaDlg != nullptr;
    m_optionWnd.PostMessage(WM_ROOM_FORWARD_MEDIA, 1, dialog ? m_mediaDlg->GetVolume(1) : 0);
    m_optionWnd.PostMessage(WM_ROOM_FORWARD_MEDIA, 2, dialog ? m_mediaDlg->GetVolume(2) : 0);
    m_optionWnd.PostMessage(WM_ROOM_FORWARD_MEDIA, 3, 0);
    m_optionWnd.PostMessage(WM_ROOM_FORWARD_MEDIA, 4, dialog ? m_mediaDlg->GetMute(2) : 1);
  }

  // 13.
  PostMessage(WM_SIZE, 0, 0);
  return 0;
}

void CChatRoomWnd::CreateViews() {
  for (int i = 0; i < kHtmlViewCount; ++i)
    m_html[i].CreateControl(CRect(0, 0, 0, 0), this, kHtmlViewIds[i]);
  // A flood's lines bring dozens of faces each: a chat view keeps those on screen and the few
  // it used last decoded, and asks again for an older one when it is shown again.
  for (int view : kLineViews)
    if (platform::ctl::HtmlView* html = m_html[view].GetHtmlDocument())
      html->SetMaxImages(ChatFloodBound::kViewPictures);
}

void CChatRoomWnd::CreateMikeWindows() {
  for (int i = 0; i < kMikeSlotCount; ++i) {
    if (m_mikes[i]) continue;
    const int kind = i < 3 ? kMikeKindPublic : (i < 13 ? kMikeKindPrivate : kMikeKindActing);
    m_mikes[i] = std::make_unique<CAvMikeCtrl>();
    m_mikes[i]->CreateWindows(kind, this);
    if (kind != kMikeKindPublic) m_mikes[i]->Show(false);
  }
}

int CChatRoomWnd::ReloadEnterRoomTips() {
  const CString base = m_baseFolder.IsEmpty() ? GetSkinRootFolder() : m_baseFolder;
  return LoadEnterRoomTips(base + GetSkinPathText() + u"/head/enterroomtip.xml");
}

bool CChatRoomWnd::InitLayout(int flag) {
  if (flag == 0) {
    for (int i = 0; i < kLayoutRecordCount; ++i) {
      const LayoutRecord& r = kLayoutRecords[static_cast<size_t>(i)];
      m_buttonSkins[static_cast<size_t>(i)].Set(r.a, r.b, r.c, r.d,
                                                r.image != nullptr ? CString(r.image) : CString());
    }
  }
  const bool split = LoadPoolBitmap(SkinFile(u"chatsplite.bmp"), m_bitmaps[0]);
  const bool splitter = LoadPoolBitmap(SkinFile(u"splitter.bmp"), m_bitmaps[1]);
  return split && splitter;
}

CString CChatRoomWnd::SkinFile(const CString& name) const {
  return GetSkinImagePath(m_baseFolder.IsEmpty() ? GetSkinRootFolder() : m_baseFolder, name);
}

void CChatRoomWnd::LoadSkinImage(CSkinButton& button, int record) {
  if (record < 0 || record >= kLayoutRecordCount) return;
  const CString& name = m_buttonSkins[static_cast<size_t>(record)].image[0];
  if (!name.IsEmpty()) button.SetBitmap(SkinFile(name));
}

// ---- Layout ---------------------------------------------------------------------------------

RoomLayoutState CChatRoomWnd::LayoutState() const {
  RoomLayoutState state;
  state.splitOffset = m_splitOffset;
  state.giftPanelShown = m_giftPanelShown != 0;
  state.sidePaneOpen = m_sidePaneOpen != 0;
  state.fontBarShown = m_fontBarOpen != 0;
  state.pickerShown = m_pickerOpen != 0;
  return state;
}

// The keyboard given to the room goes to what the user types most: the chat input.
void CChatRoomWnd::OnSetFocus(CWnd*) {
  if (m_chatWnd.input().m_hWnd != nullptr) m_chatWnd.input().SetFocus();
}

void CChatRoomWnd::OnSize(UINT, int, int) {
  if (m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  const RoomLayout layout = ComputeRoomLayout(client, LayoutState());

  Move(m_html[kMarqueeView], layout.banner);
  PlaceChatViews(layout);
  Move(m_fontWnd, layout.fontBar);
  Move(m_checkWnd, layout.picker);
  Move(m_toolBar, layout.toolBar);
  Move(m_chatWnd, layout.chatInput);
  for (int view : {kView3, kFurtherView2, kGameView}) Move(m_html[view], layout.sidePanes);
  Move(m_skinButtons[kArrowButton], layout.arrow);
  Move(m_memberWnd, layout.memberPanel);
  Move(m_toolWnd, layout.giftPanel);
  Move(m_html[kView2], layout.sideView);
  m_collapseBar = layout.collapseBar;
  for (size_t i = 0; i < layout.giftButtons.size(); ++i)
    Move(m_skinButtons[kModifyButton + i], layout.giftButtons[i]);
  Move(m_optionWnd, layout.optionStrip);
  Move(m_splitter, layout.splitter);
  if (m_splitter.m_hWnd != nullptr) m_splitter.SetRange(layout.splitMin, layout.splitMax);

  // 11. The public mikes; the acting mike's top-right corner at the upper view's right edge.
  for (int i = 0; i < 3; ++i) {
    if (!m_mikes[i]) continue;
    const RECT& r = layout.publicMikes[static_cast<size_t>(i)];
    m_mikes[i]->Move(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  if (m_mikes[kMikeSlotCount - 1] && m_html[kChatView0].m_hWnd != nullptr) {
    RECT upper{};
    m_html[kChatView0].GetWindowRect(&upper);
    m_mikes[kMikeSlotCount - 1]->Move(upper.right - 18, upper.top, 0, 0, true);
  }

  // 12. The luck strip is a popup: screen coordinates.
  if (m_luckWnd.HasWindow()) {
    CRect strip(layout.luckStrip);
    ClientToScreen(&strip);
    m_luckWnd.MoveWindow(&strip);
    CWnd* host = GetParent();
    m_luckWnd.ShowIfAny(host != nullptr && !host->IsIconic());
  }

  // 13.
  if (m_pOwnUser != nullptr && m_pOwnUser->loggedIn && m_recovery.logged_in()) PlacePrivateMikes();
  Invalidate(FALSE);
}

void CChatRoomWnd::PlaceChatViews(const RoomLayout& layout) {
  for (int view : {kChatView0, kSecondView}) {
    Move(m_html[view], layout.upperViews);
    if (m_html[view].m_hWnd != nullptr) m_html[view].ScrollToEnd();
  }
  for (int view : {kChatView1, kFurtherView1}) {
    Move(m_html[view], layout.lowerViews);
    if (m_html[view].m_hWnd != nullptr) m_html[view].ScrollToEnd();
  }
}

void CChatRoomWnd::PlacePrivateMikes() {
  RECT work{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return;
  CRect room;
  GetWindowRect(&room);
  POINT origin{0, 0};
  ClientToScreen(&origin);
  // A room window partly off the screen but smaller than the work area puts its mikes at the
  // work area's corner instead, so that they stay reachable.
  if (room.Width() > 0 && room.Height() > 0 && room.Width() < work.right - work.left &&
      room.Height() < work.bottom - work.top && (room.left < 0 || room.top < 0))
    origin = POINT{work.left, work.top};
  for (int k = 1; k <= kPrivateMikeCount; ++k) {
    std::unique_ptr<CAvMikeCtrl>& mike = m_mikes[static_cast<size_t>(2 + k)];
    if (!mike) continue;
    const RECT r = mike->GetRect();
    const bool misplaced = r.right <= r.left || r.bottom <= r.top || r.right <= 0 ||
                           r.bottom <= 0 || r.left >= work.right || r.top >= work.bottom;
    if (!misplaced) continue;
    const ButtonSkin& d = m_buttonSkins[static_cast<size_t>(kRecPrivateMike1 + k - 1)];
    mike->Move(origin.x + d.x, origin.y + d.y, d.width, d.height);
  }
}

void CChatRoomWnd::ResizeChatViews(int delta) {
  m_splitOffset += delta;
  if (m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  PlaceChatViews(ComputeRoomLayout(client, LayoutState()));
}

void CChatRoomWnd::OnSplitterMoved(NMHDR* header, LRESULT* result) {
  const auto* moved = reinterpret_cast<const SplitterMoveNotify*>(header);
  if (moved != nullptr) ResizeChatViews(moved->delta);
  // The splitter itself and the frame lines move with the next layout.
  PostMessage(WM_SIZE, 0, 0);
  if (result != nullptr) *result = 0;
}

// ---- Painting -------------------------------------------------------------------------------

void CChatRoomWnd::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  // The room paints often (its frame under fourteen video slots): one kept buffer, and only the
  // part that needs it is drawn and copied.
  CSkinDC dc(&paint, client, m_paintBuffer);
  dc.FillSolidRect(&client, GetTypeColor(8));
  const RoomLayout layout = ComputeRoomLayout(client, LayoutState());

  if (const HBITMAP bar = static_cast<HBITMAP>(m_bitmaps[1].GetSafeHandle())) {
    const int source_y = m_giftPanelShown ? 3 : 0;
    DrawBitmap(&dc, layout.collapseBar.left, layout.collapseBar.top, 79, 3, bar, 0, source_y);
  }

  CPen pen;
  pen.CreatePen(PS_SOLID, 1, GetTypeColor(12));
  CPen* old_pen = dc.SelectObject(&pen);
  HGDIOBJ old_brush = ::SelectObject(dc.m_hDC, GetStockObject(NULL_BRUSH));
  for (const RECT* frame :
       {&layout.bannerFrame, &layout.upperFrame, &layout.lowerFrame, &layout.sideFrame})
    dc.Rectangle(frame);
  ::SelectObject(dc.m_hDC, old_brush);
  dc.SelectObject(old_pen);
}

// ---- Side pane, tooltips, menus ---------------------------------------------------------------

void CChatRoomWnd::ShowSidePane() {
  const int mode = m_sidePaneMode >= 1 && m_sidePaneMode <= 3 ? m_sidePaneMode : 1;
  constexpr int kPaneViews[3] = {kView3, kFurtherView2, kGameView};
  for (int i = 0; i < 3; ++i) {
    CHtmlCtrl& pane = m_html[kPaneViews[i]];
    if (pane.m_hWnd != nullptr) pane.ShowWindow(i + 1 == mode ? SW_SHOW : SW_HIDE);
  }
  if (!m_sidePaneOpen) ToggleSidePane();
}

void CChatRoomWnd::ToggleSidePane() {
  m_sidePaneOpen = !m_sidePaneOpen;
  CSkinButton& arrow = m_skinButtons[kArrowButton];
  if (arrow.m_hWnd != nullptr) {
    LoadSkinImage(arrow, m_sidePaneOpen ? kRecArrowOpen : kRecArrowClosed);
    arrow.Invalidate();
  }
  if (m_hWnd != nullptr) PostMessage(WM_SIZE, 0, 0);
}

void CChatRoomWnd::CheckMenuItem(HMENU menu, UINT command, int flag) {
  ::CheckMenuItem(menu, command, MF_BYCOMMAND | (flag != 0 ? MF_CHECKED : MF_UNCHECKED));
}

void CChatRoomWnd::RelayToolTip(UINT message, WPARAM wparam, LPARAM lparam) {
  if (m_toolTip.m_hWnd == nullptr) return;
  m_toolTip.Update();
  MSG msg{};
  msg.hwnd = m_hWnd;
  msg.message = message;
  msg.wParam = wparam;
  msg.lParam = lparam;
  msg.time = 10;
  msg.pt = POINT{static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam))};
  m_toolTip.RelayEvent(&msg);
}

void CChatRoomWnd::ApplyScrollSettings() {
  // Non-zero chat scroll holds the upper pair where it is; non-zero horn scrolling lets the
  // broadcast view follow new lines.
  const int upper = m_viewState.scroll == 0 ? 1 : 0;
  m_html[kChatView0].m_bAutoScroll = upper;
  m_html[kSecondView].m_bAutoScroll = upper;
  m_html[kView2].m_bAutoScroll = m_viewState.hornScroll != 0 ? 1 : 0;
}

void CChatRoomWnd::ToggleViewFilter(bool upper) {
  int& filter = upper ? m_upperFilterOn : m_lowerFilterOn;
  filter = !filter;
  CSkinButton& button = m_skinButtons[upper ? kUpperFilterButton : kLowerFilterButton];
  if (button.m_hWnd != nullptr) {
    button.SetBitmap(SkinFile(filter ? kShowAllPicture : kChatOnlyPicture));
    if (m_toolTip.m_hWnd != nullptr)
      m_toolTip.UpdateTipText(filter ? kShowAllTip : kChatOnlyTip, &button);
    button.Invalidate();
  }
  CHtmlCtrl& full = m_html[upper ? kChatView0 : kChatView1];
  CHtmlCtrl& twin = m_html[upper ? kSecondView : kFurtherView1];
  if (full.m_hWnd != nullptr) full.ShowWindow(filter ? SW_HIDE : SW_SHOW);
  if (twin.m_hWnd != nullptr) twin.ShowWindow(filter ? SW_SHOW : SW_HIDE);
}

bool CChatRoomWnd::OnFrameCommand(UINT id) {
  switch (id) {
    case kModifyButtonId:
      PostMessage(WM_ROOM_OPEN_PAGE, 0, 2);
      return true;
    case kPayButtonId:
      PostMessage(WM_ROOM_OPEN_PAGE, 1, 3);
      return true;
    case kDetailButtonId:
      if (m_giftDetailDlg.HasWindow()) ShowWithSize(m_giftDetailDlg);
      return true;
    case kChargeButtonId:
      if (m_chargeDlg.HasWindow() && m_pOwnUser != nullptr) {
        // The main window hands the exchange on to the lobby; before the room knows it, the
        // room's own host gets it.
        CWnd* host = GetParent();
        const HWND receiver =
            m_hMainWnd != nullptr ? m_hMainWnd : (host != nullptr ? host->m_hWnd : nullptr);
        m_chargeDlg.SetPoints(m_pOwnUser->balance2, receiver);
        ShowWithSize(m_chargeDlg);
      }
      return true;
    case kArrowButtonId:
      ToggleSidePane();
      return true;
    case kCleanButtonId:
      if (m_hoverArea == 1) PostMessage(WM_ROOM_SHOW_BROADCASTS, 0, 1);
      if (m_hoverArea == 2) PostMessage(WM_ROOM_SHOW_BROADCASTS, 1, 2);
      return true;
    case kScrollButtonId:
      ToggleHoveredScroll();
      return true;
    case kLowerFilterId:
      ToggleViewFilter(false);
      return true;
    case kUpperFilterId:
      ToggleViewFilter(true);
      return true;
    default:
      return false;
  }
}

void CChatRoomWnd::ToggleHoveredScroll() {
  CSkinButton& button = m_skinButtons[kScrollButton];
  if (m_hoverArea == 1) {
    if (m_html[kChatView0].m_hWnd == nullptr || m_html[kSecondView].m_hWnd == nullptr) return;
    m_viewState.scroll = !m_viewState.scroll;
    ApplyScrollSettings();
    if (button.m_hWnd != nullptr) button.Invalidate();
    m_html[kSecondView].Invalidate();
    if (m_pOwnUser != nullptr) LoadSaveRoomSettings(m_pOwnUser->idText, 0);
  } else if (m_hoverArea == 2) {
    CHtmlCtrl& lower = m_html[kChatView1];
    CHtmlCtrl& twin = m_html[kFurtherView1];
    if (lower.m_hWnd == nullptr || twin.m_hWnd == nullptr || button.m_hWnd == nullptr) return;
    lower.m_bAutoScroll = !lower.m_bAutoScroll;
    twin.m_bAutoScroll = lower.m_bAutoScroll;
    button.Invalidate();
  }
}

// ---- Leaving --------------------------------------------------------------------------------

void CChatRoomWnd::ShowGiftStatistics() {
  // 1.
  CWnd* host = GetParent();
  if (m_pOwnUser == nullptr || !m_recovery.logged_in() || host == nullptr) return;
  // 2.
  VisitBalances balances;
  balances.pointsNow = m_pOwnUser->balance2;
  balances.pointsAtEntry = m_startBalance2;
  balances.pointsExchanged = ClampToInt64(m_exchangedPoints);
  balances.coinsNow = m_pOwnUser->coins;
  balances.coinsAtEntry = m_startCoins;
  balances.coinsFromExchange = ClampToInt64(m_exchangedPointsValue);
  const VisitChanges changes = ComputeVisitChanges(balances);
  // 3.
  if (changes.points == 0 && changes.coins == 0) return;
  // 5.
  if (balances.coinsFromExchange > 0)
    visitCoinsGained =
        std::max<int64_t>(0, SaturatingSub(visitCoinsGained, balances.coinsFromExchange));
  m_visitSummary = changes;
  m_visitSummary.kind = m_pOwnUser->balance2 == m_startBalance2 ? 2 : 1;
  ++m_visitSummaries;
  // 4. The main window runs the summary modally after the room has gone, so it is the
  // summary's parent and receives it; without one, the room's own host does.
  const HWND receiver = m_hMainWnd != nullptr ? m_hMainWnd : host->m_hWnd;
  CWnd* parent = CWnd::FromHandlePermanent(receiver);
  auto summary =
      std::make_unique<CGiftStatDlg>(parent != nullptr ? parent : host, m_visitSummary.kind);
  // 6. List 0 holds what was given, list 1 what was received.
  int64_t received = 0;
  bool any = false;
  for (int list : {CGiftDetailDlg::kGiven, CGiftDetailDlg::kReceived}) {
    for (const GiftDetailEntry& entry : m_giftDetailDlg.entries(list)) {
      summary->AddRow(list, entry.name, entry.value, entry.count);
      any = true;
      if (list == CGiftDetailDlg::kReceived)
        received = SaturatingAdd(received, SaturatingMul(entry.value, entry.count));
    }
  }
  summary->m_coinsReceived = received;
  summary->m_coinsSpent = visitCoinsSpent;
  summary->m_pointsReceived = changes.points;
  // 7. The receiver takes the summary over (runs it and deletes it).
  if (!any || !::IsWindow(receiver)) return;
  PostHostMessage(receiver, WM_HOST_RUN_DIALOG, 0, reinterpret_cast<LPARAM>(summary.release()));
}
