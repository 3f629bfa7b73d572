/*
 * Draws a strip of chat controls and turns clicks on it into requests to the current room window.
 * OnCreate fills the position records, then creates the list, buttons, picker and reply dialog;
 * OnSize places the children and computes the rectangles of the two switches, which are painted
 * and have no window of their own. Most tool clicks are looked up in kToolActions and posted to
 * the room, while the face button and both switches are handled here. Callers read the resulting
 * state through GetMode, GetChatTarget and GetHostedText.
 */
#include "room/chat/CToolBarWnd.h"

#include <algorithm>

#include "client/UserId.h"
#include "platform/ctl/menu.h"
#include "platform/wnd/CWndDC.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMenuResource.h"
#include "room/core/RoomMessages.h"
#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/CSkinDC.h"
#include "ui/SkinPaths.h"

namespace {

constexpr UINT kEveryoneString = 10496;
constexpr UINT kQuickReplyOnString = 10505;
constexpr int kQuickReplySubMenu = 7;
constexpr int kArrowColorIndex = 14;
// Height of the closed list, and also the row height by which OnSize turns the record's height
// into a number of visible rows.
constexpr int kListFaceHeight = 20;
constexpr int kMenuOffsetX = 70;
constexpr int kMenuOffsetY = 22;
constexpr COLORREF kClockText = RGB(0, 0, 255);
constexpr const char16_t* kLoadingFacesLine = CToolFaceDlg::kFacesLoadingLine;

// What each tool button asks of the room window.
struct ToolAction {
  UINT id;
  UINT tooltip;  // string id; 0 for a literal tip
  const char16_t* literal_tip;
  UINT message;
  LPARAM lparam;
};
// One row per id that OnToolButton can act on. The tips in OnCreate come from the same table; the
// kLevelPageId row has neither a tip nor a button, and tool_button returning nullptr for it keeps
// it out of that loop.
constexpr ToolAction kToolActions[] = {
    {CToolBarWnd::kFontId, 10492, nullptr, WM_ROOM_TOGGLE_FONT_BAR, 0},
    {CToolBarWnd::kHornId, 10498, nullptr, WM_ROOM_SHOW_HORN_DLG, 0},
    {CToolBarWnd::kClearId, 10499, nullptr, WM_ROOM_SHOW_BROADCASTS, 2},
    {CToolBarWnd::kSettingsId, 10501, nullptr, WM_ROOM_SETTINGS_MENU, 1},
    {CToolBarWnd::kBulletinId, 10502, nullptr, WM_ROOM_SETTINGS_MENU, 2},
    {CToolBarWnd::kColorWordId, 10503, nullptr, WM_ROOM_SETTINGS_MENU, 3},
    {CToolBarWnd::kLuckyId, 10500, nullptr, WM_ROOM_SETTINGS_MENU, 4},
    {CToolBarWnd::kShortMessageId, 10504, nullptr, WM_ROOM_SETTINGS_MENU, 5},
    {CToolBarWnd::kLevelPageId, 0, nullptr, WM_ROOM_SETTINGS_MENU, 6},
    {CToolBarWnd::kSealId, 0, u"印章", WM_ROOM_SETTINGS_MENU, 8},
};

// The command ranges also cover ids without a row, such as 1511, so nullptr is a normal answer
// that OnToolButton has to check.
const ToolAction* FindAction(UINT id) {
  for (const ToolAction& action : kToolActions)
    if (action.id == id) return &action;
  return nullptr;
}

SIZE BitmapSize(const CBitmap& bitmap) {
  BITMAP info{};
  // A picture that was not loaded gives 0 by 0, which the drawing code takes as nothing to draw.
  if (bitmap.GetSafeHandle() == nullptr || bitmap.GetObject(sizeof(info), &info) == 0)
    return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

// The left half of a two-state picture, or its right half when `on`.
void DrawHalf(CDC& dc, const CBitmap& bitmap, int x, int y, bool on) {
  const SIZE size = BitmapSize(bitmap);
  if (size.cx == 0) return;
  // A picture 120 pixels wide holds two states of 60: off is copied from x 0, on from x 60.
  const int half = size.cx / 2;
  DrawBitmapTransparent(&dc, x, y, half, size.cy, static_cast<HBITMAP>(bitmap.GetSafeHandle()),
                        on ? half : 0, 0, kSkinKeyColor);
}

}  // namespace

// kFaceId, 1506, lies between the two command ranges, 1503 to 1504 and 1507 to 1516, and has its
// own handler because its picker belongs to this window and not to the room.
BEGIN_MESSAGE_MAP(CToolBarWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_BN_CLICKED(CToolBarWnd::kFaceId, OnFace)
ON_COMMAND_RANGE(CToolBarWnd::kFontId, CToolBarWnd::kHornId, OnToolButton)
ON_COMMAND_RANGE(CToolBarWnd::kClearId, CToolBarWnd::kSealId, OnToolButton)
ON_MESSAGE(WM_FACE_MAP, OnFaceMap)
END_MESSAGE_MAP()

CToolBarWnd::CToolBarWnd() = default;
CToolBarWnd::~CToolBarWnd() = default;

BOOL CToolBarWnd::Create(CWnd* parent, UINT id) {
  return CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                  CRect(0, 0, 0, 0), parent, id);
}

// x counts from the left edge except for kQuickReply, which OnSize measures back from the right
// edge. The height of kTargetList is that of the open list, and of kBackground only the picture is
// used.
void CToolBarWnd::FillRecords() {
  m_skin[kTargetList].Set(5, 1, 90, 80, u"Arrowhead.bmp");
  m_skin[kPrivateSwitch].Set(100, 2, 50, 20, u"btnToolChatCheck.bmp");
  m_skin[kQuickReply].Set(70, 2, 60, 20, u"btnAutoChat.bmp");
  m_skin[kFont].Set(155, 2, 20, 20, u"btnToolFont.bmp");
  m_skin[kFace].Set(180, 2, 20, 20, u"btnToolFace.bmp");
  m_skin[kColorWord].Set(205, 2, 20, 20, u"btnToolColorWord.bmp");
  m_skin[kHorn].Set(230, 2, 20, 20, u"btnToolBroad.bmp");
  m_skin[kBulletin].Set(255, 2, 20, 20, u"btnAdvice.bmp");
  m_skin[kSettings].Set(280, 2, 20, 20, u"btnToolOption.bmp");
  m_skin[kClear].Set(305, 2, 20, 20, u"btnToolClear.bmp");
  m_skin[kLucky].Set(330, 2, 20, 20, u"btnToolCheck.bmp");
  m_skin[kSeal].Set(355, 2, 20, 20, u"btnSign.bmp");
  m_skin[kShortMessage].Set(380, 2, 20, 20, u"btnMsg.bmp");
  m_skin[kBackground].Set(0, 0, 1, 24, u"toolBarBG.bmp");
}

// Maps an id to its button for the tips and the layout; an id without a button gives nullptr,
// which both of those callers check.
CSkinButton* CToolBarWnd::tool_button(UINT id) {
  switch (id) {
    case kFontId:
      return &m_btnFont;
    case kFaceId:
      return &m_btnFace;
    case kColorWordId:
      return &m_btnColorWord;
    case kHornId:
      return &m_btnHorn;
    case kBulletinId:
      return &m_btnBulletin;
    case kSettingsId:
      return &m_btnSettings;
    case kClearId:
      return &m_btnClear;
    case kLuckyId:
      return &m_btnLucky;
    case kSealId:
      return &m_btnSeal;
    case kShortMessageId:
      return &m_btnShortMessage;
    default:
      return nullptr;
  }
}

int CToolBarWnd::OnCreate(LPCREATESTRUCT) {
  // The default handling goes first, and its -1 is passed on so that creation fails before any
  // child is made.
  if (Default() == -1) return -1;
  m_strBase = GetSkinRootFolder();
  // The records must be filled before the SetBitmap and LoadPoolBitmap calls below, which take
  // their picture names from them.
  FillRecords();
  m_targetList.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, CRect(0, 0, 0, 0),
                      this, kTargetListId);
  const ButtonSlot slots[] = {{kFontId, kFont, &m_btnFont},
                              {kFaceId, kFace, &m_btnFace},
                              {kColorWordId, kColorWord, &m_btnColorWord},
                              {kHornId, kHorn, &m_btnHorn},
                              {kBulletinId, kBulletin, &m_btnBulletin},
                              {kSettingsId, kSettings, &m_btnSettings},
                              {kClearId, kClear, &m_btnClear},
                              {kLuckyId, kLucky, &m_btnLucky},
                              {kSealId, kSeal, &m_btnSeal},
                              {kShortMessageId, kShortMessage, &m_btnShortMessage}};
  for (const ButtonSlot& slot : slots)
    slot.button->Create(u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, slot.id);
  // Both dialogs are created together with the bar, so a face map sent before the first opening
  // still reaches their pickers.
  m_faceDlg.Create(this);
  m_replyDlg.Create(CReplyDlg::kTemplateId, this);
  m_targetList.SetBitmap(GetSkinImagePath(m_strBase, m_skin[kTargetList].image[0]).GetString(),
                         GetTypeColor(kArrowColorIndex));
  // Everyone must stay entry 0: FindTarget starts its search at 1, GetChatTarget tests for index
  // 0, and the selection falls back to it when the chosen partner is removed.
  m_targetList.SetItemData(m_targetList.AddString(LoadResString(kEveryoneString).GetString()),
                           static_cast<DWORD_PTR>(kEveryone));
  m_targetList.SetCurSel(0);
  for (const ButtonSlot& slot : slots)
    slot.button->SetBitmap(GetSkinImagePath(m_strBase, m_skin[slot.record].image[0]), 4);
  LoadPoolBitmap(GetSkinImagePath(m_strBase, m_skin[kBackground].image[0]), m_bmpBackground);
  LoadPoolBitmap(GetSkinImagePath(m_strBase, m_skin[kQuickReply].image[0]), m_bmpQuickReply);
  LoadPoolBitmap(GetSkinImagePath(m_strBase, m_skin[kPrivateSwitch].image[0]), m_bmpPrivate);
  m_tooltip.Create(this);
  auto add_tip = [this](CWnd& button, const CString& text) {
    if (button.m_hWnd != nullptr) m_tooltip.AddTool(&button, text.GetString());
  };
  add_tip(m_btnFace, LoadResString(10497));
  for (const ToolAction& action : kToolActions)
    if (CSkinButton* button = tool_button(action.id))
      add_tip(*button,
              action.tooltip != 0 ? LoadResString(action.tooltip) : CString(action.literal_tip));
  m_tooltip.Activate(TRUE);
  return 0;
}

