/*
 * Shows a pop-up grid of faces, with tabs for the groups and one ready-made picture per page, and
 * reports the face that is clicked. OnFaceMap takes in a new catalogue and drops what was tied to
 * the old one; BuildPages asks the loader for the page pictures, which come back through
 * OnPagesDecoded and KeepPage. SelectGroup chooses what OnPaint draws, and OnMouseMove finds the
 * face that OnLButtonDown then sends on. Page pictures are charged to a budget that may take them
 * back, so OnPaint asks again for those the open group lacks.
 */
#include "room/chat/CToolFaceDlg.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "client/ResourceFolders.h"
#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "platform/base/tick_clock.h"
#include "platform/gdi/image.h"
#include "platform/wnd/CWndDC.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "shell/CEnvConfig.h"
#include "shell/CFontCreator.h"
#include "shell/DrawUtil.h"
#include "shell/FileUtil.h"
#include "ui/CSkinDC.h"
#include "ui/SkinPaths.h"

namespace {

constexpr COLORREF kPagerText = RGB(0, 0, 255);
constexpr COLORREF kFrame = RGB(79, 107, 160);
constexpr COLORREF kHoverFrame = RGB(79, 107, 106);
// Height of the bottom strip that RepaintPager invalidates.
constexpr int kPagerBand = 30;
constexpr int kTipWidth = 200;
constexpr BYTE kRefusedFade = 170;  // of 255: how much white lies over faces not to be sent
constexpr COLORREF kHintText = RGB(220, 0, 0);
constexpr int kHintHeight = 24;
constexpr int kHintInset = 30;

// Rounds up, so one face more than a full page needs a second page. An empty group still counts as
// 1 page, which keeps page number 1 valid.
int PagesFor(size_t faces) {
  const int pages =
      static_cast<int>((faces + CToolFaceDlg::kFacesPerPage - 1) / CToolFaceDlg::kFacesPerPage);
  return pages < 1 ? 1 : pages;
}

SIZE BitmapSize(const CBitmap* bitmap) {
  BITMAP info{};
  if (bitmap == nullptr || bitmap->GetObject(sizeof(info), &info) == 0) return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

void FrameWith(CDC& dc, const CRect& rect, COLORREF colour) {
  CBrush brush(colour);
  dc.FrameRect(&rect, &brush);
}

}  // namespace

BEGIN_MESSAGE_MAP(CToolFaceDlg, CDialog)
ON_MESSAGE(WM_FACE_MAP, OnFaceMap)
ON_MESSAGE(WM_ITEM_CHOSEN, OnItemChosen)
ON_MESSAGE(CToolFaceDlg::kPagesDecoded, OnPagesDecoded)
ON_BN_CLICKED(CToolFaceDlg::kPrevPageId, OnPrevPage)
ON_BN_CLICKED(CToolFaceDlg::kNextPageId, OnNextPage)
ON_COMMAND_RANGE(CToolFaceDlg::kFirstTabId, CToolFaceDlg::kFirstTabId + CToolFaceDlg::kTabCount - 1,
                 OnTab)
ON_WM_SIZE()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_ACTIVATE()
ON_WM_SHOWWINDOW()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CToolFaceDlg::CToolFaceDlg() = default;
CToolFaceDlg::~CToolFaceDlg() = default;

BOOL CToolFaceDlg::Create(CWnd* parent) { return CDialog::Create(kTemplateId, parent); }

// Groups count from 1 and pages from 0 in the file names: group 1, page 0 is face10.bmp, and group
// 2, page 1 is face21.bmp.
CString CToolFaceDlg::PageImagePath(int group, int page) {
  CString path;
  path.Format(u"%s\\face%d%d.bmp", FindResourceFolder(u"face").GetString(), group, page);
  return path;
}

// The first page of the first group stands for the whole set; while it is missing, the face
// buttons show a loading line instead of the picker.
bool CToolFaceDlg::HasFaceImages() { return FileExists(PageImagePath(1, 0)); }

void CToolFaceDlg::ToggleAbove(CWnd& owner) {
  if (m_hWnd == nullptr) return;
  if (IsWindowVisible()) {
    ShowWindow(SW_HIDE);
    return;
  }
  CRect window;
  owner.GetWindowRect(&window);
  // The bottom edge of the picker meets the top edge of the owner.
  MoveWindow(window.left, window.top - kPopupHeight, kPopupWidth, kPopupHeight, TRUE);
  ShowWindow(SW_SHOW);
  // Sent, so the buttons and tabs are in place before this call returns.
  SendMessage(WM_SIZE, 0, 0);
}

// Counts the pictures held at this moment, so the number can fall again when the budget takes one
// back through LetGoPage.
size_t CToolFaceDlg::page_image_count(const CString& key) const {
  auto it = m_pages.find(key);
  if (it == m_pages.end()) return 0;
  size_t arrived = 0;
  for (const Page& page : it->second) arrived += page.bitmap != nullptr;
  return arrived;
}

BOOL CToolFaceDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_strBase = GetSkinRootFolder();
  // The loader reports to this window with kPagesDecoded, so it can be made only once the window
  // exists.
  m_pageLoader = std::make_unique<platform::ctl::PictureFileLoader>(m_hWnd, kPagesDecoded);
  m_skinPrev.Set(120, 20, 56, 13, u"btnPrePage.bmp");
  m_skinNext.Set(60, 20, 56, 13, u"btnPreNext.bmp");
  m_skinTab.Set(2, 2, 45, 18, u"btnFaceTab.bmp");
  const CRect none(0, 0, 0, 0);
  m_btnPrev.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kPrevPageId);
  m_btnNext.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kNextPageId);
  // Tabs start hidden; BuildPages shows them as it finds groups for them.
  for (int k = 0; k < kTabCount; ++k)
    m_btnTabs[k].Create(u"", WS_CHILD, none, this, kFirstTabId + k);
  m_btnPrev.SetBitmap(GetSkinImagePath(m_strBase, m_skinPrev.image[0]), 4);
  m_btnNext.SetBitmap(GetSkinImagePath(m_strBase, m_skinNext.image[0]), 4);
  for (int k = 1; k < kTabCount; ++k) SetButtonSkin(m_btnTabs[k], m_skinTab, false);
  // Each SetButtonSkin call releases all tabs, so the one that is to stay pressed must come last.
  SetButtonSkin(m_btnTabs[0], m_skinTab, true);
  SetTimer(kPreviewTimerId, kPreviewTimerMs, nullptr);
  return TRUE;
}

