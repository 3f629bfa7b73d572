/*
 * Runs the dialog that sends one paid chat message to a user on a chosen platform. The target is
 * set by SetTargetUser or typed; CheckTarget reads the id and AskRoom sends it to the room with
 * the platform code. The reply comes through OnOnlineCheck, which writes the note and continues a
 * waiting OnSend. Faces and font changes arrive as messages and go into the editor, m_chatFont and
 * m_crText, from which OnSend builds the encoded text.
 */
#include "room/gifts/CWorldChatDlg.h"

#include <cstring>

#include "client/CheckedFormat.h"
#include "client/FaceCatalogue.h"
#include "client/UserId.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/gifts/WorldDialogParts.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "shell/ShellValues.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/SkinPaths.h"

namespace {

constexpr int kPrivateView = 1;
constexpr int kFontHeight = 14;
// Messages go out at this height whatever height m_chatFont has.
constexpr int kWireFontHeight = 12;
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

constexpr UINT kTitle = 10522;
constexpr UINT kFaceText = 10346;
constexpr UINT kFontText = 10523;
constexpr UINT kSendText = 10351;
constexpr UINT kChoosePlatform = 10524;
constexpr UINT kPlatformLabel = 10525;
constexpr UINT kEnterUser = 10526;
constexpr UINT kUserLabel = 10527;
constexpr UINT kEnterText = 10528;
constexpr UINT kCostLine = 10529;
constexpr UINT kCoinUnit = 10372;
constexpr UINT kNoPlatform = 10428;
constexpr UINT kNoUserId = 10429;
constexpr UINT kBadUserId = 10431;
constexpr UINT kNotToSelf = 10530;
constexpr UINT kOffline = 10531;
constexpr UINT kOnline = 10532;
constexpr UINT kNotThere = 10533;

}  // namespace

