/*
 * Runs a dialog that sends a prop to a user on a chosen platform, to a room, or to a user id
 * inside the current room; m_nPropId, set by SetProp, picks the mode. FillRecords turns the mode
 * into layout records in m_skin, which OnSize and DrawContent read to place controls and texts. In
 * the first two modes CheckTarget asks the room window about the typed id, OnTargetCheck takes the
 * answer, and m_target keeps the state between them. OnSend consults that state, and a send left
 * waiting for the answer is run again once it comes.
 */
#include "room/gifts/CICBMdlg.h"

#include "client/CheckedFormat.h"
#include "client/UserId.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/gifts/GiftCountBox.h"
#include "room/gifts/WorldDialogParts.h"
#include "shell/BitmapPool.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/CheckPicture.h"
#include "ui/SkinPaths.h"

namespace {

// These values are compared with m_nPropId, so a prop's id is also the dialog's mode. An id that
// matches no mode gets only the button and arrow records and draws no texts.
constexpr int kRoomGroupMode = 653;
constexpr int kMissileMode = 511;
constexpr int kNoTextMode = 513;
constexpr int kInRoomMode = 2001;
// 50 units of 10,000 make 500,000 coins. DrawContent prints this number itself and does not work
// it out from the prop's price.
constexpr int kInRoomCost = 50;  // the in-room prop's announced cost, in units of 10,000
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr int kCheckSide = 22;

constexpr UINT kTitle = 10416;
constexpr UINT kChoosePlatform = 10418;
constexpr UINT kPlatformLabel = 10419;
constexpr UINT kEnterUser = 10420;
constexpr UINT kUserLabel = 10421;
constexpr UINT kEnterRoom = 10423;
constexpr UINT kRoomLabel = 10424;
constexpr UINT kChooseGroup = 10425;
constexpr UINT kLaunchText = 10426;
constexpr UINT kBlessText = 10427;
constexpr UINT kNoPlatform = 10428;
constexpr UINT kNoUserId = 10429;
constexpr UINT kNoRoomId = 10430;
constexpr UINT kBadUserId = 10431;
constexpr UINT kBadRoomId = 10432;
constexpr UINT kUserNotThere = 10433;
constexpr UINT kRoomOnPlatform = 10434;
constexpr UINT kNoSuchRoom = 10435;
constexpr UINT kCoinUnit = 10372;
constexpr UINT kCountLabel = 10572;
constexpr UINT kSendText = 10351;
constexpr UINT kCancelText = 10049;
// Index k here matches record kOption1 + k, rectangle m_optionRects[k] and group option k + 1, so
// the order must stay in step with all three.
constexpr UINT kGroupLabels[4] = {10290, 10291, 10292, 10293};

}  // namespace

