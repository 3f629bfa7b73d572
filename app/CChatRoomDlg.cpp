/*
 * Runs the window around a hosted room plug-in: it creates the plug-in, paints the header around
 * it and passes host messages through. Relay is the way in for those messages; a table picks a
 * handler that stores the value in a member and invalidates, DrawContent later paints from the
 * members, and the plug-in gets the message after that. Three timers drive the scrolling reign
 * line, the clock and the shake, and are started by incoming messages rather than at creation. The
 * object outlives its window, so OnInitDialog resets the per-room state and OnDestroy releases
 * what the next window will create again.
 */
#include "app/CChatRoomDlg.h"

#include <time.h>

#include <algorithm>
#include <iterator>

#include "client/CheckedFormat.h"
#include "client/HostCallbacks.h"
#include "client/HostMessages.h"
#include "client/HostPayloads.h"
#include "client/HostText.h"
#include "client/LentWindows.h"
#include "client/MainWindowHandle.h"
#include "platform/wnd/system_metrics.h"
#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "ui/SkinDialogActions.h"
#include "ui/SkinFrame.h"
#include "ui/SkinPaths.h"

namespace {

constexpr DWORD kExtraStyle = 0x060A0000;  // clip siblings and children, system menu, minimise
constexpr COLORREF kHeaderBlue = RGB(3, 90, 167);
constexpr COLORREF kWhite = RGB(255, 255, 255);

constexpr UINT kStateLabelId = 10036;    // "状态："
constexpr UINT kClockId = 10038;         // "时间：%s"
constexpr UINT kOnlineId = 10039;        // "在线"
constexpr UINT kHiddenId = 10040;        // "隐身"
constexpr UINT kUnknownLevelId = 10045;  // "未知"
constexpr const char16_t* kTravelling = u"穿越";
constexpr const char16_t* kOfflineWords = u"离线";
constexpr const char16_t* kReconnectingWords = u"重连";

// Answers shown in the notice box, by the answer's value.
struct AnswerText {
  LPARAM value;
  UINT string_id;
};
constexpr AnswerText kFavouriteAnswers[] = {{0, 10041}, {1, 10042}, {2, 10043}, {3, 10044}};
constexpr AnswerText kPointsAnswers[] = {{0, 10046}, {1, 10047}};

// Tooltip texts of the network states 0 to 3.
constexpr const char16_t* kNetStateKeys[] = {
    u"IDS_KTVAPP_LOBBYNETNOTCONNECT", u"IDS_KTVAPP_LOBBYNETRECONNECT",
    u"IDS_KTVAPP_LOBBYNETNOTSTABLE", u"IDS_KTVAPP_LOBBYNETNORMAL"};

// The header buttons, in the order of CChatRoomDlg::Buttons. x from the right edge where
// from_right is set.
struct ButtonPlace {
  UINT id;
  bool from_right;
  // The two columns differ for the minimise button alone: the ten-seat room hides the maximise
  // button, so minimise moves right to close the gap.
  int x_chat_room;
  int x_ten_seat;
  int y, width, height;
  const char16_t* picture;
};
constexpr ButtonPlace kButtons[] = {
    {CChatRoomDlg::kMinimizeId, true, 121, 81, 2, 28, 16, u"wndMinRoom.bmp"},
    {CChatRoomDlg::kMaximizeId, true, 93, 93, 2, 40, 16, u"wndMaxRoom.bmp"},
    {CChatRoomDlg::kCloseId, true, 53, 53, 2, 47, 16, u"wndCloseRoom.bmp"},
    {CChatRoomDlg::kFeedbackId, false, 428, 428, 23, 31, 21, u"Feedback.bmp"},
    {CChatRoomDlg::kFavouriteId, false, 388, 388, 23, 31, 21, u"collectRoom.bmp"},
    {CChatRoomDlg::kAdminId, false, 348, 348, 23, 31, 21, u"roomadmin.bmp"},
};
constexpr const char16_t* kRestorePicture = u"wndMaxRoomRe.bmp";
constexpr const char16_t* kMaximizePicture = u"wndMaxRoom.bmp";

constexpr int kFrameWidth = 8, kFrameHeight = 140;
constexpr RECT kLogo = {5, 5, 191, 61};
constexpr RECT kHeaderBar = {192, 16, 472, 51};
constexpr RECT kMayor = {475, 4, 525, 54};
constexpr POINT kSeparators[] = {{383, 27}, {423, 27}};  // between the header buttons
constexpr SIZE kSeparator = {1, 12};
constexpr int kReignLeft = 192 + 280 + 55;
constexpr int kReignTop = 24, kReignBottom = 41;
constexpr SIZE kNetIcon = {31, 16};
constexpr SIZE kOnlineIcon = {11, 11};  // one half of the picture

// Leading blanks, an optional sign, then decimal digits up to the first other character; 0
// without digits; clamped on overflow.
int64_t ParseSeconds(const WCHAR* text) {
  // A null start text counts as 0, that is, a reign that began in 1970.
  if (text == nullptr) return 0;
  while (*text == u' ' || *text == u'\t') ++text;
  bool negative = false;
  if (*text == u'-' || *text == u'+') negative = *text++ == u'-';
  int64_t value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    const int digit = *text - u'0';
    // Tests before multiplying, since signed overflow is undefined. With 922337203685477580 read
    // so far, a further 7 still fits and gives exactly INT64_MAX, while an 8 lowers the limit to
    // 922337203685477579 and clamps.
    if (value > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

void PostToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) {
  PostHostMessage(MainWindowHandle(), message, wparam, lparam);
}

void ShowMainWindow() {
  if (HWND main = MainWindowHandle()) ::ShowWindow(main, SW_SHOWNORMAL);
}

// A value missing from the table yields an empty string, and the callers still show the notice box
// with it.
CString AnswerFor(const AnswerText* table, size_t count, LPARAM value) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].value == value) return LoadResString(table[i].string_id);
  return CString();
}

}  // namespace

