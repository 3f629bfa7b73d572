/*
 * Runs the greeting gift dialog from pick to send. SetGifts and OnInitDialog may come in either
 * order; whichever comes second fills the grid through FillGrid. A pick in the grid arrives as
 * WM_ROOM_USE_ITEM, since the dialog is the grid's owner, and OnUseItem only copies the gift into
 * m_current. OnSend adds greeting and count to that copy and passes it on to the room. OnSize and
 * DrawContent both work from the skin entries set in OnInitDialog.
 */
#include "room/gifts/CToolTextDlg.h"

#include "platform/base/path.h"
#include "platform/gdi/image.h"
#include "ui/SkinPlacement.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/gifts/GiftCountBox.h"
#include "room/gifts/GiftSendRules.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/ShellValues.h"
#include "shell/Singleton.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/CSkinScrollWnd.h"
#include "ui/SkinPaths.h"

namespace {

constexpr UINT kCaptionString = 10506;
constexpr UINT kGiftAreaString = 10508;
constexpr UINT kPromptString = 10509;
constexpr UINT kRecipientString = 10510;
constexpr UINT kCountString = 10507;
constexpr UINT kGreetingString = 10511;
constexpr UINT kNoGiftString = 10512;
constexpr UINT kSendString = 10351;
constexpr UINT kCancelString = 10049;
constexpr int kPrivateView = 1;

// Gives null when there is no room or its window is already gone, so callers need to test only
// this one pointer.
CChatRoomWnd* Room() {
  return g_CurrentRoomWnd != nullptr && g_CurrentRoomWnd->m_hWnd != nullptr ? g_CurrentRoomWnd
                                                                            : nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(CToolTextDlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_COMMAND(CToolTextDlg::kSendId, OnSend)
ON_COMMAND(CToolTextDlg::kCancelId, OnCancelButton)
ON_MESSAGE(WM_ROOM_USE_ITEM, OnUseItem)
END_MESSAGE_MAP()

CToolTextDlg::CToolTextDlg() : CChatroomBaseDlg(nullptr, kWidth, kHeight) {}

CToolTextDlg::~CToolTextDlg() {
  // The object can go while its window stands (the room is torn down): unwrap the grid here or
  // its scroll frame would outlive everything that could delete it.
  ReleaseScrollFrame();
  // The window goes here while the child controls still exist as members; they are gone before the
  // base destructor runs. OnDestroy then calls ReleaseScrollFrame again, which finds null fields
  // and does nothing.
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CToolTextDlg::Create(CWnd* parent) {
  return CDialog::Create(CKtvBaseDlg::kTemplateId, parent);
}

BOOL CToolTextDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  // Each entry is x, y, width, height and a string. For the gift area, prompt, recipient and
  // greeting the string is the label DrawContent prints, not a picture file.
  m_skinGiftArea.Set(10, 58, 230, 120, LoadResString(kGiftAreaString));
  m_skinPrompt.Set(10, 185, 0, 0, LoadResString(kPromptString));
  m_skinRecipient.Set(10, 205, 100, 20, LoadResString(kRecipientString));
  m_skinCount.Set(175, 200, 65, 80, u"Arrowhead.bmp");
  m_skinGreeting.Set(10, 243, 230, 20, LoadResString(kGreetingString));
  m_skinSend.Set(50, 275, 70, 22, u"btnCom.bmp");
  m_skinCancel.Set(130, 275, 70, 22, CString());

  const CRect none(0, 0, 0, 0);
  m_giftPage.m_nColumnWidth = 50;
  m_giftPage.m_nRowHeight = 60;
  m_giftPage.m_nLineStep = 60;
  m_giftPage.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, kGridId);
  m_giftPage.SetOwner(this);
  m_countCombo.Create(kGiftCountBoxStyle, none, this, kCountId);
  m_greetingEdit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, kGreetingId);
  m_greetingEdit.LimitText(kGiftGreetingLimit);
  m_btnSend.Create(LoadResString(kSendString), WS_CHILD | WS_VISIBLE, none, this, kSendId);
  m_btnCancel.Create(LoadResString(kCancelString), WS_CHILD | WS_VISIBLE, none, this, kCancelId);
  LoadButtonSkin(m_btnSend, m_skinSend);
  // Cancel takes the send button's picture, because its own entry holds only a position and no
  // picture name.
  LoadButtonSkin(m_btnCancel, m_skinSend);
  SetUpGiftCountBox(m_countCombo, GetSkinImagePath(m_strSkinRoot, m_skinCount.image[0]));
  if (m_hCaptionFont != nullptr)
    m_greetingEdit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_hCaptionFont), FALSE);

  m_hScrollBitmap = platform::gdi::LoadImageFile(platform::NativePath(
      m_strSkinRoot + Singleton<CEnvConfig>::Instance()->GetSkinPath() + u"/skin/scroll.bmp"));
  m_pScrollFrame = SkinWndScroll(&m_giftPage, m_hScrollBitmap);
  m_giftPage.m_bScroll = TRUE;
  if (m_pScrollFrame != nullptr) m_pScrollFrame->ShowWindow(SW_SHOW);
  FillGrid();

  m_strCaption = LoadResString(kCaptionString);
  // The controls were made with empty rectangles, and this message has OnSize place them. The zero
  // sizes in it do not matter there, since OnSize measures the client area itself.
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

