/*
 * Shows and changes the room's settings: deputy, password, name, picture, one of three entry
 * permissions and five chat options. LoadSettings turns the room's flag bits into
 * m_nEntryPermission and m_options, clicks change those copies, and ApplyOptionsToRoom folds them
 * back into the flags. The password and name buttons fill fields of the room window, apply the
 * options and then post request 3, so pending option clicks go out with them. The deputy button
 * sends request 2 with the id in the message itself. OnSize computes the hit rectangles that both
 * the painting and the mouse handler use.
 */
#include "room/admin/CRoomSetupPage.h"

#include "client/HostMessages.h"
#include "client/LobbyWebAddress.h"
#include "client/UserId.h"
#include "platform/ctl/html/HtmlView.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "shell/BitmapPool.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/CheckPicture.h"
#include "ui/SkinPaths.h"

namespace {

constexpr UINT kWrongNumberString = 10491;
// The lParam of WM_ROOM_OPEN_PAGE that asks the room window for the picture upload page.
constexpr LPARAM kPictureUploadPage = 4;
// Goes into the field that otherwise holds a typed password when the name button sends the
// settings, so a name change is not sent with an empty password text.
const CString kKeepPasswordMark(u"┃");

// Layout records.
enum Skin {
  // Each value indexes m_skins, so a new record also needs its Set call in OnCreate.
  kSectionTitle,
  kDeputyEdit,
  kDeputyButton,
  kPasswordEdit,
  kPasswordButton,
  kNameEdit,
  kNameButton,
  kPreview,
  kPictureButton,
  kPermissionTitle,
  kPermission1,
  kPermission2,
  kPermission3,
  kChatTitle,
  kRoomClosedBox,
  kFreeMicBox,
  kPublicChatBox,
  kEntryHiddenBox,
  kColourBarsBox,
};

// The chat options' room flags, in the order of CRoomSetupPage::Option.
constexpr uint32_t kOptionFlags[CRoomSetupPage::kChatOptionCount] = {0x10, 0x20, 0x1, 0x2, 0x8000};
// The entry permission takes two bits of the same flags word as the chat options; permission 1 is
// the state with neither bit set.
constexpr uint32_t kVipOnlyFlag = 0x4;
constexpr uint32_t kManagersOnlyFlag = 0x8;

// The record of each hit rectangle: permissions 1..3, then the chat options.
constexpr Skin kHitSkins[CRoomSetupPage::kHitCount] = {
    kPermission1, kPermission2,   kPermission3,    kRoomClosedBox,
    kFreeMicBox,  kPublicChatBox, kEntryHiddenBox, kColourBarsBox};

constexpr int kBoxSize = 22;
constexpr int kLabelDx = 22;
constexpr int kLabelDy = kCheckLabelDrop;

}  // namespace

BEGIN_MESSAGE_MAP(CRoomSetupPage, CBaseRoomAdminPage)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_COMMAND(CRoomSetupPage::kDeputyButtonId, OnDeputyButton)
ON_COMMAND(CRoomSetupPage::kPasswordButtonId, OnPasswordButton)
ON_COMMAND(CRoomSetupPage::kNameButtonId, OnNameButton)
ON_COMMAND(CRoomSetupPage::kPictureButtonId, OnPictureButton)
ON_MESSAGE(WM_UPLOAD_CLOSE, OnUploadClose)
END_MESSAGE_MAP()

CRoomSetupPage::CRoomSetupPage() = default;
CRoomSetupPage::~CRoomSetupPage() = default;

// Null when there is no room object or its window does not exist; callers then do nothing with the
// room.
CChatRoomWnd* CRoomSetupPage::Room() {
  return g_CurrentRoomWnd != nullptr && g_CurrentRoomWnd->m_hWnd != nullptr ? g_CurrentRoomWnd
                                                                            : nullptr;
}

