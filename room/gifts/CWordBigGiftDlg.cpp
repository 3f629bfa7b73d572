/*
 * Runs the dialog that spends a world prop on a user or on a group in a room. A prop arrives
 * through CheckWorldProps or a grid click; both end in ChooseProp, which sets the controls, the
 * target kind and m_nChosenId and then starts CheckTarget. That sends a lookup to the room, whose
 * reply comes back through OnTargetCheck and may resume a waiting send. OnSend works on m_prop and
 * on the verified id and code in m_target. Layout and drawing follow m_nChosenId, so a new prop
 * needs a WM_SIZE and a repaint.
 */
#include "room/gifts/CWordBigGiftDlg.h"

#include "client/CheckedFormat.h"
#include "client/UserId.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/gifts/GiftCountBox.h"
#include "room/gifts/WorldDialogParts.h"
#include "shell/BitmapPool.h"
#include "shell/CTextConfig.h"
#include "shell/ShellValues.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/CheckPicture.h"
#include "ui/SkinPaths.h"

namespace {

// Tested as a bit mask: an item with flag 3 or 6 is a world prop, one with flag 1 or 4 is not.
constexpr int32_t kWorldPropFlag = 2;
constexpr int kFirstProposal = 511;
constexpr int kPrivateView = 1;
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(80, 153, 206);
constexpr int kDropDownExtra = 80;
constexpr int kCheckSide = 22;

constexpr UINT kChooseGift = 10508;
constexpr UINT kGreetingLabel = 10511;
constexpr UINT kNoGiftChosen = 10512;
constexpr UINT kNoPlatform = 10428;
constexpr UINT kNoUserId = 10429;
constexpr UINT kNoRoomId = 10430;
constexpr UINT kBadUserId = 10431;
constexpr UINT kBadRoomId = 10432;
constexpr UINT kUserNotThere = 10433;
constexpr UINT kRoomOnPlatform = 10434;
constexpr UINT kNoSuchRoom = 10435;
constexpr UINT kSendText = 10351;
constexpr UINT kCancelText = 10049;
constexpr char16_t kNoWorldProps[] =
    u"<dt><font style=\"font-size:13px\" >【系统消息】: "
    u"系统不能获取世界道具列表，不能进行此操作！</font></dt>";

int IdOf(const GiftItem& item) { return static_cast<int>(ParseUserId(CString(item.id))); }

}  // namespace

BEGIN_MESSAGE_MAP(CWordBigGiftDlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_ROOM_USE_ITEM, OnUseItem)
ON_BN_CLICKED(CWordBigGiftDlg::kSendId, OnSend)
ON_BN_CLICKED(CWordBigGiftDlg::kCancelId, OnCancelButton)
ON_EN_KILLFOCUS(CWordBigGiftDlg::kTargetId, OnTargetKillFocus)
ON_CBN_SELCHANGE(CWordBigGiftDlg::kPlatformId, OnPlatformChange)
ON_CBN_SELCHANGE(CWordBigGiftDlg::kCountId, OnCountChange)
ON_CBN_EDITCHANGE(CWordBigGiftDlg::kCountId, OnCountChange)
END_MESSAGE_MAP()

CWordBigGiftDlg::CWordBigGiftDlg() : CChatroomBaseDlg(nullptr, kWidth, kHeight) {}

CWordBigGiftDlg::~CWordBigGiftDlg() = default;

BOOL CWordBigGiftDlg::Create(CWnd* parent) {
  return CDialog::Create(CKtvBaseDlg::kTemplateId, parent);
}

