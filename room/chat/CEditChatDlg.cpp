/*
 * Edits a list of phrases in a modeless window and reports it to an owner window on saving.
 * SetPhrases fills the list and names that owner; adding and modifying run a small modal editor,
 * and changes stay in the list until OnSave sends its address. Clicks posted by the list switch
 * the modify and delete buttons, while the save button depends on whether the list has entries.
 */
#include "room/chat/CEditChatDlg.h"

#include "room/chat/CEditBulletinDlg.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/CKtvBaseDlg.h"

BEGIN_MESSAGE_MAP(CEditChatDlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_COMMAND(CEditChatDlg::kAddId, OnAdd)
ON_COMMAND(CEditChatDlg::kModifyId, OnModify)
ON_COMMAND(CEditChatDlg::kDeleteId, OnDelete)
ON_COMMAND(CEditChatDlg::kSaveId, OnSave)
ON_MESSAGE(WM_LIST_ITEM_CLICK, OnListItemClick)
END_MESSAGE_MAP()

CEditChatDlg::CEditChatDlg() : CChatroomBaseDlg(nullptr, kWidth, kHeight) {}
CEditChatDlg::~CEditChatDlg() = default;

// OnInitDialog runs inside Create, so after a successful return the controls exist and SetPhrases
// can fill the list before the window is shown.
BOOL CEditChatDlg::CreateEditor(CWnd* parent) {
  m_pParentWnd = parent;
  return Create(CKtvBaseDlg::kTemplateId, parent);
}

BOOL CEditChatDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  m_skinList.Set(10, 60, 320, 250, CString());
  m_skinAdd.Set(15, 30, 70, 22, u"btnCom.bmp");
  m_skinModify.Set(95, 30, 70, 22, CString());
  m_skinDelete.Set(175, 30, 70, 22, CString());
  m_skinSave.Set(255, 30, 70, 22, CString());
  const CRect none(0, 0, 0, 0);
  m_list.CreateList(none, this, kListId, kRowHeight);
  const DWORD style = WS_CHILD | WS_VISIBLE;
  m_btnAdd.Create(LoadResString(10390), style, none, this, kAddId);
  m_btnModify.Create(LoadResString(10391), style, none, this, kModifyId);
  m_btnDelete.Create(LoadResString(10392), style, none, this, kDeleteId);
  m_btnSave.Create(LoadResString(10393), style, none, this, kSaveId);
  // All four buttons take their picture from the add button's record, the only one that names a
  // file.
  for (CSkinButton* button : {&m_btnAdd, &m_btnModify, &m_btnDelete, &m_btnSave})
    LoadButtonSkin(*button, m_skinAdd);
  EnableEditButtons(false);
  m_strCaption = LoadResString(10389);
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

void CEditChatDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  if (m_list.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  m_list.MoveWindow(client.left + m_skinList.x, client.top + m_skinList.y, m_skinList.width,
                    m_skinList.height, TRUE);
  // The buttons' y is their distance from the bottom edge.
  const std::pair<CSkinButton*, const ButtonSkin*> buttons[] = {{&m_btnAdd, &m_skinAdd},
                                                                {&m_btnModify, &m_skinModify},
                                                                {&m_btnDelete, &m_skinDelete},
                                                                {&m_btnSave, &m_skinSave}};
  // With y = 30 and a height of 22, a button's lower edge lies 8 pixels above the bottom of the
  // client area.
  for (const auto& [button, skin] : buttons)
    button->MoveWindow(client.left + skin->x, client.bottom - skin->y, skin->width, skin->height,
                       TRUE);
}

void CEditChatDlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  HGDIOBJ old_font = nullptr;
  if (m_hCaptionFont != nullptr) old_font = dc->SelectObject(static_cast<HGDIOBJ>(m_hCaptionFont));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  dc->TextOut(client.left + 10, client.top + 40, LoadResString(10394));
  if (old_font != nullptr) dc->SelectObject(old_font);
  const int left = client.left + m_skinList.x, top = client.top + m_skinList.y;
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc->SelectObject(&pen);
  DrawRectFrame(dc->m_hDC,
                CRect(left - 1, top - 1, left + m_skinList.width, top + m_skinList.height));
  dc->SelectObject(old_pen);
}