// Makes the tabs act as a radio group: whichever button is passed, all tabs are released first,
// and only then is this one pressed if asked.
void CToolFaceDlg::SetButtonSkin(CSkinButton& button, const ButtonSkin& record, bool pressed) {
  for (CSkinButton& tab : m_btnTabs) {
    if (tab.m_hWnd == nullptr) continue;
    tab.SendMessage(BM_SETSTATE, FALSE, 0);
    // The state above is the press under the mouse; the open tab stays drawn pressed.
    if (tab.IsPressed()) {
      tab.SetPressed(FALSE);
      tab.Invalidate(FALSE);
    }
  }
  if (button.m_hWnd == nullptr) return;
  if (pressed) {
    button.SendMessage(BM_SETSTATE, TRUE, 0);
    button.SetPressed(TRUE);
  }
  button.SetBitmap(GetSkinImagePath(m_strBase, record.image[0]), 4);
  button.Invalidate(FALSE);
}

// The open tab is not stored as a number but read back from the pressed state that SetButtonSkin
// leaves.
int CToolFaceDlg::open_tab() const {
  for (int k = 0; k < kTabCount; ++k)
    if (m_btnTabs[k].IsPressed()) return k;
  return -1;
}

// A face with a type above 0 needs an effective level above 1. Without a room or an own user the
// answer is false, so nothing is faded while the level is unknown.
bool CToolFaceDlg::MayNotSend(const FaceItem& face) {
  const CChatRoomWnd* room = g_CurrentRoomWnd;
  return face.type > 0 && room != nullptr && room->m_pOwnUser != nullptr &&
         room->GetEffectiveLevel(room->m_pOwnUser) <= 1;
}

