/*
 * Combines an edit, a drop button and a popup list into one account field and keeps the avatar in
 * step with the text. The popup's page holds the accounts, so lookups go there and no second list
 * has to be kept equal. Typing arrives in OnEditChange and a choice in OnListNotify; both update
 * the avatar and post the account to the parent. A click on a delete mark is only passed on: the
 * row stays until RemoveItem is called.
 */
#include "lobby/CComboxList.h"

#include <algorithm>

#include "client/HostText.h"
#include "lobby/LobbyMessages.h"
#include "platform/base/path.h"
#include "platform/gdi/image.h"
#include "platform/wnd/CWndDC.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/DrawUtil.h"
#include "ui/SkinPaths.h"

namespace {
constexpr int kFrameCap = 3;
constexpr int kFrameHeight = 24;

// The small variant of an avatar picture: ".bmp" becomes "-1.bmp".
CString SmallAvatar(const CString& path) {
  CString small = path;
  // For example "0.bmp" becomes "0-1.bmp"; a path without ".bmp" comes back unchanged.
  small.Replace(u".bmp", u"-1.bmp");
  return small;
}
}  // namespace

BEGIN_MESSAGE_MAP(CComboxList, CWnd)
ON_WM_CREATE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_BN_CLICKED(CComboxList::kDropButtonId, OnDropButton)
ON_EN_CHANGE(CComboxList::kEditId, OnEditChange)
ON_MESSAGE(WM_ACCOUNT_LIST_NOTIFY, OnListNotify)
END_MESSAGE_MAP()

CComboxList::CComboxList() = default;

CComboxList::~CComboxList() {
  if (m_hAvatar != nullptr) DeleteObject(m_hAvatar);
}

BOOL CComboxList::CreateCombo(const RECT& rect, CWnd* parent, UINT id) {
  // No WS_CLIPCHILDREN: a repaint of the combo then repaints its button and edit too, so a
  // parent that paints under its children never leaves its own background on them.
  return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, id);
}

int CComboxList::OnCreate(LPCREATESTRUCT) {
  // The root comes first, because the frame, the button picture and the default avatar below are
  // all found through it.
  m_strRoot = GetSkinRootFolder();
  LoadPoolBitmap(GetSkinImagePath(m_strRoot, u"logininput.bmp"), m_bmpFrame);
  m_font.Attach(CreateUIFont(14, 400, 0, false));
  // The children start empty; OnSize gives them their places.
  const CRect none(0, 0, 0, 0);
  m_btnDrop.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kDropButtonId);
  m_edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, none, this, kEditId);
  m_popup.CreatePopup(this);
  SetSkinImage(m_btnDrop, u"btnArrowhead.bmp");
  m_edit.SetFont(&m_font);
  ShowAvatar(SmallAvatar(DefaultAvatar()));
  return 0;
}

CString CComboxList::DefaultAvatar() const {
  return m_strRoot + GetSeriesName() + u"\\" + GetSiteId() + u"/imageheader/0.bmp";
}

void CComboxList::SetSkinImage(CSkinButton& button, const CString& name) {
  // The root is looked up afresh while the member is still empty, as it is before OnCreate has
  // run.
  button.SetBitmap(GetSkinImagePath(m_strRoot.IsEmpty() ? GetSkinRootFolder() : m_strRoot, name),
                   4);
}

void CComboxList::OnSize(UINT, int cx, int cy) {
  if (m_btnDrop.m_hWnd != nullptr) m_btnDrop.MoveWindow(cx - 24, (cy - 22) / 2, 23, 22, TRUE);
  // In a combo 200 wide the edit runs from 25 to 150 and the button from 176 to 199. Below a width
  // of 75 the edit's width stays at 0 instead of going negative.
  if (m_edit.m_hWnd != nullptr) m_edit.MoveWindow(25, 5, std::max(0, cx - 50 - 25), 18, TRUE);
}

// The account is typed in the edit: the combo hands the focus on to it.
void CComboxList::OnSetFocus(CWnd*) {
  if (m_edit.m_hWnd != nullptr) m_edit.SetFocus();
}

// OnPaint fills the whole client area, so erasing first would only add flicker.
BOOL CComboxList::OnEraseBkgnd(CDC*) { return TRUE; }

void CComboxList::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, RGB(255, 255, 255));
  const HBITMAP frame = static_cast<HBITMAP>(m_bmpFrame.GetSafeHandle());
  if (frame != nullptr) {
    const CSize size = GetBitmapSize(&m_bmpFrame);
    // A combo lower than 24 pixels cuts off the bottom of the frame; source and target heights are
    // equal, so it is not squeezed.
    const int height = std::min<int>(kFrameHeight, client.Height());
    DrawBitmap(&dc, 0, 0, kFrameCap, height, frame, 0, 0);
    StretchDrawBitmap(&dc, kFrameCap, 0, client.Width() - 2 * kFrameCap, height, frame, kFrameCap,
                      0, std::max<int>(1, size.cx - 2 * kFrameCap), height);
    DrawBitmap(&dc, client.right - kFrameCap, 0, kFrameCap, height, frame, size.cx - kFrameCap, 0);
  }
  if (m_hAvatar != nullptr) {
    CBitmap avatar;
    avatar.Attach(m_hAvatar);
    const CSize size = GetBitmapSize(&avatar);
    // Gives the handle back before the local object ends, which would otherwise delete the avatar
    // still in use.
    avatar.Detach();
    DrawBitmap(&dc, 3, (client.Height() - size.cy) / 2, size.cx, size.cy, m_hAvatar, 0, 0);
  }
}

