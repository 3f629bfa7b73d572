/*
 * Runs the settings dialog from window creation to hiding. OnInitDialog fills the layout records,
 * creates the children without a size and lets the final resize place them through OnSize. A click
 * in the list comes back as a posted message and ends in ShowPage, which SetUserInfo and
 * HideDialog use as well. OK and apply store the pages through ApplyPages, which then posts to the
 * lobby, while a chosen avatar goes into m_user. WindowProc offers messages to the line table
 * before the message map sees them.
 */
#include "options/COptionDlg.h"

#include <algorithm>

#include "client/HostMessages.h"
#include "client/LobbyWndMessages.h"
#include "client/OptionMessages.h"
#include "options/AvatarPath.h"
#include "platform/gdi/CGdiObject.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/SkinPaths.h"

namespace {

// Layout records: avatar, avatar button (whose picture skins all four buttons), separator,
// list, page area, OK, cancel, apply.
enum Record { kAvatar, kAvatarButton, kSeparator, kList, kPageArea, kOk, kCancel, kApply };

// The pages store their values in this order on "应用".
constexpr int kApplyOrder[] = {1, 3, 7, 8, 2};

// Why 更改头像 is disabled for a registered user and a guest.
constexpr char16_t kAvatarRefusal[] = u"注册用户和游客不能更改头像，成为会员后即可更改";

constexpr int kPickerWidth = 260;
constexpr int kPickerHeight = 174;

}  // namespace

BEGIN_MESSAGE_MAP(COptionDlg, CBaseDlg)
ON_WM_SIZE()
ON_WM_CLOSE()
ON_COMMAND(COptionDlg::kOkId, OnOkButton)
ON_COMMAND(COptionDlg::kCancelId, OnCancelButton)
ON_COMMAND(COptionDlg::kApplyId, OnApplyButton)
ON_COMMAND(COptionDlg::kAvatarId, OnAvatarButton)
ON_MESSAGE(WM_OPTION_PAGE_SELECT, OnPageSelect)
ON_MESSAGE(WM_ITEM_CHOSEN, OnItemChosen)
ON_MESSAGE(WM_HOST_SKIN_CHANGED, OnSkinChanged)
END_MESSAGE_MAP()

COptionDlg::COptionDlg()
    : CBaseDlg(nullptr, 1),
      m_pages{{{1, kProfileId, &m_profilePage},
               {2, kFilesId, &m_filePage},
               {3, kSystemId, &m_basicPage},
               {4, kMixerId, &m_soundPage},
               {5, kVoiceId, &m_audioPage},
               {6, kVideoId, &m_videoPage},
               {7, kPasswordId, &m_pwdsafePage},
               {8, kProtectionId, &m_pwdprotectPage}}} {}