// The whole group is judged by its first face; an empty group does not count as refused.
bool CToolFaceDlg::group_refused() const {
  const std::vector<FaceItem>* group = CurrentGroup();
  return group != nullptr && !group->empty() && MayNotSend(group->front());
}

LRESULT CToolFaceDlg::OnFaceMap(WPARAM, LPARAM lparam) {
  const auto* snapshot = reinterpret_cast<const FaceMapSnapshot*>(lparam);
  if (snapshot != nullptr && *snapshot != nullptr) {
    // m_pCurPageImage points into m_pages, so the two are cleared together. Emptying m_pageFor
    // after the cancel makes OnPagesDecoded drop any old result that still arrives, since its id
    // is no longer found.
    m_pages.clear();
    m_pCurPageImage = nullptr;
    if (m_pageLoader != nullptr) m_pageLoader->Cancel();
    m_pageFor.clear();
    if (m_faceMap != *snapshot) m_faceMap = *snapshot;
    // The pages of the old map mean nothing in the new one.
    m_nCurPage = 1;
    m_nHoverShown = 0;
    m_nHoverIndex = -1;
    m_pPreview.reset();  // a face of the new map is read anew, even under the same name
    m_strPreviewPath.Empty();
    BuildPages();
    // With an empty map no group is found under the key, so SelectGroup only stores it and
    // returns.
    SelectGroup(m_faceMap->empty() ? CString(u"0") : m_faceMap->begin()->first);
    SetButtonSkin(m_btnTabs[0], m_skinTab, true);
  }
  return Default();
}

void CToolFaceDlg::BuildPages() {
  // The position in key order ties three things together: tab i, file group i + 1 and, in OnTab,
  // the i-th map entry. Groups beyond kTabCount get no tab, though their pages are still asked
  // for.
  int i = 0;
  for (const auto& [key, faces] : *m_faceMap) {
    if (i < kTabCount && m_btnTabs[i].m_hWnd != nullptr) {
      m_btnTabs[i].SetWindowText(faces.empty() ? key : faces.front().name);
      m_btnTabs[i].ShowWindow(SW_SHOW);
    }
    PageList& pages = m_pages[key];
    // Sized before the requests, because AskForPage marks the page by its index.
    pages.resize(static_cast<size_t>(PagesFor(faces.size())));
    for (size_t p = 0; p < pages.size(); ++p) AskForPage(key, p, i + 1);
    ++i;
  }
  // Tabs of groups the new map no longer has go away.
  for (; i < kTabCount; ++i)
    if (m_btnTabs[i].m_hWnd != nullptr) m_btnTabs[i].ShowWindow(SW_HIDE);
}

// Only starts the load. The returned id is the link between the result and its page, and the asked
// mark stops AskAgainForCurrentPages from requesting the page a second time. The page must already
// exist in m_pages.
void CToolFaceDlg::AskForPage(const CString& key, size_t page, int group) {
  if (m_pageLoader == nullptr) return;
  const uint64_t id =
      m_pageLoader->Load(platform::NativePath(PageImagePath(group, static_cast<int>(page))),
                         kMaxPageSide, kMaxPageBytes);
  m_pageFor[id] = PageSlot{key, page};
  m_pages[key][page].asked = true;
}

// Takes over the bitmap, which ends either in the page slot or deleted here. The cost is reckoned
// at 4 bytes a pixel, so a page of 400 by 200 is charged 320,000 bytes.
void CToolFaceDlg::KeepPage(const CString& key, size_t page, HBITMAP bitmap) {
  Page& slot = m_pages[key][page];
  BITMAP info{};
  const SIZE size = ::GetObjectW(bitmap, sizeof info, &info) != 0
                        ? SIZE{info.bmWidth, info.bmHeight}
                        : SIZE{0, 0};
  const std::string what =
      "the face page " + platform::Utf16ToUtf8(key.GetString()) + "/" + std::to_string(page);
  // The callback carries the key and the page number rather than a pointer, and finds the slot
  // again when the budget calls it.
  const platform::gdi::PictureBudget::Id charge = platform::gdi::Pictures().Charge(
      static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy) * 4,
      platform::gdi::PictureBudget::Holder::kWindowThread,
      [this, key, page] { LetGoPage(key, page); }, what.c_str());
  if (charge == 0) {
    ::DeleteObject(bitmap);
    // 0 in refused_at means not refused, so the time is kept at 1 or more.
    slot.refused_at = std::max<uint64_t>(GetTickCount64(), 1);
    return;
  }
  slot.bitmap = std::make_unique<CBitmap>();
  slot.bitmap->Attach(bitmap);
  slot.charge = platform::gdi::PictureCharge(charge);
  slot.refused_at = 0;
}