BEGIN_MESSAGE_MAP(CChatRoomDlg, CKtvBaseDlg)
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_CLOSE()
ON_WM_SYSCOMMAND()
ON_WM_DESTROY()
ON_COMMAND(CChatRoomDlg::kMinimizeId, OnMinimizeButton)
ON_COMMAND(CChatRoomDlg::kMaximizeId, OnMaximizeButton)
ON_COMMAND(CChatRoomDlg::kCloseId, OnLeaveButton)
ON_COMMAND(CChatRoomDlg::kFeedbackId, OnFeedbackButton)
ON_COMMAND(CChatRoomDlg::kFavouriteId, OnFavouriteButton)
ON_COMMAND(CChatRoomDlg::kAdminId, OnAdminButton)
ON_MESSAGE(WM_HOST_POINTS_ANSWER, OnPointsAnswerPosted)
ON_MESSAGE(WM_ROOM_DISCONNECTED, OnRoomDisconnected)
ON_MESSAGE(CChatRoomDlg::kShakeMessage, OnShake)
END_MESSAGE_MAP()

CChatRoomDlg::CChatRoomDlg() : CKtvBaseDlg(nullptr, kWidth, kHeight, FALSE) {}

// Virtual calls made in a destructor resolve to this class, so the DestroyWindow below is the
// override here, which returns the lent windows first, even if the object was of a derived class.
CChatRoomDlg::~CChatRoomDlg() {
  // A window still open here goes now, so the plug-in is released with it.
  if (m_hWnd != nullptr) DestroyWindow();
}

int64_t CChatRoomDlg::Now() const { return static_cast<int64_t>(::time(nullptr)); }

// ---- Initialisation and layout -------------------------------------------------------------

BOOL CChatRoomDlg::OnInitDialog() {
  CKtvBaseDlg::OnInitDialog();
  ModifyStyle(0, kExtraStyle);
  // A chat window: the keyboard stays in the chat input while the person works the room's
  // buttons, and comes back to it when a dialog, picker or list of the room closes.
  ModifyStyleEx(0, WS_EX_KEEPTYPING);

  // A new room: the header starts empty.
  m_strRoomName.Empty();
  m_strReignHolder.Empty();
  m_nReignStart = Now();
  m_strUserName.Empty();
  m_strLevelName.Empty();
  m_strUserState = LoadResString(kOnlineId);
  m_nServerClock = 0;
  m_strClock.Empty();
  // The connection counts as good until a WM_HOST_NET_STATE says otherwise, so the header does not
  // open with the offline words.
  m_nNetState = kNormal;
  m_nReignOffset = 0;
  m_strReignText.Empty();
  m_bMaximized = 0;
  m_nShakeStep = 0;
  m_bTipAdded = false;
  // Lies outside the client area, so the first mouse move inside it counts as a change in
  // OnMouseMove.
  m_ptLastMove = POINT{-1, -1};

  LoadSkin();
  // The reign line is a colour-keyed picture: its text is drawn without smoothing, or the
  // smoothed edges (text blended with the key colour) would show as a fringe.
  if (m_fontReign.m_hObject == nullptr) {
    // Copies the shared UI font's description and changes the quality alone, so the reign line
    // keeps the face and size of the other texts. The font is kept for later windows of this
    // object, hence the null test.
    LOGFONTW font{};
    ::GetObjectW(Singleton<CFontCreator>::Instance()->GetFont(), sizeof font, &font);
    font.lfQuality = NONANTIALIASED_QUALITY;
    m_fontReign.CreateFontIndirect(&font);
  }
  // Replaces the picture a previous room may have left. TickReign renders the real text once the
  // reign has been received.
  CreateTextBitmap(u"", ReignFont(), kHeaderBlue, kHeaderBlue, kSkinKeyColor, &m_bmpReign, false);
  constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  const auto buttons = Buttons();
  // Buttons() and kButtons are matched by index, so a change of order in one must be made in the
  // other. The empty rectangles are filled in by OnSize.
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    buttons[i]->Create(u"", kButtonStyle, CRect(0, 0, 0, 0), this, kButtons[i].id);
    buttons[i]->SetBitmap(GetSkinImagePath(skin_root(), kButtons[i].picture), 4);
  }
  m_dlgNotice.Create(CKtvBaseDlg::kTemplateId, this);
  m_ToolTip.Create(this);

  if (m_nKind == kTenSeatRoom) {
    m_btnMax.ShowWindow(SW_HIDE);
    m_pPlugin =
        LoadHostedPlugin(this, u"tenroom", kTenSeatRoomPluginType, RoomHostCallback, &m_pEntry);
    // The constructor fixed the chat room's width of 1024 before the kind was known, so the
    // ten-seat room widens itself here to 1170.
    MoveWindow(0, 0, kTenSeatWidth, kHeight, TRUE);
    CenterWindow();
  } else {
    m_pPlugin =
        LoadHostedPlugin(this, u"chatroom", kChatRoomPluginType, RoomHostCallback, &m_pEntry);
  }
  // Posted, so that the layout runs after initialisation, when buttons and plug-in exist. The
  // missing size arguments do no harm: OnSize ignores its parameters and reads the client
  // rectangle.
  PostMessage(WM_SIZE);
  SetWindowText(GetConfigText(u"IDS_VERSION_ROOMCAPTION_NAME"));
  return TRUE;
}

