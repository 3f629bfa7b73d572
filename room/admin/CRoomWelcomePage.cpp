/*
 * Runs the page that edits a room's welcome text: OnCreate fills the layout records and builds the
 * controls, OnSize places them from those records, and DrawContent paints the check box, which is
 * a picture with a click area and not a control. m_font and m_colour hold the text's look; the
 * font bar's reports or a decoded stored text set them, and SaveWelcome encodes the editor's text
 * with them. Saving writes the room window's field first and then posts the request to that
 * window.
 */
#include "room/admin/CRoomWelcomePage.h"

#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/CheckPicture.h"
#include "ui/SkinPaths.h"

namespace {

// Layout records.
enum Skin { kFontButton, kSaveButton, kEditor, kCheckBox, kCheckImage, kFontBar };

constexpr int kBoxSize = 22;

}  // namespace

BEGIN_MESSAGE_MAP(CRoomWelcomePage, CBaseRoomAdminPage)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_COMMAND(CRoomWelcomePage::kFontButtonId, OnFontButton)
ON_COMMAND(CRoomWelcomePage::kSaveButtonId, OnSaveButton)
ON_MESSAGE(WM_ROOM_FONT_CHANGED, OnFontChanged)
END_MESSAGE_MAP()

CRoomWelcomePage::CRoomWelcomePage() = default;
CRoomWelcomePage::~CRoomWelcomePage() = default;

// A room object without a window counts as no room, so callers test one pointer before they use
// its fields or post to it.
CChatRoomWnd* CRoomWelcomePage::Room() {
  return g_CurrentRoomWnd != nullptr && g_CurrentRoomWnd->m_hWnd != nullptr ? g_CurrentRoomWnd
                                                                            : nullptr;
}

int CRoomWelcomePage::OnCreate(LPCREATESTRUCT cs) {
  if (CBaseRoomAdminPage::OnCreate(cs) == -1) return -1;
  m_skins[kFontButton].Set(340, 55, 70, 22, u"btnCom.bmp");
  m_skins[kSaveButton].Set(340, 85, 70, 22, CString());
  m_skins[kEditor].Set(30, 40, 300, 160, CString());
  // The image slot of this record holds the label's text, not a file name; DrawContent prints it.
  m_skins[kCheckBox].Set(30, 15, 80, 22, LoadResString(10494));
  m_skins[kCheckImage].Set(0, 0, 44, 22, u"checkMulti.bmp");
  m_skins[kFontBar].Set(25, 230, 315, 30, CString());
  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, m_skins[kCheckImage].image[0]), m_bmpCheck);

  m_fontBar.m_nStyle = 1;
  m_fontBar.m_pOwner = this;
  const CRect none(0, 0, 0, 0);
  const DWORD style = WS_CHILD | WS_VISIBLE;
  m_btnFont.Create(LoadResString(10492), style, none, this, kFontButtonId);
  m_btnSave.Create(LoadResString(10493), style, none, this, kSaveButtonId);
  m_edit.Create(style | WS_VSCROLL | ES_WANTRETURN | ES_AUTOVSCROLL | ES_MULTILINE, none, this,
                kEditId);
  // Hidden until the font button asks for it.
  if (m_fontBar.Create(this, kFontBarId)) m_fontBar.ShowWindow(SW_HIDE);
  const CString strip = GetSkinImagePath(m_strSkinRoot, m_skins[kFontButton].image[0]);
  m_btnFont.SetBitmap(strip, 4);
  m_btnSave.SetBitmap(strip, 4);

  GetObjectW(Singleton<CFontCreator>::Instance()->GetFont(), sizeof(m_font), &m_font);
  m_font.lfHeight = 14;
  m_font.lfWeight = FW_NORMAL;
  m_edit.SetFontRecord(m_font);
  if (m_fontBar.m_hWnd != nullptr) m_fontBar.SetFontInfo(m_font);
  // Matches m_nWelcomeEnabled, which starts at 0; a click on the check box enables the three
  // together.
  m_edit.EnableWindow(FALSE);
  m_btnFont.EnableWindow(FALSE);
  m_btnSave.EnableWindow(FALSE);
  return 0;
}

void CRoomWelcomePage::OnSize(UINT, int, int) {
  CRect client;
  GetClientRect(&client);
  const auto place = [&](CWnd& child, Skin skin) {
    if (child.m_hWnd == nullptr) return;
    const ButtonSkin& s = m_skins[skin];
    child.MoveWindow(client.left + s.x, client.top + s.y, s.width, s.height, TRUE);
  };
  place(m_btnFont, kFontButton);
  place(m_btnSave, kSaveButton);
  place(m_edit, kEditor);
  place(m_fontBar, kFontBar);
  const ButtonSkin& box = m_skins[kCheckBox];
  m_checkRect.SetRect(client.left + box.x, client.top + box.y, client.left + box.x + box.width,
                      client.top + box.y + box.height);
}

