/*
 * Shares the list's width among weighted columns, draws the rows as grid cells and controls
 * divider drags. Column definitions gather in m_columns before the window exists; OnCreate turns
 * them into real columns and hands the titles, picture and height to the header object, which
 * takes over the list's own header control. From then on, drawing follows the live column widths,
 * and the header's notifications reach ResizeColumnPair through OnNotify.
 */
#include "ui/CSmpList.h"

#include <algorithm>

#include "shell/CFontCreator.h"

namespace {
constexpr COLORREF kOddRowColor = RGB(233, 235, 236);
constexpr COLORREF kGridColor = RGB(192, 192, 192);
constexpr int kMinColumnWidth = 5;
}  // namespace

BEGIN_MESSAGE_MAP(CSmpList, CListCtrl)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_NCCALCSIZE()
  ON_WM_MEASUREITEM()
  ON_WM_MEASUREITEM_REFLECT()
  ON_WM_DRAWITEM_REFLECT()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CSmpList::CSmpList() = default;
CSmpList::~CSmpList() = default;

BOOL CSmpList::SetColumns(LPCWSTR header_picture, int count, int row_height, int header_height,
                          BOOL resizable) {
  if (count < 1) return FALSE;  // no columns to divide the width among
  m_bResizable = resizable;
  m_header.m_bResizable = resizable;
  m_strHeaderPicture = header_picture ? header_picture : u"";
  // Whole-number shares: 3 columns get 33, 33 and 34. Above 100 columns the share is 0 and the
  // last column gets the full 100.
  const uint32_t share = 100u / static_cast<uint32_t>(count);
  for (int i = 0; i < count; ++i) {
    SmpColumnDef def{};
    CString title;
    title.Format(u"%d", i);
    // No terminator is copied; the zero-initialised def already supplies it.
    std::copy_n(title.GetString(), title.GetLength(), def.title);
    def.weight = share + (i == count - 1 ? 100u % static_cast<uint32_t>(count) : 0u);
    m_columns.push_back(def);
  }
  m_nHeaderHeight = header_height;
  m_nRowHeight = row_height;
  return TRUE;
}

// Changes a column definition, not a cell, and hides the base method of the same name. A live
// header keeps its title; SetColumnText changes that one.
void CSmpList::SetItemText(int column, uint32_t weight, LPCWSTR title) {
  if (weight == 0 || !title || column < 0 || column >= static_cast<int>(m_columns.size())) return;
  SmpColumnDef& def = m_columns[static_cast<size_t>(column)];
  size_t n = 0;
  while (n < 259 && title[n]) ++n;
  // Clearing the whole array first removes the tail of a longer old title and leaves a terminator
  // after at most 259 copied characters.
  std::fill(std::begin(def.title), std::end(def.title), 0);
  std::copy_n(title, n, def.title);
  def.weight = weight;
}

// Multiplies in 64 bits before dividing, so large weights do not overflow an int. Each width is
// rounded down, which can leave a few pixels unused: weights 33, 33 and 34 in 250 pixels give 82,
// 82 and 85, one short.
std::vector<int> CSmpList::ColumnWidthsFor(int client_width) const {
  unsigned long long sum = 0;
  for (const SmpColumnDef& def : m_columns) sum += def.weight;
  std::vector<int> widths;
  for (const SmpColumnDef& def : m_columns)
    widths.push_back(sum == 0 ? 0
                              : static_cast<int>(static_cast<long long>(client_width) *
                                                 static_cast<long long>(def.weight) /
                                                 static_cast<long long>(sum)));
  return widths;
}

int CSmpList::SetItems(const std::vector<CString>& texts) {
  if (!m_hWnd || texts.empty()) return -1;
  const int row = InsertItem(GetItemCount(), texts[0].GetString());
  if (row < 0) return -1;
  // Surplus texts are dropped and missing ones leave their cells empty. Column 0 was already
  // filled by InsertItem, so the loop starts at 1.
  const int columns = std::min(static_cast<int>(m_columns.size()), static_cast<int>(texts.size()));
  for (int c = 1; c < columns; ++c) CListCtrl::SetItemText(row, c, texts[static_cast<size_t>(c)].GetString());
  return row;
}

void CSmpList::ClearRows() {
  // Deleting from the end keeps the indexes of the remaining rows valid.
  for (int i = GetItemCount() - 1; i >= 0; --i) DeleteItem(i);
}

void CSmpList::SetColumnText(int column, LPCWSTR title) {
  // The header's titles are filled in OnCreate, so a call before that finds no column and does
  // nothing.
  if (column < 0 || column >= static_cast<int>(m_header.m_titles.size())) return;
  m_header.m_titles[static_cast<size_t>(column)] = title ? title : u"";
  if (m_hWnd) Invalidate();
  if (m_header.m_hWnd) m_header.Invalidate();
}

int CSmpList::ResizeColumnPair(int column, int width) {
  const int count = m_header.m_hWnd ? m_header.GetItemCount() : 0;
  if (column < 0 || column >= count - 1) return 0;
  const int b = GetColumnWidth(column), d = GetColumnWidth(column + 1);
  // Both limits are exclusive. For a pair of 100 and 80, a width of 120 passes (5 < 120 < 175) and
  // the neighbour gets 60, keeping the total at 180.
  if (!(kMinColumnWidth < width && width < b + d - kMinColumnWidth)) return 0;
  SetColumnWidth(column + 1, b + d - width);
  SetColumnWidth(column, width);
  return 1;
}

