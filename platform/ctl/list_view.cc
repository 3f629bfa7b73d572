// The "SysListView32" window procedure and its model (report view).
#include <algorithm>
#include <vector>

#include "platform/ctl/CListCtrl.h"
#include "platform/ctl/complex_util.h"

namespace platform::ctl {
using namespace complex;
namespace {

constexpr UINT kHeaderId = 0;

// State of one list window, made at WM_NCCREATE and deleted at WM_NCDESTROY. The header child owns
// the columns, so their count and widths are asked of it by message each time; the rows own texts,
// state and the caller's param. Geometry starts from HeaderHeight, RowHeight and `top`, and
// painting and hit testing share these so that a click lands on the row drawn there.
struct ListView {
  HWND hwnd = nullptr;
  HWND header = nullptr;
  struct Row {
    std::vector<CString> texts;  // one per column; missing ones are empty
    UINT state = 0;
    LPARAM param = 0;
    int image = 0;
  };
  std::vector<Row> rows;
  // Index of the first row shown. ClampTop keeps it in range after deletes, scrolling and
  // resizing.
  int top = 0;
  DWORD ex_style = 0;
  COLORREF bk = GetSysColor(COLOR_WINDOW);
  HIMAGELIST images = nullptr;
  int row_height = 0;
  // Set when the size, style or font changes; the next RowHeight call then measures again.
  bool measure_due = true;
  int anchor = -1;

  DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
  // Checked before a caller's index reaches rows, since the vector does not check it.
  bool Valid(int i) const { return i >= 0 && i < static_cast<int>(rows.size()); }
  // Zero without a header; code that needs a text slot uses at least one column, so column 0 works
  // before any is inserted.
  int ColumnCount() const {
    return header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
  }
  int ColumnWidth(int c) const {
    HDITEMW hd{};
    hd.mask = HDI_WIDTH;
    if (!header || !SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(c),
                                 reinterpret_cast<LPARAM>(&hd)))
      return 0;
    return hd.cxy;
  }
  int TotalWidth() const {
    int w = 0;
    for (int c = 0; c < ColumnCount(); ++c) w += ColumnWidth(c);
    return w;
  }
  // Zero when the header is missing or hidden, so the rows then begin at the top of the client
  // area.
  int HeaderHeight() const {
    if (!header || !IsWindowVisible(header)) return 0;
    RECT rc{};
    GetWindowRect(header, &rc);
    return rc.bottom - rc.top;
  }

