/*
 * Runs the chat input strip, from typing to handing the text to the room. Enter and the button's
 * command end in the same send method, which takes the input's text or, when that is empty, a
 * phrase picked from a menu, and then checks its length, masks and encodes it. The phrase map is
 * loaded from its file whenever that menu is about to open, and is replaced and written back when
 * the phrase editor sends its list. Reading the input also renews the face codes that are passed
 * along with the text, so the reading has to come before the sending.
 */
#include "room/chat/CChatWnd.h"

#include <cstdio>
#include <vector>

#include "platform/wnd/CWndDC.h"
#include "platform/wnd/dialog.h"
#include "room/chat/PhraseMenu.h"
#include "room/core/CChatRoomWnd.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "shell/DrawUtil.h"
#include "ui/CSkinDC.h"
#include "ui/SkinPaths.h"

namespace {

constexpr int kStripFontHeight = 14;
constexpr UINT kGuestLimitText = 10377;
constexpr UINT kRegisteredLimitText = 10376;
constexpr int kPrivateView = 1;

// The series root without its own folder: "<parent>\<series>\" gives "<parent>\".
CString ParentOfSeriesRoot(CString root) {
  // The first cut takes off the trailing backslash, the second the folder's name: "C:\App\Series\"
  // becomes "C:\App\Series" and then "C:\App\". The path has to end in a backslash, or one more
  // folder is lost.
  const int last = root.ReverseFind(u'\\');
  if (last >= 0) root = root.Left(last);
  const int parent = root.ReverseFind(u'\\');
  if (parent >= 0) root = root.Left(parent + 1);
  return root;
}

}  // namespace

BEGIN_MESSAGE_MAP(CChatWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_COMMAND(CChatWnd::kSendId, OnSend)
ON_MESSAGE(WM_PHRASES_SAVED, OnPhrasesSaved)
END_MESSAGE_MAP()

CChatWnd::CChatWnd() = default;

// The phrase editor is a window of its own, so it is destroyed here while its member object is
// still whole.
CChatWnd::~CChatWnd() {
  if (m_editChatDlg.m_hWnd != nullptr) m_editChatDlg.DestroyWindow();
}

BOOL CChatWnd::Create(CWnd* parent, UINT id) {
  return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                      CRect(0, 0, 0, 0), parent, id);
}

int CChatWnd::OnCreate(LPCREATESTRUCT create) {
  if (CWnd::OnCreate(create) == -1) return -1;
  if (m_stripFont.GetSafeHandle() == nullptr)
    m_stripFont.Attach(CreateUIFont(kStripFontHeight, FW_NORMAL, 0, false));
  m_inputFont = LOGFONTW{};
  if (m_stripFont.GetSafeHandle() != nullptr) m_stripFont.GetLogFont(&m_inputFont);
  m_strBaseFolder = ParentOfSeriesRoot(GetSeriesRootDir());
  // In this record x and y are the input's left and top margins, while width and height are its
  // right and bottom margins, not a size. The 84 on the right leave room for the 61 wide button.
  m_skinMargins.Set(2, 2, 84, 4, CString());
  m_skinSend.Set(0, 0, 61, 44, u"btnChatSend.bmp");
  const CRect none(0, 0, 0, 0);
  // The controls start with empty rectangles; OnSize gives them their places.
  m_input.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                 none, this, kInputId);
  m_btnSend.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kSendId);
  m_editChatDlg.CreateEditor(this);
  m_input.SetFontRecord(m_inputFont);
  m_btnSend.SetBitmap(GetSkinImagePath(GetSkinRootFolder(), m_skinSend.image[0]), 4);
  return 0;
}

void CChatWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  if (m_input.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  m_input.MoveWindow(client.left + m_skinMargins.x, client.top + m_skinMargins.y,
                     client.right - m_skinMargins.width - client.left,
                     client.bottom - m_skinMargins.height - client.top, TRUE);
  // The button is centred in the right margin: (61 + 84) / 2 = 72 puts its left edge 72 pixels
  // from the right border, leaving 12 pixels before it and 11 behind it.
  m_btnSend.MoveWindow(client.right - (m_skinSend.width + m_skinMargins.width) / 2,
                       client.top + (client.bottom - m_skinSend.height - client.top) / 2,
                       m_skinSend.width, m_skinSend.height, TRUE);
}

void CChatWnd::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client);
  dc.FillSolidRect(&client, RGB(255, 255, 255));
}

void CChatWnd::OnDestroy() {
  m_stripFont.DeleteObject();
  CWnd::OnDestroy();
}

int CChatWnd::InsertFace(const CString& path, int index) {
  if (path.IsEmpty() || m_input.m_hWnd == nullptr) return 0;
  const int inserted = m_input.InsertImage(path.GetString(), index);
  m_input.SetFocus();
  return inserted;
}

void CChatWnd::SetInputFont(const LOGFONTW& font) {
  m_inputFont = font;
  if (m_input.m_hWnd != nullptr) m_input.SetFontRecord(m_inputFont);
}

