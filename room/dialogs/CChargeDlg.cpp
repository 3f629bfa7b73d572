/*
 * Lets the user type an amount of points and posts it, once checked, to the host window.
 * OnInitDialog fills the position records that OnSize, DrawContent and NoteRect all read, so the
 * controls, the painted labels and the repainted area stay aligned. SetPoints supplies the host
 * and the starting amount and is meant to run after Create, since the edit is filled only if it
 * exists. OnExchange either replaces the note and keeps the dialog open, or posts the text and
 * closes.
 */
#include "room/dialogs/CChargeDlg.h"

#include <limits>

#include "client/HostMessages.h"
#include "client/HostText.h"
#include "platform/wnd/CWndDC.h"
#include "ui/SkinPlacement.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "shell/TextUtil.h"
#include "ui/CKtvBaseDlg.h"

namespace {

constexpr UINT kExchangeText = 10371;
constexpr UINT kPointsLabel = 10373;
constexpr UINT kMinimumNote = 10374;
constexpr UINT kDigitsNote = 10375;
constexpr UINT kCancelText = 10049;
// The comparison includes this value, so 999 is refused and 1000 is the smallest amount that
// passes.
constexpr int64_t kLargestRefused = 999;

// The decimal digits as a number; a value past the 64-bit range stays at the largest one.
int64_t SaturatedNumber(const CString& digits) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (int i = 0; i < digits.GetLength(); ++i) {
    // Only the characters 0 to 9 may reach this point; OnExchange tests the text with
    // IsDigitString first.
    const int digit = digits[i] - u'0';
    // Tested before multiplying, so the sum can't overflow. With value 922337203685477580, a digit
    // 7 gives exactly the largest number, while a digit 8 lowers the limit to 922337203685477579
    // and returns the largest number instead.
    if (value > (kMax - digit) / 10) return kMax;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

BEGIN_MESSAGE_MAP(CChargeDlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_COMMAND(CChargeDlg::kExchangeId, OnExchange)
ON_COMMAND(CChargeDlg::kCancelId, OnCancelButton)
END_MESSAGE_MAP()

CChargeDlg::CChargeDlg()
    : CChatroomBaseDlg(nullptr, kWidth, kHeight),
      m_strRate(GetConfigText(u"IDS_CHATROOM_CHARGEDLGCHARGESCALE")) {}

CChargeDlg::~CChargeDlg() {
  // The window is destroyed here while the control members still exist; they are destructed only
  // after this body.
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CChargeDlg::Create(CWnd* parent) { return CDialog::Create(CKtvBaseDlg::kTemplateId, parent); }

BOOL CChargeDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  m_skin[kAmount].Set(75, 50, 144, 20, u"");
  m_skin[kExchange].Set(110, 158, 70, 22, u"btnCom.bmp");
  // No image is named for the cancel button because it is loaded below with the exchange button's
  // skin.
  m_skin[kCancel].Set(190, 158, 70, 22, u"");
  const CRect none(0, 0, 0, 0);
  m_editAmount.Create(WS_CHILD | WS_VISIBLE, none, this, kAmountId);
  m_btnExchange.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kExchangeId);
  m_btnCancel.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kCancelId);
  LoadButtonSkin(m_btnExchange, m_skin[kExchange]);
  LoadButtonSkin(m_btnCancel, m_skin[kExchange]);
  m_btnExchange.SetWindowText(LoadResString(kExchangeText));
  m_btnCancel.SetWindowText(LoadResString(kCancelText));
  m_strCaption = LoadResString(kExchangeText);
  m_editAmount.SendMessage(
      WM_SETFONT, reinterpret_cast<WPARAM>(Singleton<CFontCreator>::Instance()->GetFont()), TRUE);
  // Posted so that the layout runs from the message loop, after the controls and the font are in
  // place. The zero sizes don't affect the placement, as OnSize reads the client rectangle itself.
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

void CChargeDlg::SetPoints(int64_t points, HWND host) {
  m_nPoints = points;
  m_hHost = host;
  if (m_editAmount.m_hWnd != nullptr) {
    CString text;
    text.Format(u"%lld", static_cast<long long>(points));
    m_editAmount.SetWindowText(text);
  }
  // Puts the minimum note back, so a refusal from an earlier opening doesn't remain.
  m_strNote = LoadResString(kMinimumNote);
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

// Must stay in step with the note's position in DrawContent. With the client at 0,0 the field ends
// at 50 + 20 = 70, so the strip runs from y 105 to 125.
CRect CChargeDlg::NoteRect() const {
  CRect client;
  GetClientRect(&client);
  const ButtonSkin& field = m_skin[kAmount];
  const int bottom = client.top + field.y + field.height;
  return CRect(client.left + field.x, bottom + 35, client.right, bottom + 55);
}

void CChargeDlg::SetNote(UINT text_id) {
  m_strNote = LoadResString(text_id);
  if (m_hWnd == nullptr) return;
  // The note is drawn left of the field's edge as well; its whole line is repainted.
  CRect area = NoteRect();
  area.left -= 40;
  InvalidateRect(&area, FALSE);
}

void CChargeDlg::OnExchange() {
  CString amount;
  if (m_editAmount.m_hWnd != nullptr) m_editAmount.GetWindowText(amount);
  // The range ends at the last character's index. An empty text is refused either way: if it
  // passed this check it would count as 0 below.
  if (!IsDigitString(amount, 0, amount.GetLength() - 1)) {
    SetNote(kDigitsNote);
    return;
  }
  // Leading zeros don't help: "0999" counts as 999 and is refused, "01000" passes. A number too
  // long for 64 bits counts as the largest one and passes.
  if (SaturatedNumber(amount) <= kLargestRefused) {
    SetNote(kMinimumNote);
    return;
  }
  // The amount goes as typed (leading zeros included): the site reads and checks it.
  if (m_hHost != nullptr) {
    platform::wnd::PostRecordMessage(m_hHost, WM_LOBBY_CHANGE_SCORE, 0, NewHostText(amount),
                                     &FreeQueuedHostText);
  }
  OnOK();
}

// Posted, so the button's click handling ends before the dialog starts to close.
void CChargeDlg::OnCancelButton() { PostMessage(WM_CLOSE, 0, 0); }

void CChargeDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  // A size message can arrive before OnInitDialog has created the controls.
  if (m_editAmount.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  // The edit draws its line at its top: it is as tall as a line, in the middle of the framed
  // field, so the number sits centred in the frame as the label beside it does.
  ButtonSkin amount = m_skin[kAmount];
  {
    // A new device context doesn't carry the edit's font, so that font is selected for measuring
    // and taken out again before the context is released.
    CClientDC dc(&m_editAmount);
    CFont* font = m_editAmount.GetFont();
    CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
    const int line = dc.GetTextExtent(u"0").cy;
    if (old != nullptr) dc.SelectObject(old);
    if (line > 0 && line < amount.height) {
      amount.y += (amount.height - line) / 2;
      amount.height = line;
    }
  }
  PlaceAtSkin(m_editAmount, client, amount);
  PlaceAtSkin(m_btnExchange, client, m_skin[kExchange]);
  PlaceAtSkin(m_btnCancel, client, m_skin[kCancel]);
}

void CChargeDlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  const ButtonSkin& field = m_skin[kAmount];
  const int left = client.left + field.x, top = client.top + field.y;
  HGDIOBJ old_font = nullptr;
  if (m_hCaptionFont != nullptr) old_font = dc->SelectObject(static_cast<HGDIOBJ>(m_hCaptionFont));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  // The texts start 40 pixels left of the field, which is why SetNote widens its repaint area by
  // the same 40.
  dc->TextOut(left - 40, top + 5, LoadResString(kPointsLabel));
  dc->SetTextColor(RGB(0x9E, 0xA3, 0xA6));
  dc->TextOut(left - 40, top + field.height + 10, m_strRate);
  dc->SetTextColor(RGB(255, 0, 0));
  dc->TextOut(left - 40, top + field.height + 35, m_strNote);
  if (old_font != nullptr) dc->SelectObject(old_font);
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc->SelectObject(&pen);
  // The frame starts one pixel outside the edit's record, at 74,49 for a client at 0,0, so the
  // control doesn't cover its left and top lines.
  DrawRectFrame(dc->m_hDC, CRect(left - 1, top - 1, left + field.width, top + field.height));
  // The pen must be out of the device context before it is destroyed at the end of this method.
  dc->SelectObject(old_pen);
}