void CToolTextDlg::ReleaseScrollFrame() {
  // The frame was made with the scroll bitmap, so the grid is unwrapped before the bitmap is
  // deleted. Both fields end as null, which makes repeated calls harmless.
  if (m_giftPage.m_hWnd != nullptr && m_pScrollFrame != nullptr) UnskinWndScroll(m_giftPage.m_hWnd);
  m_pScrollFrame = nullptr;
  if (m_hScrollBitmap != nullptr) ::DeleteObject(m_hScrollBitmap);
  m_hScrollBitmap = nullptr;
}

void CToolTextDlg::OnDestroy() {
  // WM_DESTROY reaches a parent before its child windows are destroyed, so the grid can still be
  // unwrapped here.
  ReleaseScrollFrame();
  CChatroomBaseDlg::OnDestroy();
}

void CToolTextDlg::SetGifts(const std::vector<GiftItem>& gifts) {
  // An empty list does not count as the first one; a later list with gifts is still taken.
  if (gifts.empty() || !m_gifts.empty()) return;
  m_gifts = gifts;
  // Catalogue records carry no picture; a copy must not borrow one from a grid either.
  for (GiftItem& gift : m_gifts) gift.bitmap = nullptr;
  FillGrid();
}

void CToolTextDlg::FillGrid() {
  if (m_giftPage.m_hWnd == nullptr || m_gifts.empty()) return;
  m_giftPage.ClearItems();
  for (const GiftItem& gift : m_gifts)
    if (GiftNumber64(CString(gift.id)) != kHiddenGiftId) m_giftPage.AddItem(gift);
  m_giftPage.PostMessage(WM_SIZE, 0, 0);
  m_giftPage.Invalidate();
}

void CToolTextDlg::SetTexts(const CString& idText, const CString& nick) {
  m_strIdText = idText;
  m_strNick = nick;
  if (m_hWnd != nullptr) Invalidate();
}

LRESULT CToolTextDlg::OnUseItem(WPARAM, LPARAM lparam) {
  const auto* picked = reinterpret_cast<const GiftItem*>(lparam);
  if (picked == nullptr) return 0;
  m_current = *picked;
  m_current.bitmap = nullptr;  // the grid's picture stays the grid's
  if (m_countCombo.m_hWnd == nullptr) return 0;
  // Enabled first, to undo the lock that an earlier pick of the card gift left behind.
  m_countCombo.EnableWindow(TRUE);
  if (GiftNumber64(CString(m_current.id)) == kCardGiftId) {
    m_countCombo.SetCurSel(0);
    m_countCombo.EnableWindow(FALSE);
  }
  return 0;
}

// Gift, count and room are checked in that order, and a failed check returns before anything is
// sent. Without a room the refusals are silent. m_current is not cleared after a send, so the same
// gift can go again without a new pick.
void CToolTextDlg::OnSend() {
  if (m_greetingEdit.m_hWnd == nullptr || m_countCombo.m_hWnd == nullptr) return;
  CChatRoomWnd* room = Room();
  const int64_t id = GiftNumber64(CString(m_current.id));
  if (id == 0) {
    if (room != nullptr)
      room->AppendHtml(LoadResString(kNoGiftString), kPrivateView,
                       CChatRoomWnd::LineKind::kOwnUser);
    return;
  }
  CString greeting;
  m_greetingEdit.GetWindowText(greeting);
  // The edit limits typing; a pasted or programmatic text is cut here as well.
  SetGiftText(m_current.greeting, greeting.Left(kGiftGreetingLimit));
  CString count_text;
  m_countCombo.GetWindowText(count_text);
  const int32_t count = GiftCountOf(count_text);
  if (count == 0) {
    if (room != nullptr)
      room->AppendHtml(kGiftCountRefusedLine, kPrivateView, CChatRoomWnd::LineKind::kOwnUser);
    return;
  }
  m_current.count = count;
  if (room == nullptr) return;
  const int64_t recipient = GiftNumber64(m_strIdText);
  if (id == kCardGiftId) {
    room->SendGift(recipient, &m_current, 1, CString(), m_hWnd);
    return;
  }
  m_current.owner = m_hWnd;
  // SendMessage returns only after the room has handled the record, so lending the address of
  // m_current is enough. A posted message could find the record changed by a later pick.
  const bool sent = room->SendMessage(WM_ROOM_USE_ITEM, static_cast<WPARAM>(recipient),
                                      reinterpret_cast<LPARAM>(&m_current)) != 0;
  // What did not go out stays as typed, so the user can send it again.
  if (sent) m_countCombo.SetCurSel(0);
}