// Creates the children with empty rectangles; the WM_SIZE posted at the end places them. The two
// combo boxes and the target edit start without WS_VISIBLE because ChooseProp decides which of
// them a prop needs.
BOOL CWordBigGiftDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  m_skinArrow.Set(0, 0, 0, 0, u"Arrowhead.bmp");
  m_skinButton.Set(0, 0, 70, 22, u"btnCom.bmp");
  // The entries stand in the order of the Place enum, which BandRect uses as index, so both must
  // change together. The count box and kTextBand share the row at 276; for 511 the text moves down
  // to 331 to make way.
  m_bands = {Band{20, 60, 20, 126},  Band{77, 151, 21, 169}, Band{77, 206, 21, 224},
             Band{77, 276, 80, 294}, Band{21, 276, 21, 294}, Band{21, 331, 21, 349}};
  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, u"checkFlower.bmp"), m_bmpCheck);

  const CRect none(0, 0, 0, 0);
  m_grid.m_nColumnWidth = 50;
  m_grid.m_nRowHeight = 60;
  m_grid.m_nLineStep = 60;
  m_grid.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, kGridId);
  m_grid.SetOwner(this);
  m_platformCombo.Create(
      WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, none, this,
      kPlatformId);
  m_countCombo.Create(WS_CHILD | WS_VSCROLL | CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                      none, this, kCountId);
  m_targetEdit.Create(WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL, none, this, kTargetId);
  m_textEdit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, none, this, kTextId);
  m_btnSend.Create(LoadResString(kSendText), WS_CHILD | WS_VISIBLE, none, this, kSendId);
  m_btnCancel.Create(LoadResString(kCancelText), WS_CHILD | WS_VISIBLE, none, this, kCancelId);
  LoadButtonSkin(m_btnSend, m_skinButton);
  LoadButtonSkin(m_btnCancel, m_skinButton);
  const CString arrow = GetSkinImagePath(m_strSkinRoot, m_skinArrow.image[0]);
  m_platformCombo.SetBitmap(arrow.GetString(), GetTypeColor(14));
  m_countCombo.SetBitmap(arrow.GetString(), GetTypeColor(14));
  if (CFont* font = GetFont(); font != nullptr) {
    m_targetEdit.SetFont(font);
    m_textEdit.SetFont(font);
  }
  m_textEdit.SetLimitText(kTextLimit);
  FillCountBox(m_countCombo);
  // Props read before the window existed go into the grid now.
  for (const GiftItem& item : m_worldProps) m_grid.AddItem(item);
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

void CWordBigGiftDlg::SetWorldProps(const std::vector<GiftItem>& catalogue) {
  // A catalogue read again replaces the props, never adds them twice.
  m_worldProps.clear();
  if (m_grid.m_hWnd != nullptr) m_grid.ClearItems();
  for (const GiftItem& item : catalogue) {
    if ((item.flag & kWorldPropFlag) == 0) continue;
    GiftItem copy = item;
    copy.bitmap = nullptr;
    copy.owner = nullptr;
    // The grid gets its entries in this same order, and CheckWorldProps relies on that: it selects
    // in the grid by the index it found here.
    m_worldProps.push_back(copy);
    if (m_grid.m_hWnd != nullptr) m_grid.AddItem(copy);
  }
}

void CWordBigGiftDlg::SetPlatforms(std::vector<PlatformItem> platforms) {
  m_platforms = std::move(platforms);
  if (m_platformCombo.m_hWnd == nullptr) return;
  m_platformCombo.ResetContent();
  for (const PlatformItem& platform : m_platforms)
    m_platformCombo.AddString(platform.name.GetString());
  // Selecting from code sends no CBN_SELCHANGE, so filling the box starts no lookup.
  m_platformCombo.SetCurSel(0);
}

bool CWordBigGiftDlg::CheckWorldProps(const CString& idText, const CString&, int64_t room) {
  if (m_worldProps.empty()) {
    if (CChatRoomWnd* r = g_CurrentRoomWnd; r != nullptr)
      r->AppendHtml(kNoWorldProps, kPrivateView, CChatRoomWnd::LineKind::kOwnUser);
    return false;
  }
  const int wanted = m_nChosenId >= 0 ? m_nChosenId : kFirstProposal;
  // m_prop is overwritten in each round, so without a match it ends as the last prop of the list.
  // With props 653 and 654 and 511 wanted, m_prop becomes 654 and the grid selection stays as it
  // was.
  for (size_t i = 0; i < m_worldProps.size(); ++i) {
    m_prop = m_worldProps[i];
    if (IdOf(m_prop) != wanted) continue;
    if (m_grid.m_hWnd != nullptr) m_grid.SetSelection(static_cast<int>(i));
    break;
  }
  // Both ids are kept, since the next prop chosen may be of the other kind. The edit is renewed
  // before ChooseProp hides it: losing the focus there can trigger a check, which would write an
  // old text back into one of these strings.
  m_strUserId = idText;
  m_strRoomId = FormatUserId(room);
  m_target.Reset();
  if (m_targetEdit.m_hWnd != nullptr)
    m_targetEdit.SetWindowText(IdOf(m_prop) == 653 ? m_strRoomId : m_strUserId);
  ChooseProp();
  return true;
}