void CChatRoomDlg::LoadSkin() {
  const struct {
    CBitmapEx* bitmap;
    const char16_t* name;
  } pictures[] = {
      {&m_bmpFrame, u"roombg.bmp"},      {&m_bmpLogo, u"logo.bmp"},
      {&m_bmpHeader, u"roomTip.bmp"},    {&m_bmpMayor, u"roomTipmayor.bmp"},
      {&m_bmpSplit, u"roomsplite.bmp"},  {&m_bmpOnline, u"onlinestate.bmp"},
      {&m_bmpNetState, u"netState.bmp"},
  };
  // A picture that does not load leaves its element unpainted.
  for (const auto& p : pictures) LoadPoolBitmap(GetSkinImagePath(skin_root(), p.name), *p.bitmap);
}

void CChatRoomDlg::OnSize(UINT, int, int) {
  Default();
  // WM_SIZE can arrive while the window is still being created, before there are buttons to place.
  if (m_btnClose.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  const auto buttons = Buttons();
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    const ButtonPlace& place = kButtons[i];
    // In a client area 1024 wide, minimise covers 903 to 931, maximise 931 to 971 and close 971 to
    // 1018, edge to edge. In the ten-seat room minimise starts at right - 81 and ends at right -
    // 53, where close begins.
    const int x = m_nKind == kTenSeatRoom ? place.x_ten_seat : place.x_chat_room;
    buttons[i]->MoveWindow(place.from_right ? client.right - x : client.left + x,
                           client.top + place.y, place.width, place.height, TRUE);
  }
  // Leaves 5 pixels of frame at the sides and bottom and 65 rows of header on top, the same height
  // as kCaptionRows. A 1024 by 736 client area gives the plug-in (5, 65) to (1019, 731).
  if (m_pPlugin != nullptr)
    m_pPlugin->MoveWindow(
        CRect(client.left + 5, client.top + 65, client.right - 5, client.bottom - 5), TRUE);
  // The reign line takes the space between the header bar and the user's block: 527 to 759 at a
  // width of 1024. It changes with the window width, so TickReign works out its scroll range from
  // it on the spot.
  m_rcReign = RECT{kReignLeft, kReignTop, client.right - 265, kReignBottom};
  // The click area for OnLButtonDown, covering the state light together with the words beside it.
  m_rcOnline = RECT{client.right - 80, 42, client.right - 40, 62};
  Invalidate(FALSE);
}

std::array<CSkinButton*, 6> CChatRoomDlg::Buttons() {
  return {&m_btnMin, &m_btnMax, &m_btnClose, &m_btnFeedback, &m_btnFavourite, &m_btnAdmin};
}

RECT CChatRoomDlg::OnlineLightRect() const {
  CRect client;
  GetClientRect(&client);
  // Centres the 11-pixel light in the 20-pixel text row that starts at 42: (20 - 11) / 2 is 4, so
  // it starts at 46.
  const int top = 42 + (20 - kOnlineIcon.cy) / 2;
  return RECT{client.right - 80, top, client.right - 80 + kOnlineIcon.cx, top + kOnlineIcon.cy};
}

RECT CChatRoomDlg::StateWordsRect() const {
  CRect client;
  GetClientRect(&client);
  // Starts 2 pixels after the light, which leaves 957 to 982 at a width of 1024. These 25 pixels
  // are why the state words are kept to two characters.
  return RECT{OnlineLightRect().right + 2, 42, client.right - 42, 62};
}

