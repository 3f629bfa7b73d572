/*
 * Shows groups of seals from an XML catalogue in one scrolling grid, with a row of tabs to choose
 * the group. LoadSeals fills a map from group key to seals, and ShowGroup copies one group into
 * the grid and remembers how far each was scrolled. A tab click becomes a decimal key that
 * ShowGroup looks up. A seal request arriving at this window is passed on to the room window, so
 * the dialog itself sends nothing to a user.
 */
#include "room/gifts/CSignDlg.h"

#include "room/core/RoomMessages.h"
#include "room/gifts/GiftCatalogue.h"
#include "room/gifts/SealCatalogue.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/Singleton.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/SkinPaths.h"

BEGIN_MESSAGE_MAP(CSignDlg, CBaseSignDlg)
ON_WM_SIZE()
ON_COMMAND_RANGE(CSignDlg::kFirstTabId, CSignDlg::kFirstTabId + CSignDlg::kTabCount - 1, OnTab)
END_MESSAGE_MAP()

namespace {

constexpr UINT kUserInfoCaption = 10514;
constexpr WCHAR kTabStrip[] = u"btnToolTab.bmp";
constexpr WCHAR kSplitter[] = u"gifttabsplite.bmp";
constexpr int kTabStep = 35;
// The splitters sit in the middle of the tab row (which runs from y 30 to 54).
constexpr int kSplitterY = 36;

}  // namespace

CSignDlg::CSignDlg() : CBaseSignDlg(nullptr, kWidth, kHeight) {}
CSignDlg::~CSignDlg() = default;

BOOL CSignDlg::Create(CWnd* parent) {
  m_pRoom = parent;
  return CDialog::Create(kUserInfoTemplateId, parent);
}

// Falls back to the global skin root while the dialog has no root of its own.
CString CSignDlg::SealFilePath() const {
  const CString root = m_strSkinRoot.IsEmpty() ? GetSkinRootFolder() : m_strSkinRoot;
  return root + Singleton<CEnvConfig>::Instance()->GetSkinPath() + u"//sign/seal.xml";
}

BOOL CSignDlg::OnInitDialog() {
  CBaseSignDlg::OnInitDialog();
  m_skinPage.Set(2, 54, 4, 30, u"");
  // OnSize takes only y from this record; the grid's other measures follow from the client area.
  m_skinTab.Set(3, 30, 33, 24, kTabStrip);
  m_skinSplitter.Set(0, 0, 2, 12, kSplitter);
  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, kSplitter), m_bmpSplitter);

  // The grid must exist before LoadSeals runs, since ShowGroup does nothing without its window.
  m_page.Create(nullptr, u"sign page", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kPageId);
  m_page.m_nColumnWidth = CSignPage::kCellWidth;
  m_page.m_nRowHeight = CSignPage::kCellHeight;
  m_page.m_nLineStep = CSignPage::kScrollStep;
  m_page.SetOwner(this);
  m_page.ShowWindow(SW_SHOW);

  LoadSeals(SealFilePath());
  // Create runs this method, so a caption set by ShowForUser beforehand is replaced here.
  m_strCaption = LoadResString(kUserInfoCaption);
  // Posted so that the layout runs after creation; the tabs and the grid still have empty
  // rectangles. OnSize measures the client area itself, so the zero sizes do not affect their
  // placement.
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

// A failed read returns false and leaves the loaded groups untouched. On success the map is
// rebuilt, and a later group with the same index replaces the earlier one.
bool CSignDlg::LoadSeals(const CString& path) {
  const auto groups = ReadSealCatalogue(path);
  if (!groups) return false;
  m_groups.clear();
  for (size_t n = 0; n < groups->size(); ++n) {
    const SealGroup& group = (*groups)[n];
    m_groups[group.index] = group.seals;
    // Groups beyond the last tab, or read without a window, are stored but get no button. Tabs go
    // by position in the file while the map goes by the group's index, so the two must agree: the
    // third group needs index "2" for its tab to open it.
    if (n >= kTabCount || m_hWnd == nullptr) continue;
    CSkinButton& button = m_tabs[n];
    if (button.m_hWnd == nullptr)
      button.Create(u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this,
                    kFirstTabId + static_cast<UINT>(n));
    button.SetWindowText(group.type);
  }
  // Done separately because ShowGroup returns before pressing a tab when the grid or group "0" is
  // missing.
  PressTab(0);
  ShowGroup(u"0");
  return true;
}

