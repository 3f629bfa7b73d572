/*
 * Runs the room administration dialog: three tab buttons switch between welcome, bulletin and
 * settings pages that share one area. Initialization fills the skin records first, since button
 * pictures, layout and the page frame all read them, then creates the children with empty
 * rectangles that OnSize replaces. The tabs stay disabled until SetMode(0), and each SetMode call
 * reloads the pages. OK checks the user's right again, saves the pages and posts requests to the
 * room window, which does the sending; Cancel just closes.
 */
#include "room/admin/CRoomAdminDlg.h"

#include "ui/SkinPlacement.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/CKtvBaseDlg.h"

namespace {

constexpr UINT kWelcomeCaption = 10457;
constexpr UINT kBulletinCaption = 10458;
constexpr UINT kSetupCaption = 10459;
constexpr UINT kDialogCaption = 10460;
constexpr UINT kOkCaption = 10048;
constexpr UINT kCancelCaption = 10049;
constexpr WPARAM kPostsRequest = 1;
constexpr WPARAM kSettingsRequest = 3;

// Gives the current room only while its window exists, so callers need a single null check before
// posting to it or reading from it.
CChatRoomWnd* Room() {
  return g_CurrentRoomWnd != nullptr && g_CurrentRoomWnd->m_hWnd != nullptr ? g_CurrentRoomWnd
                                                                            : nullptr;
}

}  // namespace

