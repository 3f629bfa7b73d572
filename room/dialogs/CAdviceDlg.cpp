/*
 * Runs the bulletin editor from typing to sending. OnInitDialog fills the layout records, creates
 * the controls without a size and posts a WM_SIZE, after which OnSize places them. Each editor
 * change goes through UpdateCounter, which rereads the text and its emoticons and repaints the
 * counter. OnSubmit reads the editor again, has the room mask the words, joins the link, encodes
 * the result with the current font and colour, and passes it to the room together with the
 * emoticon codes.
 */
#include "room/dialogs/CAdviceDlg.h"

#include <algorithm>

#include "client/CheckedFormat.h"
#include "ui/SkinPlacement.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/CKtvBaseDlg.h"

namespace {

constexpr int kPrivateView = 1;
constexpr int kFontHeight = 14;
// The counter's offset from the editor's left edge and its height above the editor are used by
// both DrawContent and CounterRect, so that the repainted area matches the drawn text.
constexpr int kCounterOffset = 155;
constexpr int kLabelRise = 20;
constexpr UINT kFontCaption = 10345;
constexpr UINT kFaceCaption = 10346;
constexpr UINT kTitle = 10347;
constexpr UINT kEditorLabel = 10348;
constexpr UINT kSubmitCaption = 10349;
constexpr char16_t kLinkPrefix[] = u"http://";
constexpr char16_t kSecureLinkPrefix[] = u"https://";
constexpr char16_t kLinkMarker = u'\u2523';  // ┣
constexpr char16_t kCounterFormat[] = u"(可输入%d个字,插入%d个表情)";

bool StartsWithNoCase(const CString& text, const CString& prefix) {
  return text.GetLength() >= prefix.GetLength() &&
         text.Left(prefix.GetLength()).CompareNoCase(prefix) == 0;
}

// The length is held to the limit because emoticons written out as codes can make the text longer
// than what the editor counts. CounterText(160, 1) shows 0 characters and 3 emoticons left.
// `faces` is not held here; the callers pass at most kMaxFaces.
CString CounterText(int length, int faces) {
  return FormatChecked(kCounterFormat,
                       {CAdviceDlg::kMaxChars - std::min(length, CAdviceDlg::kMaxChars),
                        CAdviceDlg::kMaxFaces - faces});
}

int CountLineFeeds(const CString& text) {
  int feeds = 0;
  for (int i = 0; i < text.GetLength(); ++i)
    if (text[i] == u'\n') ++feeds;
  return feeds;
}

}  // namespace