// The budget calls this to get memory back. The pointer used for painting is cleared before its
// bitmap is freed, and let_go allows AskAgainForCurrentPages to load the page again.
void CToolFaceDlg::LetGoPage(const CString& key, size_t page) {
  Page& slot = m_pages[key][page];
  slot.charge.Forget();  // the budget knows it no more
  if (m_pCurPageImage == slot.bitmap.get()) m_pCurPageImage = nullptr;
  slot.bitmap.reset();
  slot.let_go = true;
}

// Runs from OnPaint, and the preview timer keeps causing repaints, so a retry needs no action by
// the user. Only pages of the open group qualify; one that failed for a reason other than room has
// neither mark and is left alone.
void CToolFaceDlg::AskAgainForCurrentPages() {
  if (m_faceMap == nullptr) return;
  const auto group = m_faceMap->find(m_strCurKey);
  const auto pages = m_pages.find(m_strCurKey);
  if (group == m_faceMap->end() || pages == m_pages.end()) return;
  // The same numbering as in BuildPages: the first group in key order is file group 1.
  const int number = static_cast<int>(std::distance(m_faceMap->begin(), group)) + 1;
  const uint64_t now = GetTickCount64();
  for (size_t p = 0; p < pages->second.size(); ++p) {
    Page& slot = pages->second[p];
    if (slot.bitmap != nullptr || slot.asked) continue;
    // A page refused at tick 5000 is asked for again once the clock reaches 5000 plus kPinnedMs.
    const bool refused_long_enough =
        slot.refused_at != 0 && now - slot.refused_at >= platform::gdi::PictureBudget::kPinnedMs;
    if (!slot.let_go && !refused_long_enough) continue;
    slot.let_go = false;
    slot.refused_at = 0;
    AskForPage(m_strCurKey, p, number);
  }
}

const std::vector<FaceItem>* CToolFaceDlg::CurrentGroup() const {
  if (m_faceMap == nullptr) return nullptr;
  auto it = m_faceMap->find(m_strCurKey);
  return it == m_faceMap->end() ? nullptr : &it->second;
}

LRESULT CToolFaceDlg::OnPagesDecoded(WPARAM, LPARAM) {
  if (m_pageLoader == nullptr) return 0;
  bool arrived = false;
  for (platform::ctl::PictureFileLoader::Result& result : m_pageLoader->TakeResults()) {
    const auto asked = m_pageFor.find(result.id);
    // An id not found belongs to a request that a newer map has made void.
    if (asked == m_pageFor.end()) continue;
    // Copied, because erasing the entry ends the life of what the iterator refers to.
    const PageSlot slot = asked->second;
    m_pageFor.erase(asked);
    auto pages = m_pages.find(slot.key);
    if (pages == m_pages.end() || slot.page >= pages->second.size()) continue;
    Page& page = pages->second[slot.page];
    page.asked = false;
    HBITMAP bitmap = platform::gdi::BitmapFromPicture(std::move(result.picture));
    if (bitmap == nullptr) {
      // A missing page leaves its group without pictures; one not read for want of room in
      // the budget is asked for again like one the budget could not hold.
      if (result.no_room) page.refused_at = std::max<uint64_t>(GetTickCount64(), 1);
      continue;
    }
    KeepPage(slot.key, slot.page, bitmap);
    // The budget may have refused the picture inside KeepPage, so the slot itself shows whether
    // one is there.
    arrived = arrived || page.bitmap != nullptr;
  }
  // One more page may complete the open group, so it is selected again to pick up its picture.
  if (arrived) SelectGroup(m_strCurKey);
  return 0;
}