  void Layout() {
    if (!header) return;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    WINDOWPOS pos{};
    HDLAYOUT layout{&rc, &pos};
    // HDM_LAYOUT only works out where the header belongs inside rc; the SetWindowPos below moves
    // it there.
    if (!SendMessageW(header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout))) return;
    const bool hide = (Style() & LVS_NOCOLUMNHEADER) != 0;
    SetWindowPos(header, nullptr, pos.x, pos.y, pos.cx, hide ? 0 : pos.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | (hide ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
  }

  int RowHeight() {
    if (measure_due) {
      // Cleared before the parent is asked, so a parent that queries the list while answering
      // WM_MEASUREITEM does not start another measurement.
      measure_due = false;
      // Four pixels of spacing on top of the text: a text height of 16 gives rows of 20.
      row_height = MeasureText(ControlFont(hwnd), CString(u"Ag")).cy + 4;
      if (Style() & LVS_OWNERDRAWFIXED) {
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = ODT_LISTVIEW;
        mis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        // Filled in beforehand, so a parent that leaves the field alone keeps the height taken
        // from the font.
        mis.itemHeight = static_cast<UINT>(row_height);
        if (HWND parent = GetParent(hwnd))
          SendMessageW(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        if (mis.itemHeight > 0) row_height = static_cast<int>(mis.itemHeight);
      }
    }
    // At least 1, because PageRows and Hit divide by it.
    return std::max(1, row_height);
  }
  // Counts whole rows: a client height of 200 with a header of 24 and rows of 20 gives 176 / 20 =
  // 8. It is 1 even when not one fits, so paging still moves.
  int PageRows() {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return std::max(1, (rc.bottom - HeaderHeight()) / RowHeight());
  }
  // The last page stays full: 10 rows with 8 to a page allow a top of 0 to 2. When all rows fit,
  // top is 0.
  void ClampTop() {
    top = Clamp(top, 0, std::max(0, static_cast<int>(rows.size()) - PageRows()));
  }
  // In client coordinates. With top 3, a header of 24 and rows of 20, row 5 spans y 64 to 84; rows
  // above top get positions higher than the first shown. The width reaches the client's right edge
  // even when the columns end sooner.
  RECT RowRect(int i) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const int y = HeaderHeight() + (i - top) * RowHeight();
    return RECT{0, y, std::max(static_cast<int>(rc.right), TotalWidth()), y + RowHeight()};
  }
  // Left edges are the summed widths of the columns before, starting at x 0, as there is no
  // sideways scrolling.
  RECT CellRect(int i, int column) {
    RECT r = RowRect(i);
    int x = 0;
    for (int c = 0; c < column; ++c) x += ColumnWidth(c);
    r.left = x;
    r.right = x + ColumnWidth(column);
    return r;
  }
  // The reverse of RowRect: with top 3, a header of 24 and rows of 20, y 70 gives 3 + 46 / 20 =
  // row 5. Returns -1 with LVHT_NOWHERE over the header, outside the client area or below the last
  // row. Both out pointers may be null.
  int Hit(POINT pt, UINT* flags, int* sub_item) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    if (flags) *flags = LVHT_NOWHERE;
    if (sub_item) *sub_item = -1;
    if (pt.x < 0 || pt.y < HeaderHeight() || pt.x >= rc.right || pt.y >= rc.bottom) return -1;
    const int i = top + (pt.y - HeaderHeight()) / RowHeight();
    if (!Valid(i)) return -1;
    const int total = TotalWidth();
    // To the right of the last column a row is hit only with full-row selection; *sub_item then
    // stays -1.
    if (pt.x >= total && !(ex_style & LVS_EX_FULLROWSELECT)) return -1;
    if (flags) *flags = LVHT_ONITEMLABEL;
    if (sub_item) {
      int x = 0;
      for (int c = 0; c < ColumnCount(); ++c) {
        // x is the right edge of column c. With widths of 50 and 80, a point at 60 is not below 50
        // but is below 130, so it is column 1.
        x += ColumnWidth(c);
        if (pt.x < x) {
          *sub_item = c;
          break;
        }
      }
    }
    return i;
  }

  // Changes one row's state bits and tells the parent; SetState adds the rules between rows. The
  // index must be valid. Returns false only when the parent refuses.
  bool ChangeState(int i, UINT state, UINT mask) {
    Row& row = rows[static_cast<size_t>(i)];
    // Bits outside mask keep their value: a focused row given LVIS_SELECTED in both state and mask
    // ends up with both.
    const UINT next = (row.state & ~mask) | (state & mask);
    // No notification when nothing changes, which lets callers clear all the other rows without
    // flooding the parent.
    if (next == row.state) return true;
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.uOldState = row.state;
    nm.uNewState = next;
    nm.uChanged = LVIF_STATE;
    nm.lParam = row.param;
    // A nonzero answer to LVN_ITEMCHANGING forbids the change, so it must be sent before the state
    // is stored.
    if (NotifyParent(hwnd, LVN_ITEMCHANGING, &nm.hdr)) return false;
    row.state = next;
    NotifyParent(hwnd, LVN_ITEMCHANGED, &nm.hdr);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }
  bool SetState(int i, UINT state, UINT mask) {
    // Index -1 means every row. ChangeState stands before `&& ok` so that a refusal by one row
    // does not stop the rest.
    if (i == -1) {
      bool ok = true;
      for (int k = 0; k < static_cast<int>(rows.size()); ++k) ok = ChangeState(k, state, mask) && ok;
      return ok;
    }
    if (!Valid(i)) return false;
    // Only one row carries the focus; a single-selection list keeps one selected row.
    if ((mask & state & LVIS_FOCUSED) != 0)
      for (int k = 0; k < static_cast<int>(rows.size()); ++k)
        if (k != i) ChangeState(k, 0, LVIS_FOCUSED);
    // mask & state is nonzero only when the bit is being turned on; clearing a bit leaves the
    // other rows alone.
    if ((mask & state & LVIS_SELECTED) != 0 && (Style() & LVS_SINGLESEL))
      for (int k = 0; k < static_cast<int>(rows.size()); ++k)
        if (k != i) ChangeState(k, 0, LVIS_SELECTED);
    return ChangeState(i, state, mask);
  }

