/*
 * Edits a working copy of the room's bulletin texts in a list control and hands it back to the
 * room window. LoadBulletins fills the list, the button handlers change its entries, and
 * SaveBulletins copies them back. OnSave and OnBarButton follow one order: ask whether the user
 * may administer the room, store the text in the room window, then post a request that carries no
 * text itself. List clicks arrive as WM_LIST_ITEM_CLICK and decide whether Modify and Delete are
 * enabled.
 */
#include "room/admin/CRoomBulletinPage.h"

#include "platform/ctl/menu.h"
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
constexpr UINT kBarCaption = 10461;
constexpr UINT kMarkText = 10462;
constexpr UINT kUnmarkText = 10463;
constexpr UINT kEmptyHint = 10464;
constexpr UINT kListLabel = 10466;
constexpr UINT kNoteFirst = 10467;
constexpr UINT kNoteSecond = 10468;
constexpr UINT kAddTitle = 10469;
constexpr UINT kModifyTitle = 10470;
// The wParam that tells the room window which request to handle; the list save and the bar text
// both use it.
constexpr WPARAM kPostsRequest = 1;

// Null also when the room object exists but its window does not, so callers need one test before
// they post to it.
CChatRoomWnd* Room() {
  return g_CurrentRoomWnd != nullptr && g_CurrentRoomWnd->m_hWnd != nullptr ? g_CurrentRoomWnd
                                                                            : nullptr;
}

// A one-pixel frame just outside `r` (nothing for an empty record).
void FrameAround(CDC* dc, const CRect& client, const ButtonSkin& r) {
  if (r.width <= 0 || r.height <= 0) return;
  // For the list record (20, 40, 300, 100) in a client area starting at 0, 0 the rectangle passed
  // on is (19, 39, 320, 140).
  const int left = client.left + r.x, top = client.top + r.y;
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc->SelectObject(&pen);
  DrawRectFrame(dc->m_hDC, CRect(left - 1, top - 1, left + r.width, top + r.height));
  // The old pen goes back before `pen` is destroyed: GDI does not delete a pen that is still
  // selected.
  dc->SelectObject(old_pen);
}

}  // namespace

BEGIN_MESSAGE_MAP(CRoomBulletinPage, CBaseRoomAdminPage)
ON_WM_CREATE()
ON_WM_SIZE()
ON_COMMAND(CRoomBulletinPage::kAddId, OnAdd)
ON_COMMAND(CRoomBulletinPage::kModifyId, OnModify)
ON_COMMAND(CRoomBulletinPage::kDeleteId, OnDelete)
ON_COMMAND(CRoomBulletinPage::kSaveId, OnSave)
ON_COMMAND(CRoomBulletinPage::kBarButtonId, OnBarButton)
ON_MESSAGE(WM_LIST_ITEM_CLICK, OnListItemClick)
END_MESSAGE_MAP()

CRoomBulletinPage::CRoomBulletinPage() = default;
CRoomBulletinPage::~CRoomBulletinPage() = default;

int CRoomBulletinPage::OnCreate(LPCREATESTRUCT cs) {
  // This class's map entry is found before the base class's, so the base handler runs only because
  // it is called here. Returning -1 makes the window creation fail.
  if (CBaseRoomAdminPage::OnCreate(cs) == -1) return -1;
  m_skin[kAdd].Set(340, 40, 70, 22, u"btnCom.bmp");
  m_skin[kModify].Set(340, 65, 70, 22, CString());
  m_skin[kDelete].Set(340, 90, 70, 22, CString());
  m_skin[kSave].Set(340, 115, 70, 22, CString());
  // Zero-sized records keep the bar button and bar editor out of sight, and FrameAround skips them
  // for the same reason.
  m_skin[kBarButton].Set(0, 0, 0, 0, CString());
  m_skin[kBarEdit].Set(0, 0, 0, 0, CString());
  m_skin[kList].Set(20, 40, 300, 100, LoadResString(kListLabel));
  // The image slots of the list record hold texts, not file names: slot 0 the label, slot 2 the
  // upper note, slot 1 the lower note.
  m_skin[kList].image[1] = LoadResString(kNoteSecond);
  m_skin[kList].image[2] = LoadResString(kNoteFirst);

  const CRect none(0, 0, 0, 0);
  const DWORD style = WS_CHILD | WS_VISIBLE;
  const struct {
    CSkinButton* button;
    UINT id;
    UINT caption;
  } buttons[] = {{&m_btnAdd, kAddId, kAddCaption},
                 {&m_btnModify, kModifyId, kModifyCaption},
                 {&m_btnDelete, kDeleteId, kDeleteCaption},
                 {&m_btnSave, kSaveId, kSaveCaption},
                 {&m_btnBar, kBarButtonId, kBarCaption}};
  // The five buttons share the picture of the Add record; the other button records leave theirs
  // empty.
  const CString picture = GetSkinImagePath(m_strSkinRoot, m_skin[kAdd].image[0]);
  for (const auto& b : buttons) {
    b.button->Create(u"", style, none, this, b.id);
    b.button->SetBitmap(picture, 4);
    b.button->SetWindowText(LoadResString(b.caption));
  }
  m_barEdit.Create(style | WS_VSCROLL | ES_WANTRETURN | ES_AUTOVSCROLL | ES_MULTILINE, none, this,
                   kBarEditId);
  m_list.CreateList(none, this, kListId, kRowHeight);
  EnableEditButtons(false);
  // The controls were created with empty rectangles. The posted message runs OnSize once creation
  // is over, and OnSize measures the client area itself, so the zeros do no harm.
  PostMessage(WM_SIZE, 0, 0);
  // The font is a member because a control keeps only the handle it is given; the test avoids
  // attaching a second font if the page window is created again.
  if (m_editFont.GetSafeHandle() == nullptr)
    m_editFont.Attach(CreateUIFont(14, FW_NORMAL, 0, false));
  m_barEdit.SetFont(&m_editFont);
  return 0;
}