BEGIN_MESSAGE_MAP(CWorldChatDlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_MESSAGE(WM_ITEM_CHOSEN, OnItemChosen)
ON_MESSAGE(WM_FACE_MAP, OnFaceMap)
ON_BN_CLICKED(CWorldChatDlg::kFaceButtonId, OnFaceButton)
ON_BN_CLICKED(CWorldChatDlg::kFontButtonId, OnFontButton)
ON_BN_CLICKED(CWorldChatDlg::kSendId, OnSend)
ON_EN_KILLFOCUS(CWorldChatDlg::kTargetId, OnTargetKillFocus)
ON_CBN_SELCHANGE(CWorldChatDlg::kPlatformId, OnPlatformChange)
END_MESSAGE_MAP()

CWorldChatDlg::CWorldChatDlg() : CChatroomBaseDlg(nullptr, kWidth, kHeight) {}

// m_faceDlg is a member and is destroyed after this body, so its window is taken down while both
// dialogs still exist.
CWorldChatDlg::~CWorldChatDlg() {
  if (m_faceDlg.m_hWnd != nullptr) m_faceDlg.DestroyWindow();
}

BOOL CWorldChatDlg::Create(CWnd* parent) {
  return CDialog::Create(CKtvBaseDlg::kTemplateId, parent);
}

BOOL CWorldChatDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  // Each entry is an offset from the client's upper left corner, then width and height. The 100 of
  // the platform box covers its open list too. The font bar takes the strip from 145 to 175,
  // directly above the editor, where DrawContent also writes a label at 157.
  m_skin[kPlatform].Set(92, 60, 140, 100, u"");
  m_skin[kTarget].Set(92, 113, 140, 20, u"");
  m_skin[kEditor].Set(5, 175, 240, 65, u"");
  m_skin[kFace].Set(8, 246, 70, 22, u"btnCom.bmp");
  m_skin[kFont].Set(83, 246, 70, 22, u"");
  m_skin[kSend].Set(165, 246, 70, 22, u"");
  m_skin[kArrow].Set(0, 0, 0, 0, u"Arrowhead.bmp");
  m_skin[kFontBar].Set(5, 145, 240, 30, u"");

  const CRect none(0, 0, 0, 0);
  const DWORD child = WS_CHILD | WS_VISIBLE;
  m_platformCombo.Create(
      child | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, none, this,
      kPlatformId);
  m_fontBar.m_nStyle = 1;
  m_fontBar.m_pOwner = this;
  m_fontBar.Create(this, kFontBarId);
  m_fontBar.ShowWindow(SW_HIDE);
  m_targetEdit.Create(child | WS_TABSTOP | ES_AUTOHSCROLL, none, this, kTargetId);
  m_editor.Create(child | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, none, this,
                  kEditorId);
  m_btnFace.Create(LoadResString(kFaceText), child, none, this, kFaceButtonId);
  m_btnFont.Create(LoadResString(kFontText), child, none, this, kFontButtonId);
  m_btnSend.Create(LoadResString(kSendText), child, none, this, kSendId);
  m_faceDlg.m_pOwner = this;
  m_faceDlg.Create(this);
  // The three buttons share the picture of the kFace entry, as the kFont and kSend entries name
  // none.
  for (CSkinButton* button : {&m_btnFace, &m_btnFont, &m_btnSend})
    LoadButtonSkin(*button, m_skin[kFace]);
  m_platformCombo.SetBitmap(GetSkinImagePath(m_strSkinRoot, m_skin[kArrow].image[0]).GetString(),
                            GetTypeColor(14));
  m_strCaption = LoadResString(kTitle);
  CFont* font = GetFont();
  if (font != nullptr) {
    m_targetEdit.SetFont(font);
    font->GetObject(sizeof(m_chatFont), &m_chatFont);
  }
  // A font without a face name gets this one; sizeof counts the closing zero, so the name is
  // terminated. Height and weight are set after GetObject, which fills the whole record and would
  // overwrite them.
  if (m_chatFont.lfFaceName[0] == 0) std::memcpy(m_chatFont.lfFaceName, u"宋体", sizeof(u"宋体"));
  m_chatFont.lfHeight = kFontHeight;
  m_chatFont.lfWeight = FW_NORMAL;
  m_editor.SetFontRecord(m_chatFont);
  m_fontBar.SetFontInfo(m_chatFont);
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

void CWorldChatDlg::SetPlatforms(std::vector<PlatformItem> platforms) {
  m_platforms = std::move(platforms);
  if (m_platformCombo.m_hWnd == nullptr) return;
  m_platformCombo.ResetContent();
  for (const PlatformItem& platform : m_platforms)
    m_platformCombo.AddString(platform.name.GetString());
  // With no platforms nothing gets selected, and OnSend then returns at once on the negative
  // index.
  m_platformCombo.SetCurSel(0);
}

COLORREF CWorldChatDlg::note_colour() const { return NoteColour(m_bRefusalNote); }

void CWorldChatDlg::SetNote(const CString& note, bool refusal) {
  m_strNote = note;
  m_bRefusalNote = refusal;
  if (m_hWnd != nullptr) Invalidate();
}

// With editable 0 the platform and the id are both locked. Otherwise the check waits until the
// edit loses the focus, the platform changes or a send needs it. An empty id leaves the earlier
// target untouched.
void CWorldChatDlg::SetTargetUser(const CString& idText, int editable) {
  if (idText.IsEmpty() || m_targetEdit.m_hWnd == nullptr) return;
  m_target.Reset();
  const BOOL enable = editable != 0 ? TRUE : FALSE;
  m_platformCombo.EnableWindow(enable);
  m_targetEdit.EnableWindow(enable);
  m_targetEdit.SetWindowText(idText);
  m_targetEdit.SetFocus();
  if (editable != 0) return;
  // A fixed target is looked up at once.
  CheckTarget();
}

void CWorldChatDlg::OnTargetKillFocus() { CheckTarget(); }

void CWorldChatDlg::OnPlatformChange() { CheckTarget(); }

void CWorldChatDlg::CheckTarget() {
  m_target.Clear();
  m_typedIdText.Empty();
  m_strNote.Empty();
  int64_t id = 0;
  switch (world_target::ReadId(ComboTextOf(m_targetEdit), &id)) {
    case world_target::IdText::kEmpty:
      SetNote(LoadResString(kNoUserId), true);
      return;
    case world_target::IdText::kMalformed:
      SetNote(LoadResString(kBadUserId), true);
      return;
    case world_target::IdText::kValid:
      break;
  }
  // The note was emptied without SetNote, so the repaint has to be asked for here.
  Invalidate();
  AskRoom(id);
}

void CWorldChatDlg::AskRoom(int64_t id) {
  CChatRoomWnd* room = g_CurrentRoomWnd;
  if (room == nullptr || room->m_hWnd == nullptr) return;
  const PlatformItem* platform =
      world_target::FindByName(m_platforms, ComboTextOf(m_platformCombo));
  if (platform == nullptr) {
    SetNote(LoadResString(kNoPlatform), true);
    return;
  }
  const CString code = platform->code;
  // Recorded first: the room handles the lookup before SendMessage returns, and a reply that
  // arrives within that time would otherwise find no question it belongs to.
  m_target.Asked(id, code);
  m_typedIdText = FormatUserId(id);
  // Sent: the code is read during the call.
  room->SendMessage(WM_ROOM_WORLD_LOOKUP, static_cast<WPARAM>(id),
                    reinterpret_cast<LPARAM>(code.GetString()));
}

// An offline user counts as found: online changes only the wording of the note, while result alone
// decides whether the target is verified. Results other than 0 and 1 are ignored and leave the
// lookup open.
void CWorldChatDlg::OnOnlineCheck(int result, const CString& nick, int online) {
  if (result != 0 && result != 1) return;
  if (!m_target.Answer(result == 0)) return;  // nothing asked, or asked again since
  if (result == 0) {
    m_targetNick = nick;
    SetNote(FormatChecked(LoadResString(online != 0 ? kOnline : kOffline), {nick}), false);
  } else {
    SetNote(FormatChecked(LoadResString(kNotThere), {ComboTextOf(m_platformCombo)}), true);
  }
  // Comes last, so that the target and its note are settled when the waiting send goes on.
  if (m_target.TakeWaitingSend()) OnSend();
}

LRESULT CWorldChatDlg::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // With wparam 0, lparam points to a LOGFONTW, which is copied, so the sender may drop it after
  // the call. With wparam 1, lparam is the colour itself. The message still reaches the base class
  // in either case.
  if (message == WM_ROOM_FONT_CHANGED) {
    if (wparam == 0 && lparam != 0) {
      m_chatFont = *reinterpret_cast<const LOGFONTW*>(lparam);
      if (m_editor.m_hWnd != nullptr) m_editor.SetFontRecord(m_chatFont);
      ApplyColour();
    } else if (wparam == 1) {
      m_crText = static_cast<COLORREF>(lparam);
      ApplyColour();
    }
  }
  return CChatroomBaseDlg::DefWindowProc(message, wparam, lparam);
}

