/*
 * Builds the avatar popup, lays out its tabs and grid, and relays the chosen avatar. OnInitDialog
 * fills the skin records that sizing and painting read, then makes the child windows. A tab click
 * runs through OnTab to ShowGroup, which reads the table of the parent options dialog and refills
 * the grid. The grid posts its choice back to this dialog, and OnItemChosen posts it on to the
 * notify window.
 */
#include "options/CHeaderDlg.h"

#include <algorithm>

#include "options/COptionDlg.h"
#include "client/HeadImageTable.h"
#include "client/OptionMessages.h"
#include "platform/wnd/CWndDC.h"
#include "shell/BitmapPool.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "ui/CSkinDC.h"
#include "ui/SkinPaths.h"

namespace {

// Indexes into m_skin. The three tabs must stay first and in this order, because OnSize uses kTab0
// + i and OnPaint uses m_skin[i].
enum Record { kTab0, kTab1, kTab2, kGridPlace, kBack, kSeparator };

constexpr int kBackHeight = 174;

// The static local runs the lambda once per process, however many pickers are constructed.
void RegisterPickerTemplate() {
  static const bool done = [] {
    DialogTemplate tmpl;
    tmpl.style = WS_POPUP;
    tmpl.ex_style = WS_EX_TOOLWINDOW;
    tmpl.cx = 0;
    tmpl.cy = 0;
    RegisterDialogTemplate(CHeaderDlg::kTemplateId, tmpl);
    return true;
  }();
  (void)done;
}

}  // namespace

BEGIN_MESSAGE_MAP(CHeaderDlg, CDialog)
ON_COMMAND_RANGE(CHeaderDlg::kMaleTabId, CHeaderDlg::kZodiacTabId, OnTab)
ON_MESSAGE(WM_ITEM_CHOSEN, OnItemChosen)
ON_WM_ACTIVATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CHeaderDlg::CHeaderDlg() { RegisterPickerTemplate(); }

CHeaderDlg::~CHeaderDlg() = default;

BOOL CHeaderDlg::CreatePicker(CWnd* parent) { return Create(kTemplateId, parent); }

BOOL CHeaderDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_strSkinRoot = GetSkinRootFolder();
  // Only this record names a tab picture; all three tabs are skinned from it, and the next two
  // supply just their rectangles.
  m_skin[kTab0].Set(2, 1, 55, 24, u"btnMemberTab.bmp");
  m_skin[kTab1].Set(59, 1, 55, 24, u"");
  m_skin[kTab2].Set(116, 1, 55, 24, u"");
  // Here width and height are not a size but what OnSize subtracts from the client area.
  m_skin[kGridPlace].Set(1, 25, 2, 26, u"");
  m_skin[kBack].Set(0, 0, 4, kBackHeight, u"headerbg.bmp");
  m_skin[kSeparator].Set(0, 0, 2, 12, u"gifttabsplite.bmp");
  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, m_skin[kBack].image[0]), m_bmpBack);
  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, m_skin[kSeparator].image[0]), m_bmpSeparator);

  const CRect none(0, 0, 0, 0);
  m_grid.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, none,
                this, kGridId);
  static constexpr UINT kCaptions[] = {10076, 10077, 10078};
  for (int i = 0; i < 3; ++i)
    m_tabs[i].Create(LoadResString(kCaptions[i]), WS_CHILD | WS_VISIBLE, none, this,
                     kMaleTabId + static_cast<UINT>(i));
  m_grid.m_nColumnWidth = CHeaderPage::kCellSize;
  m_grid.m_nRowHeight = CHeaderPage::kCellSize;
  m_grid.m_nLineStep = CHeaderPage::kCellSize;
  m_grid.SetOwner(this);
  SetTabState(m_tabs[0], m_skin[kTab0], 1);
  SetTabState(m_tabs[1], m_skin[kTab0], 0);
  SetTabState(m_tabs[2], m_skin[kTab0], 0);
  return TRUE;
}

// Releasing all tabs before pressing one keeps at most one tab pressed. SetState needs a real
// window, so it is guarded, while the pressed flag is set either way.
void CHeaderDlg::SetTabState(CSkinButton& button, const ButtonSkin& record, int pressed) {
  for (CSkinButton& tab : m_tabs) {
    tab.SetPressed(FALSE);
    if (tab.m_hWnd != nullptr) tab.SetState(FALSE);
  }
  if (pressed == 1) {
    button.SetPressed(TRUE);
    if (button.m_hWnd != nullptr) button.SetState(TRUE);
  }
  button.SetBitmap(GetSkinImagePath(m_strSkinRoot, record.image[0]), 4);
  for (CSkinButton& tab : m_tabs)
    if (tab.m_hWnd != nullptr) tab.Invalidate();
}