// The editor's change notification arrives only because OnInitDialog adds ENM_CHANGE to its event
// mask.
BEGIN_MESSAGE_MAP(CAdviceDlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_WM_CLOSE()
ON_EN_CHANGE(CAdviceDlg::kEditorId, OnEditorChange)
ON_COMMAND(CAdviceDlg::kFontButtonId, OnFontButton)
ON_COMMAND(CAdviceDlg::kSubmitId, OnSubmit)
ON_COMMAND(CAdviceDlg::kFaceButtonId, OnFaceButton)
ON_MESSAGE(WM_ITEM_CHOSEN, OnItemChosen)
ON_MESSAGE(WM_ROOM_FONT_CHANGED, OnFontChanged)
ON_MESSAGE(WM_FACE_MAP, OnFaceMap)
END_MESSAGE_MAP()

CAdviceDlg::CAdviceDlg()
    : CChatroomBaseDlg(nullptr, kWidth, kHeight), m_strCounter(CounterText(0, 0)) {}

// The picker's window is destroyed here, while the picker object and the other members still
// exist.
CAdviceDlg::~CAdviceDlg() {
  if (m_faceDlg.m_hWnd != nullptr) m_faceDlg.DestroyWindow();
}

BOOL CAdviceDlg::Create(CWnd* parent) {
  // Set before the window is created, so that messages handled during creation already find the
  // parent.
  m_pParentWnd = parent;
  return CDialog::Create(CKtvBaseDlg::kTemplateId, parent);
}

CString CAdviceDlg::ComposeBulletin(const CString& text, const CString& link) {
  CString address = link;
  address.Remove(kLinkMarker);  // it would end the link early
  address.Trim();
  // The link field starts out holding the bare prefix, so an untouched field counts as no link.
  if (address.IsEmpty() || address.CompareNoCase(kLinkPrefix) == 0 ||
      address.CompareNoCase(kSecureLinkPrefix) == 0)
    return text;
  // The comparison ignores case, so a scheme typed in capitals is kept and not prefixed a second
  // time.
  if (!StartsWithNoCase(address, kLinkPrefix) && !StartsWithNoCase(address, kSecureLinkPrefix))
    address = kLinkPrefix + address;
  CString message = text;
  message += u" ";
  message += kLinkMarker;
  message += address;
  message += kLinkMarker;
  return message;
}

// Positions are relative to the client area. The editor's record carries its label in the image
// slot, which DrawContent draws as text, and the face button's record holds the one picture that
// all three buttons share.
void CAdviceDlg::FillRecords() {
  m_skin[kEditor].Set(15, 60, 315, 65, LoadResString(kEditorLabel));
  m_skin[kLink].Set(15, 130, 315, 18, CString());
  m_skin[kFontButton].Set(95, 160, 70, 22, CString());
  m_skin[kFaceButton].Set(15, 160, 70, 22, u"btnCom.bmp");
  m_skin[kSubmit].Set(260, 160, 70, 22, CString());
  m_skin[kFontBar].Set(15, 30, 315, 30, CString());
}

BOOL CAdviceDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  // The records must be filled before LoadButtonSkin and the first layout read them.
  FillRecords();
  m_fontWnd.m_nStyle = 1;
  m_fontWnd.m_pOwner = this;
  // The controls start empty; the WM_SIZE posted at the end gives them their places.
  const CRect none(0, 0, 0, 0);
  const DWORD child = WS_CHILD | WS_VISIBLE;
  m_edit.Create(child | WS_VSCROLL | ES_WANTRETURN | ES_AUTOVSCROLL | ES_MULTILINE, none, this,
                kEditorId);
  m_link.Create(child | ES_AUTOHSCROLL, none, this, kLinkId);
  m_btnFont.Create(LoadResString(kFontCaption), child, none, this, kFontButtonId);
  m_btnFace.Create(LoadResString(kFaceCaption), child, none, this, kFaceButtonId);
  m_btnSubmit.Create(LoadResString(kSubmitCaption), child, none, this, kSubmitId);
  m_fontWnd.Create(this, kFontBarId);
  m_fontWnd.ShowWindow(SW_HIDE);
  m_faceDlg.Create(this);
  m_faceDlg.m_pOwner = this;
  for (CSkinButton* button : {&m_btnFont, &m_btnFace, &m_btnSubmit})
    LoadButtonSkin(*button, m_skin[kFaceButton]);

  const HFONT ui_font = Singleton<CFontCreator>::Instance()->GetFont();
  // Without a shared font m_font keeps its zeroed fields, apart from the height and weight set
  // below.
  if (ui_font != nullptr) {
    m_link.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(ui_font), FALSE);
    ::GetObjectW(ui_font, sizeof m_font, &m_font);
  }
  m_textColor = 0;
  m_font.lfHeight = kFontHeight;
  m_font.lfWeight = FW_NORMAL;
  m_link.SetWindowText(kLinkPrefix);
  m_edit.SetFontRecord(m_font);
  // A rich edit sends EN_CHANGE only when ENM_CHANGE is in its mask; without it the counter would
  // stand still while the user types.
  m_edit.SetEventMask((m_edit.GetEventMask() | ENM_CHANGE) & ~ENM_PROTECTED);
  m_edit.LimitText(kMaxChars);
  m_fontWnd.SetFontInfo(m_font);
  m_strCaption = LoadResString(kTitle);
  // Posted, so the layout runs after initialisation has returned. The zero sizes do not affect the
  // placement, because OnSize measures the client area itself.
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

void CAdviceDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  // A size message can arrive while the window is being created, before the controls exist.
  if (m_edit.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  PlaceAtSkin(m_edit, client, m_skin[kEditor]);
  PlaceAtSkin(m_link, client, m_skin[kLink]);
  PlaceAtSkin(m_btnFont, client, m_skin[kFontButton]);
  PlaceAtSkin(m_btnFace, client, m_skin[kFaceButton]);
  PlaceAtSkin(m_btnSubmit, client, m_skin[kSubmit]);
  if (m_fontWnd.m_hWnd != nullptr) PlaceAtSkin(m_fontWnd, client, m_skin[kFontBar]);
}

CRect CAdviceDlg::CounterRect() const {
  CRect client;
  GetClientRect(&client);
  const ButtonSkin& editor = m_skin[kEditor];
  return CRect(client.left + editor.x + kCounterOffset, client.top + editor.y - kLabelRise,
               client.right, client.top + editor.y);
}

void CAdviceDlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  const ButtonSkin& editor = m_skin[kEditor];
  const int left = client.left + editor.x, top = client.top + editor.y;
  HGDIOBJ old_font = nullptr;
  if (m_hCaptionFont != nullptr) old_font = dc->SelectObject(static_cast<HGDIOBJ>(m_hCaptionFont));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  dc->TextOut(left, top - kLabelRise, editor.image[0]);
  dc->SetTextColor(RGB(255, 0, 0));
  dc->TextOut(left + kCounterOffset, top - kLabelRise, m_strCounter);
  // The previous font goes back into the device context, which does not belong to this method.
  if (old_font != nullptr) dc->SelectObject(old_font);
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc->SelectObject(&pen);
  // The frames lie one pixel outside the controls, where the controls do not paint over them.
  for (const ButtonSkin* framed : {&m_skin[kEditor], &m_skin[kLink]}) {
    const int x = client.left + framed->x, y = client.top + framed->y;
    DrawRectFrame(dc->m_hDC, CRect(x - 1, y - 1, x + framed->width, y + framed->height));
  }
  // The local pen must leave the device context before its destructor deletes it.
  dc->SelectObject(old_pen);
}

// `faces` must not be null; it is set to 0 even when there is no editor.
CString CAdviceDlg::EditorText(int* faces) {
  CString text;
  *faces = 0;
  if (m_edit.m_hWnd == nullptr) return text;
  // The rich edit keeps the codes of an earlier text when this one has no pictures.
  m_edit.m_strFaceCodes.Empty();
  *faces = m_edit.GetTextWithFaces(text);
  return text;
}

void CAdviceDlg::UpdateCounter() {
  int faces = 0;
  const CString text = EditorText(&faces);
  // Held to the limit so that the counter never shows a negative number: five emoticons count as
  // four, leaving 0.
  m_nFaceCount = std::min(faces, kMaxFaces);
  m_strCounter = CounterText(text.GetLength(), m_nFaceCount);
  if (m_hWnd != nullptr) InvalidateRect(CounterRect(), TRUE);
}

void CAdviceDlg::OnEditorChange() { UpdateCounter(); }

LRESULT CAdviceDlg::OnItemChosen(WPARAM, LPARAM lparam) {
  const auto* face = reinterpret_cast<const FaceItem*>(lparam);
  if (face == nullptr || m_edit.m_hWnd == nullptr) return 0;
  // Counted afresh, so that emoticons deleted since the last count free their places before the
  // limit is tested.
  UpdateCounter();
  if (m_nFaceCount >= kMaxFaces) return 0;
  m_edit.InsertImage(face->path, face->index);
  m_edit.SetFocus();
  return 0;
}

BOOL CAdviceDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && m_edit.m_hWnd != nullptr &&
      ::GetFocus() == m_edit.m_hWnd) {
    CString text;
    m_edit.GetWindowText(text);
    // Returning TRUE marks the key as handled, so the editor never receives it. Other keys, and
    // Enter in other controls, take the usual path.
    if (CountLineFeeds(text) > kMaxLineFeeds) return TRUE;
  }
  return CChatroomBaseDlg::PreTranslateMessage(msg);
}