void CWorldChatDlg::ApplyColour() {
  if (m_editor.m_hWnd == nullptr) return;
  CHARFORMAT2W format{};
  CRichEditEx::MakeCharFormat(m_chatFont, format);
  format.dwMask |= CFM_COLOR;
  // With the auto colour effect set, the control would use the system's text colour and ignore
  // crTextColor.
  format.dwEffects &= ~CFE_AUTOCOLOR;
  format.crTextColor = m_crText;
  m_editor.SetDefaultCharFormat(format);
  m_editor.SetSel(-1, -1);
}

LRESULT CWorldChatDlg::OnFaceMap(WPARAM wparam, LPARAM map) {
  if (m_faceDlg.m_hWnd != nullptr) m_faceDlg.SendMessage(WM_FACE_MAP, wparam, map);
  return 0;
}

LRESULT CWorldChatDlg::OnItemChosen(WPARAM, LPARAM lparam) {
  const auto* face = reinterpret_cast<const FaceItem*>(lparam);
  if (face == nullptr || m_editor.m_hWnd == nullptr) return 0;
  m_editor.InsertImage(face->path, face->index);
  // Gives the editor the focus back, so typing can go on after the face.
  m_editor.SetFocus();
  return 0;
}

void CWorldChatDlg::OnFaceButton() {
  CChatRoomWnd* room = g_CurrentRoomWnd;
  if (room == nullptr || room->m_hWnd == nullptr) return;
  // Without face images the click only writes a line into the chat and the face dialog stays as it
  // is.
  if (!CToolFaceDlg::HasFaceImages()) {
    room->AppendHtml(CToolFaceDlg::kFacesLoadingLine, kPrivateView,
                     CChatRoomWnd::LineKind::kOwnUser);
    return;
  }
  m_faceDlg.ToggleAbove(*this);
}

// Only shows the bar; a second click does not hide it.
void CWorldChatDlg::OnFontButton() {
  if (m_fontBar.m_hWnd != nullptr) m_fontBar.ShowWindow(SW_SHOW);
}