RECT CChatRoomDlg::NetStateRect() const {
  CRect client;
  GetClientRect(&client);
  return RECT{client.right - 40, 40, client.right - 40 + kNetIcon.cx, 40 + kNetIcon.cy};
}

RECT CChatRoomDlg::ClockRect() const {
  CRect client;
  GetClientRect(&client);
  return RECT{client.right - 215, 42, client.right - 95, 62};
}

// ---- Relay ---------------------------------------------------------------------------------

LRESULT CChatRoomDlg::Relay(UINT message, WPARAM wparam, LPARAM lparam) {
  // Must come before the handlers. They free heap texts, and a return of 0 tells the caller that
  // the texts are still its own, so handling first would lead to a double free.
  if (m_pPlugin == nullptr) return 0;
  struct Row {
    UINT message;
    void (CChatRoomDlg::*handle)(WPARAM, LPARAM);
  };
  static constexpr Row kRows[] = {
      {WM_ROOM_STATUS_EVENT, &CChatRoomDlg::RelayStatusEvent},
      {WM_HOST_NET_STATE, &CChatRoomDlg::RelayNetState},
      {WM_HOST_FAVOURITE_ANSWER, &CChatRoomDlg::RelayFavouriteAnswer},
      {WM_HOST_POINTS_ANSWER, &CChatRoomDlg::RelayPointsAnswer},
  };
  // A message without a row here changes nothing in this window and goes straight on to the
  // plug-in.
  for (const Row& row : kRows)
    if (row.message == message) (this->*row.handle)(wparam, lparam);

  // The texts of 1162 kinds 0 and 2 were freed above and the reign pair of kind 1 lives only
  // as long as its synchronous send: the plug-in never sees those pointers.
  const bool consumed = message == WM_ROOM_STATUS_EVENT && wparam <= 2;
  const LRESULT result = SendToPlugin(message, wparam, consumed ? 0 : lparam);
  // Once the argument was consumed the result must not be 0, even if the plug-in returns 0, or the
  // caller would free a text that is already gone.
  return consumed && result == 0 ? 1 : result;
}

void CChatRoomDlg::RelayStatusEvent(WPARAM kind, LPARAM value) {
  struct Row {
    WPARAM kind;
    void (CChatRoomDlg::*handle)(LPARAM);
  };
  static constexpr Row kKinds[] = {
      {0, &CChatRoomDlg::StatusRoomName},  {1, &CChatRoomDlg::StatusReign},
      {2, &CChatRoomDlg::StatusUserName},  {3, &CChatRoomDlg::StatusLevelName},
      {4, &CChatRoomDlg::StatusUserState}, {6, &CChatRoomDlg::StatusServerClock},
  };
  // Kinds without a row, such as 5, only cause a repaint here; the plug-in still receives them
  // with their value.
  for (const Row& row : kKinds)
    if (row.kind == kind) (this->*row.handle)(value);
  Invalidate(FALSE);
}

void CChatRoomDlg::StatusRoomName(LPARAM text) {
  // The text has to be taken over before FreeHostText releases it.
  m_strRoomName = HostText(text);
  FreeHostText(text);
  // The clock timer starts with the room name, but TickClock shows nothing until a server time has
  // come in through kind 6.
  SetTimer(kClockTimer, kClockTickMs, nullptr);
  SetWindowText(GetConfigText(u"IDS_VERSION_ROOMCAPTION_NAME") + u"--" + m_strRoomName);
}

void CChatRoomDlg::StatusReign(LPARAM pair) {
  const auto* texts = reinterpret_cast<const RoomReignTexts*>(pair);
  if (texts == nullptr) return;
  // The pair is valid only during this call, so holder and start are taken over now and no pointer
  // to them is kept.
  m_strReignHolder = texts->holder != nullptr ? texts->holder : u"";
  m_nReignStart = ParseSeconds(texts->start);
  // Restarting the timer puts the first tick a full 300 ms away; until then the old reign picture
  // stays on screen.
  KillTimer(kReignTimer);
  SetTimer(kReignTimer, kReignTickMs, nullptr);
}

void CChatRoomDlg::StatusUserName(LPARAM text) {
  m_strUserName = HostText(text);
  FreeHostText(text);
}

// Unlike kinds 0 and 2, the text is not freed here: Relay passes kind 3 on with its pointer, so
// the plug-in still needs it, and ownership follows Relay's return value.
void CChatRoomDlg::StatusLevelName(LPARAM text) { m_strLevelName = HostText(text); }

// Values other than 1 and 2 count as online.
void CChatRoomDlg::StatusUserState(LPARAM state) {
  if (state == 1)
    m_strUserState = LoadResString(kHiddenId);
  else if (state == 2)
    m_strUserState = kTravelling;
  else
    m_strUserState = LoadResString(kOnlineId);
}

void CChatRoomDlg::StatusServerClock(LPARAM seconds) {
  m_nServerClock = static_cast<int64_t>(seconds);
}