BEGIN_MESSAGE_MAP(CICBMdlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_LBUTTONDOWN()
ON_BN_CLICKED(CICBMdlg::kSendId, OnSend)
ON_BN_CLICKED(CICBMdlg::kCancelId, OnCancelButton)
ON_EN_KILLFOCUS(CICBMdlg::kTargetId, OnTargetKillFocus)
ON_CBN_SELCHANGE(CICBMdlg::kPlatformId, OnPlatformChange)
ON_CBN_SELCHANGE(CICBMdlg::kCountId, OnCountChange)
END_MESSAGE_MAP()

CICBMdlg::CICBMdlg() : CChatroomBaseDlg(nullptr, kWidth, kHeight) {}

CICBMdlg::~CICBMdlg() = default;

// WM_INITDIALOG is handled inside this call, so OnInitDialog already sees the mode. A SetProp made
// before Create takes effect there, and one made later adjusts the live controls itself.
BOOL CICBMdlg::Create(CWnd* parent) { return CDialog::Create(CKtvBaseDlg::kTemplateId, parent); }

// True for the modes that need both a platform and a user id. They share one layout; kMissileMode
// adds the count box and kNoTextMode disables the text box.
bool CICBMdlg::IsPlatformUserMode() const {
  return m_nPropId == kMissileMode || m_nPropId == kNoTextMode || m_nPropId == 654 ||
         m_nPropId == 655 || m_nPropId == 1205 || m_nPropId == 1206;
}

void CICBMdlg::FillRecords() {
  // All records are blanked first, so that nothing of the previous mode's layout stays behind for
  // a part the new mode does not set.
  for (ButtonSkin& skin : m_skin) skin = ButtonSkin();
  // The last argument lands in image[0]. For buttons, the arrow and the check mark it is a picture
  // file; for the text, count and option records it is the caption that DrawContent draws.
  m_skin[kSend].Set(40, 246, 70, 22, u"btnCom.bmp");
  m_skin[kCancel].Set(138, 246, 70, 22, u"");
  m_skin[kArrow].Set(0, 0, 0, 0, u"Arrowhead.bmp");
  if (IsPlatformUserMode()) {
    // For a combo box the height covers the dropped list as well, hence 100 here against 20 for
    // the edit boxes.
    m_skin[kPlatform].Set(93, 60, 140, 100, u"");
    m_skin[kTarget].Set(93, 114, 140, 20, u"");
    const bool missile = m_nPropId == kMissileMode;
    m_skin[kText].Set(12, missile ? 205 : 188, 226, 20,
                      LoadResString(missile ? kLaunchText : kBlessText));
    if (missile) m_skin[kCount].Set(12, 160, 60, 100, LoadResString(kCountLabel));
  } else if (m_nPropId == kRoomGroupMode) {
    m_skin[kTarget].Set(85, 65, 140, 20, u"");
    m_skin[kText].Set(12, 198, 226, 20, LoadResString(kLaunchText));
    m_skin[kCheck].Set(0, 0, 44, 22, u"checkFlower.bmp");
    const int places[4][2] = {{12, 130}, {142, 130}, {12, 150}, {142, 150}};
    for (int k = 0; k < 4; ++k)
      m_skin[kOption1 + k].Set(places[k][0], places[k][1], 95, 15, LoadResString(kGroupLabels[k]));
  } else if (m_nPropId == kInRoomMode) {
    m_skin[kTarget].Set(93, 60, 140, 20, u"");
    // Replaces the button places set above, moving both from y 246 to y 160 to suit the shorter
    // window of this mode.
    m_skin[kSend].Set(40, 160, 70, 22, u"btnCom.bmp");
    m_skin[kCancel].Set(138, 160, 70, 22, u"");
  }
}

BOOL CICBMdlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  // Has to run before the controls load their pictures, because the file names for the buttons and
  // the arrow come from the records.
  FillRecords();
  if (m_nPropId == kRoomGroupMode)
    LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, m_skin[kCheck].image[0]), m_bmpCheck);

  // The controls start with empty rectangles; the WM_SIZE posted at the end of this method gives
  // them their places.
  const CRect none(0, 0, 0, 0);
  const DWORD child = WS_CHILD | WS_VISIBLE;
  m_btnSend.Create(LoadResString(kSendText), child, none, this, kSendId);
  m_btnCancel.Create(LoadResString(kCancelText), child, none, this, kCancelId);
  m_platformCombo.Create(
      child | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, none, this,
      kPlatformId);
  m_targetEdit.Create(child | WS_TABSTOP | ES_AUTOHSCROLL, none, this, kTargetId);
  m_textEdit.Create(child | WS_TABSTOP | ES_AUTOHSCROLL, none, this, kTextId);
  m_countCombo.Create(WS_CHILD | WS_VSCROLL | CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                      none, this, kCountId);
  LoadButtonSkin(m_btnSend, m_skin[kSend]);
  // The cancel button takes the send button's record on purpose of its picture: its own record
  // holds a place but an empty file name.
  LoadButtonSkin(m_btnCancel, m_skin[kSend]);
  const CString arrow = GetSkinImagePath(m_strSkinRoot, m_skin[kArrow].image[0]);
  m_platformCombo.SetBitmap(arrow.GetString(), GetTypeColor(14));
  m_countCombo.SetBitmap(arrow.GetString(), GetTypeColor(14));
  m_strCaption = LoadResString(kTitle);
  if (CFont* font = GetFont(); font != nullptr) {
    m_targetEdit.SetFont(font);
    m_textEdit.SetFont(font);
  }
  // The limit holds for typed and pasted input only, not for text set by code, so OnSend cuts the
  // text to the same length again.
  m_textEdit.SetLimitText(kTextLimit);
  FillCountBox(m_countCombo);
  if (m_nPropId == kRoomGroupMode) m_platformCombo.ShowWindow(SW_HIDE);
  if (m_nPropId == kMissileMode) m_countCombo.ShowWindow(SW_SHOW);
  if (m_nPropId == kNoTextMode) m_textEdit.EnableWindow(FALSE);
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