void CToolBarWnd::OnSize(UINT, int, int) {
  Default();
  CRect client;
  GetClientRect(&client);
  const ButtonSkin& list = m_skin[kTargetList];
  if (m_targetList.m_hWnd != nullptr) {
    // The record's height is the dropped-down list's.
    m_targetList.MoveWindow(client.left + list.x, client.top + list.y, list.width, kListFaceHeight);
    // With a record height of 80 and rows of 20 the open list shows 4 entries; the lower bound of
    // 1 covers a record shorter than one row.
    m_targetList.SetMinVisibleItems(std::max(1, list.height / kListFaceHeight));
  }
  for (Record r : {kFont, kFace, kColorWord, kHorn, kBulletin, kSettings, kClear, kLucky, kSeal,
                   kShortMessage}) {
    // Indexed by Record, so it must follow the order of that enum; 0 marks records without a
    // button, and the entries not written out are 0 as well.
    static constexpr UINT kIds[kRecordCount] = {
        0,           0,           0,        kFontId,  kFaceId, kColorWordId,   kHornId,
        kBulletinId, kSettingsId, kClearId, kLuckyId, kSealId, kShortMessageId};
    CSkinButton* button = tool_button(kIds[r]);
    if (button != nullptr && button->m_hWnd != nullptr)
      button->MoveWindow(client.left + m_skin[r].x, client.top + m_skin[r].y, m_skin[r].width,
                         m_skin[r].height);
  }
  const ButtonSkin& priv = m_skin[kPrivateSwitch];
  m_rcPrivate = CRect(client.left + priv.x, client.top + priv.y, client.left + priv.x + priv.width,
                      client.top + priv.y + priv.height);
  const ButtonSkin& reply = m_skin[kQuickReply];
  // In a client 1000 pixels wide the switch runs from x 930 to 990, so it moves with the right
  // edge when the bar is resized.
  m_rcQuickReply = CRect(client.right - reply.x, client.top + reply.y,
                         client.right - reply.x + reply.width, client.top + reply.y + reply.height);
}