void CWorldChatDlg::OnSend() {
  CChatRoomWnd* room = g_CurrentRoomWnd;
  if (room == nullptr || room->m_hWnd == nullptr || m_platformCombo.GetCurSel() < 0) return;
  const PlatformItem* platform =
      world_target::FindByName(m_platforms, ComboTextOf(m_platformCombo));
  if (platform == nullptr) {
    SetNote(LoadResString(kNoPlatform), true);
    return;
  }
  // When this returns false the pass ends; OnOnlineCheck starts OnSend anew if a send is waiting
  // for the reply. The editor is read only after this point, so a resumed send takes the text as
  // it then stands.
  if (!m_target.ReadyToSend(ComboTextOf(m_targetEdit), &platform->code, true,
                            [this] { CheckTarget(); }))
    return;
  // Compares the number alone, so the own id is refused whichever platform is chosen.
  if (room->OwnId() == m_target.id()) {
    SetNote(LoadResString(kNotToSelf), true);
    return;
  }
  CString text;
  m_editor.m_strFaceCodes.Empty();
  m_editor.GetTextWithFaces(text);
  if (text.IsEmpty()) return;
  if (!RoomCanSend(*room)) {
    SetNote(NotConnectedNote(), true);
    return;
  }
  // Works on a copy, so the editor's font keeps its own height, for example 14 on screen against
  // 12 in the message.
  LOGFONTW wire = m_chatFont;
  wire.lfHeight = kWireFontHeight;
  const CString encoded = EncodeChatText(text, wire, m_crText);
  // A 0 means nothing went out: the fields stay filled and the dialog stays open for another try.
  if (room->SendShortMessage(encoded.GetString(), m_target.id(), u"") == 0) return;
  m_strNote.Empty();
  m_targetEdit.SetWindowText(u"");
  m_editor.SetWindowText(u"");
  OnOK();
}

void CWorldChatDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  CRect client;
  GetClientRect(&client);
  auto place = [&client](CWnd& control, const ButtonSkin& skin) {
    if (control.m_hWnd != nullptr)
      control.MoveWindow(client.left + skin.x, client.top + skin.y, skin.width, skin.height, TRUE);
  };
  place(m_platformCombo, m_skin[kPlatform]);
  place(m_targetEdit, m_skin[kTarget]);
  place(m_editor, m_skin[kEditor]);
  place(m_btnFace, m_skin[kFace]);
  place(m_btnFont, m_skin[kFont]);
  place(m_btnSend, m_skin[kSend]);
  place(m_fontBar, m_skin[kFontBar]);
}

// The price is a configuration text; kDefaultCost is used only when that text is empty.
// DrawContent shows the result, while OnSend does not look at it.
int64_t CWorldChatDlg::Cost() const {
  const CString text = GetConfigText(u"IDS_CHATROOM_MESSAGEVAULE");
  return text.IsEmpty() ? kDefaultCost : ParseUserId(text);
}

void CWorldChatDlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  HGDIOBJ old_font = nullptr;
  if (m_hCaptionFont != nullptr) old_font = dc->SelectObject(static_cast<HGDIOBJ>(m_hCaptionFont));
  dc->SetBkMode(TRANSPARENT);
  auto text = [&](int x, int y, const CString& s, COLORREF colour) {
    dc->SetTextColor(colour);
    dc->TextOut(client.left + x, client.top + y, s);
  };
  text(12, 40, LoadResString(kChoosePlatform), kBlack);
  text(27, 62, LoadResString(kPlatformLabel), kBlack);
  text(12, 93, LoadResString(kEnterUser), kBlack);
  text(27, 115, LoadResString(kUserLabel), kBlack);
  text(5, 157, LoadResString(kEnterText), kBlack);
  text(102, 93, FormatChecked(LoadResString(kCostLine), {Cost(), LoadResString(kCoinUnit)}), kRed);
  text(12, 137, m_strNote, NoteColour(m_bRefusalNote));
  // The old font goes back into the device context, since a GDI object must not be deleted while
  // it is selected.
  if (old_font != nullptr) dc->SelectObject(old_font);
  FrameControl(dc, client, m_skin[kTarget]);
  FrameControl(dc, client, m_skin[kEditor]);
}
