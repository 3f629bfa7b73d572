/*
 * Lets the user write a horn message, pick one of two kinds with their own prices, and send it to
 * the room window. SelectKind keeps the kind, price, hint and caption in step, and DrawContent
 * paints them from those members. OnSend reads the editor, applies the limits and encodes the
 * text; both the finished horn and the refusal notices leave through SendToRoom. Stored phrases
 * are reread from greet.xml whenever their menu opens, and they are written back when the phrase
 * editor reports a new list.
 */
#include "room/dialogs/CBroadOptionDlg.h"

#include <cstdio>
#include <vector>

#include "client/CheckedFormat.h"
#include "room/chat/PhraseMenu.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/CheckPicture.h"
#include "ui/SkinPaths.h"
#include "ui/SkinPlacement.h"

namespace {

constexpr int kFontHeight = 14;
constexpr int kLabelRise = 20;
// Used only when the hint has no run of blanks to take the price.
constexpr int kPriceOffset = 120;
constexpr char16_t kPriceGap[] = u"   ";
constexpr int kOptionSide = 22;
constexpr int kOptionLabelX = 25;
constexpr int kOptionLabelY = kCheckLabelDrop;
// The click areas cover the check picture and its label, which starts 25 pixels in, so a click on
// the words selects the option too.
constexpr int kSmallHornAreaWidth = 60;
constexpr int kWorldHornAreaWidth = 70;
// The WPARAM of WM_ROOM_SEND_HORN: 0 carries a line to show to the user, 1 an encoded horn to
// send.
constexpr WPARAM kShowLine = 0;
constexpr WPARAM kSendHorn = 1;
constexpr UINT kFaceCaption = 10346;
constexpr UINT kFontCaption = 10345;
constexpr UINT kPhraseCaption = 10350;
constexpr UINT kSendCaption = 10351;
constexpr UINT kTitle = 10354;
constexpr UINT kCoinUnit = 10372;
constexpr UINT kTooManyFaces = 10365;
constexpr UINT kTooLong = 10367;

// What differs between the kinds: the string ids of the option label, the dialog title and the
// hint, and the configuration key of the price.
struct HornKind {
  UINT label;
  UINT title;
  UINT hint;
  const char16_t* price_key;
};
// The order is fixed: KindOf and FillRecords take entry 0 as the small horn and entry 1 as the
// world horn.
constexpr HornKind kKinds[] = {
    {10356, 10357, 10352, u"IDS_CHATROOM_BROADOPTIONDLGMONEYVAULE"},
    {10360, 10361, 10369, u"IDS_CHATROOM_BROADOPTIONDLGWORLDMONEYVAULE"},
};

// Any value other than kWorldHorn reads as the small horn, so the index cannot leave the array.
const HornKind& KindOf(int kind) { return kKinds[kind == CBroadOptionDlg::kWorldHorn ? 1 : 0]; }

}  // namespace