// OnPaint stretches the background over the whole strip, so erasing first would only add flicker.
BOOL CToolBarWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CToolBarWnd::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client);
  const SIZE background = BitmapSize(m_bmpBackground);
  if (background.cx > 0)
    StretchDrawBitmap(&dc, client.left, client.top, client.Width(), client.Height(),
                      static_cast<HBITMAP>(m_bmpBackground.GetSafeHandle()), 0, 0, background.cx,
                      background.cy);
  DrawHalf(dc, m_bmpQuickReply, m_rcQuickReply.left, m_rcQuickReply.top, m_nQuickReply != 0);
  DrawHalf(dc, m_bmpPrivate, m_rcPrivate.left, m_rcPrivate.top, m_nMode != 0);
  const ButtonSkin& clock = m_skin[kClock];
  // With neither clock text set there is nothing more to draw, and the return comes before the
  // font is changed.
  if (clock.image[0].IsEmpty() && m_strClock.IsEmpty()) return;
  const HGDIOBJ old_font = dc.SelectObject(Singleton<CFontCreator>::Instance()->GetFont());
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kClockText);
  dc.TextOut(client.right - clock.x, client.top + clock.y, clock.image[0]);
  dc.TextOut(client.right - clock.x + clock.width, client.top + clock.y, m_strClock);
  if (old_font != nullptr) dc.SelectObject(old_font);
}