// The first page of the first group sets the grid size in OnMouseMove, whichever group is open.
const CBitmap* CToolFaceDlg::FirstPageImage() const {
  if (m_faceMap == nullptr || m_faceMap->empty()) return nullptr;
  auto it = m_pages.find(m_faceMap->begin()->first);
  if (it == m_pages.end() || it->second.empty()) return nullptr;
  return it->second.front().bitmap.get();  // null until it arrived
}

void CToolFaceDlg::SelectGroup(const CString& key) {
  // Stored first, because CurrentGroup looks the group up by this key.
  m_strCurKey = key;
  const std::vector<FaceItem>* group = CurrentGroup();
  if (group == nullptr) return;
  m_nPageCount = PagesFor(group->size());
  // A page number of 4 becomes 2 in a group that has only 2 pages.
  if (m_nCurPage > m_nPageCount) m_nCurPage = m_nPageCount;
  auto pages = m_pages.find(key);
  // The picture changes only when every page of the group is there: with 2 of 3 arrived the
  // pointer stays as it is, and OnPagesDecoded comes back here for the third. Page 1 is element 0.
  if (pages != m_pages.end() && static_cast<int>(page_image_count(key)) == m_nPageCount &&
      m_nCurPage > 0)
    m_pCurPageImage = pages->second[m_nCurPage - 1].bitmap.get();
  if (m_hWnd != nullptr) Invalidate();
  UpdatePager();
}

// Both buttons are enabled first and then blocked at the ends, so a group with a single page has
// both disabled.
void CToolFaceDlg::UpdatePager() {
  if (m_btnPrev.m_hWnd == nullptr || m_btnNext.m_hWnd == nullptr) return;
  m_btnPrev.EnableWindow(TRUE);
  m_btnNext.EnableWindow(TRUE);
  if (m_nCurPage == m_nPageCount) m_btnNext.EnableWindow(FALSE);
  if (m_nCurPage == 1) m_btnPrev.EnableWindow(FALSE);
}

void CToolFaceDlg::OnTab(UINT id) {
  const int k = static_cast<int>(id - kFirstTabId);
  if (k < 0 || k >= kTabCount) return;
  SetButtonSkin(m_btnTabs[k], m_skinTab, true);
  // Reset before SelectGroup, which reads the page number to choose the picture.
  m_nCurPage = 1;
  // Tab k is titled by the k-th group in key order, so it selects that group.
  CString key;
  key.Format(u"%d", k);
  if (m_faceMap != nullptr && k < static_cast<int>(m_faceMap->size()))
    key = std::next(m_faceMap->begin(), k)->first;
  SelectGroup(key);
  Invalidate();
}

void CToolFaceDlg::RepaintPager() {
  CRect client;
  GetClientRect(&client);
  client.top = client.bottom - kPagerBand;
  InvalidateRect(&client);
}

void CToolFaceDlg::OnPrevPage() {
  if (m_nCurPage > 1) --m_nCurPage;
  m_btnNext.EnableWindow(TRUE);
  if (m_nCurPage == 1) m_btnPrev.EnableWindow(FALSE);
  // Takes the picture of the new page and, through UpdatePager, settles the state of both buttons.
  SelectGroup(m_strCurKey);
  RepaintPager();
}

void CToolFaceDlg::OnNextPage() {
  if (m_nCurPage < m_nPageCount) ++m_nCurPage;
  m_btnPrev.EnableWindow(TRUE);
  if (m_nCurPage == m_nPageCount) m_btnNext.EnableWindow(FALSE);
  SelectGroup(m_strCurKey);
  RepaintPager();
}