  int Insert(const LVITEMW* in) {
    // Only whole rows are inserted; the texts of further columns are set afterwards through
    // SetItem or LVM_SETITEMTEXTW.
    if (!in || in->iSubItem != 0) return -1;
    // An index past the end appends: 99 in a list of 3 rows becomes 3. The index really used is
    // returned.
    const int index = Clamp(in->iItem, 0, static_cast<int>(rows.size()));
    Row row;
    // At least one slot, so texts[0] exists even before the first column does.
    row.texts.resize(static_cast<size_t>(std::max(1, ColumnCount())));
    if ((in->mask & LVIF_TEXT) && in->pszText) row.texts[0] = in->pszText;
    if (in->mask & LVIF_PARAM) row.param = in->lParam;
    if (in->mask & LVIF_IMAGE) row.image = in->iImage;
    // Stored directly: a new row's first state sends no LVN_ITEMCHANGING, just the LVN_INSERTITEM
    // below.
    if (in->mask & LVIF_STATE) row.state = in->state & in->stateMask;
    rows.insert(rows.begin() + index, std::move(row));
    NMLISTVIEW nm{};
    nm.iItem = index;
    NotifyParent(hwnd, LVN_INSERTITEM, &nm.hdr);
    InvalidateRect(hwnd, nullptr, TRUE);
    return index;
  }
  bool Delete(int i) {
    if (!Valid(i)) return false;
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.lParam = rows[static_cast<size_t>(i)].param;
    // Sent while the row is still there, so the parent can look it up and release what its param
    // refers to.
    NotifyParent(hwnd, LVN_DELETEITEM, &nm.hdr);
    rows.erase(rows.begin() + i);
    ClampTop();
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }
  bool DeleteAll() {
    NMLISTVIEW nm{};
    nm.iItem = -1;
    // A nonzero answer asks for no LVN_DELETEITEM per row.
    const bool quiet = NotifyParent(hwnd, LVN_DELETEALLITEMS, &nm.hdr) != 0;
    // Goes from the last row to the first, so the indexes reported to the parent stay right for
    // the rows that remain.
    while (!rows.empty()) {
      if (quiet) {
        rows.pop_back();
      } else {
        Delete(static_cast<int>(rows.size()) - 1);
      }
    }
    top = 0;
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }
  // The text slot of a cell, or null when the row or column does not exist. The pointer goes into
  // the row's vector, so use it before rows or columns are added or removed.
  CString* Text(int i, int sub) {
    if (!Valid(i) || sub < 0 || sub >= std::max(1, ColumnCount())) return nullptr;
    auto& texts = rows[static_cast<size_t>(i)].texts;
    // A row may hold fewer texts than there are columns; the missing ones are made here on first
    // use.
    if (static_cast<int>(texts.size()) <= sub) texts.resize(static_cast<size_t>(sub) + 1);
    return &texts[static_cast<size_t>(sub)];
  }
  // `size` counts the terminating zero: "hello" into 4 characters gives "hel" and returns 3.
  // Without a buffer nothing is written and 0 is returned.
  static int CopyOut(const CString& text, LPWSTR out, int size) {
    if (!out || size <= 0) return 0;
    const int n = std::min(text.GetLength(), size - 1);
    std::copy_n(text.GetString(), n, out);
    out[n] = 0;
    return n;
  }
  bool GetItem(LVITEMW* out) {
    if (!out || !Valid(out->iItem)) return false;
    const Row& row = rows[static_cast<size_t>(out->iItem)];
    if (out->mask & LVIF_TEXT) {
      // iSubItem matters for the text alone; param, image and state belong to the whole row.
      CString* text = Text(out->iItem, out->iSubItem);
      if (!text) return false;
      CopyOut(*text, out->pszText, out->cchTextMax);
    }
    if (out->mask & LVIF_PARAM) out->lParam = row.param;
    if (out->mask & LVIF_IMAGE) out->iImage = row.image;
    if (out->mask & LVIF_STATE) out->state = row.state & out->stateMask;
    return true;
  }
  bool SetItem(const LVITEMW* in) {
    if (!in || !Valid(in->iItem)) return false;
    if (in->mask & LVIF_TEXT) {
      CString* text = Text(in->iItem, in->iSubItem);
      if (!text) return false;
      *text = in->pszText ? in->pszText : u"";
    }
    Row& row = rows[static_cast<size_t>(in->iItem)];
    if (in->mask & LVIF_PARAM) row.param = in->lParam;
    if (in->mask & LVIF_IMAGE) row.image = in->iImage;
    // Goes through SetState, so the parent is notified and the rules for focus and single
    // selection hold.
    if (in->mask & LVIF_STATE) SetState(in->iItem, in->state, in->stateMask);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }
  // Searches after `start`, so -1 begins with the first row. With both flags a row must match
  // both; with neither, the next row is returned.
  int Next(int start, UINT flags) {
    for (int i = start + 1; i < static_cast<int>(rows.size()); ++i) {
      const UINT s = rows[static_cast<size_t>(i)].state;
      if ((flags & LVNI_SELECTED) && !(s & LVIS_SELECTED)) continue;
      if ((flags & LVNI_FOCUSED) && !(s & LVIS_FOCUSED)) continue;
      return i;
    }
    return -1;
  }