int CRoomSetupPage::PermissionOfFlags(uint32_t flags) {
  // The managers bit is tested first and wins if both bits are set: flags 0xC give permission 3.
  if (flags & kManagersOnlyFlag) return 3;
  if (flags & kVipOnlyFlag) return 2;
  return 1;
}

// The reverse of PermissionOfFlags and the option loop in LoadSettings. Permission 2 with the
// second and third options on gives 0x4 | 0x20 | 0x1 = 0x25.
uint32_t CRoomSetupPage::FlagsOf(int permission, const int (&options)[kChatOptionCount]) {
  uint32_t flags = 0;
  if (permission == 2) flags |= kVipOnlyFlag;
  if (permission == 3) flags |= kManagersOnlyFlag;
  for (int i = 0; i < kChatOptionCount; ++i)
    if (options[i] != 0) flags |= kOptionFlags[i];
  return flags;
}

void CRoomPicturePreview::OnDocumentComplete(LPCTSTR url) {
  CHtmlCtrl::OnDocumentComplete(url);
  platform::ctl::HtmlView* view = GetHtmlDocument();
  if (view == nullptr) return;
  const std::string* style = view->document().body().Attribute("style");
  // The page's own style is kept and the new declarations come last, where CSS lets them override
  // earlier ones: "color:red" becomes "color:red;margin:0;padding:0;text-align:center". This is
  // repeated for each loaded document, because each brings its own body.
  view->document().SetBodyAttribute("style", (style != nullptr ? *style + ";" : std::string()) +
                                                 "margin:0;padding:0;text-align:center");
  HideScrollBar();
}

int CRoomSetupPage::OnCreate(LPCREATESTRUCT cs) {
  if (CBaseRoomAdminPage::OnCreate(cs) == -1) return -1;
  // The last argument lands in image[0] and is either a text to draw or a picture file name,
  // depending on the record.
  m_skins[kSectionTitle].Set(30, 25, 0, 0, LoadResString(10481));
  m_skins[kDeputyEdit].Set(35, 50, 120, 20, LoadResString(10482));
  m_skins[kDeputyButton].Set(160, 50, 70, 22, u"btnCom.bmp");
  m_skins[kPasswordEdit].Set(35, 95, 120, 20, CString());
  m_skins[kPasswordButton].Set(160, 95, 70, 22, CString());
  m_skins[kNameEdit].Set(35, 120, 120, 20, CString());
  m_skins[kNameButton].Set(160, 120, 70, 22, CString());
  m_skins[kPreview].Set(270, 50, 80, 80, LoadResString(10483));
  m_skins[kPictureButton].Set(275, 140, 70, 22, CString());
  // The two title records hold the file names of the radio and check pictures, which is why
  // DrawContent loads the title texts separately.
  m_skins[kPermissionTitle].Set(30, 170, 44, 22, u"checkFlower.bmp");
  m_skins[kPermission1].Set(35, 195, 100, 22, LoadResString(10484));
  m_skins[kPermission2].Set(150, 195, 100, 22, LoadResString(10485));
  m_skins[kPermission3].Set(275, 195, 100, 22, LoadResString(10486));
  m_skins[kChatTitle].Set(30, 250, 44, 22, u"checkMulti.bmp");
  m_skins[kRoomClosedBox].Set(35, 275, 120, 22, LoadResString(10487));
  m_skins[kFreeMicBox].Set(35, 300, 120, 22, LoadResString(10488));
  m_skins[kPublicChatBox].Set(150, 275, 120, 22, LoadResString(10489));
  m_skins[kEntryHiddenBox].Set(150, 300, 120, 22, LoadResString(10490));
  m_skins[kColourBarsBox].Set(285, 275, 120, 22, LoadResString(10576));

  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, m_skins[kPermissionTitle].image[0]), m_bmpRadio);
  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, m_skins[kChatTitle].image[0]), m_bmpCheck);

  // The controls start with empty rectangles and get their places in OnSize.
  const CRect none(0, 0, 0, 0);
  const DWORD style = WS_CHILD | WS_VISIBLE;
  m_btnDeputy.Create(LoadResString(10475), style, none, this, kDeputyButtonId);
  m_btnPassword.Create(LoadResString(10476), style, none, this, kPasswordButtonId);
  m_btnName.Create(LoadResString(10477), style, none, this, kNameButtonId);
  m_btnPicture.Create(LoadResString(10478), style, none, this, kPictureButtonId);
  m_deputyEdit.Create(style, none, this, kDeputyEditId);
  // The new room password is masked on screen like any other password.
  m_passwordEdit.Create(style | ES_PASSWORD, none, this, kPasswordEditId);
  m_nameEdit.Create(style, none, this, kNameEditId);
  m_preview.CreateControl(none, this, kPreviewId);
  // Created along with the page, so ShowUploadPage has just to fill and show it.
  m_uploadDlg.Create(this);

  // The four buttons share the strip named in the deputy button's record.
  const CString strip = GetSkinImagePath(m_strSkinRoot, m_skins[kDeputyButton].image[0]);
  for (CSkinButton* button : {&m_btnDeputy, &m_btnPassword, &m_btnName, &m_btnPicture})
    button->SetBitmap(strip, 4);
  // The page's text size: a larger one fills the 20-pixel boxes to their frames, and the box
  // that holds the room's name then reads as bigger than the empty ones beside it.
  if (m_editFont.GetSafeHandle() == nullptr)
    m_editFont.Attach(CreateUIFont(12, FW_NORMAL, 0, false));
  for (CRichEditEx* edit : {&m_deputyEdit, &m_passwordEdit, &m_nameEdit})
    edit->SetFont(&m_editFont);
  return 0;
}