// The owner is stored first, even when there is no list to fill, and each call replaces the
// earlier one; OnSave reports to the latest.
void CEditChatDlg::SetPhrases(std::vector<CString> texts, HWND owner) {
  m_hOwner = owner;
  if (m_list.m_hWnd == nullptr) return;
  m_list.DeleteAll();
  for (const CString& text : texts) m_list.AddItem(text);
  UpdateSaveButton();
  // The handlers of the dialog and the list run later for this posted message; the zero sizes
  // carry no real measure.
  m_list.PostMessage(WM_SIZE, 0, 0);
  m_list.Invalidate();
}

// An empty list disables the button, so deleting the last phrase cannot be saved with it.
void CEditChatDlg::UpdateSaveButton() {
  if (m_btnSave.m_hWnd != nullptr) m_btnSave.EnableWindow(m_list.items().empty() ? FALSE : TRUE);
}

void CEditChatDlg::EnableEditButtons(bool enable) {
  m_btnModify.EnableWindow(enable ? TRUE : FALSE);
  m_btnDelete.EnableWindow(enable ? TRUE : FALSE);
}

void CEditChatDlg::ListChanged() {
  m_list.Relayout();
  m_list.PostMessage(WM_SIZE, 0, 0);
}

void CEditChatDlg::OnAdd() {
  CEditBulletinDlg editor(this, LoadResString(10395));
  // An empty text adds nothing. The list's window is tested after DoModal, since other messages
  // are handled while the modal editor is open.
  if (editor.DoModal() == IDOK && !editor.GetText().IsEmpty() && m_list.m_hWnd != nullptr) {
    m_list.AddItem(editor.GetText());
    ListChanged();
  }
  UpdateSaveButton();
}

void CEditChatDlg::OnModify() {
  const int index = m_list.GetSelectedIndex();
  const CString* entry = m_list.GetSelectedItem();
  if (entry == nullptr) return;
  CEditBulletinDlg editor(this, LoadResString(10396));
  editor.SetText(*entry);
  if (editor.DoModal() != IDOK) return;
  // Looked up again: the list is not to be trusted across the modal loop.
  if (index >= 0 && index < static_cast<int>(m_list.items().size()))
    m_list.items()[static_cast<size_t>(index)] = editor.GetText();
  // A repaint is enough, because the number of entries has not changed.
  m_list.Invalidate();
}

// DeleteItem moves the selection up, so repeated presses work towards the top: with row 1 of three
// selected, the first press leaves row 0 selected and the second leaves -1. The modify and delete
// buttons then go off although one entry remains, until a row is clicked again.
void CEditChatDlg::OnDelete() {
  m_list.DeleteItem(m_list.GetSelectedIndex());
  ListChanged();
  if (m_list.GetSelectedIndex() == -1) EnableEditButtons(false);
  m_btnSave.EnableWindow(FALSE);
  UpdateSaveButton();
}

void CEditChatDlg::OnSave() {
  // The message has to be sent, not posted: it carries the address of the live vector, which the
  // receiver must read before the call returns. The owner may have been destroyed since
  // SetPhrases, hence the IsWindow test.
  if (m_hOwner != nullptr && ::IsWindow(m_hOwner))
    ::SendMessageW(m_hOwner, WM_PHRASES_SAVED, 0, reinterpret_cast<LPARAM>(&m_list.items()));
}

LRESULT CEditChatDlg::OnListItemClick(WPARAM, LPARAM index) {
  EnableEditButtons(false);
  // A click below the last row arrives as -1 and leaves both buttons off.
  if (static_cast<int>(index) != -1) EnableEditButtons(true);
  return 0;
}