void CRoomBulletinPage::OnSize(UINT, int, int) {
  CRect client;
  GetClientRect(&client);
  const struct {
    CWnd* window;
    Record record;
  } places[] = {{&m_btnAdd, kAdd},   {&m_btnModify, kModify}, {&m_btnDelete, kDelete},
                {&m_btnSave, kSave}, {&m_btnBar, kBarButton}, {&m_barEdit, kBarEdit},
                {&m_list, kList}};
  for (const auto& p : places)
    if (p.window->m_hWnd != nullptr) PlaceAtSkin(*p.window, client, m_skin[p.record]);
}

void CRoomBulletinPage::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  const ButtonSkin& bar = m_skin[kBarEdit];
  const ButtonSkin& list = m_skin[kList];
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  if (!bar.image[0].IsEmpty())
    dc->TextOut(client.left + bar.x - 10, client.top + bar.y - 20, bar.image[0]);
  dc->TextOut(client.left + list.x - 10, client.top + list.y - 20, list.image[0]);
  dc->SetTextColor(RGB(255, 0, 0));
  const int left = client.left + list.x, below = client.top + list.y + list.height;
  // An empty list shows one hint in place of the two notes. With the list at y 40 and 100 high,
  // the texts start at y 150 and 168.
  if (m_list.m_hWnd != nullptr && m_list.items().empty()) {
    dc->TextOut(left, below + 10, LoadResString(kEmptyHint));
  } else {
    dc->TextOut(left, below + 10, list.image[2]);
    dc->TextOut(left, below + 28, list.image[1]);
  }
  FrameAround(dc, client, bar);
  FrameAround(dc, client, list);
}

void CRoomBulletinPage::LoadBulletins(int) {
  CChatRoomWnd* room = Room();
  if (room == nullptr || m_list.m_hWnd == nullptr || m_barEdit.m_hWnd == nullptr) return;
  // Emptied first, so that repeated loads replace the entries instead of adding them again.
  m_list.DeleteAll();
  for (const CString& text : room->BulletinTexts()) m_list.AddItem(text);
  ListChanged(false);
}

int CRoomBulletinPage::SaveBulletins() {
  if (m_list.m_hWnd == nullptr) return 0;
  if (CChatRoomWnd* room = Room()) room->SetBulletinTexts(m_list.items());
  return 1;
}

void CRoomBulletinPage::EnableEditButtons(bool enable) {
  m_btnModify.EnableWindow(enable ? TRUE : FALSE);
  m_btnDelete.EnableWindow(enable ? TRUE : FALSE);
}

void CRoomBulletinPage::ListChanged(bool to_bottom) {
  m_list.Relayout();
  m_list.PostMessage(WM_SIZE, 0, 0);
  // Posted after the size message and so handled after it: the jump to the end then works with the
  // new scroll range.
  if (to_bottom) m_list.PostMessage(WM_VSCROLL, SB_BOTTOM, 0);
  m_list.Invalidate();
}

void CRoomBulletinPage::OnAdd() {
  CEditBulletinDlg editor(this, LoadResString(kAddTitle));
  // Cancel and an empty text both leave the list as it was.
  if (editor.DoModal() == IDOK && !editor.GetText().IsEmpty() && m_list.m_hWnd != nullptr) {
    m_list.AddItem(editor.GetText());
    ListChanged(true);
  }
  Invalidate();
}