void CRoomSetupPage::OnSize(UINT, int, int) {
  CRect client;
  GetClientRect(&client);
  for (int i = 0; i < kHitCount; ++i) {
    const ButtonSkin& s = m_skins[kHitSkins[i]];
    // The record (35, 300, 120, 22) becomes the rectangle (35, 300, 155, 322), so a click on the
    // label counts as well as one on the box.
    m_hitRects[i].SetRect(client.left + s.x, client.top + s.y, client.left + s.x + s.width,
                          client.top + s.y + s.height);
  }
  const std::pair<CWnd*, Skin> children[] = {
      {&m_btnDeputy, kDeputyButton}, {&m_btnPassword, kPasswordButton},
      {&m_btnName, kNameButton},     {&m_btnPicture, kPictureButton},
      {&m_deputyEdit, kDeputyEdit},  {&m_passwordEdit, kPasswordEdit},
      {&m_nameEdit, kNameEdit},      {&m_preview, kPreview}};
  for (const auto& [child, skin] : children) {
    if (child->m_hWnd == nullptr) continue;
    const ButtonSkin& s = m_skins[skin];
    child->MoveWindow(client.left + s.x, client.top + s.y, s.width, s.height, TRUE);
  }
}

void CRoomSetupPage::LoadSettings() {
  CChatRoomWnd* room = Room();
  if (room == nullptr) return;
  const uint32_t flags = room->m_currentRoom.flags;
  m_nEntryPermission = PermissionOfFlags(flags);
  // Flags 0x12 give permission 1 and the options {1, 0, 0, 1, 0}: 0x10 is the first option's bit
  // and 0x2 the fourth's.
  for (int i = 0; i < kChatOptionCount; ++i) m_options[i] = (flags & kOptionFlags[i]) ? 1 : 0;
  // What was clicked and not applied is dropped with the reload.
  m_nOptionsChanged = 0;
  // The box starts empty on each load, so the room's present password is not shown and an earlier
  // unsent entry does not stay behind.
  if (m_passwordEdit.m_hWnd != nullptr) m_passwordEdit.SetWindowText(u"");
  if (m_nameEdit.m_hWnd != nullptr) m_nameEdit.SetWindowText(room->m_currentRoom.name);
  // The picture's base comes from the server: anything but a web address is never opened.
  const CString picture = room->m_roomPictureUrl + FormatUserId(room->m_currentRoom.number);
  // The address is the picture base with the room number added at its end; when the check fails,
  // the preview keeps what it had.
  if (m_preview.m_hWnd != nullptr && IsWebAddress(picture)) m_preview.Navigate2(picture);
  if (m_hWnd != nullptr) Invalidate();
}