// Both windows go while the members still exist: messages sent during DestroyWindow pass through
// this class's WindowProc, which uses m_lineTable.
COptionDlg::~COptionDlg() {
  if (m_headerDlg.m_hWnd != nullptr) m_headerDlg.DestroyWindow();
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL COptionDlg::CreateHidden(CWnd* parent) { return Create(CKtvBaseDlg::kTemplateId, parent); }

HWND COptionDlg::LobbyWindow() const {
  const HWND lobby = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
  return lobby != nullptr && ::IsWindow(lobby) ? lobby : nullptr;
}

// Searches by page number, not position. An unknown number gives null, which ShowPage takes as
// nothing to show and ApplyPages as a failure.
COptionPage* COptionDlg::PageWindow(int page) {
  for (const PageSlot& slot : m_pages)
    if (slot.page == page) return slot.window;
  return nullptr;
}

BOOL COptionDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  m_skin[kAvatar].Set(39, 47, 54, 54, u"");
  m_skin[kAvatarButton].Set(31, 105, 70, 22, u"btnCom.bmp");
  m_skin[kSeparator].Set(8, 128, 116, 5, u"optionsplite.bmp");
  // List and page area end on the same line, 140 + 220 = 35 + 325 = 360, five pixels above the
  // buttons at 365.
  m_skin[kList].Set(10, 140, 110, 220, u"");
  m_skin[kPageArea].Set(130, 35, 440, 325, u"");
  m_skin[kOk].Set(330, 365, 70, 22, u"");
  m_skin[kCancel].Set(405, 365, 70, 22, u"");
  m_skin[kApply].Set(480, 365, 70, 22, u"");
  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, m_skin[kSeparator].image[0]), m_bmpSeparator);

  m_list.CreateList(this, kListId);
  for (const PageSlot& slot : m_pages) slot.window->CreatePage(this, slot.id);
  const CRect none(0, 0, 0, 0);
  struct {
    CSkinButton* button;
    UINT id;
    UINT caption;
  } const buttons[] = {{&m_btnOk, kOkId, 10048},
                       {&m_btnCancel, kCancelId, 10049},
                       {&m_btnApply, kApplyId, 10103},
                       {&m_btnAvatar, kAvatarId, 10104}};
  for (const auto& b : buttons) {
    b.button->Create(LoadResString(b.caption), WS_CHILD | WS_VISIBLE, none, this, b.id);
    b.button->SetBitmap(GetSkinImagePath(m_strSkinRoot, m_skin[kAvatarButton].image[0]), 4);
  }
  m_headerDlg.CreatePicker(this);
  m_headerDlg.SetNotifyWindow(m_hWnd);

  // The mixer and voice pages read their devices and sliders here, once, when they exist.
  m_lineTable.LoadAudioSettings();
  ShowPage(m_nPage);

  m_strCaption = LoadResString(10105);
  m_list.m_nRowHeight = COptionList::kRowHeight;
  m_list.m_nLineStep = COptionList::kRowHeight;
  // Has to follow the records and the children: the resize brings WM_SIZE, and OnSize then gives
  // the empty child rectangles their places.
  SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  CenterWindow();
  return TRUE;
}

void COptionDlg::OnSize(UINT type, int cx, int cy) {
  CBaseDlg::OnSize(type, cx, cy);
  auto place = [](CWnd& wnd, const ButtonSkin& skin) {
    if (wnd.m_hWnd != nullptr) wnd.MoveWindow(skin.x, skin.y, skin.width, skin.height, TRUE);
  };
  place(m_list, m_skin[kList]);
  // MoveWindow brings WM_SIZE only when the size changes; this call hands the list its size in
  // either case.
  if (m_list.m_hWnd != nullptr) m_list.OnSize(0, m_skin[kList].width, m_skin[kList].height);
  place(m_btnAvatar, m_skin[kAvatarButton]);
  place(m_btnOk, m_skin[kOk]);
  place(m_btnCancel, m_skin[kCancel]);
  place(m_btnApply, m_skin[kApply]);
  for (const PageSlot& slot : m_pages) place(*slot.window, m_skin[kPageArea]);
}

// The record is copied first, so that the refresh inside ShowPage already meets the new user.
void COptionDlg::SetUserInfo(const OwnUser& user) {
  m_user = user;
  LoadAvatar(m_user.headIndex);
  ShowPage(1);
  EnableAvatarButton(m_user.level != 0 && m_user.level != 1);
}

void COptionDlg::EnableAvatarButton(bool enable) {
  if (m_btnAvatar.m_hWnd == nullptr) return;
  m_btnAvatar.EnableWindow(enable ? TRUE : FALSE);
  if (m_avatarTip.m_hWnd == nullptr && !m_avatarTip.Create(this)) return;
  // Removing the old tool first keeps repeated calls from adding the same id twice, and clears the
  // explanation once the button is enabled.
  m_avatarTip.DelTool(this, kAvatarId);
  if (enable) return;
  const ButtonSkin& place = m_skin[kAvatarButton];
  const CRect rect(place.x, place.y, place.x + place.width, place.y + place.height);
  m_avatarTip.AddTool(this, kAvatarRefusal, &rect, kAvatarId);
}