// The button has its own id instead of IDCANCEL, so its click has to be passed to the dialog's
// cancel handler here.
void CToolTextDlg::OnCancelButton() { OnCancel(); }

void CToolTextDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  if (m_countCombo.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  PlaceAtSkin(m_countCombo, client, m_skinCount);
  PlaceAtSkin(m_greetingEdit, client, m_skinGreeting);
  PlaceAtSkin(m_btnSend, client, m_skinSend);
  PlaceAtSkin(m_btnCancel, client, m_skinCancel);
  if (m_pScrollFrame != nullptr && m_pScrollFrame->m_hWnd != nullptr) {
    PlaceAtSkin(*m_pScrollFrame, client, m_skinGiftArea);
    // The frame only clips the grid; the grid takes the frame's size itself.
    m_giftPage.MoveWindow(0, 0, m_skinGiftArea.width, m_skinGiftArea.height);
    m_pScrollFrame->SendMessage(WM_SIZE, 0,
                                MAKELPARAM(m_skinGiftArea.width, m_skinGiftArea.height));
  } else if (m_giftPage.m_hWnd != nullptr) {
    PlaceAtSkin(m_giftPage, client, m_skinGiftArea);
  }
}

void CToolTextDlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  HGDIOBJ old_font = nullptr;
  if (m_hCaptionFont != nullptr) old_font = dc->SelectObject(static_cast<HGDIOBJ>(m_hCaptionFont));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  // Prints an entry's text raised by the given number of pixels: the gift area at y 58 with 20
  // gets its label at y 38.
  auto label = [&](const ButtonSkin& at, int above) {
    dc->TextOut(client.left + at.x, client.top + at.y - above, at.image[0]);
  };
  label(m_skinGiftArea, 20);
  label(m_skinPrompt, 0);
  label(m_skinRecipient, 0);
  label(m_skinGreeting, 18);
  dc->TextOut(client.left + m_skinCount.x - 32, client.top + m_skinCount.y + 5,
              LoadResString(kCountString));
  if (!m_strNick.IsEmpty()) {
    dc->SetTextColor(RGB(255, 0, 0));
    // With the recipient entry at x 10 and width 100 the name runs from 43 to 140, just short of
    // the count label at 143. A longer nickname ends in an ellipsis, and an ampersand in it is
    // drawn as it is.
    CRect name(client.left + m_skinRecipient.x + 33, client.top + m_skinRecipient.y,
               client.left + m_skinRecipient.x + m_skinRecipient.width + 30,
               client.top + m_skinRecipient.y + m_skinRecipient.height);
    CString nick = m_strNick;
    dc->DrawText(nick, &name, DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_NOPREFIX);
  }
  if (old_font != nullptr) dc->SelectObject(old_font);
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc->SelectObject(&pen);
  // Draws one pixel outside the entry: the gift area at 10, 58 with 230 x 120 gets lines at x 9
  // and 240 and at y 57 and 178.
  auto frame = [&](const ButtonSkin& at) {
    const int left = client.left + at.x - 1, top = client.top + at.y - 1;
    const int right = client.left + at.x + at.width, bottom = client.top + at.y + at.height;
    dc->MoveTo(left, top);
    dc->LineTo(right, top);
    dc->LineTo(right, bottom);
    dc->LineTo(left, bottom);
    dc->LineTo(left, top);
  };
  frame(m_skinGiftArea);
  frame(m_skinGreeting);
  // The old pen goes back before the local pen is destroyed, since GDI does not delete a pen that
  // is still selected.
  dc->SelectObject(old_pen);
}