// Switches the dialog to another prop, with or without a window. The old target, its typed id and
// the note are dropped, so an earlier check cannot serve the new prop.
void CICBMdlg::SetProp(const GiftItem& item, int id) {
  m_nPropId = id;
  m_prop = item;
  m_prop.bitmap = nullptr;  // the grid's picture is never drawn here
  m_prop.owner = nullptr;
  m_strNote.Empty();
  m_target.Reset();
  m_typedIdText.Empty();
  FillRecords();
  // Without a window the stored mode and records are enough, since OnInitDialog sets up the
  // controls from them.
  if (m_hWnd == nullptr) return;
  if (m_nPropId == kRoomGroupMode) {
    m_platformCombo.ShowWindow(SW_HIDE);
    // The dialog is kept across props, so the check picture is loaded once, on the first switch to
    // this mode, and then reused.
    if (m_bmpCheck.GetSafeHandle() == nullptr)
      LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, m_skin[kCheck].image[0]), m_bmpCheck);
  }
  m_countCombo.ShowWindow(m_nPropId == kMissileMode ? SW_SHOW : SW_HIDE);
  if (m_nPropId == kInRoomMode) {
    SetWindowPos(nullptr, 0, 0, kWidth, kShortHeight, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
  }
  m_textEdit.EnableWindow(m_nPropId == kNoTextMode ? FALSE : TRUE);
  // The sizes in this message are zero and unused for the layout: OnSize reads the client
  // rectangle itself. It only asks for the controls to be placed by the new records.
  PostMessage(WM_SIZE, 0, 0);
  if (item.name[0] != 0) m_strCaption = CString(m_prop.name);
  Invalidate();
}

// The box shows names while codes stay in m_platforms, and the two are joined again by name. A
// call before the box exists stores the list but fills nothing, so the call belongs after Create.
void CICBMdlg::SetPlatforms(std::vector<PlatformItem> platforms) {
  m_platforms = std::move(platforms);
  if (m_platformCombo.m_hWnd == nullptr) return;
  m_platformCombo.ResetContent();
  for (const PlatformItem& platform : m_platforms)
    m_platformCombo.AddString(platform.name.GetString());
  // Selecting by code sends no CBN_SELCHANGE, so this starts no target check. With an empty list
  // it selects nothing, and OnSend then stops at its GetCurSel test.
  m_platformCombo.SetCurSel(0);
}

CString CICBMdlg::ComboText(CComBoxEx& combo) const {
  CString text;
  if (combo.m_hWnd != nullptr) combo.GetWindowText(text);
  return text;
}

CString CICBMdlg::EditText(CEdit& edit) const {
  CString text;
  if (edit.m_hWnd != nullptr) edit.GetWindowText(text);
  return text;
}

COLORREF CICBMdlg::note_colour() const { return NoteColour(m_bRefusalNote); }

// Repaints as well, so callers need no Invalidate of their own. The refusal flag only picks the
// colour in which the note is drawn.
void CICBMdlg::SetNote(const CString& note, bool refusal) {
  m_strNote = note;
  m_bRefusalNote = refusal;
  if (m_hWnd != nullptr) Invalidate();
}

void CICBMdlg::EmptyEdits() {
  if (m_targetEdit.m_hWnd != nullptr) m_targetEdit.SetWindowText(u"");
  if (m_textEdit.m_hWnd != nullptr) m_textEdit.SetWindowText(u"");
}

void CICBMdlg::OnTargetKillFocus() {
  // The in-room mode sends to the typed id without a lookup, so leaving the box has nothing to
  // check there.
  if (m_nPropId != kInRoomMode) CheckTarget();
}

void CICBMdlg::OnPlatformChange() {
  // The same id can name another user on another platform, so the answer for the previous choice
  // no longer counts.
  if (IsPlatformUserMode()) CheckTarget();
}