// The item is copied, so m_prop stays usable after the message returns. A null pointer or an item
// with an empty id leaves the earlier choice in place.
LRESULT CWordBigGiftDlg::OnUseItem(WPARAM, LPARAM lparam) {
  const auto* item = reinterpret_cast<const GiftItem*>(lparam);
  if (item == nullptr || item->id[0] == 0) return 0;
  m_prop = *item;
  m_prop.bitmap = nullptr;
  m_prop.owner = nullptr;
  ChooseProp();
  return 0;
}

// Hides what depends on the prop, then shows it by id: 511 gets platform, count and target, 654
// and 655 platform and target, 653 the target alone. An id outside these four hides the dialog and
// leaves m_nKind as it was.
void CWordBigGiftDlg::ChooseProp() {
  if (m_targetEdit.m_hWnd == nullptr) return;
  m_platformCombo.ShowWindow(SW_HIDE);
  m_countCombo.ShowWindow(SW_HIDE);
  m_targetEdit.ShowWindow(SW_HIDE);
  m_textEdit.ShowWindow(SW_SHOW);
  const int id = IdOf(m_prop);
  const bool user_kind = id == 511 || id == 654 || id == 655;
  if (user_kind || id == 653) {
    m_nKind = user_kind ? 0 : 1;
    if (user_kind) m_platformCombo.ShowWindow(SW_SHOW);
    if (id == 511) m_countCombo.ShowWindow(SW_SHOW);
    m_targetEdit.ShowWindow(SW_SHOW);
    m_targetEdit.SetWindowText(user_kind ? m_strUserId : m_strRoomId);
    m_targetEdit.SetFocus();
  } else {
    ShowWindow(SW_HIDE);
  }
  // Must change before CheckTarget, which goes by this id when it saves the edit's text. Going
  // from 511 to 653 with the old id still set would save the room number as the user id.
  m_nChosenId = id;
  m_strCaption = CString(m_prop.name);
  CheckTarget();
  PostMessage(WM_SIZE, 0, 0);
  Invalidate();
}

void CWordBigGiftDlg::SetNote(const CString& note, bool error) {
  m_strNote = note;
  m_bErrorNote = error;
  if (m_hWnd != nullptr) Invalidate();
}

void CWordBigGiftDlg::OnTargetKillFocus() { CheckTarget(); }

// A room is looked up by its number and the reply names its platform, so a new choice in the box
// calls for a check only for users.
void CWordBigGiftDlg::OnPlatformChange() {
  if (m_nKind == 0) CheckTarget();
}