void CToolFaceDlg::OnSize(UINT, int, int) {
  CRect client;
  GetClientRect(&client);
  // The pager records count back from the right and bottom edges: in a client of 335 by 235 the
  // two buttons start at x 215 and 275, both at y 215.
  if (m_btnPrev.m_hWnd != nullptr)
    m_btnPrev.MoveWindow(client.right - m_skinPrev.x, client.bottom - m_skinPrev.y,
                         m_skinPrev.width, m_skinPrev.height);
  if (m_btnNext.m_hWnd != nullptr)
    m_btnNext.MoveWindow(client.right - m_skinNext.x, client.bottom - m_skinNext.y,
                         m_skinNext.width, m_skinNext.height);
  // Tabs sit side by side, so tab 2 starts at 2 + 45 * 2 = 92.
  for (int k = 0; k < kTabCount; ++k)
    if (m_btnTabs[k].m_hWnd != nullptr)
      m_btnTabs[k].MoveWindow(client.left + m_skinTab.x + m_skinTab.width * k,
                              client.top + m_skinTab.y, m_skinTab.width, m_skinTab.height);
}

// Rebuilds the mouse event as an MSG in client coordinates, the form that RelayEvent takes.
void CToolFaceDlg::RelayToTooltip(UINT message, CPoint point) {
  if (m_tooltip.m_hWnd == nullptr) return;
  MSG msg{};
  msg.hwnd = m_hWnd;
  msg.message = message;
  msg.lParam = MAKELPARAM(point.x, point.y);
  m_tooltip.RelayEvent(&msg);
}

// The tooltip is created for the first face pointed at. Later calls do nothing while the text is
// the same, so moving within one face does not restart the tip.
void CToolFaceDlg::ShowTip(const CString& tip, UINT message, CPoint point) {
  if (m_tooltip.m_hWnd != nullptr) {
    if (tip == m_strLastTip) return;
    m_strLastTip = tip;
    m_tooltip.UpdateTipText(tip.GetString(), this);
    m_tooltip.Update();
    RelayToTooltip(message, point);
    return;
  }
  m_strLastTip = tip;
  m_tooltip.Create(this);
  m_tooltip.AddTool(this, tip.GetString());
  m_tooltip.Activate(TRUE);
  m_tooltip.SetMaxTipWidth(kTipWidth);
}

void CToolFaceDlg::OnMouseMove(UINT, CPoint point) {
  const CBitmap* first = FirstPageImage();
  const std::vector<FaceItem>* group = CurrentGroup();
  // Without the first page there is no size from which to work out the cells.
  if (first == nullptr || group == nullptr) return;
  const SIZE size = BitmapSize(first);
  CRect client;
  GetClientRect(&client);
  const int x0 = client.left + (client.Width() - size.cx) / 2;
  const int y0 = client.top + kGridTop;

  const int was_index = m_nHoverIndex;
  const int was_shown = m_nHoverShown;
  const CRect was_preview = m_rcPreview;
  m_nHoverIndex = -1;
  m_rcHover.SetRectEmpty();
  for (int r = 0; r < kRows && m_nHoverIndex < 0; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      // Multiplying before dividing makes neighbouring cells share an edge and the last cell end
      // exactly at the picture's edge, even when the size does not divide evenly.
      const CRect cell(x0 + c * size.cx / kColumns, y0 + r * size.cy / kRows,
                       x0 + (c + 1) * size.cx / kColumns, y0 + (r + 1) * size.cy / kRows);
      if (cell.PtInRect(point)) {
        // Index within the whole group, not the page: on page 2 the cell in row 0, column 3 is
        // kFacesPerPage + 3.
        m_nHoverIndex = (m_nCurPage - 1) * kFacesPerPage + r * kColumns + c;
        m_rcHover = cell;
        break;
      }
    }
  }

  // The preview box keeps away from the cursor.
  const CRect left_box(x0, y0, x0 + kPreviewSide, y0 + kPreviewSide);
  const CRect right_box(x0 + size.cx - kPreviewSide, y0, x0 + size.cx, y0 + kPreviewSide);
  const bool at_left = m_rcPreview.EqualRect(&left_box);
  const bool inside = m_rcPreview.PtInRect(point);
  // Once placed, the box changes sides only when the cursor is inside it; otherwise it stays where
  // it is.
  m_rcPreview = (at_left && inside) || (!at_left && !inside) ? right_box : left_box;

  if (m_nHoverIndex < 0 && m_tooltip.m_hWnd != nullptr) {
    m_tooltip.UpdateTipText(u"", this);
    // Emptied so that returning to the same face sets its tip again instead of being taken as
    // unchanged.
    m_strLastTip.Empty();
  }
  // A move within one cell changes nothing drawn: only a change repaints.
  const auto repaint_if_changed = [&] {
    if (m_nHoverIndex != was_index || m_nHoverShown != was_shown ||
        !m_rcPreview.EqualRect(&was_preview))
      Invalidate(FALSE);
  };
  // The last page can have cells past the last face; they show no hover frame and no preview.
  if (m_nHoverIndex < 0 || m_nHoverIndex >= static_cast<int>(group->size())) {
    m_nHoverShown = 0;
    repaint_if_changed();
    return;
  }
  m_nHoverShown = 1;
  const FaceItem& face = (*group)[m_nHoverIndex];
  ShowTip(MayNotSend(face) ? face.tip + u"（" + kMemberFaceHint + u"）" : face.tip, WM_MOUSEMOVE,
          point);
  if (m_pPreview == nullptr || face.path != m_strPreviewPath) {
    // The face file comes with the site's resource pack: only a face-sized picture is loaded,
    // and only when the pointer comes to another face, not on every move over one.
    auto preview = std::make_unique<CGifImage>();
    preview->Load(face.path.GetString(), kMaxFaceSide, kMaxPageBytes);
    m_pPreview = std::move(preview);
    // Noted whether or not the load worked, so a file that cannot be read is not tried again on
    // each move over the same face.
    m_strPreviewPath = face.path;
    Invalidate(FALSE);
    return;
  }
  repaint_if_changed();
}