BEGIN_MESSAGE_MAP(CBroadOptionDlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_LBUTTONDOWN()
ON_COMMAND(CBroadOptionDlg::kFaceButtonId, OnFaceButton)
ON_COMMAND(CBroadOptionDlg::kFontButtonId, OnFontButton)
ON_COMMAND(CBroadOptionDlg::kSendId, OnSend)
ON_COMMAND(CBroadOptionDlg::kPhraseButtonId, OnPhraseButton)
ON_MESSAGE(WM_ITEM_CHOSEN, OnItemChosen)
ON_MESSAGE(WM_ROOM_FONT_CHANGED, OnFontChanged)
ON_MESSAGE(WM_FACE_MAP, OnFaceMap)
ON_MESSAGE(WM_PHRASES_SAVED, OnPhrasesSaved)
END_MESSAGE_MAP()

CBroadOptionDlg::CBroadOptionDlg()
    : CChatroomBaseDlg(nullptr, kWidth, kHeight), m_nPrice(PriceOf(kSmallHorn)) {}

// Both helper windows are destroyed here, while the objects behind them still exist.
CBroadOptionDlg::~CBroadOptionDlg() {
  if (m_faceDlg.m_hWnd != nullptr) m_faceDlg.DestroyWindow();
  if (m_editChatDlg.m_hWnd != nullptr) m_editChatDlg.DestroyWindow();
}

BOOL CBroadOptionDlg::Create(CWnd* parent) {
  // Set before the window is created, so that messages handled during creation already find the
  // parent.
  m_pParentWnd = parent;
  return CDialog::Create(CKtvBaseDlg::kTemplateId, parent);
}

// The configuration holds the price as text under the kind's key; it is looked up on each call, so
// a table loaded later takes effect at the next one.
int CBroadOptionDlg::PriceOf(int kind) {
  return LeadingNumber(GetConfigText(KindOf(kind).price_key));
}

void CBroadOptionDlg::FillRecords() {
  m_skin[kEditor].Set(15, 86, 315, 110, CString());
  m_skin[kFaceButton].Set(15, 205, 70, 22, u"btnCom.bmp");
  m_skin[kFontButton].Set(90, 205, 70, 22, CString());
  m_skin[kPhraseButton].Set(165, 205, 70, 22, CString());
  m_skin[kSendButton].Set(260, 205, 70, 22, CString());
  m_skin[kFontBar].Set(15, 56, 315, 30, CString());
  // The two option records hold texts in their image slots: the label in slot 0, which DrawContent
  // draws, and the dialog title in slot 1, which SelectKind uses. Their size is zero because
  // OnSize builds the click areas from constants.
  m_skin[kSmallOption].Set(64, 38, 0, 0, LoadResString(kKinds[0].label));
  m_skin[kSmallOption].image[1] = LoadResString(kKinds[0].title);
  m_skin[kWorldOption].Set(190, 38, 0, 0, LoadResString(kKinds[1].label));
  m_skin[kWorldOption].image[1] = LoadResString(kKinds[1].title);
  m_skin[kOptionImage].Set(0, 0, 2 * kOptionSide, kOptionSide, u"checkFlower.bmp");
}

BOOL CBroadOptionDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  // The records come first: the option picture and the button skins below are looked up through
  // them.
  FillRecords();
  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, m_skin[kOptionImage].image[0]), m_bmpOption);
  // GreetPath builds the phrase file's path from this folder.
  m_strBaseFolder = m_strSkinRoot;

  m_fontWnd.m_nStyle = 1;
  m_fontWnd.m_pOwner = this;
  // The controls start empty and get their places from the WM_SIZE posted at the end.
  const CRect none(0, 0, 0, 0);
  const DWORD child = WS_CHILD | WS_VISIBLE;
  m_edit.Create(child | WS_VSCROLL | ES_WANTRETURN | ES_AUTOVSCROLL | ES_MULTILINE, none, this,
                kEditorId);
  m_btnFace.Create(LoadResString(kFaceCaption), child, none, this, kFaceButtonId);
  m_btnFont.Create(LoadResString(kFontCaption), child, none, this, kFontButtonId);
  m_btnPhrase.Create(LoadResString(kPhraseCaption), child, none, this, kPhraseButtonId);
  m_btnSend.Create(LoadResString(kSendCaption), child, none, this, kSendId);
  m_faceDlg.Create(this);
  m_faceDlg.m_pOwner = this;
  m_fontWnd.Create(this, kFontBarId);
  m_fontWnd.ShowWindow(SW_HIDE);
  // Created once and kept; OnPhraseChosen only fills and shows it.
  m_editChatDlg.CreateEditor(this);
  // All four buttons take their look from the face button's record, the only button record with a
  // picture.
  for (CSkinButton* button : {&m_btnFace, &m_btnFont, &m_btnPhrase, &m_btnSend})
    LoadButtonSkin(*button, m_skin[kFaceButton]);
  // This general title stays until SelectKind replaces it with the title of a kind.
  m_strCaption = LoadResString(kTitle);
  m_nPrice = PriceOf(m_nKind);  // the text table may have been read after construction
  m_strHint = FormatChecked(LoadResString(KindOf(m_nKind).hint), {LoadResString(kCoinUnit)});

  // Without a shared font m_font keeps the values it had, apart from the height and weight set
  // below.
  if (HFONT ui_font = Singleton<CFontCreator>::Instance()->GetFont())
    ::GetObjectW(ui_font, sizeof m_font, &m_font);
  m_font.lfHeight = kFontHeight;
  m_font.lfWeight = FW_NORMAL;
  m_edit.SetFontRecord(m_font);
  m_fontWnd.SetFontInfo(m_font);
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

void CBroadOptionDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  // A size message can arrive while the window is being created, before the controls exist.
  if (m_edit.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  PlaceAtSkin(m_edit, client, m_skin[kEditor]);
  PlaceAtSkin(m_btnFace, client, m_skin[kFaceButton]);
  PlaceAtSkin(m_btnFont, client, m_skin[kFontButton]);
  PlaceAtSkin(m_btnPhrase, client, m_skin[kPhraseButton]);
  PlaceAtSkin(m_btnSend, client, m_skin[kSendButton]);
  if (m_fontWnd.m_hWnd != nullptr) PlaceAtSkin(m_fontWnd, client, m_skin[kFontBar]);
  const ButtonSkin& small = m_skin[kSmallOption];
  const ButtonSkin& world = m_skin[kWorldOption];
  // The click areas follow the layout and are tested by OnLButtonDown. With the client area at 0,
  // 0 the small horn covers x 64 to 124 and the world horn x 190 to 260, both y 38 to 60.
  m_rcSmallHorn =
      CRect(client.left + small.x, client.top + small.y,
            client.left + small.x + kSmallHornAreaWidth, client.top + small.y + kOptionSide);
  m_rcWorldHorn =
      CRect(client.left + world.x, client.top + world.y,
            client.left + world.x + kWorldHornAreaWidth, client.top + world.y + kOptionSide);
}

void CBroadOptionDlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  const ButtonSkin& editor = m_skin[kEditor];
  const int left = client.left + editor.x, top = client.top + editor.y;
  HGDIOBJ old_font = nullptr;
  if (m_hCaptionFont != nullptr) old_font = dc->SelectObject(static_cast<HGDIOBJ>(m_hCaptionFont));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  // The hint leaves a run of blanks for the price. Its width depends on the font, so the price
  // is put into the run and the rest of the hint follows it; without a run the price goes to
  // its fixed place.
  const CString price = FormatChecked(u"%d", {m_nPrice});
  // The run must be at least three blanks long. With the hint "Costs    coins" and a price of 50,
  // gap is 5, `before` is "Costs " with one blank kept, and `after` is trimmed to "coins", so the
  // line reads "Costs 50 coins".
  const int gap = m_strHint.Find(kPriceGap);
  if (gap >= 0) {
    const CString before = m_strHint.Left(gap + 1);
    CString after = m_strHint.Mid(gap);
    after.TrimLeft(u' ');
    int x = left;
    dc->TextOut(x, top - kLabelRise, before);
    // Widths are measured with the font selected above; measuring with another one would make the
    // parts overlap or drift apart.
    x += dc->GetTextExtent(before).cx;
    dc->SetTextColor(RGB(255, 0, 0));
    dc->TextOut(x, top - kLabelRise, price);
    x += dc->GetTextExtent(price + u" ").cx;
    // Back to black for the rest of the hint and for the option labels, which are drawn with
    // whatever colour is current.
    dc->SetTextColor(RGB(0, 0, 0));
    dc->TextOut(x, top - kLabelRise, after);
  } else {
    dc->TextOut(left, top - kLabelRise, m_strHint);
  }
  for (int kind : {kSmallHorn, kWorldHorn}) {
    const ButtonSkin& record = m_skin[kind == kSmallHorn ? kSmallOption : kWorldOption];
    const int x = client.left + record.x, y = client.top + record.y;
    DrawCheckPicture(dc, m_bmpOption, x, y, kind == m_nKind, kOptionSide, kOptionSide);
    dc->TextOut(x + kOptionLabelX, y + kOptionLabelY, record.image[0]);
  }
  // The fixed-place price waits until the options are drawn, so that its red does not colour their
  // labels.
  if (gap < 0) {
    dc->SetTextColor(RGB(255, 0, 0));
    dc->TextOut(left + kPriceOffset, top - kLabelRise, price);
  }
  if (old_font != nullptr) dc->SelectObject(old_font);
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc->SelectObject(&pen);
  DrawRectFrame(dc->m_hDC, CRect(left - 1, top - 1, left + editor.width, top + editor.height));
  // The local pen must leave the device context before its destructor deletes it.
  dc->SelectObject(old_pen);
}