  int InsertColumn(int index, const LVCOLUMNW* col) {
    if (!col || !header) return -1;
    HDITEMW hd{};
    hd.mask = HDI_FORMAT | HDI_WIDTH;
    // The low two bits hold the alignment, with the same values in the list's and the header's
    // formats; other format bits are dropped.
    hd.fmt = (col->mask & LVCF_FMT) ? (col->fmt & 3) : HDF_LEFT;
    hd.cxy = (col->mask & LVCF_WIDTH) ? col->cx : 50;
    if ((col->mask & LVCF_TEXT) && col->pszText) {
      hd.mask |= HDI_TEXT;
      hd.pszText = col->pszText;
    }
    // The header decides the final position, so the texts below are shifted by its answer, not by
    // the index asked for.
    const int at = static_cast<int>(SendMessageW(header, HDM_INSERTITEMW, static_cast<WPARAM>(index),
                                                 reinterpret_cast<LPARAM>(&hd)));
    if (at < 0) return -1;
    // Texts follow their columns: a column inserted before others shifts their texts right.
    for (auto& row : rows)
      if (at > 0 && at <= static_cast<int>(row.texts.size()))
        row.texts.insert(row.texts.begin() + at, CString());
    InvalidateRect(hwnd, nullptr, TRUE);
    return at;
  }