void CChatRoomDlg::RelayNetState(WPARAM, LPARAM state) {
  // Stored without a range check, so users of the value guard themselves: DrawContent clamps it
  // and UpdateNetTip tests it before indexing.
  m_nNetState = static_cast<int>(state);
  if (m_hWnd == nullptr) return;
  const RECT icon = NetStateRect();
  InvalidateRect(&icon, FALSE);
  // The light and the words depend on the connection as well as on the account state, so they are
  // repainted along with the icon.
  const RECT light = OnlineLightRect();
  InvalidateRect(&light, FALSE);
  const RECT words = StateWordsRect();
  InvalidateRect(&words, FALSE);
}

void CChatRoomDlg::RelayFavouriteAnswer(WPARAM, LPARAM result) {
  m_dlgNotice.ShowNotice(AnswerFor(kFavouriteAnswers, std::size(kFavouriteAnswers), result), 0);
}

void CChatRoomDlg::RelayPointsAnswer(WPARAM, LPARAM result) {
  m_dlgNotice.ShowNotice(AnswerFor(kPointsAnswers, std::size(kPointsAnswers), result), 0);
}

// Gives 0 without a plug-in, which lets the button and window handlers call it unconditionally.
LRESULT CChatRoomDlg::SendToPlugin(UINT message, WPARAM wparam, LPARAM lparam) {
  return m_pPlugin != nullptr ? m_pPlugin->SendCommand(message, wparam, lparam) : 0;
}

// The account state is held only as its display text, so this compares texts. Hidden and
// travelling users both count as not online.
bool CChatRoomDlg::user_online() const { return m_strUserState == LoadResString(kOnlineId); }

CString CChatRoomDlg::state_words() const {
  // Without a working connection the user is not present as the account state says: the
  // words name the connection's state, as the lobby's status strip does, in two characters
  // like the account states, which is what the header has room for.
  if (m_nNetState == kNotConnected) return kOfflineWords;
  if (m_nNetState == kReconnecting) return kReconnectingWords;
  return m_strUserState;
}

bool CChatRoomDlg::shows_online() const {
  return user_online() && (m_nNetState == kNormal || m_nNetState == kNotStable);
}

// ---- Timers --------------------------------------------------------------------------------

void CChatRoomDlg::OnTimerHook(UINT_PTR id) {
  if (id == kReignTimer)
    TickReign();
  else if (id == kShakeTimer)
    TickShake();
  else if (id == kClockTimer)
    TickClock();
}

CString CChatRoomDlg::FormatReign(const CString& holder, int64_t elapsed) {
  // The parts below are then never negative. For example 90061 seconds gives 1 day, 1 hour, 1
  // minute and 1 second, while 31 full days show as 0 days.
  if (elapsed < 0) elapsed = 0;  // a start in the future counts from now
  CString text;
  text.Format(u"%s(在位执政：%d天%d小时%d分%d秒)", holder.GetString(),
              static_cast<int>(elapsed / 86400 % 31), static_cast<int>(elapsed / 3600 % 24),
              static_cast<int>(elapsed / 60 % 60), static_cast<int>(elapsed % 60));
  return text;
}

CString CChatRoomDlg::FormatClock(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  // Eight characters and the terminator fit. If the conversion or the formatting fails, the clock
  // text is empty.
  char buffer[16] = "";
  if (localtime_r(&t, &local) == nullptr ||
      strftime(buffer, sizeof buffer, "%H:%M:%S", &local) == 0)
    return CString();
  return CString(buffer);
}

void CChatRoomDlg::TickReign() {
  const CString text = FormatReign(m_strReignHolder, Now() - m_nReignStart);
  // The text changes once a second but the tick comes every 300 ms, so the picture is rendered
  // again only when the text differs.
  if (text != m_strReignText || m_bmpReign.m_hObject == nullptr) {
    m_strReignText = text;
    CreateTextBitmap(text, ReignFont(), kHeaderBlue, kHeaderBlue, kSkinKeyColor, &m_bmpReign,
                     false);
  }
  POINT cursor{};
  ::GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  // Resting the cursor on the line stops the scrolling so it can be read; the seconds in the text
  // go on counting.
  if (!::PtInRect(&m_rcReign, cursor)) {
    m_nReignOffset += kReignStep;
    // The run ends when the picture has passed out at the left. With a rectangle 232 wide and a
    // picture of 300 the span is 532: the offset climbs to 530, and the next step, 535, starts
    // again at 0.
    const int span = (m_rcReign.right - m_rcReign.left) + GetBitmapSize(&m_bmpReign).cx;
    if (m_nReignOffset > span) m_nReignOffset = 0;
  }
  UpdateNetTip();
  InvalidateRect(&m_rcReign, FALSE);
}