// The range entry sends all three tab ids to OnTab, which turns the id into an array index; the
// ids must stay consecutive and in page order.
BEGIN_MESSAGE_MAP(CRoomAdminDlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_COMMAND_RANGE(CRoomAdminDlg::kWelcomeTabId, CRoomAdminDlg::kSetupTabId, OnTab)
ON_COMMAND(CRoomAdminDlg::kOkId, OnOkButton)
ON_COMMAND(CRoomAdminDlg::kCancelId, OnCancelButton)
END_MESSAGE_MAP()

CRoomAdminDlg::CRoomAdminDlg() : CChatroomBaseDlg(nullptr, kWidth, kHeight) {}
CRoomAdminDlg::~CRoomAdminDlg() = default;

BOOL CRoomAdminDlg::Create(CWnd* parent) {
  return CDialog::Create(CKtvBaseDlg::kTemplateId, parent);
}

// Positions are x, y, width, height. The tabs touch (25 + 55 = 80, 80 + 55 = 135), and the page
// area starts where they end, 35 + 24 = 59. Records with an empty picture name serve for placement
// only; their buttons take the picture of kTabRecord or kOkRecord.
void CRoomAdminDlg::FillRecords() {
  m_skin[kTabRecord].Set(25, 35, 55, 24, u"btnMemberTab.bmp");
  m_skin[kTab2].Set(80, 35, 55, 24, CString());
  m_skin[kTab3].Set(135, 35, 55, 24, CString());
  m_skin[kTab4].Set(190, 35, 55, 24, CString());
  m_skin[kOkRecord].Set(250, 405, 70, 22, u"btnCom.bmp");
  m_skin[kCancelRecord].Set(335, 405, 70, 22, CString());
  m_skin[kPageArea].Set(10, 59, 424, 335, CString());
}

BOOL CRoomAdminDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  FillRecords();

  const CRect none(0, 0, 0, 0);
  const DWORD style = WS_CHILD | WS_VISIBLE;
  m_btnWelcome.Create(u"", style, none, this, kWelcomeTabId);
  m_btnBulletin.Create(u"", style, none, this, kBulletinTabId);
  m_btnSetup.Create(u"", style, none, this, kSetupTabId);
  m_btnOk.Create(u"", style, none, this, kOkId);
  m_btnCancel.Create(u"", style, none, this, kCancelId);
  m_welcomePage.Create(nullptr, nullptr, style, none, this, kWelcomePageId);
  m_bulletinPage.Create(nullptr, nullptr, style, none, this, kBulletinPageId);
  m_setupPage.Create(nullptr, nullptr, style, none, this, kSetupPageId);

  SetTabButton(m_btnWelcome, kTabRecord, true);
  SetTabButton(m_btnBulletin, kTabRecord, false);
  SetTabButton(m_btnSetup, kTabRecord, false);
  LoadButtonSkin(m_btnOk, m_skin[kOkRecord]);
  // Uses the OK record because the Cancel record names no picture; OnSize still places the button
  // by its own record.
  LoadButtonSkin(m_btnCancel, m_skin[kOkRecord]);

  m_btnWelcome.SetWindowText(LoadResString(kWelcomeCaption));
  m_btnBulletin.SetWindowText(LoadResString(kBulletinCaption));
  m_btnSetup.SetWindowText(LoadResString(kSetupCaption));
  m_btnOk.SetWindowText(LoadResString(kOkCaption));
  m_btnCancel.SetWindowText(LoadResString(kCancelCaption));
  // The tabs wait for the room window's first SetMode.
  for (CSkinButton* tab : {&m_btnWelcome, &m_btnBulletin, &m_btnSetup}) tab->EnableWindow(FALSE);
  m_strCaption = LoadResString(kDialogCaption);

  // Needed again: each SetTabButton call releases all three tabs first, so the two calls with
  // false above have cleared the welcome tab's pressed state.
  SetTabButton(m_btnWelcome, kTabRecord, true);
  if (m_nCurPage != kWelcomePage) ShowPage(kWelcomePage);
  // Posted so that the layout runs after initialization has finished. The zero sizes do not affect
  // the placement, which OnSize takes from GetClientRect.
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

// Releases every tab before pressing one, so at most one looks pressed. With pressed false, none
// is left pressed, whichever button was passed.
void CRoomAdminDlg::SetTabButton(CSkinButton& button, Record record, bool pressed) {
  for (CSkinButton* tab : {&m_btnWelcome, &m_btnBulletin, &m_btnSetup}) {
    tab->SetPressed(FALSE);
    if (tab->m_hWnd != nullptr) tab->Invalidate();
  }
  if (pressed) button.SetPressed(TRUE);
  if (button.m_hWnd != nullptr) LoadButtonSkin(button, m_skin[record]);
}

// Takes a page number from 1 to 3, unchecked, as it indexes the array with page - 1. All pages are
// hidden before the chosen one is shown, so two never overlap in the shared area.
void CRoomAdminDlg::ShowPage(int page) {
  m_nCurPage = page;
  CWnd* pages[] = {&m_welcomePage, &m_bulletinPage, &m_setupPage};
  for (CWnd* p : pages)
    if (p->m_hWnd != nullptr) p->ShowWindow(SW_HIDE);
  CWnd* shown = pages[page - 1];
  if (shown->m_hWnd != nullptr) shown->ShowWindow(SW_SHOW);
}

void CRoomAdminDlg::OnTab(UINT id) {
  // The first tab id gives page 1 and the third gives page 3, matching the order of both arrays.
  const int page = static_cast<int>(id - kWelcomeTabId) + 1;
  CSkinButton* tabs[] = {&m_btnWelcome, &m_btnBulletin, &m_btnSetup};
  SetTabButton(*tabs[page - 1], kTabRecord, true);
  if (page != m_nCurPage) ShowPage(page);
}

// Only mode 0 enables the tabs, and no mode disables them again. The pages are reloaded for every
// mode.
void CRoomAdminDlg::SetMode(int mode) {
  if (mode == 0)
    for (CSkinButton* tab : {&m_btnWelcome, &m_btnBulletin, &m_btnSetup})
      if (tab->m_hWnd != nullptr) tab->EnableWindow(TRUE);
  if (m_welcomePage.m_hWnd != nullptr) m_welcomePage.LoadWelcome();
  if (m_bulletinPage.m_hWnd != nullptr) m_bulletinPage.LoadBulletins(0);
  if (m_setupPage.m_hWnd != nullptr) m_setupPage.LoadSettings();
}

void CRoomAdminDlg::ShowUploadPage(const CString& url) {
  if (url.IsEmpty() || m_setupPage.m_hWnd == nullptr) return;
  m_setupPage.ShowUploadPage(url);
}

// The welcome text is saved only with a live room, the bulletins even without one. Both saves run
// before their results are tested, so a change in one cannot cause the other to be skipped.
void CRoomAdminDlg::OnOkButton() {
  CChatRoomWnd* room = Room();
  if (room != nullptr && !room->MayAdministerRoom()) {
    // The role went while the dialog was open: nothing is stored and nothing is sent.
    room->ShowAdminRefusal();
    CChatroomBaseDlg::OnOK();
    return;
  }
  int welcomeChanged = 0;
  if (room != nullptr && m_welcomePage.m_hWnd != nullptr)
    welcomeChanged = m_welcomePage.SaveWelcome();
  int bulletinsChanged = 0;
  if (m_bulletinPage.m_hWnd != nullptr) {
    // The bulletin bar's editor is taken after the list, by the posted command.
    m_bulletinPage.PostMessage(WM_COMMAND, CRoomBulletinPage::kBarButtonId, 0);
    bulletinsChanged = m_bulletinPage.SaveBulletins();
  }
  if (room != nullptr) {
    // One request covers both kinds of post, however many of them changed.
    if (bulletinsChanged != 0 || welcomeChanged != 0)
      room->PostMessage(WM_ROOM_ADMIN_REQUEST, kPostsRequest, 0);
    if (m_setupPage.m_hWnd != nullptr && m_setupPage.OptionsChanged()) {
      // The options and the settings text are put into the room before the request is posted, so
      // they are in place whenever the room window handles it.
      m_setupPage.ApplyOptionsToRoom();
      room->m_roomSettingsText = u"┃";  // keeps the current password
      room->PostMessage(WM_ROOM_ADMIN_REQUEST, kSettingsRequest, 0);
    }
  }
  CChatroomBaseDlg::OnOK();
}

void CRoomAdminDlg::OnCancelButton() { CChatroomBaseDlg::OnCancel(); }

// Can run before the children exist, hence the handle check on each. The three pages get the same
// rectangle, and ShowPage decides which is seen.
void CRoomAdminDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  CRect client;
  GetClientRect(&client);
  const struct {
    CWnd* window;
    Record record;
  } places[] = {{&m_btnWelcome, kTabRecord},   {&m_btnBulletin, kTab2},
                {&m_btnSetup, kTab3},          {&m_btnOk, kOkRecord},
                {&m_btnCancel, kCancelRecord}, {&m_welcomePage, kPageArea},
                {&m_bulletinPage, kPageArea},  {&m_setupPage, kPageArea}};
  for (const auto& p : places)
    if (p.window->m_hWnd != nullptr) PlaceAtSkin(*p.window, client, m_skin[p.record]);
}

void CRoomAdminDlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  const ButtonSkin& area = m_skin[kPageArea];
  // With the client origin at 0, 0 the page area gives left 10 and top 59, and the frame rectangle
  // is 9, 58, 434, 394: it starts one pixel outside the pages so that they do not cover its line.
  const int left = client.left + area.x, top = client.top + area.y;
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc->SelectObject(&pen);
  DrawRectFrame(dc->m_hDC, CRect(left - 1, top - 1, left + area.width, top + area.height));
  // The old pen goes back before the local one is destroyed, because GDI must not delete a pen
  // still selected into a device context.
  dc->SelectObject(old_pen);
}