  void Paint(HDC dc) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    HBRUSH bg = CreateSolidBrush(bk);
    FillRect(dc, &rc, bg);
    DeleteObject(bg);
    const bool owner_draw = (Style() & LVS_OWNERDRAWFIXED) != 0;
    const bool focus = GetFocus() == hwnd;
    // Without the focus the selection is hidden unless the style asks for it, which is why focus
    // changes repaint the list.
    const bool show_sel = focus || (Style() & LVS_SHOWSELALWAYS);
    HGDIOBJ old_font = SelectObject(dc, ControlFont(hwnd));
    SetBkMode(dc, TRANSPARENT);
    for (int i = top; i < static_cast<int>(rows.size()); ++i) {
      RECT row_rect = RowRect(i);
      // Rows run downwards, so the first one below the client area ends the loop.
      if (row_rect.top >= rc.bottom) break;
      const Row& row = rows[static_cast<size_t>(i)];
      const bool sel = (row.state & LVIS_SELECTED) && show_sel;
      if (owner_draw) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_LISTVIEW;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        dis.itemID = static_cast<UINT>(i);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (sel ? ODS_SELECTED : 0) | ((row.state & LVIS_FOCUSED) && focus ? ODS_FOCUS : 0);
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = row_rect;
        dis.itemData = static_cast<ULONG_PTR>(row.param);
        // The parent may change font, colours or clipping while it draws; restoring the DC keeps
        // that out of the next row.
        const int saved = SaveDC(dc);
        if (HWND parent = GetParent(hwnd))
          SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        RestoreDC(dc, saved);
        // An owner-drawn row is left wholly to the parent: no highlight, texts or grid lines from
        // here.
        continue;
      }
      if (sel) {
        HBRUSH hl = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
        RECT fill = row_rect;
        // Without full-row selection the highlight covers column 0 only, matching cell_sel below,
        // which picks the text colour.
        if (!(ex_style & LVS_EX_FULLROWSELECT)) fill.right = fill.left + ColumnWidth(0);
        FillRect(dc, &fill, hl);
        DeleteObject(hl);
      }
      for (int c = 0; c < ColumnCount(); ++c) {
        RECT cell = CellRect(i, c);
        const bool cell_sel = sel && (c == 0 || (ex_style & LVS_EX_FULLROWSELECT));
        SetTextColor(dc, GetSysColor(cell_sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        if (c < static_cast<int>(row.texts.size())) {
          // Four pixels are kept free on each side, so neighbouring texts do not touch.
          RECT t{cell.left + 4, cell.top, cell.right - 4, cell.bottom};
          const CString& text = row.texts[static_cast<size_t>(c)];
          DrawTextW(dc, text.GetString(), text.GetLength(), &t,
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        if (ex_style & LVS_EX_GRIDLINES) {
          HBRUSH grid = CreateSolidBrush(RGB(192, 192, 192));
          RECT right{cell.right - 1, cell.top, cell.right, cell.bottom};
          RECT bottom{cell.left, cell.bottom - 1, cell.right, cell.bottom};
          FillRect(dc, &right, grid);
          FillRect(dc, &bottom, grid);
          DeleteObject(grid);
        }
      }
    }
    // The DC may belong to the caller, so its own font is put back.
    SelectObject(dc, old_font);
  }
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it.
ListView* ListOf(HWND hwnd) { return static_cast<ListView*>(ControlState(hwnd)); }

LRESULT ListProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  ListView* l = ListOf(hwnd);
  if (message == WM_NCCREATE) {
    l = new ListView;
    l->hwnd = hwnd;
    SetControlState(hwnd, l);
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  // Windows can send messages before WM_NCCREATE, such as WM_GETMINMAXINFO; they get default
  // handling.
  if (!l) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_NCDESTROY:
      // Cleared before the delete, so a message arriving during the default handling finds no
      // state rather than a deleted one.
      SetControlState(hwnd, nullptr);
      delete l;
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case WM_CREATE: {
      RegisterHeaderClass();
      l->header = CreateWindowExW(0, WC_HEADERW, nullptr, WS_CHILD | WS_VISIBLE | HDS_BUTTONS, 0,
                                  0, 0, 0, hwnd, reinterpret_cast<HMENU>(kHeaderId), nullptr,
                                  nullptr);
      // Returning -1 from WM_CREATE makes creation of the list window fail.
      if (!l->header) return -1;
      l->Layout();
      return 0;
    }
    case WM_SIZE:
      // The header is placed first, because ClampTop counts the rows that fit beneath it.
      l->Layout();
      l->measure_due = true;
      l->ClampTop();
      return 0;
    case WM_STYLECHANGED:
      l->measure_due = true;
      l->Layout();
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETFONT:
      DefWindowProcW(hwnd, message, wparam, lparam);
      // The header gets the same font, then Layout runs again because its height may follow the
      // font.
      if (l->header) SendMessageW(l->header, WM_SETFONT, wparam, lparam);
      l->measure_due = true;
      l->Layout();
      return 0;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lparam);
      if (!hdr || hdr->hwndFrom != l->header) return 0;
      // Header notifications reach the list's parent as they are, and its answer counts.
      LRESULT answer = 0;
      if (HWND parent = GetParent(hwnd)) answer = SendMessageW(parent, WM_NOTIFY, wparam, lparam);
      // A changed column width moves the cells, whose places are read from the header when
      // painting.
      if (hdr->code == HDN_ITEMCHANGEDW) InvalidateRect(hwnd, nullptr, TRUE);
      return answer;
    }
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(l->header);
    case LVM_GETBKCOLOR: return l->bk;
    case LVM_SETBKCOLOR:
      l->bk = static_cast<COLORREF>(lparam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(l->images);
    case LVM_SETIMAGELIST: {
      // The previous image list goes back to the caller; the list does not destroy either one, so
      // the caller keeps ownership.
      HIMAGELIST old = l->images;
      l->images = reinterpret_cast<HIMAGELIST>(lparam);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETITEMCOUNT: return static_cast<LRESULT>(l->rows.size());
    case LVM_INSERTITEMW: return l->Insert(reinterpret_cast<LVITEMW*>(lparam));
    case LVM_DELETEITEM: return l->Delete(static_cast<int>(wparam));
    case LVM_DELETEALLITEMS: return l->DeleteAll();
    case LVM_GETITEMW: return l->GetItem(reinterpret_cast<LVITEMW*>(lparam));
    case LVM_SETITEMW: return l->SetItem(reinterpret_cast<LVITEMW*>(lparam));
    case LVM_GETITEMTEXTW: {
      auto* item = reinterpret_cast<LVITEMW*>(lparam);
      if (!item) return 0;
      // The row comes in wparam; from the structure only the column, buffer and buffer size are
      // used.
      CString* text = l->Text(static_cast<int>(wparam), item->iSubItem);
      return text ? ListView::CopyOut(*text, item->pszText, item->cchTextMax) : 0;
    }
    case LVM_SETITEMTEXTW: {
      auto* item = reinterpret_cast<LVITEMW*>(lparam);
      if (!item) return FALSE;
      CString* text = l->Text(static_cast<int>(wparam), item->iSubItem);
      if (!text) return FALSE;
      *text = item->pszText ? item->pszText : u"";
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<LVITEMW*>(lparam);
      return item && l->SetState(static_cast<int>(static_cast<intptr_t>(wparam)), item->state,
                                 item->stateMask);
    }
    case LVM_GETITEMSTATE: {
      const int i = static_cast<int>(wparam);
      return l->Valid(i) ? static_cast<LRESULT>(l->rows[static_cast<size_t>(i)].state &
                                                static_cast<UINT>(lparam))
                         : 0;
    }
    case LVM_GETNEXTITEM:
      return l->Next(static_cast<int>(static_cast<intptr_t>(wparam)), static_cast<UINT>(lparam));
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(l->rows.begin(), l->rows.end(),
                           [](const ListView::Row& r) { return (r.state & LVIS_SELECTED) != 0; });
    case LVM_GETITEMRECT:
    case LVM_GETSUBITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lparam);
      const int i = static_cast<int>(wparam);
      if (!r || !l->Valid(i)) return FALSE;
      // On entry the rectangle carries arguments: top is the column and left the part wanted.
      // Column 0 is handled below like a plain item.
      if (message == LVM_GETSUBITEMRECT && r->top > 0) {
        if (r->top >= l->ColumnCount()) return FALSE;
        *r = l->CellRect(i, r->top);
        return TRUE;
      }
      // Read before *r is overwritten with the result.
      const int code = r->left;
      *r = code == LVIR_LABEL ? l->CellRect(i, 0) : l->RowRect(i);
      // RowRect reaches at least to the client's edge; the bounds end with the columns. With 300
      // of columns in a client 500 wide, right becomes 300.
      if (code == LVIR_BOUNDS) r->right = r->left + std::max(l->TotalWidth(), 0);
      return TRUE;
    }
    case LVM_HITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lparam);
      if (!info) return -1;
      info->iItem = l->Hit(info->pt, &info->flags, &info->iSubItem);
      return info->iItem;
    }
    case LVM_ENSUREVISIBLE: {
      const int i = static_cast<int>(wparam);
      if (!l->Valid(i)) return FALSE;
      if (i < l->top) l->top = i;
      // Scrolls just far enough to make the row the last one shown: with 8 to a page, row 10 gives
      // top 3, showing rows 3 to 10.
      if (i >= l->top + l->PageRows()) l->top = i - l->PageRows() + 1;
      l->ClampTop();
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETTOPINDEX: return l->top;
    case LVM_GETCOUNTPERPAGE: return l->PageRows();
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = l->ex_style;
      // A mask of zero means that every bit is replaced; otherwise bits outside the mask are kept.
      const DWORD mask = wparam ? static_cast<DWORD>(wparam) : 0xFFFFFFFFu;
      l->ex_style = (old & ~mask) | (static_cast<DWORD>(lparam) & mask);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return l->ex_style;
    case LVM_INSERTCOLUMNW:
      return l->InsertColumn(static_cast<int>(wparam), reinterpret_cast<LVCOLUMNW*>(lparam));
    case LVM_DELETECOLUMN: {
      const int c = static_cast<int>(wparam);
      // The header goes first; if it refuses, the texts stay untouched and still match the
      // columns.
      if (!l->header || !SendMessageW(l->header, HDM_DELETEITEM, wparam, 0)) return FALSE;
      for (auto& row : l->rows)
        if (c < static_cast<int>(row.texts.size()) && row.texts.size() > 1)
          row.texts.erase(row.texts.begin() + c);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: return l->ColumnWidth(static_cast<int>(wparam));
    case LVM_SETCOLUMNWIDTH: {
      HDITEMW hd{};
      hd.mask = HDI_WIDTH;
      // The low word is read as signed, so 0xFFFF is -1 and becomes a width of 0 instead of 65535.
      hd.cxy = std::max(0, static_cast<int>(static_cast<SHORT>(LOWORD(lparam))));
      return l->header && SendMessageW(l->header, HDM_SETITEMW, wparam, reinterpret_cast<LPARAM>(&hd));
    }
    case LVM_GETCOLUMNW:
    case LVM_SETCOLUMNW: {
      auto* col = reinterpret_cast<LVCOLUMNW*>(lparam);
      if (!col || !l->header) return FALSE;
      HDITEMW hd{};
      if (col->mask & LVCF_WIDTH) hd.mask |= HDI_WIDTH;
      if (col->mask & LVCF_FMT) hd.mask |= HDI_FORMAT;
      if (col->mask & LVCF_TEXT) hd.mask |= HDI_TEXT;
      // Filled in for reading too: fields the mask does not ask for come back through the copies
      // below with the caller's own values. Text is read straight into the caller's buffer.
      hd.cxy = col->cx;
      hd.fmt = col->fmt;
      hd.pszText = col->pszText;
      hd.cchTextMax = col->cchTextMax;
      const UINT op = message == LVM_GETCOLUMNW ? HDM_GETITEMW : HDM_SETITEMW;
      if (!SendMessageW(l->header, op, wparam, reinterpret_cast<LPARAM>(&hd))) return FALSE;
      col->cx = hd.cxy;
      col->fmt = hd.fmt;
      if (col->mask & LVCF_SUBITEM) col->iSubItem = static_cast<int>(wparam);
      if (message == LVM_SETCOLUMNW) InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      UINT flags = 0;
      const int i = l->Hit(pt, &flags, nullptr);
      if (i >= 0) {
        // Ctrl has no effect in a single-selection list, where a click simply selects.
        const bool ctrl = (wparam & MK_CONTROL) && !(l->Style() & LVS_SINGLESEL);
        if (ctrl) {
          const UINT s = l->rows[static_cast<size_t>(i)].state;
          // Ctrl toggles: both bits are in the mask, so leaving LVIS_SELECTED out of the state
          // clears it, while the focus moves to the row either way.
          l->SetState(i, (s & LVIS_SELECTED) ? LVIS_FOCUSED : LVIS_SELECTED | LVIS_FOCUSED,
                      LVIS_SELECTED | LVIS_FOCUSED);
        } else {
          // The other rows are deselected first; ChangeState notifies only for those that were
          // selected.
          for (int k = 0; k < static_cast<int>(l->rows.size()); ++k)
            if (k != i) l->ChangeState(k, 0, LVIS_SELECTED);
          l->SetState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
      }
      NMHDR hdr{};
      // Sent for clicks on empty space too, and after the selection has changed, so the parent
      // reads the new state.
      NotifyParent(hwnd, message == WM_LBUTTONDOWN ? NM_CLICK : NM_DBLCLK, &hdr);
      return 0;
    }
    case WM_RBUTTONDOWN: {
      NMHDR hdr{};
      NotifyParent(hwnd, NM_RCLICK, &hdr);
      return 0;
    }
    case WM_KEYDOWN: {
      // -1 when no row has the focus: Down then goes to row 0, while Up gives -2, which Valid
      // rejects.
      const int cur = l->Next(-1, LVNI_FOCUSED);
      int next = cur;
      if (wparam == VK_DOWN) next = cur + 1;
      if (wparam == VK_UP) next = cur - 1;
      if (next != cur && l->Valid(next)) {
        for (int k = 0; k < static_cast<int>(l->rows.size()); ++k)
          if (k != next) l->ChangeState(k, 0, LVIS_SELECTED);
        l->SetState(next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        SendMessageW(hwnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(next), FALSE);
      }
      return 0;
    }
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
      l->top = message == WM_VSCROLL ? TopRowAfterScroll(l->top, wparam, l->PageRows())
                                       : TopRowAfterWheel(l->top, wparam);
      // The new top may lie beyond either end, so it is brought back into range before painting.
      l->ClampTop();
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    // Inside a dialog this brings the arrow keys to WM_KEYDOWN instead of moving the focus to
    // another control.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // A DC in wparam belongs to the sender and is drawn on directly; BeginPaint and EndPaint are
      // used as a pair only without one.
      HDC dc = wparam ? reinterpret_cast<HDC>(wparam) : BeginPaint(hwnd, &ps);
      l->Paint(dc);
      if (!wparam) EndPaint(hwnd, &ps);
      return 0;
    }
    // Paint fills the whole client area itself, so erasing beforehand would only cause flicker.
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

bool RegisterListViewClass() {
  // The header class comes first, since each list creates a header child; if that fails, the list
  // class is not registered.
  return RegisterHeaderClass() && RegisterComplexClass(WC_LISTVIEWW, ListProc);
}

}  // namespace platform::ctl