// The old verification, the asked id and the note are dropped before anything is read, so each
// early return leaves the dialog without a verified target.
void CWordBigGiftDlg::CheckTarget() {
  m_target.Clear();
  m_typedIdText.Empty();
  m_strNote.Empty();
  // The text is kept for its kind of target even when it is malformed, so a switch from 511 to 653
  // and back shows each kind's own text again.
  const CString typed = ComboTextOf(m_targetEdit);
  (m_nChosenId == 653 ? m_strRoomId : m_strUserId) = typed;
  int64_t id = 0;
  switch (world_target::ReadId(typed, &id)) {
    case world_target::IdText::kEmpty:
      SetNote(LoadResString(m_nKind == 0 ? kNoUserId : kNoRoomId), true);
      return;
    case world_target::IdText::kMalformed:
      SetNote(LoadResString(m_nKind == 0 ? kBadUserId : kBadRoomId), true);
      return;
    case world_target::IdText::kValid:
      break;
  }
  CChatRoomWnd* room = g_CurrentRoomWnd;
  if (room == nullptr || room->m_hWnd == nullptr) return;
  const PlatformItem* platform =
      world_target::FindByName(m_platforms, ComboTextOf(m_platformCombo));
  // A room check needs a listed platform as well, although the box is hidden for 653, because the
  // code goes out with the message.
  if (platform == nullptr) {
    SetNote(LoadResString(kNoPlatform), true);
    return;
  }
  const CString code = platform->code;
  // Noted before the message goes out: SendMessage returns only after the room has handled it, so
  // a reply given inside the call must find the question recorded. For a room the platform is
  // still open, and ShowTargetAnswer fills in its code. WM_ROOM_DIALOG_LOOKUP carries no id; the
  // room takes it from m_typedIdText.
  m_target.Asked(id, m_nKind == 0 ? code : CString());
  m_typedIdText = FormatUserId(id);
  // Sent: the code is read during the call.
  if (m_nKind == 0)
    room->SendMessage(WM_ROOM_DIALOG_LOOKUP, reinterpret_cast<WPARAM>(this),
                      reinterpret_cast<LPARAM>(code.GetString()));
  else
    room->SendMessage(WM_ROOM_ROOM_LOOKUP, static_cast<WPARAM>(id),
                      reinterpret_cast<LPARAM>(code.GetString()));
}

// Results other than 0 and 1 are dropped before Answer is called, so the lookup stays awaited.
// ShowTargetAnswer has to run before the copy to m_strTargetNote, because it writes the note that
// is copied.
void CWordBigGiftDlg::OnTargetCheck(int result, const CString& text) {
  if (result != 0 && result != 1) return;
  // A done answer without a text names nobody: it resets the note and leaves the target
  // unchecked.
  const bool named = result == 0 && !text.IsEmpty();
  if (!m_target.Answer(named)) return;  // nothing asked, or asked again since
  ShowTargetAnswer(result, text);
  m_strTargetNote = m_target.verified() ? m_strNote : CString();
  // Comes last, because a resumed send needs the room's platform code and m_strTargetNote from the
  // steps above.
  if (m_target.TakeWaitingSend()) OnSend();
}