BOOL COptionDlg::PreTranslateMessage(MSG* msg) {
  // The tool is a rectangle in the dialog's client coordinates, so mouse messages of child
  // windows, which count from another origin, are not relayed.
  if (m_avatarTip.m_hWnd != nullptr && msg->hwnd == m_hWnd && msg->message >= WM_MOUSEFIRST &&
      msg->message <= WM_MOUSELAST)
    m_avatarTip.RelayEvent(msg);
  return CBaseDlg::PreTranslateMessage(msg);
}

bool COptionDlg::LoadAvatar(int number) {
  return LoadPoolBitmap(AvatarPicturePath(number), m_bmpAvatar);
}

// Refreshes the page before showing it, so old values do not flash up. Page 1 is also reached
// without a click in the list, so the highlight is moved back here. The apply button comes back on
// because a successful ApplyPages had disabled it.
void COptionDlg::ShowPage(int page) {
  for (const PageSlot& slot : m_pages)
    if (slot.window->m_hWnd != nullptr) slot.window->ShowWindow(SW_HIDE);
  m_nPage = page;
  if (page == 1 && m_list.m_hWnd != nullptr) m_list.ResetSelection();
  COptionPage* shown = PageWindow(page);
  if (shown != nullptr && shown->m_hWnd != nullptr) {
    shown->Refresh();
    shown->ShowWindow(SW_SHOW);
  }
  if (m_btnApply.m_hWnd != nullptr) m_btnApply.EnableWindow(TRUE);
}

int COptionDlg::LaunchVideoTool(const CString& device) {
  m_lastVideoTool = device;
  if (m_videoPage.m_hWnd == nullptr) return 0;
  return m_videoPage.virtual_cams().LaunchByName(device.GetString());
}

LRESULT COptionDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (m_lineTable.Handle(message, wparam, lparam, &result)) return result;
  return CBaseDlg::WindowProc(message, wparam, lparam);
}

// Runs through all of kApplyOrder without stopping at a failure. If page 7 returns 0, pages 8 and
// 2 still store their values, the lobby is still told, the apply button stays enabled and the
// result is false.
bool COptionDlg::ApplyPages() {
  bool all = true;
  for (int page : kApplyOrder) {
    COptionPage* window = PageWindow(page);
    if (window == nullptr || window->Apply() != 1) all = false;
  }
  if (const HWND lobby = LobbyWindow(); lobby != nullptr)
    ::PostMessageW(lobby, WM_LOBBY_OPTIONS_APPLIED, 0, 0);
  if (m_btnApply.m_hWnd != nullptr) m_btnApply.EnableWindow(all ? FALSE : TRUE);
  return all;
}

void COptionDlg::HideDialog() {
  // ShowPage refreshes only the page it shows, here page 1, so the password page needs its own
  // Refresh below.
  ShowPage(1);
  // Typed passwords never outlive the showing they were typed in.
  m_pwdsafePage.Refresh();
  // The picker is a popup with its own visibility; hiding the dialog would leave it on the screen.
  if (m_headerDlg.m_hWnd != nullptr) m_headerDlg.ShowWindow(SW_HIDE);
  ShowWindow(SW_HIDE);
}

void COptionDlg::OnOK() { OnOkButton(); }

void COptionDlg::OnCancel() { OnCancelButton(); }

void COptionDlg::OnClose() { HideDialog(); }

void COptionDlg::OnOkButton() {
  // The lobby's message is only posted, so it is handled after HideDialog has emptied the password
  // fields. What the lobby needs must therefore be in m_user by the time ApplyPages returns.
  ApplyPages();
  HideDialog();
}

void COptionDlg::OnCancelButton() { HideDialog(); }

void COptionDlg::OnApplyButton() { ApplyPages(); }