// Falls back to the shared UI font when the unsmoothed one could not be created.
HFONT CChatRoomDlg::ReignFont() const {
  return m_fontReign.m_hObject != nullptr ? static_cast<HFONT>(m_fontReign.m_hObject)
                                          : Singleton<CFontCreator>::Instance()->GetFont();
}

void CChatRoomDlg::UpdateNetTip() {
  if (m_ToolTip.m_hWnd == nullptr) return;
  POINT cursor{};
  ::GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  const RECT icon = NetStateRect();
  CString text;
  if (::PtInRect(&icon, cursor) && m_nNetState >= 0 &&
      m_nNetState < static_cast<int>(std::size(kNetStateKeys)))
    text = GetConfigText(kNetStateKeys[m_nNetState]);
  // The tool is registered once per window for the whole window, not for the icon. It is the text
  // that ties the tip to the icon: it is emptied whenever the cursor is elsewhere.
  if (!m_bTipAdded) {
    m_ToolTip.AddTool(this, text);
    m_bTipAdded = true;
  } else {
    m_ToolTip.UpdateTipText(text, this);
  }
}

void CChatRoomDlg::TickShake() {
  // A maximised window must stay on the work area, so a shake that is requested or still running
  // ends here.
  if (m_bMaximized) {
    KillTimer(kShakeTimer);
    m_nShakeStep = 0;
    return;
  }
  CRect rect;
  GetWindowRect(&rect);
  // Odd steps go up and left, even steps down and right, so the window is back in place after
  // every second step.
  const int step = ++m_nShakeStep % 2 == 1 ? -kShakeStep : kShakeStep;
  rect.OffsetRect(step, step);
  if (m_nShakeStep >= kShakeSteps) {
    KillTimer(kShakeTimer);
    m_nShakeStep = 0;
    // Step 15 is odd and would leave the window 5 pixels off; adding one step back makes the sum
    // zero.
    rect.OffsetRect(kShakeStep, kShakeStep);  // back where the shake began
  }
  MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), TRUE);
}

void CChatRoomDlg::TickClock() {
  // Zero stands for no server time received yet.
  if (m_nServerClock == 0) return;
  m_strClock = FormatChecked(LoadResString(kClockId), {FormatClock(m_nServerClock)});
  // Incremented after formatting, so the second that was received is itself shown. From then on
  // the clock runs on this timer until the next kind 6 message.
  ++m_nServerClock;
  const RECT clock = ClockRect();
  InvalidateRect(&clock, FALSE);
}

// ---- Drawing -------------------------------------------------------------------------------

void CChatRoomDlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  for (const FramePiece& p : FramePieces(client, kFrameWidth, kFrameHeight)) {
    const int w = p.dest.right - p.dest.left;
    const int h = p.dest.bottom - p.dest.top;
    DrawBitmapEx(&m_bmpFrame, dc, p.dest.left, p.dest.top, w, h, p.src_x, p.src_y,
                 p.stretch ? p.src_width : 0, p.stretch ? p.src_height : 0);
  }
  // Draws a colour-keyed picture and skips one that did not load. src_x picks a cell of a picture
  // that holds several states side by side.
  const auto keyed = [dc](CBitmap& bitmap, const RECT& r, int src_x = 0) {
    if (bitmap.m_hObject == nullptr) return;
    DrawBitmapTransparent(dc, r.left, r.top, r.right - r.left, r.bottom - r.top,
                          static_cast<HBITMAP>(bitmap.m_hObject), src_x, 0, kSkinKeyColor);
  };
  keyed(m_bmpLogo, kLogo);

  // The header bar: left half, one stretched column, right half.
  const CSize bar = GetBitmapSize(&m_bmpHeader);
  // Both halves need at least one column. A picture 101 wide gives 50 columns on the left, column
  // 50 stretched over the middle 180 pixels of the 280-pixel bar, and the last 50 columns on the
  // right.
  if (bar.cx > 1) {
    const int half = bar.cx / 2;
    const int bar_w = kHeaderBar.right - kHeaderBar.left;
    const int bar_h = kHeaderBar.bottom - kHeaderBar.top;
    DrawBitmapEx(&m_bmpHeader, dc, kHeaderBar.left, kHeaderBar.top, half, bar_h, 0, 0, half,
                 bar.cy);
    DrawBitmapEx(&m_bmpHeader, dc, kHeaderBar.left + half, kHeaderBar.top, bar_w - 2 * half, bar_h,
                 half, 0, 1, bar.cy);
    DrawBitmapEx(&m_bmpHeader, dc, kHeaderBar.right - half, kHeaderBar.top, half, bar_h,
                 bar.cx - half, 0, half, bar.cy);
  }
  for (const POINT& at : kSeparators)
    keyed(m_bmpSplit, RECT{at.x, at.y, at.x + kSeparator.cx, at.y + kSeparator.cy});
  keyed(m_bmpMayor, kMayor);
  const RECT net = NetStateRect();
  // The icon cells are 31 pixels wide, so state 2 is read from x = 62. Clamping keeps an
  // unexpected state inside the strip.
  keyed(m_bmpNetState, net, std::clamp(m_nNetState, 0, 3) * kNetIcon.cx);

  dc->SetBkMode(TRANSPARENT);
  // DT_NOPREFIX keeps an ampersand in a room or user name from turning into an underline.
  constexpr UINT kLine = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
  RECT name{kHeaderBar.left + 10, kHeaderBar.top + 8, kHeaderBar.left + 150, kHeaderBar.top + 25};
  dc->SetTextColor(kHeaderBlue);
  dc->DrawText(m_strRoomName, &name, kLine);

  dc->SetTextColor(kWhite);
  CString user;
  // The temporary strings live until the end of this statement, so the pointers handed to Format
  // stay valid while it runs.
  user.Format(
      u"%s：%s",
      (m_strLevelName.IsEmpty() ? LoadResString(kUnknownLevelId) : m_strLevelName).GetString(),
      m_strUserName.GetString());
  RECT user_line{client.right - 215, 25, client.right - 10, 45};
  dc->DrawText(user, &user_line, kLine);
  RECT clock = ClockRect();
  dc->DrawText(m_strClock, &clock, kLine);
  RECT label{client.right - 115, 42, client.right - 15, 62};
  dc->DrawText(LoadResString(kStateLabelId), &label, kLine);
  const RECT online = OnlineLightRect();
  // The picture's left half is the online light and its right half the grey one.
  keyed(m_bmpOnline, online, shows_online() ? 0 : kOnlineIcon.cx);
  RECT state = StateWordsRect();
  dc->DrawText(state_words(), &state, kLine);

  // The reign line enters at the right edge of its rectangle and leaves at the left.
  const CSize reign = GetBitmapSize(&m_bmpReign);
  // Clipped by hand so that the line does not run over its neighbours. With the rectangle at 527
  // to 759, an offset of 300 and a picture 200 wide, x is 459: columns from 68 on are drawn at 527
  // to 659.
  const int x = m_rcReign.right - m_nReignOffset;
  const int left = std::max<int>(x, m_rcReign.left);
  const int right = std::min<int>(x + reign.cx, m_rcReign.right);
  const int height = std::min<int>(reign.cy / 2, m_rcReign.bottom - m_rcReign.top);
  if (right > left && height > 0)
    DrawBitmapTransparent(dc, left, m_rcReign.top, right - left, height,
                          static_cast<HBITMAP>(m_bmpReign.m_hObject), left - x, 0, kSkinKeyColor);
}