// The one place that changes the kind, so price, hint and caption cannot disagree. It also works
// without a window: then only the members change and nothing is repainted.
void CBroadOptionDlg::SelectKind(int kind) {
  m_nKind = kind == kWorldHorn ? kWorldHorn : kSmallHorn;
  m_nPrice = PriceOf(m_nKind);
  m_strHint = FormatChecked(LoadResString(KindOf(m_nKind).hint), {LoadResString(kCoinUnit)});
  // The titles are in the records only after FillRecords has run.
  m_strCaption = m_skin[m_nKind == kWorldHorn ? kWorldOption : kSmallOption].image[1];
  // The whole window is repainted because the hint, the price and both check marks can change.
  if (m_hWnd != nullptr) Invalidate();
}

void CBroadOptionDlg::OnLButtonDown(UINT flags, CPoint point) {
  // A click on an option ends here; the base class sees only the clicks outside both areas.
  if (m_rcSmallHorn.PtInRect(point)) {
    SelectKind(kSmallHorn);
    return;
  }
  if (m_rcWorldHorn.PtInRect(point)) {
    SelectKind(kWorldHorn);
    return;
  }
  CChatroomBaseDlg::OnLButtonDown(flags, point);
}

void CBroadOptionDlg::ClearText() {
  if (m_edit.m_hWnd == nullptr) return;
  m_edit.SetSel(0, -1);
  m_edit.ReplaceSel(u"");
}

// Returns the emoticon codes, not the typed words. OnSend refreshes them before it sends, so they
// match the horn while the room handles WM_ROOM_SEND_HORN.
CString CBroadOptionDlg::GetBroadText() const {
  if (m_edit.m_hWnd == nullptr) return CString();
  return m_edit.m_strFaceCodes;
}

// Puts the dialog back to an empty editor and the small horn, then ends it through the base class,
// which is called only when a window exists.
void CBroadOptionDlg::ResetCost() {
  ClearText();
  SelectKind(kSmallHorn);
  if (m_hWnd != nullptr) CChatroomBaseDlg::OnOK();
}

void CBroadOptionDlg::SendToRoom(WPARAM what, const CString& text) {
  if (m_pRoomWnd == nullptr || m_pRoomWnd->m_hWnd == nullptr) return;
  // Sent, not posted: the call returns after the room has handled it, so the pointer need only
  // live that long. A receiver that wants to keep the text must copy it.
  m_pRoomWnd->SendMessage(WM_ROOM_SEND_HORN, what, reinterpret_cast<LPARAM>(text.GetString()));
}

// A refused text stays in the editor, with the reason shown in the room. The editor is not emptied
// after sending either; ResetCost does that.
void CBroadOptionDlg::OnSend() {
  if (m_edit.m_hWnd == nullptr) return;
  CString text;
  // The rich edit keeps the codes of an earlier text when this one has no pictures.
  m_edit.m_strFaceCodes.Empty();
  const int faces = m_edit.GetTextWithFaces(text);
  if (text.IsEmpty()) return;
  if (faces > kMaxFaces) {
    SendToRoom(kShowLine, LoadResString(kTooManyFaces));
    return;
  }
  // The length is that of the text with its emoticons written out, so each emoticon uses up more
  // than one character.
  if (text.GetLength() > kMaxChars) {
    SendToRoom(kShowLine, LoadResString(kTooLong));
    return;
  }
  // The height is changed in a copy, so the horn goes out at its fixed size while the editor and
  // m_font keep theirs.
  LOGFONTW horn_font = m_font;
  horn_font.lfHeight = kHornFontHeight;
  // The encoded temporary lives until the end of this statement, which covers the whole
  // synchronous send.
  SendToRoom(kSendHorn, EncodeChatText(text, horn_font, m_textColor));
}

