/*
 * Takes an amount and a recipient id typed twice, checks them and sends a cheque through the
 * current room window. The room supplies the item beforehand with SetItem and may fill in both ids
 * through WM_ROOM_USER_ACTION. OnSend runs the checks in order and stops at the first that fails,
 * telling the user through SetNotice, whose text DrawContent paints in red. The skin entries made
 * in OnInitDialog serve both OnSize, which places the controls, and DrawContent, which puts labels
 * and frames around them.
 */
#include "room/gifts/CCheckToolDlg.h"

#include <limits>

#include "ui/SkinPlacement.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/gifts/GiftCatalogue.h"
#include "shell/CTextConfig.h"
#include "shell/ShellValues.h"
#include "shell/TextUtil.h"
#include "ui/CKtvBaseDlg.h"

namespace {

constexpr UINT kCaptionString = 10379;
constexpr UINT kNoticeString = 10378;
constexpr UINT kTenThousandString = 10380;
constexpr UINT kAmountLabelString = 10382;
constexpr UINT kRecipientLabelString = 10383;
constexpr UINT kRecipientAgainLabelString = 10384;
constexpr UINT kDigitsOnlyString = 10385;
constexpr UINT kBadIdString = 10387;
constexpr UINT kIdsDifferString = 10388;
constexpr UINT kSendString = 10351;
constexpr UINT kCancelString = 10049;
constexpr char16_t kResetAmount[] = u"50";

// Both bounds are texts in units of 10,000 coins, the same unit as the typed amount, so they are
// compared with it directly.
CString LowerBound() { return GetConfigText(u"IDS_CHATROOM_CHECKGIFTLOWERBOUND"); }
CString UpperBound() { return GetConfigText(u"IDS_CHATROOM_CHECKGIFTUPPERBOUND"); }

CString Trimmed(CEdit& edit) {
  CString text;
  edit.GetWindowText(text);
  text.Trim();
  return text;
}

}  // namespace

BEGIN_MESSAGE_MAP(CCheckToolDlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_WM_CLOSE()
ON_COMMAND(CCheckToolDlg::kSendId, OnSend)
ON_COMMAND(CCheckToolDlg::kCancelId, OnCancelButton)
ON_MESSAGE(WM_ROOM_USER_ACTION, OnUserAction)
END_MESSAGE_MAP()

CCheckToolDlg::CCheckToolDlg() : CChatroomBaseDlg(nullptr, kWidth, kHeight) {}

CCheckToolDlg::~CCheckToolDlg() {
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CCheckToolDlg::Create(CWnd* parent) {
  return CDialog::Create(CKtvBaseDlg::kTemplateId, parent);
}

// Without this call OnSend has no item to send, which m_hasItem records. The amount and price are
// filled in later, on each send.
void CCheckToolDlg::SetItem(const GiftItem& item) {
  m_item = item;
  m_item.bitmap = nullptr;  // a grid's picture stays the grid's
  m_hasItem = true;
}

BOOL CCheckToolDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  m_strNotice = LoadResString(kNoticeString);
  // For the three edits the picture slot of the skin holds the label text, which DrawContent reads
  // back as image[0].
  m_skinAmount.Set(150, 45, 100, 18, LoadResString(kAmountLabelString));
  m_skinRecipient.Set(150, 100, 100, 18, LoadResString(kRecipientLabelString));
  m_skinRecipientAgain.Set(150, 130, 100, 18, LoadResString(kRecipientAgainLabelString));
  m_skinSend.Set(65, 190, 70, 22, u"btnCom.bmp");
  m_skinCancel.Set(145, 190, 70, 22, CString());
  const CRect none(0, 0, 0, 0);
  const DWORD edit_style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  m_editAmount.Create(edit_style, none, this, kAmountId);
  m_editRecipient.Create(edit_style, none, this, kRecipientId);
  m_editRecipientAgain.Create(edit_style, none, this, kRecipientAgainId);
  m_btnSend.Create(LoadResString(kSendString), WS_CHILD | WS_VISIBLE, none, this, kSendId);
  m_btnCancel.Create(LoadResString(kCancelString), WS_CHILD | WS_VISIBLE, none, this, kCancelId);
  // Nine digits stay below 2^31, so an amount can never wrap into a small number.
  m_editAmount.LimitText(kAmountDigits);
  // A 64-bit id has at most 19 digits; a few more leave room for blanks around it.
  m_editRecipient.LimitText(24);
  m_editRecipientAgain.LimitText(24);
  for (CEdit* edit : {&m_editAmount, &m_editRecipient, &m_editRecipientAgain})
    if (m_hCaptionFont != nullptr)
      edit->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_hCaptionFont), FALSE);
  m_editAmount.SetWindowText(LowerBound());
  LoadButtonSkin(m_btnSend, m_skinSend);
  // The cancel skin names no picture, so this button takes the send button's; its own skin only
  // gives its place.
  LoadButtonSkin(m_btnCancel, m_skinSend);
  m_strCaption = LoadResString(kCaptionString);
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

void CCheckToolDlg::SetNotice(const CString& text) {
  m_strNotice = text;
  if (m_hWnd != nullptr) Invalidate();
}

// The id travels in lparam itself, not behind a pointer. It goes into both edits, so the check for
// equal ids holds unless the user changes one.
LRESULT CCheckToolDlg::OnUserAction(WPARAM, LPARAM lparam) {
  CString id;
  id.Format(u"%lld", static_cast<long long>(lparam));
  if (m_editRecipient.m_hWnd != nullptr) m_editRecipient.SetWindowText(id);
  if (m_editRecipientAgain.m_hWnd != nullptr) m_editRecipientAgain.SetWindowText(id);
  return Default();
}