// ---- Window messages -----------------------------------------------------------------------

void CChatRoomDlg::ToggleMaximize() {
  // The ten-seat room has no visible maximise button, but a double click on the header gets here
  // too.
  if (m_nKind == kTenSeatRoom) return;
  // The normal position has to be saved before the flag flips and ApplyMaximized moves the window.
  if (!m_bMaximized) GetWindowRect(&m_rcNormal);
  m_bMaximized = m_bMaximized ? 0 : 1;
  ApplyMaximized();
}

void CChatRoomDlg::ApplyMaximized() {
  if (m_bMaximized) {
    RECT work{};
    // The work area leaves out the taskbar, so the maximised window does not cover it.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    MoveWindow(work.left, work.top, work.right - work.left, work.bottom - work.top, TRUE);
    m_btnMax.SetBitmap(GetSkinImagePath(skin_root(), kRestorePicture), 4);
  } else {
    // The rectangle is empty until a position has been saved; the window then stays where it is.
    if (m_rcNormal.right > m_rcNormal.left)
      MoveWindow(m_rcNormal.left, m_rcNormal.top, m_rcNormal.right - m_rcNormal.left,
                 m_rcNormal.bottom - m_rcNormal.top, TRUE);
    m_btnMax.SetBitmap(GetSkinImagePath(skin_root(), kMaximizePicture), 4);
  }
  m_btnMax.Invalidate(FALSE);
}

// Applies the current flag again: a window minimised while maximised comes back maximised, another
// returns to the rectangle OnMinimized saved.
void CChatRoomDlg::OnRestored() { ApplyMaximized(); }

void CChatRoomDlg::OnMinimized() {
  // Without this, OnRestored would move the window back to an older position. A maximised window
  // keeps the rectangle it had before maximising.
  if (!m_bMaximized) GetWindowRect(&m_rcNormal);
  ShowWindow(SW_MINIMIZE);
}

void CChatRoomDlg::OnMinimizeButton() { OnMinimized(); }
void CChatRoomDlg::OnMaximizeButton() { ToggleMaximize(); }

// The plug-in is told first, while it still exists: DestroyWindow leads to OnDestroy, which
// releases it.
void CChatRoomDlg::OnLeaveButton() {
  SendToPlugin(WM_ROOM_LEAVE);
  PostToMainWindow(WM_HOST_STATUS, 0, 2);
  ShowMainWindow();
  DestroyWindow();
}