// Every early return comes before the first change, so an unknown group or a parent that is not a
// COptionDlg leaves the grid and m_nGroup as they were.
void CHeaderDlg::ShowGroup(int group) {
  auto* dialog = dynamic_cast<COptionDlg*>(m_pParentWnd);
  if (dialog == nullptr || dialog->LobbyWindow() == nullptr || dialog->head_images() == nullptr)
    return;
  const auto& groups = dialog->head_images()->groups();
  const auto found = groups.find(group);
  if (found == groups.end()) return;
  m_nGroup = group;
  m_grid.Clear();
  for (const CString& number : found->second) m_grid.AddItem(number);
  if (m_grid.m_hWnd != nullptr) {
    // The posted WM_SIZE is handled after this method returns; the direct OnSize call below works
    // at once with the real client size.
    m_grid.PostMessage(WM_SIZE, 0, 0);
    CRect client;
    m_grid.GetClientRect(&client);
    m_grid.OnSize(0, client.Width(), client.Height());
    m_grid.Invalidate();
  }
}

void CHeaderDlg::OnTab(UINT id) {
  // Tab ids are consecutive and groups count from 1: id 3703 gives index 1 and group 2.
  const int index = static_cast<int>(id - kMaleTabId);
  SetTabState(m_tabs[index], m_skin[kTab0], 1);
  ShowGroup(index + 1);
}

// Passes both parameters on unchanged; without a notify window the choice is dropped.
LRESULT CHeaderDlg::OnItemChosen(WPARAM wparam, LPARAM lparam) {
  if (m_hNotify != nullptr) ::PostMessageW(m_hNotify, WM_ITEM_CHOSEN, wparam, lparam);
  return 0;
}

void CHeaderDlg::OnActivate(UINT state, CWnd*, BOOL) {
  Default();
  if (state == WA_INACTIVE) ShowWindow(SW_HIDE);
}

void CHeaderDlg::OnSize(UINT, int, int) {
  Default();
  CRect client;
  GetClientRect(&client);
  const ButtonSkin& place = m_skin[kGridPlace];
  if (m_grid.m_hWnd != nullptr) {
    // With a 300 x 200 client the grid gets 298 x 174 at (1, 25), which leaves a one-pixel border.
    // The clamp keeps a popup smaller than the margins from giving a negative size.
    const int width = std::max(0, client.Width() - place.width);
    const int height = std::max(0, client.Height() - place.height);
    m_grid.MoveWindow(place.x, place.y, width, height, TRUE);
  }
  for (int i = 0; i < 3; ++i) {
    if (m_tabs[i].m_hWnd == nullptr) continue;
    const ButtonSkin& r = m_skin[kTab0 + i];
    m_tabs[i].MoveWindow(r.x, r.y, r.width, r.height, TRUE);
  }
}

// OnPaint fills the whole client area itself, so erasing first would only add flicker.
BOOL CHeaderDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CHeaderDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC skin(&dc, client);
  skin.FillSolidRect(&client, RGB(255, 255, 255));
  if (m_bmpBack.GetSafeHandle() != nullptr) {
    const HBITMAP back = static_cast<HBITMAP>(m_bmpBack.GetSafeHandle());
    const CSize size = GetBitmapSize(&m_bmpBack);
    // The background is drawn in three parts: left half, one stretched column, right half. An odd
    // width gives the spare pixel to the right part: a 5-pixel picture splits into 2 and 3, and
    // the right part, drawn last, covers the one-pixel overlap.
    const int half = size.cx / 2;
    DrawBitmap(&skin, 0, 0, half, kBackHeight, back, 0, 0);
    StretchDrawBitmap(&skin, half, 0, std::max(0, client.Width() - 2 * half), kBackHeight, back,
                      half, 0, 1, std::min<int>(size.cy, kBackHeight));
    DrawBitmap(&skin, client.Width() - (size.cx - half), 0, size.cx - half, kBackHeight, back, half,
               0);
  }
  if (m_bmpSeparator.GetSafeHandle() != nullptr) {
    const HBITMAP line = static_cast<HBITMAP>(m_bmpSeparator.GetSafeHandle());
    // Each separator fills the two-pixel gap after a tab: 2 + 55 = 57, and the next tab starts at
    // 59.
    for (int i = 0; i < 2; ++i)
      DrawBitmap(&skin, m_skin[i].x + m_skin[i].width, 6, 2, 12, line, 0, 0);
  }
}