// The switches are painted areas, so the click is tested against the rectangles from the last
// OnSize. The private mode flips at once; the quick reply flips only through its menu.
void CToolBarWnd::OnLButtonDown(UINT, CPoint point) {
  if (m_rcQuickReply.PtInRect(point)) {
    ShowQuickReplyMenu();
  } else if (m_rcPrivate.PtInRect(point)) {
    m_nMode = m_nMode ? 0 : 1;
    Invalidate();
  }
}

void CToolBarWnd::ShowQuickReplyMenu() {
  RegisterRoomMenuResource();
  HMENU menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(kRoomMenuId));
  if (menu == nullptr) return;
  HMENU reply = GetSubMenu(menu, kQuickReplySubMenu);
  if (reply == nullptr) {
    // The sub-menu belongs to the loaded menu, so destroying the loaded one is enough on both ways
    // out.
    DestroyMenu(menu);
    return;
  }
  // The loaded wording serves the state on; while quick reply is off the item gets the other
  // wording. The menu is loaded anew for each click, so the change needs no undoing.
  if (m_nQuickReply == 0)
    ModifyMenuW(reply, kQuickReplyToggleItem, MF_BYCOMMAND | MF_STRING, kQuickReplyToggleItem,
                LoadResString(kQuickReplyOnString).GetString());
  CRect window;
  GetWindowRect(&window);
  // TPM_RETURNCMD makes the call wait and return the chosen id, or 0 when the menu is dismissed.
  // The offsets 70 and 22 match the switch's record, x 70 and y 2 plus height 20, so the menu
  // opens at its lower left corner.
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(reply, TPM_RETURNCMD | TPM_NONOTIFY, window.right - kMenuOffsetX,
                     window.top + kMenuOffsetY, 0, m_hWnd, nullptr));
  DestroyMenu(menu);
  if (chosen == kQuickReplyToggleItem) {
    m_nQuickReply = m_nQuickReply ? 0 : 1;
    Invalidate();
  } else if (chosen == kQuickReplyEditItem && m_replyDlg.m_hWnd != nullptr) {
    // SW_SHOWNA shows the dialog without activating it; the posted WM_SIZE makes it place its
    // controls again.
    m_replyDlg.ShowWindow(SW_SHOWNA);
    m_replyDlg.PostMessage(WM_SIZE, 0, 0);
  }
}

void CToolBarWnd::OnToolButton(UINT id) {
  const ToolAction* action = FindAction(id);
  if (action == nullptr || g_CurrentRoomWnd == nullptr || g_CurrentRoomWnd->m_hWnd == nullptr)
    return;
  // Posted rather than sent, so this click handler returns before the room acts on the request.
  g_CurrentRoomWnd->PostMessage(action->message, 0, action->lparam);
}