// Starts the lookup of the typed id. The old target is cleared before anything is read, so each
// early return leaves the dialog without a checked target. The answer arrives separately, through
// OnTargetCheck.
void CICBMdlg::CheckTarget() {
  m_target.Clear();
  m_typedIdText.Empty();
  m_strNote.Empty();
  const bool room_mode = m_nPropId == kRoomGroupMode;
  int64_t id = 0;
  switch (world_target::ReadId(EditText(m_targetEdit), &id)) {
    case world_target::IdText::kEmpty:
      SetNote(LoadResString(room_mode ? kNoRoomId : kNoUserId), true);
      return;
    case world_target::IdText::kMalformed:
      SetNote(LoadResString(room_mode ? kBadRoomId : kBadUserId), true);
      return;
    case world_target::IdText::kValid:
      break;
  }
  // Emptying m_strNote above does not repaint by itself; the paths through SetNote do.
  Invalidate();
  CChatRoomWnd* room = g_CurrentRoomWnd;
  if (room == nullptr || room->m_hWnd == nullptr) return;
  // The room mode needs a platform too, although its box is hidden: the box's current choice, the
  // first entry after SetPlatforms, supplies the code sent with the lookup.
  const PlatformItem* platform = world_target::FindByName(m_platforms, ComboText(m_platformCombo));
  if (platform == nullptr) {
    SetNote(LoadResString(kNoPlatform), true);
    return;
  }
  const CString code = platform->code;
  // The request is recorded before the message goes out, so an answer that comes while SendMessage
  // is still running finds it. In room mode the code is left empty, as the answer itself brings
  // the room's platform code.
  m_target.Asked(id, room_mode ? CString() : code);
  m_typedIdText = FormatUserId(id);
  // Sent: the code is read during the call.
  if (room_mode)
    room->SendMessage(WM_ROOM_ROOM_LOOKUP, static_cast<WPARAM>(id),
                      reinterpret_cast<LPARAM>(code.GetString()));
  else
    room->SendMessage(WM_ROOM_DIALOG_LOOKUP, reinterpret_cast<WPARAM>(this),
                      reinterpret_cast<LPARAM>(code.GetString()));
}

// Takes the lookup's answer: 0 means done and 1 means not found, while other results are ignored.
// For a room the text is a platform code; for a user it is the line to show.
void CICBMdlg::OnTargetCheck(int result, const CString& text) {
  if (m_nPropId == kInRoomMode || (result != 0 && result != 1)) return;
  // A done answer without a text names nobody: it resets the note and leaves the target
  // unchecked.
  const bool named = result == 0 && !text.IsEmpty();
  if (!m_target.Answer(named)) return;  // nothing asked, or asked again since
  // Must come before the waiting send, because in room mode it stores the platform code that
  // OnSend reads from m_target.
  ShowTargetAnswer(result, named, text);
  if (m_target.TakeWaitingSend()) OnSend();
}

void CICBMdlg::ShowTargetAnswer(int result, bool named, const CString& text) {
  if (result == 0 && !named) {
    SetNote(CString(), false);
    return;
  }
  if (m_nPropId == kRoomGroupMode) {
    if (result == 0) {
      // Keeps the code for the send, while the note shows the platform's name looked up from it.
      m_target.SetCode(text);
      SetNote(FormatChecked(LoadResString(kRoomOnPlatform),
                            {world_target::NameOfCode(m_platforms, text)}),
              false);
    } else {
      SetNote(LoadResString(kNoSuchRoom), true);
    }
    return;
  }
  if (result == 0)
    SetNote(text, false);
  else
    SetNote(FormatChecked(LoadResString(kUserNotThere), {ComboText(m_platformCombo)}), true);
}