void CRoomSetupPage::ShowUploadPage(const CString& url) {
  if (m_uploadDlg.m_hWnd == nullptr) return;
  m_uploadDlg.OpenUrl(url, m_hWnd);
  // SW_SHOWNA shows the window without activating it, and the size message posted next is handled
  // after it has become visible.
  m_uploadDlg.ShowWindow(SW_SHOWNA);
  m_uploadDlg.PostMessage(WM_SIZE, 0, 0);
}

void CRoomSetupPage::ApplyOptionsToRoom() {
  if (CChatRoomWnd* room = Room()) {
    uint32_t& flags = room->m_currentRoom.flags;
    // Bits outside the mask belong to other settings and are kept. The masked bits are cleared
    // first, otherwise an option switched off would stay set.
    flags = (flags & ~kOptionFlagMask) | FlagsOf(m_nEntryPermission, m_options);
  }
  m_nOptionsChanged = 0;
}

CString CRoomSetupPage::EditTextTrimmedLeft(CRichEditEx& edit) {
  CString text;
  if (edit.m_hWnd != nullptr) edit.GetWindowText(text);
  // Leading blanks go, so a box with nothing but blanks counts as empty; blanks after the text
  // stay part of it.
  text.TrimLeft();
  return text;
}

void CRoomSetupPage::OnDeputyButton() {
  const CString text = EditTextTrimmedLeft(m_deputyEdit);
  if (text.IsEmpty()) return;
  CChatRoomWnd* room = Room();
  if (room == nullptr) return;
  // Digits only and within the 64-bit range; 0 names nobody.
  const int64_t id = ParseId64(text);
  // The id travels in the message, so no field of the room window changes. A rejected number adds
  // a line to the room's chat instead.
  if (id > 0)
    room->PostMessage(WM_ROOM_ADMIN_REQUEST, 2, static_cast<LPARAM>(id));
  else
    room->AppendHtml(LoadResString(kWrongNumberString), 1, CChatRoomWnd::LineKind::kOwnUser);
}

void CRoomSetupPage::OnPasswordButton() {
  const CString text = EditTextTrimmedLeft(m_passwordEdit);
  CChatRoomWnd* room = Room();
  if (room == nullptr) return;
  // The message carries only the number 3, so the text and the flags must be in the room window
  // before it is posted. An empty box is passed on as an empty text.
  room->m_roomSettingsText = text;
  ApplyOptionsToRoom();
  room->PostMessage(WM_ROOM_ADMIN_REQUEST, 3, 0);
}

void CRoomSetupPage::OnNameButton() {
  const CString text = EditTextTrimmedLeft(m_nameEdit);
  CChatRoomWnd* room = Room();
  if (room == nullptr) return;
  // Set before posting for the same reason as the password: the request has no room for the name.
  room->m_currentRoom.name = text;
  room->m_roomSettingsText = kKeepPasswordMark;
  ApplyOptionsToRoom();
  room->PostMessage(WM_ROOM_ADMIN_REQUEST, 3, 0);
}

void CRoomSetupPage::OnPictureButton() {
  // The page does not know the upload address; it asks the room window, and the address comes back
  // through ShowUploadPage.
  if (CChatRoomWnd* room = Room()) room->PostMessage(WM_ROOM_OPEN_PAGE, 0, kPictureUploadPage);
}