void CAdviceDlg::ClearInput() {
  if (m_edit.m_hWnd != nullptr) {
    m_edit.SetSel(0, -1);
    m_edit.ReplaceSel(u"");
  }
  if (m_link.m_hWnd != nullptr) m_link.SetWindowText(kLinkPrefix);
}

// Text is required: a link alone sends nothing. EditorText also refreshes the emoticon codes,
// which must belong to the same text when they are passed to the room below.
void CAdviceDlg::OnSubmit() {
  if (m_edit.m_hWnd == nullptr || m_link.m_hWnd == nullptr) return;
  int faces = 0;
  CString text = EditorText(&faces);
  if (text.IsEmpty()) return;
  CString link;
  m_link.GetWindowText(link);
  CChatRoomWnd* room = g_CurrentRoomWnd;
  if (room != nullptr) {
    // Words are masked before the link is joined and the text is encoded, so neither the address
    // nor the format codes are altered.
    room->MaskFilteredWords(text);
    const CString encoded = EncodeChatText(ComposeBulletin(text, link), m_font, m_textColor);
    // A refused bulletin (too long once encoded, hidden sender, no connection) stays in the
    // editor so that it can be shortened and sent again.
    if (room->SendTempBulletin(encoded.GetString(), m_edit.m_strFaceCodes.GetString()))
      ClearInput();
  }
  m_edit.SetFocus();
}

void CAdviceDlg::OnFaceButton() {
  CChatRoomWnd* room = g_CurrentRoomWnd;
  if (room == nullptr) return;
  // Without loaded pictures the picker would have nothing to offer, so a line in the room's chat
  // view says so instead.
  if (!CToolFaceDlg::HasFaceImages()) {
    room->AppendHtml(CToolFaceDlg::kFacesLoadingLine, kPrivateView,
                     CChatRoomWnd::LineKind::kOwnUser);
    return;
  }
  m_faceDlg.ToggleAbove(*this);
}

void CAdviceDlg::OnFontButton() {
  if (m_fontWnd.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  PlaceAtSkin(m_fontWnd, client, m_skin[kFontBar]);
  m_fontWnd.ShowWindow(SW_SHOW);
}

// `kind` decides how `value` is read: 0 means a pointer to a font record, which is copied, and 1
// means the colour itself. Other kinds change nothing.
LRESULT CAdviceDlg::OnFontChanged(WPARAM kind, LPARAM value) {
  if (kind == 0) {
    const auto* font = reinterpret_cast<const LOGFONTW*>(value);
    if (font == nullptr) return 0;
    m_font = *font;
    if (m_edit.m_hWnd != nullptr) m_edit.SetFontRecord(m_font);
  } else if (kind == 1) {
    m_textColor = static_cast<COLORREF>(value);
    if (m_edit.m_hWnd == nullptr) return 0;
    CHARFORMAT2W format{};
    CRichEditEx::MakeCharFormat(m_font, format);
    format.dwMask |= CFM_COLOR;
    // While the automatic colour effect is set, a rich edit uses the system text colour and
    // ignores crTextColor.
    format.dwEffects &= ~CFE_AUTOCOLOR;
    format.crTextColor = m_textColor;
    m_edit.SetDefaultCharFormat(format);
    m_edit.SetSel(-1, -1);
  }
  return 0;
}

LRESULT CAdviceDlg::OnFaceMap(WPARAM wparam, LPARAM map) {
  // Sent with a pointer to the caller's snapshot: passed on the same way, within this call.
  if (m_faceDlg.m_hWnd != nullptr) m_faceDlg.SendMessage(WM_FACE_MAP, wparam, map);
  return 0;
}

void CAdviceDlg::OnClose() {
  // The input is emptied while the controls still exist, before the default handling of the close
  // message.
  ClearInput();
  Default();
}