void CRoomBulletinPage::OnModify() {
  const int index = m_list.GetSelectedIndex();
  const CString* entry = m_list.GetSelectedItem();
  if (entry == nullptr) return;
  const CString marker = CBulletinList::AutoDisplayMarker();
  const int at = CBulletinList::FindLastMarker(*entry, marker);
  CEditBulletinDlg editor(this, LoadResString(kModifyTitle));
  // The user edits the text without the marker, which is put back afterwards. For "Hello" followed
  // by the marker, `at` is 5 and the editor shows "Hello". `entry` points into the list, so it is
  // not used after the modal loop; `index`, `at` and `marker` are copies.
  editor.SetText(at >= 0 ? entry->Left(at) : *entry);
  if (editor.DoModal() != IDOK) return;
  // Looked up again: the list may have changed during the modal loop.
  if (index < 0 || index >= static_cast<int>(m_list.items().size())) return;
  m_list.items()[static_cast<size_t>(index)] =
      at >= 0 ? editor.GetText() + marker : editor.GetText();
  m_list.Invalidate();
}

void CRoomBulletinPage::OnDelete() {
  m_list.DeleteItem(m_list.GetSelectedIndex());
  ListChanged(false);
  // The selection is read again after the deletion; with none left, Modify and Delete would have
  // no entry to work on.
  if (m_list.GetSelectedIndex() == -1) EnableEditButtons(false);
  Invalidate();
}

void CRoomBulletinPage::OnSave() {
  CChatRoomWnd* room = Room();
  if (room != nullptr && !room->MayAdministerRoom()) {
    room->ShowAdminRefusal();
    return;
  }
  // The list is stored before the request is posted, because the request carries only its number.
  // SaveBulletins returns 1 even without a room window, hence the second test of `room`.
  if (SaveBulletins() == 1 && room != nullptr)
    room->PostMessage(WM_ROOM_ADMIN_REQUEST, kPostsRequest, 0);
}

void CRoomBulletinPage::OnBarButton() {
  if (m_barEdit.m_hWnd == nullptr) return;
  CString text;
  m_barEdit.GetWindowText(text);
  CChatRoomWnd* room = Room();
  // An empty editor sends nothing, so this path cannot clear the bar text. That matters because
  // the command can arrive without the user having typed anything.
  if (text.IsEmpty() || room == nullptr) return;
  if (!room->MayAdministerRoom()) {
    room->ShowAdminRefusal();
    return;
  }
  room->m_bulletinBarText = text;
  room->PostMessage(WM_ROOM_ADMIN_REQUEST, kPostsRequest, 0);
}

LRESULT CRoomBulletinPage::OnListItemClick(WPARAM button, LPARAM index) {
  EnableEditButtons(false);
  if (static_cast<int>(index) != -1) EnableEditButtons(true);
  // The entry comes from the list's own selection, not from the message, so the list must have
  // selected the row before it reports the click.
  if (button == 1) MarkOrUnmark(m_list.GetSelectedIndex());
  return 0;
}

void CRoomBulletinPage::MarkOrUnmark(int index) {
  const CString* entry = m_list.GetSelectedItem();
  if (entry == nullptr || entry->IsEmpty()) return;
  const CString marker = CBulletinList::AutoDisplayMarker();
  // Without a marker nothing can be marked: the menu is not offered.
  if (marker.IsEmpty()) return;
  // Decides which single item the menu offers: unmark for an entry that holds the marker, mark for
  // one that does not.
  const int at = CBulletinList::FindLastMarker(*entry, marker);
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  if (at >= 0)
    AppendMenuW(menu, MF_STRING, kUnmarkItem, LoadResString(kUnmarkText).GetString());
  else
    AppendMenuW(menu, MF_STRING, kMarkItem, LoadResString(kMarkText).GetString());
  POINT cursor{};
  GetCursorPos(&cursor);
  // TPM_RETURNCMD makes the call return the chosen item's id instead of sending a command. A
  // dismissed menu returns 0, which matches neither item because their ids start at 1.
  const UINT chosen =
      static_cast<UINT>(TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_NONOTIFY | TPM_RETURNCMD,
                                       cursor.x, cursor.y, 0, m_hWnd, nullptr));
  // Freed before the range check, whose early return would otherwise leak the menu.
  DestroyMenu(menu);
  // Looked up again: the menu ran a loop of its own.
  if (index < 0 || index >= static_cast<int>(m_list.items().size())) return;
  CString& item = m_list.items()[static_cast<size_t>(index)];
  const int last = CBulletinList::FindLastMarker(item, marker);
  // The state is tested again on the current entry, so a text is not given a second marker. For
  // "Hi" followed by the marker, `last` is 2 and Left(2) leaves "Hi".
  if (chosen == kUnmarkItem && last >= 0)
    item = item.Left(last);
  else if (chosen == kMarkItem && last < 0)
    item += marker;
  m_list.Invalidate();
}
