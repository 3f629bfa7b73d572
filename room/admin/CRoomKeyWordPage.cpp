/*
 * Lets the room owner edit a list of plain words and stores it in the room window as its filtered
 * words. Add and Modify run a modal editor and change just the page's list; SaveWords then copies
 * the whole list to the room window. OnSave checks the right to administer first, stores second
 * and posts the request last, since the request carries no words. Clicks reported by the list
 * switch Modify and Delete on or off.
 */
#include "room/admin/CRoomKeyWordPage.h"

#include "room/chat/CEditBulletinDlg.h"
#include "ui/SkinPlacement.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/SkinPaths.h"

namespace {

constexpr UINT kAddCaption = 10390;
constexpr UINT kModifyCaption = 10391;
constexpr UINT kDeleteCaption = 10392;
constexpr UINT kSaveCaption = 10393;
constexpr UINT kListLabel = 10471;
constexpr UINT kNote = 10472;
constexpr UINT kAddTitle = 10473;
constexpr UINT kModifyTitle = 10474;
// The same request number as the bulletin page's: words and bulletins go out under one request.
constexpr WPARAM kPostsRequest = 1;

// Null unless the room window really exists, so the result can be posted to without another check.
CChatRoomWnd* Room() {
  return g_CurrentRoomWnd != nullptr && g_CurrentRoomWnd->m_hWnd != nullptr ? g_CurrentRoomWnd
                                                                            : nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(CRoomKeyWordPage, CBaseRoomAdminPage)
ON_WM_CREATE()
ON_WM_SIZE()
ON_COMMAND(CRoomKeyWordPage::kAddId, OnAdd)
ON_COMMAND(CRoomKeyWordPage::kModifyId, OnModify)
ON_COMMAND(CRoomKeyWordPage::kDeleteId, OnDelete)
ON_COMMAND(CRoomKeyWordPage::kSaveId, OnSave)
ON_MESSAGE(WM_LIST_ITEM_CLICK, OnListItemClick)
END_MESSAGE_MAP()

CRoomKeyWordPage::CRoomKeyWordPage() = default;
CRoomKeyWordPage::~CRoomKeyWordPage() = default;

int CRoomKeyWordPage::OnCreate(LPCREATESTRUCT cs) {
  // The base handler is hidden by this class's map entry and has to be called by hand; -1 makes
  // the window creation fail.
  if (CBaseRoomAdminPage::OnCreate(cs) == -1) return -1;
  m_skin[kAdd].Set(340, 40, 70, 22, u"btnCom.bmp");
  m_skin[kModify].Set(340, 65, 70, 22, CString());
  m_skin[kDelete].Set(340, 90, 70, 22, CString());
  m_skin[kSave].Set(340, 115, 70, 22, CString());
  // Slot 0 of the list record holds the label above the list and slot 2 the note below it; they
  // are texts, not picture names.
  m_skin[kList].Set(20, 40, 300, 250, LoadResString(kListLabel));
  m_skin[kList].image[2] = LoadResString(kNote);

  const CRect none(0, 0, 0, 0);
  const DWORD style = WS_CHILD | WS_VISIBLE;
  const struct {
    CSkinButton* button;
    UINT id;
    UINT caption;
  } buttons[] = {{&m_btnAdd, kAddId, kAddCaption},
                 {&m_btnModify, kModifyId, kModifyCaption},
                 {&m_btnDelete, kDeleteId, kDeleteCaption},
                 {&m_btnSave, kSaveId, kSaveCaption}};
  // One picture serves the four buttons, since only the Add record names a file.
  const CString picture = GetSkinImagePath(m_strSkinRoot, m_skin[kAdd].image[0]);
  for (const auto& b : buttons) {
    b.button->Create(u"", style, none, this, b.id);
    b.button->SetBitmap(picture, 4);
    b.button->SetWindowText(LoadResString(b.caption));
  }
  m_list.CreateList(none, this, kListId, kRowHeight);
  EnableEditButtons(false);
  // Places the controls, which were created with empty rectangles, once creation is over; OnSize
  // ignores the zeros and reads the client area.
  PostMessage(WM_SIZE, 0, 0);
  return 0;
}

void CRoomKeyWordPage::OnSize(UINT, int, int) {
  CRect client;
  GetClientRect(&client);
  const struct {
    CWnd* window;
    Record record;
  } places[] = {{&m_btnAdd, kAdd},
                {&m_btnModify, kModify},
                {&m_btnDelete, kDelete},
                {&m_btnSave, kSave},
                {&m_list, kList}};
  for (const auto& p : places)
    if (p.window->m_hWnd != nullptr) PlaceAtSkin(*p.window, client, m_skin[p.record]);
}

void CRoomKeyWordPage::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  const ButtonSkin& list = m_skin[kList];
  const int left = client.left + list.x, top = client.top + list.y;
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  dc->TextOut(left - 10, top - 20, list.image[0]);
  dc->SetTextColor(RGB(255, 0, 0));
  // With the list at y 40 and 250 high, the note starts at y 300.
  dc->TextOut(left, top + list.height + 10, list.image[2]);
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc->SelectObject(&pen);
  DrawRectFrame(dc->m_hDC, CRect(left - 1, top - 1, left + list.width, top + list.height));
  // Restores the old pen before `pen` is destroyed, because GDI does not delete a selected pen.
  dc->SelectObject(old_pen);
}

int CRoomKeyWordPage::SaveWords() {
  if (m_list.m_hWnd == nullptr) return 0;
  // The list is replaced as a whole, so a word deleted on the page also leaves the room window's
  // list. Without a room window nothing is stored, yet the result is still 1.
  if (CChatRoomWnd* room = Room()) room->SetFilteredWords(m_list.items());
  return 1;
}

void CRoomKeyWordPage::EnableEditButtons(bool enable) {
  m_btnModify.EnableWindow(enable ? TRUE : FALSE);
  m_btnDelete.EnableWindow(enable ? TRUE : FALSE);
}

void CRoomKeyWordPage::OnAdd() {
  CEditBulletinDlg editor(this, LoadResString(kAddTitle));
  if (editor.DoModal() == IDOK && !editor.GetText().IsEmpty() && m_list.m_hWnd != nullptr) {
    m_list.AddItem(editor.GetText());
    m_list.Relayout();
    m_list.PostMessage(WM_SIZE, 0, 0);
    // Queued behind the size message, so the list has taken its new size and range when it scrolls
    // to the added word.
    m_list.PostMessage(WM_VSCROLL, SB_BOTTOM, 0);
    m_list.Invalidate();
  }
  Invalidate();
}

void CRoomKeyWordPage::OnModify() {
  const int index = m_list.GetSelectedIndex();
  const CString* entry = m_list.GetSelectedItem();
  if (entry == nullptr) return;
  CEditBulletinDlg editor(this, LoadResString(kModifyTitle));
  // The whole entry is edited, as words carry no marker. `entry` points into the list and is not
  // used after the modal loop.
  editor.SetText(*entry);
  if (editor.DoModal() != IDOK) return;
  // Looked up again: the list may have changed during the modal loop.
  if (index < 0 || index >= static_cast<int>(m_list.items().size())) return;
  m_list.items()[static_cast<size_t>(index)] = editor.GetText();
  m_list.Invalidate();
}

void CRoomKeyWordPage::OnDelete() {
  m_list.DeleteItem(m_list.GetSelectedIndex());
  m_list.Relayout();
  m_list.PostMessage(WM_SIZE, 0, 0);
  // With no selection left after the deletion, Modify and Delete have nothing to act on and are
  // disabled.
  if (m_list.GetSelectedIndex() == -1) EnableEditButtons(false);
  Invalidate();
}

void CRoomKeyWordPage::OnSave() {
  CChatRoomWnd* room = Room();
  if (room != nullptr && !room->MayAdministerRoom()) {
    room->ShowAdminRefusal();
    return;
  }
  // The words must be in the room window before the request is handled. `room` is tested again
  // because SaveWords reports 1 without one.
  if (SaveWords() == 1 && room != nullptr)
    room->PostMessage(WM_ROOM_ADMIN_REQUEST, kPostsRequest, 0);
}

LRESULT CRoomKeyWordPage::OnListItemClick(WPARAM, LPARAM index) {
  EnableEditButtons(false);
  // An index of -1 stands for no row and leaves both buttons disabled.
  if (static_cast<int>(index) != -1) EnableEditButtons(true);
  return 0;
}