LRESULT CRoomSetupPage::OnUploadClose(WPARAM, LPARAM) {
  // The preview's address depends on the picture base and the room number, not on the picture
  // itself, so a new picture needs a reload of the same address.
  if (m_preview.m_hWnd != nullptr) m_preview.Refresh();
  return 0;
}

void CRoomSetupPage::OnLButtonDown(UINT, CPoint point) {
  for (int i = 0; i < 3; ++i) {
    if (!m_hitRects[i].PtInRect(point)) continue;
    m_nEntryPermission = i + 1;
    m_nOptionsChanged = 1;
    // Spans the whole row, (35, 195) to (375, 217), because the previously chosen radio picture
    // must be redrawn along with the new one.
    CRect area(m_hitRects[0].TopLeft(), m_hitRects[2].BottomRight());
    InvalidateRect(&area);
  }
  for (int i = 0; i < kChatOptionCount; ++i) {
    // The first three hit rectangles are the permissions, so the option with index 1 is found in
    // rectangle 4.
    if (!m_hitRects[3 + i].PtInRect(point)) continue;
    m_options[i] = m_options[i] != 0 ? 0 : 1;
    m_nOptionsChanged = 1;
    InvalidateRect(&m_hitRects[3 + i]);
  }
  // Passes the message being handled on to the default window procedure.
  Default();
}

void CRoomSetupPage::DrawHalf(CDC* dc, CBitmapEx& strip, int x, int y, bool right) {
  // Two halves side by side: left off, right on. Drawn at most 22 x 22, level with the label
  // of the row at y.
  DrawCheckPicture(dc, strip, x, y, right, kBoxSize, kBoxSize);
}

void CRoomSetupPage::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  const auto at = [&](Skin skin) {
    return CPoint(client.left + m_skins[skin].x, client.top + m_skins[skin].y);
  };
  dc->SetTextColor(RGB(0, 0, 0));
  const CPoint title = at(kSectionTitle);
  dc->TextOut(title.x, title.y, m_skins[kSectionTitle].image[0]);
  const CPoint deputy = at(kDeputyEdit);
  // This label sits below its box: 50 + 20 + 2 puts it at y 72.
  dc->TextOut(deputy.x, deputy.y + m_skins[kDeputyEdit].height + 2, m_skins[kDeputyEdit].image[0]);
  const CPoint preview = at(kPreview);
  dc->TextOut(preview.x, preview.y - 20, m_skins[kPreview].image[0]);
  const CPoint permissions = at(kPermissionTitle);
  dc->TextOut(permissions.x, permissions.y, LoadResString(10479));
  const CPoint chat = at(kChatTitle);
  dc->TextOut(chat.x, chat.y, LoadResString(10480));

  for (int i = 0; i < kHitCount; ++i) {
    const CRect& r = m_hitRects[i];
    dc->TextOut(r.left + kLabelDx, r.top + kLabelDy, m_skins[kHitSkins[i]].image[0]);
    if (i < 3) {
      // A permission outside 1 to 3 draws no radio pictures at all, rather than three that look
      // switched off.
      if (m_nEntryPermission >= 1 && m_nEntryPermission <= 3)
        DrawHalf(dc, m_bmpRadio, r.left, r.top, m_nEntryPermission == i + 1);
    } else {
      DrawHalf(dc, m_bmpCheck, r.left, r.top, m_options[i - 3] != 0);
    }
  }

  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc->SelectObject(&pen);
  for (Skin skin : {kDeputyEdit, kPasswordEdit, kNameEdit, kPreview}) {
    const ButtonSkin& s = m_skins[skin];
    const int left = client.left + s.x, top = client.top + s.y;
    // One pixel outside the control, which would otherwise cover the frame: the preview (270, 50,
    // 80, 80) gets (269, 49, 350, 130).
    DrawRectFrame(dc, CRect(left - 1, top - 1, left + s.width, top + s.height));
  }
  // The old pen must be back in place before `pen` goes out of scope, as GDI does not delete a
  // selected pen.
  dc->SelectObject(old_pen);
}