void CToolFaceDlg::OnLButtonDown(UINT, CPoint point) {
  RelayToTooltip(WM_LBUTTONDOWN, point);
  const std::vector<FaceItem>* group = CurrentGroup();
  // The face comes from the last mouse move, not from the point of the click.
  if (group == nullptr || m_nHoverIndex < 0 || m_nHoverIndex >= static_cast<int>(group->size()))
    return;
  ShowWindow(SW_HIDE);
  // A copy: whatever the receiver does meanwhile (a new catalogue among it), the face it
  // reads stays whole for the whole call.
  const FaceItem chosen = (*group)[m_nHoverIndex];
  SendMessage(WM_ITEM_CHOSEN, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(&chosen));
}

// OnLButtonDown sends this message to the picker itself, and here it goes on to m_pOwner if that
// has a window, else to the room. It is sent, not posted, because lparam points to a copy on the
// caller's stack.
LRESULT CToolFaceDlg::OnItemChosen(WPARAM, LPARAM lparam) {
  CWnd* target = nullptr;
  if (m_pOwner != nullptr && m_pOwner->m_hWnd != nullptr)
    target = m_pOwner;
  else if (g_CurrentRoomWnd != nullptr && g_CurrentRoomWnd->m_hWnd != nullptr)
    target = g_CurrentRoomWnd;
  if (target != nullptr) target->SendMessage(WM_ITEM_CHOSEN, 0, lparam);
  return 0;
}

void CToolFaceDlg::OnTimer(UINT_PTR id) {
  if (id != kPreviewTimerId) return;
  if (m_pPreview != nullptr) m_pPreview->NextFrame();
  Invalidate(FALSE);
}