void CChatWnd::SetInputColor(COLORREF color) {
  m_inputColor = color;
  if (m_input.m_hWnd == nullptr) return;
  // The format is built anew from the font record, so setting the colour does not drop the font.
  // The rich edit takes crTextColor only with CFM_COLOR in the mask and CFE_AUTOCOLOR cleared.
  CHARFORMAT2W format{};
  CRichEditEx::MakeCharFormat(m_inputFont, format);
  format.dwMask |= CFM_COLOR;
  format.dwEffects &= ~CFE_AUTOCOLOR;
  format.crTextColor = color;
  m_input.SetDefaultCharFormat(format);
  m_input.SetSel(-1, -1);
}

// The series name is asked for at each call, while the base folder stays as OnCreate found it.
CString CChatWnd::ChatXmlPath() const { return m_strBaseFolder + GetSeriesName() + u"\\chat.xml"; }

int CChatWnd::LoadChatXml(int mode) {
  const CString path = ChatXmlPath();
  if (mode == 1) return LoadPhraseFile(path, u"chats", u"chat", m_phrases) ? 1 : 0;
  return SavePhraseFile(path, u"chats", u"chat", m_phrases) ? 1 : 0;
}

CString CChatWnd::GetInputText() {
  CString text;
  if (m_input.m_hWnd == nullptr) return text;
  // The rich edit leaves the codes of an earlier text when this one has no pictures.
  m_input.m_strFaceCodes.Empty();
  m_input.GetTextWithFaces(text);
  return text;
}

// The file is read again before each menu; when that fails, the phrases in memory are offered. The
// menu's result is the key of a phrase in the map, apart from 0, the separator and the editor's
// id.
bool CChatWnd::ChoosePhrase(CString* text) {
  LoadChatXml(1);
  const UINT chosen = TrackPhraseMenu(m_phrases, this);
  if (chosen == kPhraseEditorId) {
    if (m_editChatDlg.m_hWnd != nullptr) {
      // The keys are dropped here; OnPhrasesSaved numbers the texts again.
      std::vector<CString> texts;
      for (const auto& [index, phrase] : m_phrases) texts.push_back(phrase);
      m_editChatDlg.SetPhrases(std::move(texts), m_hWnd);
      m_editChatDlg.ShowWindow(SW_SHOW);
      m_editChatDlg.PostMessage(WM_SIZE, 0, 0);
    }
    return false;
  }
  if (chosen == 0 || chosen == kPhraseSeparatorId) return false;
  const auto found = m_phrases.find(static_cast<int>(chosen));
  if (found == m_phrases.end()) return false;
  *text = found->second;
  return true;
}

void CChatWnd::OnSend() {
  CString text = GetInputText();
  if (text.IsEmpty() && !ChoosePhrase(&text)) return;
  CChatRoomWnd* room = g_CurrentRoomWnd;
  if (room != nullptr && room->m_pOwnUser != nullptr) {
    const int level = room->m_pOwnUser->level;
    // A text of exactly the limit passes: level 1 may send 15 characters and is refused at 16,
    // level 0 may send 8 and is refused at 9. Other levels have no limit here. A refused text
    // stays in the input, so it can be shortened.
    if (level == 1 && text.GetLength() > kRegisteredLimit) {
      room->AppendHtml(LoadResString(kRegisteredLimitText), kPrivateView,
                       CChatRoomWnd::LineKind::kOwnUser);
      return;
    }
    if (level == 0 && text.GetLength() > kGuestLimit) {
      room->AppendHtml(LoadResString(kGuestLimitText), kPrivateView,
                       CChatRoomWnd::LineKind::kOwnUser);
      return;
    }
  }
  if (room == nullptr) return;
  // Masking comes after the length check and before the encoding, so the limit counts the text as
  // entered and the filter sees it without the encoding.
  room->MaskFilteredWords(text);
  const CString encoded = EncodeChatText(text, m_inputFont, m_inputColor);
  // The input is emptied only after the room reports 1; after any other result the text stays for
  // another try.
  if (room->SendChatText(encoded.GetString(), m_input.m_strFaceCodes.GetString()) != 1) return;
  m_input.SetSel(0, -1);
  m_input.ReplaceSel(u"");
}

BOOL CChatWnd::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    // Returning TRUE keeps the key from the edit, which would otherwise break the line because of
    // ES_WANTRETURN. Modifier keys are not looked at, so Shift+Enter sends too.
    if (msg->wParam == VK_RETURN && m_input.m_hWnd != nullptr && ::GetFocus() == m_input.m_hWnd) {
      OnSend();
      return TRUE;
    }
    if (msg->wParam == VK_ESCAPE && !platform::wnd::ControlWantsKey(*msg)) return TRUE;
  }
  return CWnd::PreTranslateMessage(msg);
}

LRESULT CChatWnd::OnPhrasesSaved(WPARAM, LPARAM list) {
  if (list == 0) return 0;
  // `list` points at the editor's own vector and holds only while the message is being handled, so
  // the texts are copied into the map.
  const auto& texts = *reinterpret_cast<const std::vector<CString>*>(list);
  m_phrases.clear();
  // Numbering starts at 1 because ChoosePhrase takes 0 for a dismissed menu.
  int index = 1;
  for (const CString& text : texts) m_phrases.emplace(index++, text);
  if (LoadChatXml(0) != 1)
    std::fprintf(stderr, "chat input: the phrases could not be written to chat.xml\n");
  return 0;
}