void CBroadOptionDlg::OnFaceButton() {
  // Without a room there is nowhere to show the notice, so the picker opens or closes even when no
  // pictures are loaded.
  if (CToolFaceDlg::HasFaceImages() || m_pRoomWnd == nullptr) {
    m_faceDlg.ToggleAbove(*this);
    return;
  }
  SendToRoom(kShowLine, CToolFaceDlg::kFacesLoadingLine);
}

LRESULT CBroadOptionDlg::OnItemChosen(WPARAM, LPARAM lparam) {
  const auto* face = reinterpret_cast<const FaceItem*>(lparam);
  if (face == nullptr || m_edit.m_hWnd == nullptr) return 0;
  // The two-emoticon limit is checked when sending, so the user may swap one first.
  m_edit.InsertImage(face->path, face->index);
  m_edit.SetFocus();
  return 0;
}

void CBroadOptionDlg::OnFontButton() {
  if (m_fontWnd.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  // Placed again from the current client area before it is shown.
  PlaceAtSkin(m_fontWnd, client, m_skin[kFontBar]);
  m_fontWnd.ShowWindow(SW_SHOW);
}

// `value` is a pointer to a font record for kind 0 and the colour itself for kind 1. The record is
// copied, since the pointer need not outlive the call.
LRESULT CBroadOptionDlg::OnFontChanged(WPARAM kind, LPARAM value) {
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

LRESULT CBroadOptionDlg::OnFaceMap(WPARAM wparam, LPARAM map) {
  // Sent with a pointer to the caller's snapshot: passed on the same way, within this call.
  if (m_faceDlg.m_hWnd != nullptr) m_faceDlg.SendMessage(WM_FACE_MAP, wparam, map);
  return 0;
}

// Built anew on each call, so loading and saving follow the series name current at that moment.
CString CBroadOptionDlg::GreetPath() const {
  return m_strBaseFolder + GetSeriesName() + u"\\greet.xml";
}

void CBroadOptionDlg::OnPhraseButton() {
  PhraseMap loaded;
  // Loaded into a separate map, so a file that cannot be read leaves the phrases from before in
  // the menu.
  if (LoadPhraseFile(GreetPath(), u"greets", u"greet", loaded)) m_phrases = std::move(loaded);
  OnPhraseChosen(TrackPhraseMenu(m_phrases, this));
}

// Apart from the two special ids, a menu id is the phrase's key in m_phrases; an id without an
// entry is ignored.
void CBroadOptionDlg::OnPhraseChosen(UINT chosen) {
  if (chosen == kPhraseEditorId) {
    if (m_editChatDlg.m_hWnd == nullptr) return;
    std::vector<CString> texts;
    // Only the texts go to the editor; OnPhrasesSaved gives them new keys when they come back.
    for (const auto& [index, phrase] : m_phrases) texts.push_back(phrase);
    m_editChatDlg.SetPhrases(std::move(texts), m_hWnd);
    m_editChatDlg.ShowWindow(SW_SHOW);
    // A posted size message makes the editor lay itself out once it is shown.
    m_editChatDlg.PostMessage(WM_SIZE, 0, 0);
    return;
  }
  if (chosen == kPhraseSeparatorId || m_edit.m_hWnd == nullptr) return;
  const auto found = m_phrases.find(static_cast<int>(chosen));
  if (found != m_phrases.end()) m_edit.AppendText(found->second.GetString());
}

// `list` points to the sender's vector, and its texts are copied into m_phrases.
LRESULT CBroadOptionDlg::OnPhrasesSaved(WPARAM, LPARAM list) {
  if (list == 0) return 0;
  const auto& texts = *reinterpret_cast<const std::vector<CString>*>(list);
  m_phrases.clear();
  // Keys are dealt out again from 1 in list order: three texts become 1, 2 and 3, whatever keys
  // they had before.
  int index = 1;
  for (const CString& text : texts) m_phrases.emplace(index++, text);
  if (!SavePhraseFile(GreetPath(), u"greets", u"greet", m_phrases))
    std::fprintf(stderr, "horn dialog: the phrases could not be written to greet.xml\n");
  return 0;
}

void CBroadOptionDlg::OnClose() {
  // Closing returns to the small horn and its price, but leaves the typed text in place.
  SelectKind(kSmallHorn);
  Default();
}