void CRoomWelcomePage::ApplyColourFormat() {
  if (m_edit.m_hWnd == nullptr) return;
  CHARFORMAT2W format{};
  CRichEditEx::MakeCharFormat(m_font, format);
  // A rich edit control takes crTextColor only with CFM_COLOR in the mask and CFE_AUTOCOLOR off;
  // with that effect set it would use the system's text colour.
  format.dwMask |= CFM_COLOR;
  format.dwEffects &= ~CFE_AUTOCOLOR;
  format.crTextColor = m_colour;
  m_edit.SetDefaultCharFormat(format);
  m_edit.SetSel(-1, -1);
}

void CRoomWelcomePage::LoadWelcome() {
  CChatRoomWnd* room = Room();
  if (room == nullptr || m_edit.m_hWnd == nullptr) return;
  const CString stored = room->m_currentRoom.welcome;
  if (stored.IsEmpty()) return;
  // Decoded into copies, so a text that does not decode changes nothing of the page.
  LOGFONTW font = m_font;
  COLORREF colour = m_colour;
  const CString text = DecodeChatText(stored, font, colour);
  if (text.IsEmpty()) return;
  // The members change before the text is shown, because ApplyColourFormat builds its format from
  // them and a later save encodes with them.
  m_font = font;
  m_colour = colour;
  ApplyColourFormat();
  // The editor shows the text as plain text: markup in it is never interpreted.
  m_edit.SetWindowText(text);
  m_edit.SetSel(-1, -1);
}

int CRoomWelcomePage::SaveWelcome() {
  if (m_nWelcomeEnabled == 0) return 0;
  CString text;
  if (m_edit.m_hWnd != nullptr) m_edit.GetWindowText(text);
  // Without a room window nothing is stored, yet the result is still 1; OnSaveButton looks for the
  // room again before it posts.
  if (CChatRoomWnd* room = Room())
    room->m_currentRoom.welcome = EncodeChatText(text, m_font, m_colour);
  return 1;
}

void CRoomWelcomePage::OnLButtonDown(UINT, CPoint point) {
  // The area takes in the label too: from the record 30, 15, 80 x 22 and a client area at 0, 0,
  // clicks at x 30 to 109 and y 15 to 36 toggle, as PtInRect leaves out the right and bottom
  // edges.
  if (m_checkRect.PtInRect(point)) {
    m_nWelcomeEnabled = m_nWelcomeEnabled != 0 ? 0 : 1;
    const BOOL enable = m_nWelcomeEnabled != 0 ? TRUE : FALSE;
    for (CWnd* child : {static_cast<CWnd*>(&m_edit), static_cast<CWnd*>(&m_btnFont),
                        static_cast<CWnd*>(&m_btnSave)})
      if (child->m_hWnd != nullptr) child->EnableWindow(enable);
    InvalidateRect(&m_checkRect);
  }
  Default();
}

void CRoomWelcomePage::OnFontButton() {
  if (m_fontBar.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  const ButtonSkin& s = m_skins[kFontBar];
  m_fontBar.MoveWindow(client.left + s.x, client.top + s.y, s.width, s.height, TRUE);
  m_fontBar.ShowWindow(SW_SHOW);
}

void CRoomWelcomePage::OnSaveButton() {
  if (SaveWelcome() != 1) return;
  if (CChatRoomWnd* room = Room()) room->PostMessage(WM_ROOM_ADMIN_REQUEST, 1, 0);
}

LRESULT CRoomWelcomePage::OnFontChanged(WPARAM wparam, LPARAM lparam) {
  // wparam tells how to read lparam: with 0 it points to a font record, which is copied here, and
  // a null pointer changes nothing; with 1 it is the colour value itself, so 255 is pure red.
  if (wparam == 0) {
    if (const auto* font = reinterpret_cast<const LOGFONTW*>(lparam)) {
      m_font = *font;
      if (m_edit.m_hWnd != nullptr) m_edit.SetFontRecord(m_font);
    }
  } else if (wparam == 1) {
    m_colour = static_cast<COLORREF>(lparam);
    ApplyColourFormat();
  } else {
    return Default();
  }
  return 0;
}

void CRoomWelcomePage::DrawContent(CDC* dc) {
  DrawCheckPicture(dc, m_bmpCheck, m_checkRect.left, m_checkRect.top, m_nWelcomeEnabled != 0,
                   kBoxSize, kBoxSize);
  dc->SetTextColor(RGB(0, 0, 0));
  dc->TextOut(m_checkRect.left + 22, m_checkRect.top + kCheckLabelDrop,
              m_skins[kCheckBox].image[0]);
  CRect client;
  GetClientRect(&client);
  const ButtonSkin& s = m_skins[kEditor];
  const int left = client.left + s.x, top = client.top + s.y;
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc->SelectObject(&pen);
  // With the client area at 0, 0 the editor starts at 30, 40 and this rectangle at 29, 39, so the
  // line is not hidden under the editor at the left and top.
  DrawRectFrame(dc, CRect(left - 1, top - 1, left + s.width, top + s.height));
  // The old pen goes back before the local one is destroyed, since a pen must not be deleted while
  // a DC has it selected.
  dc->SelectObject(old_pen);
}