void CWordBigGiftDlg::ShowTargetAnswer(int result, const CString& text) {
  if (result == 0 && text.IsEmpty()) {
    SetNote(CString(), false);
    return;
  }
  // For a room the text is a platform code: it is stored for the send and shown by its name. For a
  // user the text itself is the note.
  if (m_nKind == 1) {
    if (result == 0) {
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
    SetNote(FormatChecked(LoadResString(kUserNotThere), {ComboTextOf(m_platformCombo)}), true);
}

// Can run twice for one click: when ReadyToSend returns false this pass ends, and OnTargetCheck
// calls again if a send is waiting. m_prop is left alone until the target, count and connection
// checks are through.
void CWordBigGiftDlg::OnSend() {
  if (m_textEdit.m_hWnd == nullptr || m_countCombo.m_hWnd == nullptr) return;
  CChatRoomWnd* room = g_CurrentRoomWnd;
  if (room == nullptr || room->m_hWnd == nullptr) return;
  if (m_prop.id[0] == 0) {
    room->AppendHtml(LoadResString(kNoGiftChosen), kPrivateView, CChatRoomWnd::LineKind::kOwnUser);
    return;
  }
  const PlatformItem* platform =
      world_target::FindByName(m_platforms, ComboTextOf(m_platformCombo));
  if (!m_target.ReadyToSend(ComboTextOf(m_targetEdit),
                            platform != nullptr ? &platform->code : nullptr, m_nKind == 0,
                            [this] { CheckTarget(); }))
    return;
  const int id = IdOf(m_prop);
  int count = 1;
  if (id == 511) {
    count = world_target::ReadCount(ComboTextOf(m_countCombo));
    if (count < 1) {
      SetNote(BadCountNote(), true);
      return;
    }
  }
  if (!RoomCanSend(*room)) {
    SetNote(NotConnectedNote(), true);
    return;
  }
  SetGiftText(m_prop.greeting, ComboTextOf(m_textEdit).Left(kTextLimit));
  m_prop.count = count;
  m_nCount = count;
  bool sent = false;
  if (id == 511 || id == 654 || id == 655) {
    sent = room->SendGift(m_target.id(), &m_prop, kCountCap, m_target.code(), m_hWnd);
  } else if (id == 653) {
    // The group is counted from 1 here: the first option, m_nOption 0, is sent as 1 and the fourth
    // as 4.
    sent = room->SendGiftFromDialog(m_target.id(), &m_prop, m_nOption + 1, m_target.code(), m_hWnd);
  } else {
    ShowWindow(SW_HIDE);
    return;
  }
  if (!sent) return;
  // Refusals of earlier sends no longer apply; the target's own note does.
  SetNote(m_strTargetNote, false);
  // Set from code, this raises no CBN_SELCHANGE, so the cost line needs the repaint below.
  m_countCombo.SetCurSel(0);
  Invalidate();
}

void CWordBigGiftDlg::OnCancelButton() { OnCancel(); }

void CWordBigGiftDlg::OnCountChange() {
  if (m_nChosenId == 511) Invalidate();
}

void CWordBigGiftDlg::OnLButtonDown(UINT flags, CPoint point) {
  for (int k = 0; k < 4; ++k) {
    if (!m_optionRects[static_cast<size_t>(k)].PtInRect(point)) continue;
    // Repaints the old option before m_nOption changes and the new one after, so the mark moves
    // without redrawing the whole dialog.
    InvalidateRect(&m_optionRects[static_cast<size_t>(m_nOption)], FALSE);
    m_nOption = k;
    InvalidateRect(&m_optionRects[static_cast<size_t>(k)], FALSE);
    break;
  }
  CChatroomBaseDlg::OnLButtonDown(flags, point);
}

// Left and right are margins from the two sides, while top and bottom both count from the upper
// edge. In a client 255 wide the count band {77, 276, 80, 294} becomes x 77 to 175 and y 276 to
// 294.
CRect CWordBigGiftDlg::BandRect(const CRect& client, Place place) const {
  const Band& b = m_bands[static_cast<size_t>(place)];
  return CRect(client.left + b.left, client.top + b.top, client.right - b.right,
               client.top + b.bottom);
}

void CWordBigGiftDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  CRect client;
  GetClientRect(&client);
  auto place = [](CWnd& control, CRect rect, int extra) {
    if (control.m_hWnd == nullptr) return;
    // The height given to a combo box includes its open list, so the two boxes are made taller
    // than their bands.
    rect.bottom += extra;
    control.MoveWindow(&rect, TRUE);
  };
  place(m_grid, BandRect(client, kGrid), 0);
  place(m_platformCombo, BandRect(client, kPlatformBand), kDropDownExtra);
  place(m_countCombo, BandRect(client, kCountBand), kDropDownExtra);
  place(m_targetEdit, BandRect(client, TargetPlace()), 0);
  place(m_textEdit, BandRect(client, TextPlace()), 0);
  // With a client from 0 to 255 the centre is 127: one button covers 42 to 112, the other 142 to
  // 212.
  const int centre = (client.left + client.right) / 2;
  if (m_btnSend.m_hWnd != nullptr)
    m_btnSend.MoveWindow(centre - 85, client.bottom - 40, 70, 22, TRUE);
  if (m_btnCancel.m_hWnd != nullptr)
    m_btnCancel.MoveWindow(centre + 15, client.bottom - 40, 70, 22, TRUE);
  const int half = client.left + client.Width() / 2;
  const int x = client.left, y = client.top;
  // Row by row, left before right. The index is the option number, so the order must match the
  // labels in DrawContent.
  m_optionRects = {
      CRect(x + 18, y + 206, x + 40, y + 228), CRect(half - 2, y + 206, half + 20, y + 228),
      CRect(x + 18, y + 233, x + 40, y + 260), CRect(half - 2, y + 233, half + 20, y + 260)};
}

// The :: is needed, as the member's own name would hide the free function.
COLORREF CWordBigGiftDlg::NoteColour() const { return ::NoteColour(m_bErrorNote); }

int64_t CWordBigGiftDlg::CostCount() const {
  return m_nChosenId == 511 ? world_target::ReadCount(ComboTextOf(m_countCombo)) : 1;
}

int64_t CWordBigGiftDlg::CostLine() const {
  return world_target::CostInTenThousands(m_prop.price, CostCount());
}

CString CWordBigGiftDlg::CostText() const {
  return world_target::SpendText(m_prop.price, CostCount());
}

void CWordBigGiftDlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  HGDIOBJ old_font = nullptr;
  if (m_hCaptionFont != nullptr) old_font = dc->SelectObject(static_cast<HGDIOBJ>(m_hCaptionFont));
  dc->SetBkMode(TRANSPARENT);
  // Only x is shifted here. The y values come from band and option rectangles, which already
  // include client.top.
  auto text = [&](int x, int y, const CString& s, COLORREF colour) {
    dc->SetTextColor(colour);
    dc->TextOut(client.left + x, y, s);
  };
  const CRect grid = BandRect(client, kGrid);
  text(20, grid.top - 16, LoadResString(kChooseGift), kBlack);
  const CRect target = BandRect(client, TargetPlace());
  const CRect edit = BandRect(client, TextPlace());
  const CString cost = CString(u"此次操作将花费") + CostText();
  const int id = m_nChosenId;
  if (id == 511 || id == 654 || id == 655) {
    const CRect platform = BandRect(client, kPlatformBand);
    text(20, platform.top + 5, u"赠予平台:", kBlack);
    text(20, platform.top - 16, u"选择赠予平台", kBlue);
    text(20, target.top + 5, u"用户ID:", kBlack);
    text(20, target.top - 16, u"请输入赠予用户ID", kBlue);
    if (id == 511) {
      const CRect count = BandRect(client, kCountBand);
      text(20, count.top + 5, u"赠予数量：", kBlack);
      text(20, count.top - 16, u"请输入发送导弹数量", kBlue);
    }
    text(20, edit.top - 16, LoadResString(kGreetingLabel), kBlack);
    // An error note starts at the label column, other notes under the edit, whose band begins at
    // 77.
    text(m_bErrorNote ? 20 : 77, target.top + 27, m_strNote, NoteColour());
    text(20, edit.top + 27, cost, kRed);
  } else if (id == 653) {
    text(20, target.top + 5, u"房间ID:", kBlack);
    text(20, target.top - 16, u"请输入房间ID", kBlue);
    text(20, edit.top - 16, LoadResString(kGreetingLabel), kBlack);
    text(20, m_optionRects[0].top - 16, u"请选择赠送对象", kBlue);
    const char16_t* labels[4] = {u"所有主持", u"所有管理", u"VIP用户以上", u"注册用户以上"};
    for (int k = 0; k < 4; ++k) {
      const CRect& option = m_optionRects[static_cast<size_t>(k)];
      DrawCheckMark(dc, m_bmpCheck, option.left, option.top, m_nOption == k);
      dc->SetTextColor(kBlack);
      dc->TextOut(option.left + kCheckSide, option.top + kCheckLabelDrop, labels[k]);
    }
    text(m_bErrorNote ? 20 : 77, target.top + 25, m_strNote, NoteColour());
    text(20, edit.top + 27, cost, kRed);
  }
  if (old_font != nullptr) dc->SelectObject(old_font);
  // FrameControl takes places relative to the client, so the offset BandRect added is taken off
  // again.
  auto frame = [&](const CRect& r) {
    ButtonSkin place;
    place.Set(r.left - client.left, r.top - client.top, r.Width(), r.Height(), CString());
    FrameControl(dc, client, place);
  };
  frame(grid);
  if (id == 511 || id == 653 || id == 654 || id == 655) {
    frame(target);
    frame(edit);
  }
}