void CComboxList::ShowAvatar(const CString& path) {
  // The same path is skipped only while its picture is loaded, so a failed load is tried again on
  // the next call.
  if (path == m_strShownAvatar && m_hAvatar != nullptr) return;
  if (m_hAvatar != nullptr) DeleteObject(m_hAvatar);
  m_strShownAvatar = path;
  m_hAvatar = platform::gdi::LoadImageFile(platform::NativePath(path));
  if (m_hWnd != nullptr) Invalidate();
}

int CComboxList::PopupHeight(int count) {
  if (count <= 0) return 0;
  // One account gives 50, two give 98, three or more give 146; the extra 2 is the popup's border
  // above and below.
  return count < 3 ? count * CComListPage::kRowHeight + 2 : kPopupMaxHeight;
}

void CComboxList::OnDropButton() {
  CRect combo;
  GetWindowRect(&combo);
  if (m_popup.IsWindowVisible()) {
    m_popup.SetWindowPos(nullptr, combo.left, combo.bottom, combo.Width(), 0,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    m_popup.ShowWindow(SW_HIDE);
    return;
  }
  const int count = GetCount();
  if (count <= 0) return;
  CComListPage& page = m_popup.page();
  // Three rows fill the popup at its greatest height, so the bar is needed from the fourth on.
  page.SetScrolling(count > 3);
  m_popup.SetWindowPos(&CWnd::wndTop, combo.left, combo.bottom, combo.Width(), PopupHeight(count),
                       SWP_SHOWWINDOW);
  // Follows the sizing of the popup, since the layout is worked out from the page's current client
  // area.
  page.Relayout();
  // The keys go to the list, which starts on the account in the field.
  int shown = -1;
  // Text that matches no account leaves -1, which clears a highlight kept from an earlier opening.
  for (int i = 0; i < count; ++i)
    if (page.GetItem(i)->account == GetText()) shown = i;
  page.SetHover(shown);
  page.SetFocus();
}

void CComboxList::OnEditChange() {
  const CString text = GetText();
  // Text that is not a listed account shows the default avatar, so a half-typed account does not
  // keep the previous one's picture.
  CString avatar = DefaultAvatar();
  if (const ComboAccountItem* item = m_popup.page().FindItem(text)) avatar = item->avatar;
  ShowAvatar(SmallAvatar(avatar));
  PostToParent(1, text);
}

LRESULT CComboxList::OnListNotify(WPARAM wparam, LPARAM lparam) {
  // The text is copied out and its heap block freed before the branches, so it is released for an
  // unknown kind too.
  const CString account = HostText(lparam);
  FreeHostText(lparam);
  if (wparam == 1) {
    // The message was queued, so the account may have been removed meanwhile; the item is then
    // null and the text is still set. A found item stays valid across SetText, because the change
    // handler only posts to the parent and removes nothing itself.
    const ComboAccountItem* item = m_popup.page().FindItem(account);
    m_strChosen = account;
    SetText(account);
    if (item != nullptr) ShowAvatar(SmallAvatar(item->avatar));
    // SetText also reports through OnEditChange, so the parent should be ready to receive the same
    // account more than once for one choice.
    PostToParent(1, account);
  } else if (wparam == 0) {
    PostToParent(0, account);
  }
  return 0;
}

void CComboxList::PostToParent(WPARAM kind, const CString& account) {
  HWND parent = ::GetParent(m_hWnd);
  if (parent == nullptr) return;
  // Each message gets a new text, because its receiver frees it.
  platform::wnd::PostRecordMessage(parent, WM_ACCOUNT_LIST_NOTIFY, kind, NewHostText(account),
                                   &FreeQueuedHostText);
}

void CComboxList::AddItem(const ComboAccountItem& item) { m_popup.page().AddItem(item); }

void CComboxList::RemoveItem(const ComboAccountItem& item) {
  // Only the account is compared; the other fields of the item are ignored.
  m_popup.page().RemoveItem(item.account);
}

void CComboxList::SelectItem(int index) {
  // An index out of range leaves the text as it is.
  if (const ComboAccountItem* item = m_popup.page().GetItem(index)) SetText(item->account);
}

void CComboxList::GetText(CString& text) const { text = GetText(); }

CString CComboxList::GetText() const {
  CString text;
  if (m_edit.m_hWnd != nullptr) m_edit.GetWindowText(text);
  return text;
}

void CComboxList::SetText(const CString& text) {
  // Text set before the edit exists is dropped, not kept for later.
  if (m_edit.m_hWnd == nullptr) return;
  m_edit.SetWindowText(text);
  // A whole account put in the field is added to, not typed in front of.
  m_edit.SetSel(text.GetLength(), text.GetLength());
}

void CComboxList::EnableInput(BOOL on) {
  // An open popup is neither closed nor disabled here.
  if (m_btnDrop.m_hWnd != nullptr) m_btnDrop.EnableWindow(on);
  if (m_edit.m_hWnd != nullptr) m_edit.EnableWindow(on);
}