// Checks everything before touching the prop, then sends and closes. Each refusal sets a note and
// leaves the dialog open with its input; a room window that is gone closes it instead.
void CICBMdlg::OnSend() {
  CChatRoomWnd* room = g_CurrentRoomWnd;
  if (m_nPropId == kInRoomMode) {
    int64_t id = 0;
    switch (world_target::ReadId(EditText(m_targetEdit), &id)) {
      case world_target::IdText::kEmpty:
        SetNote(LoadResString(kNoUserId), true);
        return;
      case world_target::IdText::kMalformed:
        SetNote(LoadResString(kBadUserId), true);
        return;
      case world_target::IdText::kValid:
        break;
    }
    if (room == nullptr || room->m_hWnd == nullptr) {
      OnCancel();
      return;
    }
    if (!RoomCanSend(*room)) {
      SetNote(NotConnectedNote(), true);
      return;
    }
    // This mode sends exactly one, straight to the typed id, with an empty platform code.
    m_prop.count = 1;
    room->SendGift(id, &m_prop, kCountCap, CString(), nullptr);
    m_targetEdit.SetWindowText(u"");
    OnOK();
    return;
  }
  const bool room_mode = m_nPropId == kRoomGroupMode;
  const PlatformItem* platform =
      room_mode ? nullptr : world_target::FindByName(m_platforms, ComboText(m_platformCombo));
  // When the target is not ready the send ends here, and OnTargetCheck calls OnSend again if
  // m_target kept it waiting. A user mode without a platform skips this test, so that it reaches
  // the platform refusal below.
  if ((room_mode || platform != nullptr) &&
      !m_target.ReadyToSend(EditText(m_targetEdit), platform != nullptr ? &platform->code : nullptr,
                            !room_mode, [this] { CheckTarget(); }))
    return;
  m_strNote.Empty();
  if (room == nullptr || room->m_hWnd == nullptr) {
    OnCancel();
    return;
  }
  CString code = m_target.code();
  // Stays 1 in every mode but kMissileMode, the one that reads the count box.
  int count = 1;
  if (!room_mode) {
    if (m_platformCombo.GetCurSel() < 0) return;
    if (platform == nullptr) {
      SetNote(LoadResString(kNoPlatform), true);
      return;
    }
    if (m_nPropId == kMissileMode) {
      count = world_target::ReadCount(ComboText(m_countCombo));
      if (count < 1) {
        SetNote(BadCountNote(), true);
        return;
      }
    }
  }
  if (!RoomCanSend(*room)) {
    SetNote(NotConnectedNote(), true);
    return;
  }
  // Text and count are written into m_prop only after the last check, and before the call that
  // hands the prop to the room window.
  SetGiftText(m_prop.greeting, EditText(m_textEdit).Left(kTextLimit));
  m_prop.count = count;
  if (room_mode)
    room->SendGiftFromDialog(m_target.id(), &m_prop, m_nGroupOption, code, nullptr);
  else
    room->SendGift(m_target.id(), &m_prop, kCountCap, code, nullptr);
  EmptyEdits();
  OnOK();
}

// Posted, so the click handler returns before OnClose empties the boxes and ends the dialog.
void CICBMdlg::OnCancelButton() { PostMessage(WM_CLOSE); }

void CICBMdlg::OnClose() {
  EmptyEdits();
  OnCancel();
}

// Repaints only the strip with the cost line, which is drawn 24 below the text box's top: with
// that box at y 205, the strip runs from 229 to 255. Windows sends CBN_SELCHANGE before the edit
// part shows the new choice, so the count is left to be read at paint time.
void CICBMdlg::OnCountChange() {
  if (m_textEdit.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  const int top = client.top + m_skin[kText].y;
  InvalidateRect(CRect(client.left + m_skin[kText].x, top + 24, client.right, top + 50), FALSE);
}

// Lets a user action in the room fill the id box while the in-room mode is on; lparam carries the
// user's id. The message goes on to the base class in either case.
LRESULT CICBMdlg::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ROOM_USER_ACTION && m_nPropId == kInRoomMode && m_targetEdit.m_hWnd != nullptr)
    m_targetEdit.SetWindowText(FormatUserId(static_cast<int64_t>(lparam)));
  return CChatroomBaseDlg::DefWindowProc(message, wparam, lparam);
}

void CICBMdlg::OnLButtonDown(UINT flags, CPoint point) {
  if (m_nPropId == kRoomGroupMode) {
    for (int k = 0; k < 4; ++k) {
      if (!m_optionRects[static_cast<size_t>(k)].PtInRect(point)) continue;
      // Options count from 1: a click on the third label, at (12, 150), gives k = 2 and option 3.
      m_nGroupOption = k + 1;
      // Takes the focus from the id box if it was there, which fires EN_KILLFOCUS and so checks
      // the typed room id.
      SetFocus();
      Invalidate();
      break;
    }
  }
  CChatroomBaseDlg::OnLButtonDown(flags, point);
}

void CICBMdlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  CRect client;
  GetClientRect(&client);
  auto place = [&client](CWnd& control, const ButtonSkin& skin, int dx, int dy) {
    if (control.m_hWnd != nullptr)
      control.MoveWindow(client.left + skin.x + dx, client.top + skin.y + dy, skin.width,
                         skin.height, TRUE);
  };
  place(m_platformCombo, m_skin[kPlatform], 0, 0);
  place(m_targetEdit, m_skin[kTarget], 0, 0);
  place(m_textEdit, m_skin[kText], 0, 0);
  // The count record gives the place of the label, so the box is shifted from it: (12, 160)
  // becomes (132, 155).
  place(m_countCombo, m_skin[kCount], 120, -5);
  place(m_btnSend, m_skin[kSend], 0, 0);
  place(m_btnCancel, m_skin[kCancel], 0, 0);
  // Worked out in each mode, but tested by OnLButtonDown only in the room mode, where the option
  // records are set.
  for (int k = 0; k < 4; ++k) {
    const ButtonSkin& option = m_skin[kOption1 + k];
    m_optionRects[static_cast<size_t>(k)] =
        CRect(client.left + option.x, client.top + option.y, client.left + option.x + option.width,
              client.top + option.y + option.height);
  }
}

// The count the cost is based on, read from the box at each call, so the drawn cost follows the
// box and not the last sent count.
int64_t CICBMdlg::CostCount() const {
  return m_nPropId == kMissileMode ? world_target::ReadCount(ComboTextOf(m_countCombo)) : 1;
}

int64_t CICBMdlg::CostLine() const {
  return world_target::CostInTenThousands(m_prop.price, CostCount());
}

CString CICBMdlg::CostText() const { return world_target::SpendText(m_prop.price, CostCount()); }

// Draws the texts of the current mode around the controls. The label sits 18 above the text box
// and the cost 24 below its top, so both follow the record: for y 188 they land at 170 and 212.
void CICBMdlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  const int x0 = client.left, y0 = client.top;
  HGDIOBJ old_font = nullptr;
  if (m_hCaptionFont != nullptr) old_font = dc->SelectObject(static_cast<HGDIOBJ>(m_hCaptionFont));
  dc->SetBkMode(TRANSPARENT);
  auto text = [&](int x, int y, const CString& s, COLORREF colour) {
    dc->SetTextColor(colour);
    dc->TextOut(x0 + x, y0 + y, s);
  };
  const ButtonSkin& edit = m_skin[kText];
  const CString cost = CString(u"注：此次操作将花费") + CostText();
  if (IsPlatformUserMode()) {
    text(13, 40, LoadResString(kChoosePlatform), kBlack);
    text(28, 62, LoadResString(kPlatformLabel), kBlack);
    text(13, 94, LoadResString(kEnterUser), kBlack);
    text(28, 116, LoadResString(kUserLabel), kBlack);
    text(edit.x, edit.y - 18, edit.image[0], kBlack);
    if (m_nPropId == kMissileMode) text(12, 160, m_skin[kCount].image[0], kBlack);
    text(edit.x, edit.y + 24, cost, kRed);
    text(28, 139, m_strNote, NoteColour(m_bRefusalNote));
  } else if (m_nPropId == kRoomGroupMode) {
    text(9, 39, LoadResString(kEnterRoom), kBlack);
    text(30, 67, LoadResString(kRoomLabel), kBlack);
    text(edit.x, edit.y - 18, edit.image[0], kBlack);
    text(10, 110, LoadResString(kChooseGroup), kBlack);
    for (int k = 0; k < 4; ++k) {
      const ButtonSkin& option = m_skin[kOption1 + k];
      DrawCheckMark(dc, m_bmpCheck, x0 + option.x, y0 + option.y, m_nGroupOption == k + 1);
      text(option.x + kCheckSide + 2, option.y + kCheckLabelDrop, option.image[0], kBlack);
    }
    text(edit.x, edit.y + 24, cost, kRed);
    text(25, 90, m_strNote, NoteColour(m_bRefusalNote));
  } else if (m_nPropId == kInRoomMode) {
    text(13, 40, LoadResString(kEnterUser), kBlack);
    text(28, 62, LoadResString(kUserLabel), kBlack);
    text(30, 122, FormatChecked(u"注：每次仅可以赠送一个%s", {CString(m_prop.name)}), kRed);
    text(54, 140, FormatChecked(u"此次操作将花费%d万", {kInRoomCost}) + LoadResString(kCoinUnit),
         kRed);
    text(28, 85, m_strNote, NoteColour(m_bRefusalNote));
  }
  // The caption font must be deselected before the drawing ends, as a font still selected into a
  // device context cannot be deleted by its owner.
  if (old_font != nullptr) dc->SelectObject(old_font);
  FrameControl(dc, client, m_skin[kTarget]);
  // The in-room mode has no text box, so there is nothing to frame.
  if (m_nPropId != kInRoomMode) FrameControl(dc, client, m_skin[kText]);
}