// OnPaint fills the whole client area itself, so nothing is erased beforehand.
BOOL CToolFaceDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CToolFaceDlg::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client);
  dc.FillSolidRect(&client, RGB(255, 255, 255));
  const HGDIOBJ old_font = dc.SelectObject(Singleton<CFontCreator>::Instance()->GetFont());
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kPagerText);
  CString pager;
  pager.Format(u"%d/%d", m_nCurPage, m_nPageCount);
  dc.TextOut(client.right - 170, client.bottom - 18, pager);
  if (old_font != nullptr) dc.SelectObject(old_font);
  // Done before drawing, so pages missing from the open group are requested by the very paint that
  // lacks them.
  AskAgainForCurrentPages();
  if (m_pCurPageImage != nullptr) {
    // Tells the budget which page is on screen, found by comparing each bitmap of the group with
    // the painted one.
    if (const auto pages = m_pages.find(m_strCurKey); pages != m_pages.end())
      for (const Page& page : pages->second)
        if (page.bitmap.get() == m_pCurPageImage && page.charge)
          platform::gdi::Pictures().Shown(page.charge.id());
    const SIZE size = BitmapSize(m_pCurPageImage);
    const int left = client.left + (client.Width() - size.cx) / 2;
    DrawBitmap(&dc, left, client.top + kGridTop, size.cx, size.cy,
               static_cast<HBITMAP>(m_pCurPageImage->GetSafeHandle()), 0, 0);
    if (group_refused())
      DrawRefusedHint(
          dc, CRect(left, client.top + kGridTop, left + size.cx, client.top + kGridTop + size.cy));
  }
  FrameWith(dc, client, kFrame);
  if (m_nHoverShown != 1) return;
  if (!m_rcHover.IsRectEmpty()) {
    CRect inner = m_rcHover;
    inner.DeflateRect(1, 1);
    FrameWith(dc, inner, kHoverFrame);
  }
  dc.FillSolidRect(&m_rcPreview, RGB(255, 255, 255));
  if (m_pPreview != nullptr && m_pPreview->IsLoaded()) {
    const int w = static_cast<int>(m_pPreview->GetWidth());
    const int h = static_cast<int>(m_pPreview->GetHeight());
    // Centres the picture in the box: a face 40 pixels narrower than the box gets 20 on each side.
    const int x = m_rcPreview.left + (m_rcPreview.Width() - w) / 2;
    const int y = m_rcPreview.top + (m_rcPreview.Height() - h) / 2;
    m_pPreview->Draw(&dc, CRect(x, y, x + w, y + h));
  }
  FrameWith(dc, m_rcPreview, kHoverFrame);
}

// Faces the user may not send show faded, under a hint that says why.
void CToolFaceDlg::DrawRefusedHint(CDC& dc, const CRect& page) {
  // A single white pixel is stretched over the page at a fixed strength of 170 out of 255, so a
  // third of each colour is left and black comes out as about 170.
  CDC white;
  white.CreateCompatibleDC(&dc);
  CBitmap pixel;
  pixel.CreateCompatibleBitmap(&dc, 1, 1);
  CBitmap* old = white.SelectObject(&pixel);
  white.SetPixel(0, 0, RGB(255, 255, 255));
  BLENDFUNCTION blend{AC_SRC_OVER, 0, kRefusedFade, 0};
  ::AlphaBlend(dc.GetSafeHdc(), page.left, page.top, page.Width(), page.Height(),
               white.GetSafeHdc(), 0, 0, 1, 1, blend);
  // The bitmap must be deselected before its destructor deletes it.
  white.SelectObject(old);
  const HGDIOBJ old_font = dc.SelectObject(Singleton<CFontCreator>::Instance()->GetFont());
  CRect hint = page;
  // Centred by height: on a page 200 pixels high the 24-pixel hint starts 88 below the top.
  hint.top = page.top + (page.Height() - kHintHeight) / 2;
  hint.bottom = hint.top + kHintHeight;
  hint.DeflateRect(kHintInset, 0);
  dc.FillSolidRect(&hint, RGB(255, 255, 255));
  FrameWith(dc, hint, kFrame);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kHintText);
  dc.DrawText(kMemberFaceHint, &hint, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (old_font != nullptr) dc.SelectObject(old_font);
}

void CToolFaceDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CDialog::OnActivate(state, other, minimized);
  // Losing the activation closes the picker, much like a menu.
  if (state == WA_INACTIVE) ShowWindow(SW_HIDE);
}

void CToolFaceDlg::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  // Taking the focus makes the picker active, so that OnActivate can notice when the user turns
  // elsewhere.
  if (show) SetFocus();
}

void CToolFaceDlg::OnDestroy() {
  CDialog::OnDestroy();
  // The loader goes first because it reports to this window; the pages and the pointer into them
  // follow, so nothing is left pointing at a freed bitmap.
  m_pageLoader.reset();
  m_pageFor.clear();
  m_pages.clear();
  m_pCurPageImage = nullptr;
  m_pPreview.reset();
  m_strPreviewPath.Empty();
}