void COptionDlg::OnAvatarButton() {
  if (m_headerDlg.m_hWnd == nullptr) return;
  if (m_headerDlg.IsWindowVisible()) {
    m_headerDlg.ShowWindow(SW_HIDE);
    return;
  }
  m_headerDlg.PostMessage(WM_COMMAND, CHeaderDlg::kMaleTabId, 0);
  CRect button;
  m_btnAvatar.GetWindowRect(&button);
  // Screen coordinates, directly below the button: with its left edge at 131 and its bottom at
  // 227, the picker covers 131 to 391 across and 227 to 401 down.
  m_headerDlg.SetWindowPos(nullptr, button.left, button.bottom, kPickerWidth, kPickerHeight,
                           SWP_NOZORDER | SWP_NOACTIVATE);
  m_headerDlg.ShowWindow(SW_SHOW);
  // On a later opening the size is unchanged and SetWindowPos brings no WM_SIZE, so one is posted.
  // It is handled after the tab command posted above.
  m_headerDlg.PostMessage(WM_SIZE, 0, 0);
}

LRESULT COptionDlg::OnPageSelect(WPARAM, LPARAM lparam) {
  if (lparam == 0) return 0;
  // The message was posted, so the item must still exist on arrival; the list keeps its items in
  // place for this.
  ShowPage(reinterpret_cast<const OptionListItem*>(lparam)->page);
  return 0;
}

LRESULT COptionDlg::OnItemChosen(WPARAM, LPARAM lparam) {
  // The picker hands over a number it checked; the dialog checks it again because a message
  // can come from anywhere.
  if (lparam < 0 || lparam > 65535) return 0;
  const int number = static_cast<int>(lparam);
  // The picture is loaded before the number is stored, so a number without a loadable picture
  // never gets into m_user.
  if (!LoadAvatar(number)) return 0;
  m_user.headIndex = number;
  Invalidate();
  return 0;
}

LRESULT COptionDlg::OnSkinChanged(WPARAM, LPARAM) {
  LoadPoolBitmap(GetSiteIconPath(m_strSkinRoot, m_skinIcon.image[0]), m_bmpIcon);
  return Default();
}

void COptionDlg::DrawContent(CDC* dc) {
  const ButtonSkin& avatar = m_skin[kAvatar];
  if (m_bmpAvatar.GetSafeHandle() != nullptr) {
    // A smaller picture is drawn at its own size: nothing outside it is copied.
    const CSize size = GetBitmapSize(&m_bmpAvatar);
    // A 40 x 40 picture is drawn as 40 x 40; of an 80 x 80 one only the top left 54 x 54 is
    // copied.
    DrawBitmapTransparent(dc, avatar.x, avatar.y, std::min<int>(avatar.width, size.cx),
                          std::min<int>(avatar.height, size.cy),
                          static_cast<HBITMAP>(m_bmpAvatar.GetSafeHandle()), 0, 0, kSkinKeyColor);
  }
  const ButtonSkin& line = m_skin[kSeparator];
  if (m_bmpSeparator.GetSafeHandle() != nullptr) {
    DrawBitmap(dc, line.x, line.y, line.width, line.height,
               static_cast<HBITMAP>(m_bmpSeparator.GetSafeHandle()), 0, 0);
  }
  const ButtonSkin& area = m_skin[kPageArea];
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old = dc->SelectObject(&pen);
  // Starts one pixel outside the page area, at 129, 34, because the page window covers the area
  // itself.
  const RECT frame{area.x - 1, area.y - 1, area.x + area.width, area.y + area.height};
  DrawRectFrame(dc, frame);
  // The pen must leave the DC before its destructor deletes it.
  dc->SelectObject(old);
}

namespace {
std::unique_ptr<IOptionsDialog> CreateOptionDlg() { return std::make_unique<COptionDlg>(); }
}  // namespace

// Has to run before the factory is first used; the caller of the factory owns the dialog it gets.
void RegisterOptionsDialog() { SetOptionsDialogFactory(CreateOptionDlg); }