// Visits all tabs so that the one pressed before is released.
void CSignDlg::PressTab(int index) {
  for (int i = 0; i < kTabCount; ++i) {
    CSkinButton& button = m_tabs[static_cast<size_t>(i)];
    if (button.m_hWnd == nullptr) continue;
    button.SetPressed(i == index);
    LoadButtonSkin(button, m_skinTab);
    button.Invalidate();
  }
}

void CSignDlg::ShowGroup(const CString& key) {
  if (m_page.m_hWnd == nullptr) return;
  // Saved under the old key before the key changes and the grid is cleared. Leaving "0" at 120 and
  // returning later restores 120; a group not yet visited starts at 0.
  m_scrollPos[m_currentKey] = m_page.m_nVertPos;
  m_currentKey = key;
  const auto group = m_groups.find(key);
  if (group == m_groups.end()) return;
  m_page.ClearItems();
  for (const GiftItem& seal : group->second) m_page.AddItem(seal);
  m_page.PostMessage(WM_SIZE, 0, 0);
  const auto kept = m_scrollPos.find(key);
  const int position = kept != m_scrollPos.end() ? kept->second : 0;
  // Sent, not posted, so the scroll is handled before the repaint is requested. The position
  // travels in the high word of wparam and so has 16 bits.
  m_page.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, position), 0);
  m_page.Invalidate();
  PressTab(GiftNumber32(key));
}

// The third tab has id kFirstTabId + 2 and gives the key "2".
void CSignDlg::OnTab(UINT id) {
  CString key;
  key.Format(u"%d", static_cast<int>(id - kFirstTabId));
  ShowGroup(key);
}

void CSignDlg::ShowForUser(const CString& idText, const CString& nick) {
  m_targetIdText = idText;
  if (nick.IsEmpty())
    m_strCaption.Format(u"给 (%s) 盖章", idText.GetString());
  else
    m_strCaption.Format(u"给 %s(%s) 盖章", nick.GetString(), idText.GetString());
  if (m_hWnd == nullptr) return;
  CRect band;
  GetClientRect(&band);
  // Only the caption changes, so only its band is redrawn.
  band.bottom = band.top + kCaptionBand;
  InvalidateRect(&band, FALSE);
}

LRESULT CSignDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ROOM_SEAL_REQUEST) {
    // The seal is the grid's copy, lent for this call.
    if (m_pRoom != nullptr && m_pRoom->m_hWnd != nullptr)
      m_pRoom->SendMessage(WM_ROOM_SEAL_REQUEST, 0, lparam);
    return 0;
  }
  return CBaseSignDlg::WindowProc(message, wparam, lparam);
}

void CSignDlg::OnSize(UINT type, int cx, int cy) {
  CBaseSignDlg::OnSize(type, cx, cy);
  CRect client;
  GetClientRect(&client);
  for (int i = 0; i < kTabCount; ++i) {
    CSkinButton& button = m_tabs[static_cast<size_t>(i)];
    if (button.m_hWnd != nullptr)
      button.MoveWindow(m_skinTab.x + kTabStep * i, m_skinTab.y, m_skinTab.width, m_skinTab.height,
                        TRUE);
  }
  if (m_page.m_hWnd != nullptr)
    m_page.MoveWindow(1, m_skinPage.y, client.Width() - 2, client.Height() - 2 - m_skinPage.y,
                      TRUE);
}

void CSignDlg::DrawContent(CDC* dc) {
  const HBITMAP splitter = static_cast<HBITMAP>(m_bmpSplitter.GetSafeHandle());
  if (splitter == nullptr) return;
  for (int i = 0; i + 1 < kTabCount; ++i) {
    // Tabs are created from the left without gaps, so the first missing one ends the row: three
    // tabs give two splitters, at x 36 and 71.
    if (m_tabs[static_cast<size_t>(i)].m_hWnd == nullptr ||
        m_tabs[static_cast<size_t>(i) + 1].m_hWnd == nullptr)
      break;
    DrawBitmap(dc->m_hDC, 36 + kTabStep * i, kSplitterY, m_skinSplitter.width,
               m_skinSplitter.height, splitter, 0, 0);
  }
}
