/*
 * Fills, lays out and draws the dialog in which the user picks viewers of the own private mike to
 * disconnect. Rows come in through AddViewer and leave through RemoveViewer, and the member page
 * holds the one list that the lookups, the copies and the cut request read. OnCut hands the room
 * window a copy of that list and changes no row itself. Controls are made with empty rectangles in
 * OnInitDialog and get their places in OnSize.
 */
#include "room/dialogs/CPersonalMicDlg.h"

#include "client/UserId.h"
#include "ui/SkinPlacement.h"
#include "room/core/RoomMessages.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/CSkinScrollWnd.h"

namespace {

constexpr UINT kCutText = 10449;
constexpr UINT kCaptionText = 10450;
constexpr int kRowHeight = 20;
constexpr int kFrameColour = 14;

}  // namespace

BEGIN_MESSAGE_MAP(CPersonalMicDlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_COMMAND(CPersonalMicDlg::kCutId, OnCut)
END_MESSAGE_MAP()

CPersonalMicDlg::CPersonalMicDlg()
    : CChatroomBaseDlg(nullptr, kWidth, kHeight), m_list(TRUE, FALSE, 1) {}

CPersonalMicDlg::~CPersonalMicDlg() {
  // The window goes here, while the list and button members still exist; they are destroyed only
  // after this body has run.
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CPersonalMicDlg::Create(CWnd* room) {
  m_pRoom = room;
  return CDialog::Create(kPersonalMicTemplateId, room);
}

BOOL CPersonalMicDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  const CRect none(0, 0, 0, 0);
  m_list.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, none,
                this, kListId);
  m_btnCut.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kCutId);
  // Row height and line step share one value, so a step is one whole row.
  m_list.m_nRowHeight = kRowHeight;
  m_list.m_nLineStep = kRowHeight;
  m_list.SetVisibleFlag(1);
  m_list.SetNotifyWindow(this);
  m_skinList.Set(15, 60, 360, 200, u"");
  m_skinCut.Set(285, 270, 70, 22, u"btnCom.bmp");
  LoadButtonSkin(m_btnCut, m_skinCut);
  m_btnCut.SetWindowText(LoadResString(kCutText));
  m_strCaption = LoadResString(kCaptionText);
  // Posted, so the layout runs after this call, when the controls exist. The zeros do not matter
  // to it, because OnSize measures the client area itself.
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

void CPersonalMicDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  // WM_SIZE can arrive while the window is still being made, before there is a list to place.
  if (m_list.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  // The list may sit in a skinned scroll frame; the frame then takes the list's place.
  CSkinScrollWnd* frame = CSkinScrollWnd::FromControl(m_list.m_hWnd);
  if (frame != nullptr && frame->m_hWnd != nullptr) {
    PlaceAtSkin(*frame, client, m_skinList);
    // Sent, not posted, so the frame has handled its new size before the list is resized below.
    frame->SendMessage(WM_SIZE, 0, MAKELPARAM(m_skinList.width, m_skinList.height));
    // The frame keeps the list where it is; the list takes the frame's size.
    ::SetWindowPos(m_list.m_hWnd, nullptr, 0, 0, m_skinList.width, m_skinList.height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    PlaceAtSkin(m_list, client, m_skinList);
  }
  PlaceAtSkin(m_btnCut, client, m_skinCut);
}

void CPersonalMicDlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  HGDIOBJ old_font = nullptr;
  if (m_hCaptionFont != nullptr) old_font = dc->SelectObject(static_cast<HGDIOBJ>(m_hCaptionFont));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  dc->TextOut(client.left + 15, client.top + 42, CString(u"请选择要断开视频连接的用户："));
  if (old_font != nullptr) dc->SelectObject(old_font);
  const int left = client.left + m_skinList.x, top = client.top + m_skinList.y;
  CPen pen(PS_SOLID, 1, GetTypeColor(kFrameColour));
  CPen* old_pen = dc->SelectObject(&pen);
  DrawRectFrame(dc->m_hDC,
                CRect(left - 1, top - 1, left + m_skinList.width, top + m_skinList.height));
  // The old pen goes back before the local one is destroyed, as GDI does not delete an object that
  // is still selected.
  dc->SelectObject(old_pen);
}

void CPersonalMicDlg::RepaintList() {
  if (m_list.m_hWnd != nullptr) m_list.Invalidate(FALSE);
}

void CPersonalMicDlg::AddViewer(const MemberItem& item) {
  m_list.Add(item);
  RepaintList();
}

int CPersonalMicDlg::FindViewer(int64_t id) const {
  const std::vector<MemberItem>& items = m_list.List().Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (ParseUserId(items[i].idText) == id) return static_cast<int>(i);
  return -1;
}

void CPersonalMicDlg::RemoveViewer(int64_t id) {
  const int position = FindViewer(id);
  if (position < 0) return;
  // A copy, because Remove changes the vector this row lives in, and a reference into it could
  // dangle during the call.
  const MemberItem item = m_list.List().Items()[static_cast<size_t>(position)];
  m_list.Remove(item);
  RepaintList();
}

bool CPersonalMicDlg::HasViewer(int64_t id) const { return FindViewer(id) >= 0; }

std::vector<MemberItem> CPersonalMicDlg::Viewers() const { return m_list.List().Items(); }

void CPersonalMicDlg::OnCut() {
  if (m_pRoom == nullptr || m_pRoom->m_hWnd == nullptr) return;
  // The room reads the copy during the call; the rows stay until the server confirms each cut.
  const std::vector<MemberItem> viewers = Viewers();
  m_pRoom->SendMessage(WM_ROOM_PERSONAL_MIC_REQUEST, 0, reinterpret_cast<LPARAM>(&viewers));
}