void CToolBarWnd::OnFace() {
  if (g_CurrentRoomWnd == nullptr || g_CurrentRoomWnd->m_hWnd == nullptr) return;
  if (!CToolFaceDlg::HasFaceImages()) {
    g_CurrentRoomWnd->AppendHtml(kLoadingFacesLine, 1, CChatRoomWnd::LineKind::kOwnUser);
    return;
  }
  if (m_faceDlg.m_hWnd == nullptr) return;
  if (m_faceDlg.IsWindowVisible()) {
    m_faceDlg.ShowWindow(SW_HIDE);
    return;
  }
  CRect button;
  m_btnFace.GetWindowRect(&button);
  // The picker ends where the button begins: with the button's top at 600 and a height of 235 it
  // starts at 365.
  m_faceDlg.MoveWindow(button.left, button.top - kPickerHeight, kPickerWidth, kPickerHeight);
  m_faceDlg.ShowWindow(SW_SHOW);
  m_faceDlg.PostMessage(WM_SIZE, 0, 0);
}

LRESULT CToolBarWnd::OnFaceMap(WPARAM wparam, LPARAM lparam) {
  // Sent with a pointer to the caller's snapshot: pass it on the same way, within this call.
  if (m_faceDlg.m_hWnd != nullptr) m_faceDlg.SendMessage(WM_FACE_MAP, wparam, lparam);
  // The reply dialog hands the map on to its own picker, so both pickers offer the same faces.
  if (m_replyDlg.m_hWnd != nullptr) m_replyDlg.SendMessage(WM_FACE_MAP, wparam, lparam);
  return Default();
}

int CToolBarWnd::FindTarget(int64_t id) {
  if (m_targetList.m_hWnd == nullptr) return -1;
  // Entry 0 is skipped because it stands for everyone and not for a user.
  for (int i = 1; i < m_targetList.GetCount(); ++i)
    if (static_cast<int64_t>(m_targetList.GetItemData(i)) == id) return i;
  return -1;
}

int64_t CToolBarWnd::GetChatTarget() {
  if (m_targetList.m_hWnd == nullptr) return kEveryone;
  const int sel = m_targetList.GetCurSel();
  if (sel < 0) return kNoTarget;  // the list shows no text
  CString text;
  m_targetList.GetLBText(sel, text);
  if (text.IsEmpty()) return kNoTarget;
  if (sel == 0) return kEveryone;
  return static_cast<int64_t>(m_targetList.GetItemData(sel));
}

void CToolBarWnd::UpdateTargetList(const RoomUser& user, int add, int select_first,
                                   int select_this) {
  const int64_t id = ParseId64(user.idText);
  // Ids of 0 or below are refused, which also keeps user entries apart from kEveryone and
  // kNoTarget, -1 and -2.
  if (m_targetList.m_hWnd == nullptr || id <= 0) return;
  CString label;
  label.Format(u"%s(%s)", user.nick.GetString(), user.idText.GetString());
  int at = FindTarget(id);
  if (at >= 0) {
    // Moved to the end under the current nickname.
    const int sel = m_targetList.GetCurSel();
    // Deleting and adding again gives the entry its new text. In a list of everyone, A, B, C a
    // change to A at index 1 puts it at 3.
    m_targetList.DeleteString(at);
    const int added = m_targetList.AddString(label.GetString());
    m_targetList.SetItemData(added, static_cast<DWORD_PTR>(id));
    // Deleting the selected entry clears the selection, so it is set again at the new index.
    if (sel == at) m_targetList.SetCurSel(added);
  }
  // Searched again because the entry may have moved just now.
  at = FindTarget(id);
  if (at >= 0) {
    if (add == 0) {
      // A partner who left: the talk goes back to everyone, not to a blank box that refuses
      // every later line.
      const bool was_selected = m_targetList.GetCurSel() == at;
      m_targetList.DeleteString(at);
      if (was_selected) m_targetList.SetCurSel(0);
    } else if (select_this == 1)
      m_targetList.SetCurSel(at);
  } else if (add == 1) {
    const int added = m_targetList.AddString(label.GetString());
    m_targetList.SetItemData(added, static_cast<DWORD_PTR>(id));
    if (select_this == 1) m_targetList.SetCurSel(added);
    // Runs after the select_this test and so wins when both are 1.
    if (select_first == 1) m_targetList.SetCurSel(0);
  }
  m_targetList.Invalidate();
}

CString CToolBarWnd::GetHostedText() {
  if (m_nQuickReply == 0 || m_replyDlg.m_hWnd == nullptr) return CString();
  // This is the last text loaded or accepted with the OK button, not what is being typed.
  return m_replyDlg.GetReplyText();
}

void CToolBarWnd::HideToolButton5() {
  if (m_btnShortMessage.m_hWnd != nullptr) m_btnShortMessage.ShowWindow(SW_HIDE);
}