void CCheckToolDlg::OnSend() {
  if (m_editAmount.m_hWnd == nullptr) return;
  // Puts the standard notice back first, so a refusal from an earlier try does not stay beside
  // inputs that now pass.
  SetNotice(LoadResString(kNoticeString));
  const CString amount_text = Trimmed(m_editAmount);
  const CString first = Trimmed(m_editRecipient);
  const CString second = Trimmed(m_editRecipientAgain);
  // The last index is inclusive, 0 to 2 for "120". The empty test has to come first, since an
  // empty text would give a last index of -1.
  if (amount_text.IsEmpty() || !IsDigitString(amount_text, 0, amount_text.GetLength() - 1)) {
    SetNotice(LoadResString(kDigitsOnlyString));
    return;
  }
  const CString lower_text = LowerBound();
  const CString upper_text = UpperBound();
  // Read whole (a long text saturates, never wraps); an amount of nothing or one the record's
  // count cannot carry is no cheque, whatever the bounds say.
  const int64_t amount = GiftNumber64(amount_text);
  // The upper limit of int32_t matters although the edit takes nine digits: an edit's text limit
  // holds for typing, not for text set by code. It also keeps the two narrowing casts below exact.
  if (amount < 1 || amount > std::numeric_limits<int32_t>::max() ||
      amount < GiftNumber64(lower_text) || amount > GiftNumber64(upper_text)) {
    SetNotice(u"发送失败：支票不能低于" + lower_text + u"万，不能高于" + upper_text + u"万");
    return;
  }
  const int64_t recipient = GiftNumber64(first);
  if (recipient <= 0 || GiftNumber64(second) <= 0) {
    SetNotice(LoadResString(kBadIdString));
    return;
  }
  // The ids are compared as numbers, not as text, and only after both are known to be above 0.
  if (recipient != GiftNumber64(second)) {
    SetNotice(LoadResString(kIdsDifferString));
    return;
  }
  CChatRoomWnd* room = g_CurrentRoomWnd;
  if (room != nullptr && room->m_hWnd != nullptr && m_hasItem) {
    // The count carries the units and the price the coins per unit, so an amount of 50 stands for
    // 50 x 10,000 = 500,000 coins.
    m_item.count = static_cast<int32_t>(amount);
    m_item.price = kUnitPrice;
    const int limit = static_cast<int>(amount);
    // A cheque that did not go out keeps the dialog open with what was typed; the room has
    // put the reason into the private chat view.
    if (!room->SendGift(recipient, &m_item, limit, CString(), nullptr)) return;
  }
  OnOK();
}

// Goes through WM_CLOSE, so the cancel button gets the same reset of the inputs as any other way
// of closing that sends this message.
void CCheckToolDlg::OnCancelButton() { PostMessage(WM_CLOSE); }

void CCheckToolDlg::OnClose() {
  SetNotice(LoadResString(kNoticeString));
  if (m_editAmount.m_hWnd != nullptr) m_editAmount.SetWindowText(kResetAmount);
  if (m_editRecipient.m_hWnd != nullptr) m_editRecipient.SetWindowText(u"");
  if (m_editRecipientAgain.m_hWnd != nullptr) m_editRecipientAgain.SetWindowText(u"");
  Default();
}

void CCheckToolDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  // The amount edit stands for all the controls, which OnInitDialog makes together; a size message
  // before that has nothing to place.
  if (m_editAmount.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  PlaceAtSkin(m_editAmount, client, m_skinAmount);
  PlaceAtSkin(m_editRecipient, client, m_skinRecipient);
  PlaceAtSkin(m_editRecipientAgain, client, m_skinRecipientAgain);
  PlaceAtSkin(m_btnSend, client, m_skinSend);
  PlaceAtSkin(m_btnCancel, client, m_skinCancel);
}

void CCheckToolDlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  const int x = client.left, y = client.top;
  HGDIOBJ old_font = nullptr;
  if (m_hCaptionFont != nullptr) old_font = dc->SelectObject(static_cast<HGDIOBJ>(m_hCaptionFont));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  // Labels start 130 left of their edit, at x = 150 - 130 = 20, and 2 lower than its top.
  for (const ButtonSkin* entry : {&m_skinAmount, &m_skinRecipient, &m_skinRecipientAgain})
    dc->TextOut(x + entry->x - 130, y + entry->y + 2, entry->image[0]);
  const ButtonSkin& a = m_skinAmount;
  const ButtonSkin& r = m_skinRecipientAgain;
  dc->TextOut(x + a.x + a.width + 2, y + a.y + 2, LoadResString(kTenThousandString));
  dc->SetTextColor(RGB(255, 0, 0));
  dc->TextOut(x + a.x - 130, y + a.y + a.height + 3,
              u"注：最少不低于" + LowerBound() + LoadResString(kTenThousandString));
  // Hangs below the last edit, at y = 130 + 18 + 15 = 163, which keeps it above the buttons at
  // 190.
  dc->TextOut(x + r.x - 130, y + r.y + r.height + 15, m_strNotice);
  if (old_font != nullptr) dc->SelectObject(old_font);
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc->SelectObject(&pen);
  for (const ButtonSkin* e : {&m_skinAmount, &m_skinRecipient, &m_skinRecipientAgain}) {
    const int left = x + e->x - 1, top = y + e->y - 1;
    const int right = x + e->x + e->width, bottom = y + e->y + e->height;
    // LineTo leaves out its end point, but each side starts where the last one ended, so the frame
    // closes. For the amount it runs from (149, 44) to (250, 63), just outside the edit.
    dc->MoveTo(left, top);
    dc->LineTo(right, top);
    dc->LineTo(right, bottom);
    dc->LineTo(left, bottom);
    dc->LineTo(left, top);
  }
  dc->SelectObject(old_pen);
}