int CSmpList::OnCreate(LPCREATESTRUCT cs) {
  if (CListCtrl::OnCreate(cs) == -1) return -1;
  // The header is ours before the styles make the list lay it out.
  if (CHeaderCtrl* header = GetHeaderCtrl()) m_header.SubclassWindow(header->m_hWnd);
  m_header.LoadBackground(m_strHeaderPicture);
  m_header.m_fHeight = static_cast<float>(m_nHeaderHeight);
  m_header.m_bResizable = m_bResizable;
  ModifyStyle(0, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOLABELWRAP | LVS_OWNERDRAWFIXED | LVS_NOSORTHEADER);
  SetExtendedStyle(GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  // Titles are added in column order because the header looks them up by item index.
  for (const SmpColumnDef& def : m_columns) m_header.m_titles.emplace_back(def.title);
  CRect client;
  GetClientRect(&client);
  const std::vector<int> widths = ColumnWidthsFor(client.Width());
  for (size_t i = 0; i < m_columns.size(); ++i) {
    LVCOLUMNW col{};
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM | LVCF_ORDER;
    col.fmt = LVCFMT_LEFT;
    col.cx = widths[i];
    col.pszText = m_columns[i].title;
    col.iSubItem = static_cast<int>(i);
    col.iOrder = static_cast<int>(i);
    InsertColumn(static_cast<int>(i), &col);
  }
  return 0;
}

void CSmpList::OnSize(UINT type, int cx, int cy) {
  CListCtrl::OnSize(type, cx, cy);
  // Once a layout has given some column a width, later resizes leave the columns alone, so dragged
  // widths survive. While every width comes out as 0, the flag stays clear and the next resize
  // tries again.
  if (m_bWidthsSet) return;
  CRect client;
  GetClientRect(&client);
  const std::vector<int> widths = ColumnWidthsFor(client.Width());
  for (size_t i = 0; i < widths.size(); ++i) {
    SetColumnWidth(static_cast<int>(i), widths[i]);
    if (widths[i] != 0) m_bWidthsSet = TRUE;
  }
}

void CSmpList::OnNcCalcSize(BOOL calc_valid_rects, NCCALCSIZE_PARAMS* params) {
  // The style must go before the base computes the client area, or room would be kept for the bar.
  ModifyStyle(WS_HSCROLL, 0, 0);  // never a horizontal scroll bar
  CListCtrl::OnNcCalcSize(calc_valid_rects, params);
}

void CSmpList::OnDestroy() {}

void CSmpList::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  // A row height of 0 keeps the height the system proposed.
  if (mis && m_nRowHeight != 0) mis->itemHeight = static_cast<UINT>(m_nRowHeight);
}

BOOL CSmpList::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(lparam);
  if (nm && m_header.m_hWnd && nm->hwndFrom == m_header.m_hWnd) {
    auto* header = reinterpret_cast<NMHEADERW*>(lparam);
    switch (nm->code) {
      case HDN_BEGINTRACKA:
      case HDN_BEGINTRACKW:
        // A TRUE result refuses the drag before it starts; resizable columns go on to the base
        // handling.
        if (!m_bResizable) {
          if (result) *result = TRUE;
          return TRUE;
        }
        break;
      case HDN_TRACKA:
      case HDN_TRACKW: {
        // A drag step without item data or outside the limits changes nothing, and the TRUE result
        // then ends the tracking.
        const bool done = header->pitem && ResizeColumnPair(header->iItem, header->pitem->cxy);
        if (result) *result = done ? FALSE : TRUE;
        return TRUE;
      }
      case HDN_DIVIDERDBLCLICKA:
      case HDN_DIVIDERDBLCLICKW:
        // Answered here without the base, so a double click on a divider does not fit the column
        // to its content.
        if (result) *result = TRUE;
        return TRUE;
      default: break;
    }
  }
  return CListCtrl::OnNotify(wparam, lparam, result);
}

void CSmpList::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (!dis || dis->itemID == static_cast<UINT>(-1)) return;
  CDC* dc = CDC::FromHandle(dis->hDC);
  const int row = static_cast<int>(dis->itemID);
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  COLORREF row_color = row % 2 == 0 ? ::GetSysColor(COLOR_WINDOW) : kOddRowColor;
  COLORREF text_color = ::GetSysColor(COLOR_WINDOWTEXT);
  if (selected) {
    row_color = ::GetSysColor(COLOR_HIGHLIGHT);
    text_color = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  // RestoreDC at the end takes the local pen and brush out of the DC before they are destroyed.
  const int saved = dc->SaveDC();
  dc->SelectObject(Singleton<CFontCreator>::Instance()->GetFont());
  CPen pen(PS_SOLID, 1, kGridColor);
  CBrush brush(row_color);
  dc->SelectObject(&pen);
  dc->SelectObject(&brush);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(text_color);
  const CRect item(dis->rcItem);
  const int columns = m_header.m_hWnd ? m_header.GetItemCount() : 0;
  int left = item.left;
  for (int c = 0; c < columns; ++c) {
    const int right = left + GetColumnWidth(c);
    // Starting one pixel left and above makes neighbours share a line: Rectangle leaves out its
    // right edge, so a cell ending at 50 draws its border at 49, where the next cell's left border
    // also falls.
    dc->Rectangle(left - 1, item.top - 1, right, item.bottom);
    CRect text_box(left + 3, item.top + 3, right, item.bottom);
    const CString text = GetItemText(row, c);
    dc->DrawText(text.GetString(), text.GetLength(), &text_box, DT_SINGLELINE | DT_NOPREFIX | DT_WORD_ELLIPSIS);
    left = right;
  }
  dc->RestoreDC(saved);
}