void CChatRoomDlg::OnFeedbackButton() { PostToMainWindow(WM_ROOM_OPEN_PAGE, 0, 6); }
void CChatRoomDlg::OnFavouriteButton() { PostToMainWindow(WM_HOST_ADD_FAVOURITE, 0, 0); }
void CChatRoomDlg::OnAdminButton() { SendToPlugin(WM_ROOM_ADMIN_PAGE); }

// The desktop's close (a window manager's button or Alt+F4) is the close button: the visit ends
// as a leave. WM_CLOSE is the room's own end (the room closing its host), told as such.
void CChatRoomDlg::OnSysCommand(UINT id, LPARAM lparam) {
  // Windows uses the low four bits of the command internally, so they are masked off before
  // comparing.
  if ((id & 0xFFF0) == SC_CLOSE) {
    OnLeaveButton();
    return;
  }
  CKtvBaseDlg::OnSysCommand(id, lparam);
}

BOOL CChatRoomDlg::DestroyWindow() {
  // Has to happen while this window still exists, because Windows destroys owned windows together
  // with their owner.
  if (m_hWnd != nullptr) ReturnLentWindows(m_hWnd);
  return CKtvBaseDlg::DestroyWindow();
}

// Tells the plug-in the same as the leave button does, but reports to the main window with a
// different message and value, so that it can tell the two endings apart.
void CChatRoomDlg::OnClose() {
  SendToPlugin(WM_ROOM_LEAVE);
  Default();
  ShowMainWindow();
  PostToMainWindow(WM_HOST_STATUS_TIMEOUT, 0, 3);
  DestroyWindow();
}

void CChatRoomDlg::OnDestroy() {
  CKtvBaseDlg::OnDestroy();
  // Posted from here so that the main window hears of it whichever way the window was destroyed.
  if (HWND main = MainWindowHandle()) ::PostMessageW(main, kRoomWindowGoneMessage, 0, 0);
  // The notice box and tooltip objects outlive this window, and the next OnInitDialog creates
  // their windows again, so the present ones must go now.
  if (m_dlgNotice.m_hWnd != nullptr) m_dlgNotice.DestroyWindow();
  if (m_ToolTip.m_hWnd != nullptr) m_ToolTip.DestroyWindow();
  ReleaseHostedPlugin(m_pEntry, m_pPlugin);
}

void CChatRoomDlg::OnMove(int x, int y) {
  Default();
  // A child window gets no WM_MOVE when its parent moves, so the position is forwarded. A negative
  // x is sign-extended into the unsigned WPARAM and must be cast back to int by the receiver.
  SendToPlugin(kPluginMove, static_cast<WPARAM>(x), static_cast<LPARAM>(y));
}

void CChatRoomDlg::OnLButtonDown(UINT flags, CPoint point) {
  CKtvBaseDlg::OnLButtonDown(flags, point);
  // Tested before the drag, so that a click on the state does not start moving the window.
  if (::PtInRect(&m_rcOnline, point)) {
    SendToPlugin(kPluginOnlineClick);
    return;
  }
  if (!m_bMaximized) DragByCaption(this, point);
}

void CChatRoomDlg::OnLButtonDblClk(UINT, CPoint point) {
  if (point.y < kCaptionRows) ToggleMaximize();
}

void CChatRoomDlg::OnMouseMove(UINT flags, CPoint point) {
  // Windows can send WM_MOUSEMOVE without any movement; reacting to those would pop a tip that is
  // just being shown.
  if (point.x != m_ptLastMove.x || point.y != m_ptLastMove.y) {
    m_ptLastMove = point;
    if (m_ToolTip.m_hWnd != nullptr) {
      m_ToolTip.Pop();
      MSG msg{};
      msg.hwnd = m_hWnd;
      msg.message = WM_MOUSEMOVE;
      msg.wParam = flags;
      msg.lParam = MAKELPARAM(point.x, point.y);
      m_ToolTip.RelayEvent(&msg);
    }
  }
  if (m_bMaximized)
    Default();
  else
    CKtvBaseDlg::OnMouseMove(flags, point);
}

// Goes to the plug-in directly and not through Relay, so an answer posted to this window does not
// open the notice box.
LRESULT CChatRoomDlg::OnPointsAnswerPosted(WPARAM wparam, LPARAM lparam) {
  SendToPlugin(WM_HOST_POINTS_ANSWER, wparam, lparam);
  return 0;
}

LRESULT CChatRoomDlg::OnRoomDisconnected(WPARAM, LPARAM lparam) {
  // Reports the same status as the leave button, but leaves this window open.
  if (lparam == 1) PostToMainWindow(WM_HOST_STATUS, 0, 2);
  return 0;
}

LRESULT CChatRoomDlg::OnShake(WPARAM, LPARAM) {
  // A request during a running shake only restarts the timer interval. The step count carries on,
  // so the window still ends where it began.
  SetTimer(kShakeTimer, kShakeTickMs, nullptr);
  return 0;
}
