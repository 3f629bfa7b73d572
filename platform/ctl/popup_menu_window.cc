/*
 * Shows a popup menu in windows of its own and runs a nested message loop until a command is
 * chosen or the menu is dismissed. One tracker on the stack holds the open levels, the first menu
 * at the front and an open submenu after its parent; a global pointer lets the window procedure
 * find the level it has to paint. Mouse and key messages are taken out of the loop and turned into
 * lit rows, opened or closed levels and at last a chosen id. The first level holds the mouse
 * capture and stays in the list while the loop runs.
 */
#include "platform/ctl/popup_menu_window.h"

#include <algorithm>
#include <vector>

#include "platform/base/CString.h"
#include "platform/ctl/control_util.h"
#include "platform/gdi/gdi.h"
#include "platform/wnd/input.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/wnd.h"

namespace platform::ctl {
namespace {

constexpr WCHAR kClassName[] = u"#PopupMenuWindow";
constexpr int kRowHeight = 22;
constexpr int kSeparatorHeight = 7;
constexpr int kBorder = 3;
constexpr int kSideMargin = 24;  // the check mark on the left, the submenu arrow on the right
constexpr int kMinWidth = 120;
constexpr COLORREF kFace = RGB(250, 250, 250);
constexpr COLORREF kFrame = RGB(150, 150, 150);
constexpr COLORREF kLight = RGB(51, 153, 255);

// `top` counts from the window's upper edge, border included. A row that opens a submenu has id 0,
// so the id means something only when `sub` is null.
struct Row {
  UINT id = 0;
  HMENU sub = nullptr;
  UINT state = 0;
  CString label;        // the text before a tab, '&' marks removed
  CString accelerator;  // the text after a tab
  int top = 0;
  int height = kRowHeight;
  bool separator() const { return (state & MF_SEPARATOR) != 0; }
  // A separator counts as disabled, so neither a click nor Enter can choose it.
  bool enabled() const { return (state & (MF_GRAYED | MF_DISABLED)) == 0 && !separator(); }
};

struct Level {
  HMENU menu = nullptr;
  HWND hwnd = nullptr;
  std::vector<Row> rows;
  // Index of the lit row, -1 for none; a disabled row can be lit too.
  int hot = -1;
};

struct Tracker {
  PopupRequest request;
  std::vector<Level> levels;
  UINT chosen = 0;
  bool done = false;
  // A button release chooses only after the mouse moved or a button went down in the menu, so
  // the release of the click that opened the menu chooses nothing.
  bool armed = false;
  // The cursor position when the menu opened; a move message that reports this same point does not
  // arm the menu.
  POINT opened_at{};
};

// Set while a menu is tracked: it gives MenuProc its data and makes a second menu inside the first
// one fail. It points at a local of ShowPopupMenuWindow, so it must be cleared before that
// function returns.
Tracker* g_tracker = nullptr;

// "&Open" gives "Open" and "Save && Exit" gives "Save & Exit": a doubled mark stands for one
// ampersand, a single one is dropped, also at the end of the text.
CString WithoutMarks(const CString& text) {
  CString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    if (text[i] == u'&') {
      if (i + 1 < text.GetLength() && text[i + 1] == u'&') out += u'&', ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

// Takes a snapshot of the menu with the rows stacked from the border down: a command, a separator
// and a command get the tops 3, 25 and 32. A later change to the menu shows only when the level is
// opened again.
std::vector<Row> ReadRows(HMENU menu) {
  std::vector<Row> rows;
  const int count = std::max(0, GetMenuItemCount(menu));
  int top = kBorder;
  for (int i = 0; i < count; ++i) {
    Row row;
    row.state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    row.sub = GetSubMenu(menu, i);
    row.id = row.sub ? 0 : GetMenuItemID(menu, i);
    // The first call only asks for the length. The buffer is zeroed and one longer, so an item
    // without text reads as an empty string.
    const int length = GetMenuStringW(menu, static_cast<UINT>(i), nullptr, 0, MF_BYPOSITION);
    std::vector<WCHAR> buffer(static_cast<size_t>(length) + 1, 0);
    GetMenuStringW(menu, static_cast<UINT>(i), buffer.data(), length + 1, MF_BYPOSITION);
    const CString text(buffer.data());
    const int tab = text.Find(u'\t');
    row.label = WithoutMarks(tab < 0 ? text : text.Left(tab));
    if (tab >= 0) row.accelerator = text.Mid(tab + 1);
    row.height = row.separator() ? kSeparatorHeight : kRowHeight;
    row.top = top;
    top += row.height;
    rows.push_back(row);
  }
  return rows;
}

// A label 100 wide with an accelerator 40 wide needs 100 + 20 + 40 = 160, and with two side
// margins and two borders 160 + 48 + 6 = 214. Three plain rows end at 69, and the lower border
// makes the height 72. A menu without rows gets the height of one, since back() needs a row.
SIZE MeasureLevel(HWND hwnd, const std::vector<Row>& rows) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  int widest = 0;
  for (const Row& row : rows) {
    SIZE label{}, accelerator{};
    GetTextExtentPoint32W(dc, row.label.GetString(), row.label.GetLength(), &label);
    GetTextExtentPoint32W(dc, row.accelerator.GetString(), row.accelerator.GetLength(),
                          &accelerator);
    widest =
        std::max(widest, static_cast<int>(label.cx + (accelerator.cx ? accelerator.cx + 20 : 0)));
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  const int height = rows.empty() ? kRowHeight : rows.back().top + rows.back().height;
  return SIZE{std::max(kMinWidth, widest + 2 * kSideMargin + 2 * kBorder), height + kBorder};
}

void DrawCheck(HDC dc, int x, int y, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 2, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x, y, nullptr);
  LineTo(dc, x + 3, y + 4);
  LineTo(dc, x + 10, y - 4);
  // The old pen goes back first: GDI objects must not be deleted while they are selected into a
  // DC.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void DrawArrow(HDC dc, int right, int middle, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  POINT arrow[3] = {{right - 14, middle - 4}, {right - 10, middle}, {right - 14, middle + 4}};
  Polygon(dc, arrow, 3);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void PaintLevel(const Level& level, HDC dc) {
  RECT client{};
  GetClientRect(level.hwnd, &client);
  HBRUSH face = CreateSolidBrush(kFace);
  FillRect(dc, &client, face);
  DeleteObject(face);
  // Draws the separator lines as well, so it is kept until the end of the function.
  HBRUSH frame = CreateSolidBrush(kFrame);
  FrameRect(dc, &client, frame);
  HGDIOBJ old_font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < level.rows.size(); ++i) {
    const Row& row = level.rows[i];
    RECT r{client.left + kBorder, row.top, client.right - kBorder, row.top + row.height};
    if (row.separator()) {
      // One pixel high, in the middle of the row: a separator at top 25 is drawn from 28 to 29.
      RECT line{r.left + 4, r.top + row.height / 2, r.right - 4, r.top + row.height / 2 + 1};
      FillRect(dc, &line, frame);
      continue;
    }
    const bool lit = static_cast<int>(i) == level.hot;
    if (lit) {
      HBRUSH light = CreateSolidBrush(kLight);
      FillRect(dc, &r, light);
      DeleteObject(light);
    }
    // Disabled wins over lit, so a disabled row keeps its grey text on the light.
    const COLORREF ink = !row.enabled() ? RGB(150, 150, 150)
                         : lit          ? RGB(255, 255, 255)
                                        : RGB(0, 0, 0);
    SetTextColor(dc, ink);
    const int middle = (r.top + r.bottom) / 2;
    if (row.state & MF_CHECKED) DrawCheck(dc, r.left + 6, middle, ink);
    RECT text{r.left + kSideMargin, r.top, r.right - kSideMargin, r.bottom};
    // The marks are gone already; without DT_NOPREFIX an ampersand kept from a doubled mark would
    // be read as a mark again.
    DrawTextW(dc, row.label.GetString(), row.label.GetLength(), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    if (!row.accelerator.IsEmpty())
      DrawTextW(dc, row.accelerator.GetString(), row.accelerator.GetLength(), &text,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_RIGHT);
    if (row.sub) DrawArrow(dc, r.right, middle, ink);
  }
  SelectObject(dc, old_font);
  DeleteObject(frame);
}

// Null for a window that is just being created or destroyed, since OpenLevel lists it after
// creation and CloseLevelsAfter drops it before destruction. The pointer holds only until the list
// of levels changes.
Level* LevelOf(HWND hwnd) {
  if (!g_tracker) return nullptr;
  for (Level& level : g_tracker->levels)
    if (level.hwnd == hwnd) return &level;
  return nullptr;
}

LRESULT MenuProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(hwnd, &ps);
      if (const Level* level = LevelOf(hwnd)) PaintLevel(*level, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // PaintLevel fills the whole client area, so erasing first would only add flicker.
      return 1;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

// Places a level of `size` at `at` (the first level) or beside the parent's row, inside the
// screen.
POINT Place(const Tracker& t, SIZE size, const RECT* parent_row) {
  const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
  POINT p{};
  if (!parent_row) {
    p = POINT{t.request.x, t.request.y};
    if (t.request.flags & TPM_RIGHTALIGN)
      p.x -= size.cx;
    else if (t.request.flags & TPM_CENTERALIGN)
      p.x -= size.cx / 2;
    if (t.request.flags & TPM_BOTTOMALIGN)
      p.y -= size.cy;
    else if (t.request.flags & TPM_VCENTERALIGN)
      p.y -= size.cy / 2;
    // Flips above the point when the menu would run off the bottom and has room above: at y 930
    // and 200 high on a screen of 1080, it moves to 730.
    if (p.y + size.cy > screen_h && t.request.y - size.cy >= 0) p.y = t.request.y - size.cy;
    const RECT& keep = t.request.exclude;
    // An empty rectangle excludes nothing, and only the vertical extent is compared. With 900 to
    // 930 excluded, the menu above, now at 730 to 930, overlaps; below it would end at 1130, so it
    // goes to 700.
    if (keep.bottom > keep.top && p.y < keep.bottom && p.y + size.cy > keep.top) {
      // Below the rectangle, or above it when the screen ends first (below all the same when
      // there is no room above either).
      const bool below = keep.bottom + size.cy <= screen_h || keep.top - size.cy < 0;
      p.y = below ? keep.bottom : keep.top - size.cy;
    }
  } else {
    // Raised by the border, so that the submenu's first row lines up with the parent row. It opens
    // to the left when the right side has no room.
    p = POINT{parent_row->right, parent_row->top - kBorder};
    if (p.x + size.cx > screen_w) p.x = parent_row->left - size.cx;
  }
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow; a
  // menu larger than the screen starts at 0.
  p.x = std::clamp(static_cast<int>(p.x), 0, std::max(0, screen_w - static_cast<int>(size.cx)));
  p.y = std::clamp(static_cast<int>(p.y), 0, std::max(0, screen_h - static_cast<int>(size.cy)));
  return p;
}

bool OpenLevel(Tracker& t, HMENU menu, const RECT* parent_row) {
  Level level;
  level.menu = menu;
  level.rows = ReadRows(menu);
  HWND owner = GetAncestor(t.request.owner, GA_ROOT);
  // A menu never takes the activation from the window it belongs to.
  level.hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClassName,
                               nullptr, WS_POPUP, 0, 0, kMinWidth, kRowHeight, owner, nullptr,
                               nullptr, nullptr);
  if (!level.hwnd) return false;
  // Measuring needs a DC of the window, so the window is created with a provisional size and gets
  // its real size and place before it is shown.
  const SIZE size = MeasureLevel(level.hwnd, level.rows);
  const POINT at = Place(t, size, parent_row);
  SetWindowPos(level.hwnd, HWND_TOPMOST, at.x, at.y, size.cx, size.cy, SWP_NOACTIVATE);
  // This may move the levels in memory: a reference to a Level taken before the call must not be
  // used after it.
  t.levels.push_back(std::move(level));
  ShowWindow(t.levels.back().hwnd, SW_SHOWNOACTIVATE);
  return true;
}

void CloseLevelsAfter(Tracker& t, size_t keep) {
  while (t.levels.size() > keep) {
    HWND hwnd = t.levels.back().hwnd;
    t.levels.pop_back();
    DestroyWindow(hwnd);
  }
}

RECT RowOnScreen(const Level& level, int index) {
  RECT window{};
  GetWindowRect(level.hwnd, &window);
  const Row& row = level.rows[static_cast<size_t>(index)];
  return RECT{window.left, window.top + row.top, window.right, window.top + row.top + row.height};
}

void SetHot(Level& level, int index) {
  if (level.hot == index) return;
  level.hot = index;
  InvalidateRect(level.hwnd, nullptr, TRUE);
}

// Opens the submenu of the lit row of level `depth` (closing anything deeper first).
void OpenSubmenuOf(Tracker& t, size_t depth) {
  CloseLevelsAfter(t, depth + 1);
  Level& level = t.levels[depth];
  if (level.hot < 0) return;
  const Row& row = level.rows[static_cast<size_t>(level.hot)];
  if (!row.sub || !row.enabled()) return;
  // The owner may fill or change the submenu while it handles this message, so it is sent before
  // OpenLevel reads the rows.
  if (!(t.request.flags & TPM_NONOTIFY) && IsWindow(t.request.owner))
    SendMessageW(t.request.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(row.sub),
                 MAKELPARAM(level.hot, FALSE));
  const RECT parent_row = RowOnScreen(t.levels[depth], t.levels[depth].hot);
  OpenLevel(t, row.sub, &parent_row);
}

// The level and row under a screen point; level -1 when the point is outside every level.
std::pair<int, int> HitTest(const Tracker& t, POINT screen) {
  // Deepest level first: a submenu can lie over its parent, and the one on top has to win.
  for (int d = static_cast<int>(t.levels.size()) - 1; d >= 0; --d) {
    const Level& level = t.levels[static_cast<size_t>(d)];
    RECT window{};
    GetWindowRect(level.hwnd, &window);
    if (!PtInRect(&window, screen)) continue;
    const int y = screen.y - window.top;
    for (size_t i = 0; i < level.rows.size(); ++i) {
      const Row& row = level.rows[i];
      if (y >= row.top && y < row.top + row.height)
        return {d, row.separator() ? -1 : static_cast<int>(i)};
    }
    return {d, -1};
  }
  return {-1, -1};
}

void Choose(Tracker& t, const Row& row) {
  t.chosen = row.id;
  t.done = true;
}

void OnMouse(Tracker& t, const MSG& msg) {
  POINT screen{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
  const bool client = msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST;
  // Client messages carry coordinates of the window that got them, non-client messages already
  // carry screen coordinates.
  if (client && msg.hwnd) ClientToScreen(msg.hwnd, &screen);
  const auto [depth, index] = HitTest(t, screen);
  switch (msg.message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
      if (screen.x != t.opened_at.x || screen.y != t.opened_at.y) t.armed = true;
      if (depth < 0) return;
      // Over a separator or the border the index is -1, which puts the light out; OpenSubmenuOf
      // then closes the deeper levels and opens nothing.
      SetHot(t.levels[static_cast<size_t>(depth)], index);
      OpenSubmenuOf(t, static_cast<size_t>(depth));
      return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
      if (depth < 0) {
        t.done = true;  // a click outside dismisses the menu and is used up
        return;
      }
      t.armed = true;
      return;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONUP: {
      if (depth < 0 || index < 0 || !t.armed) return;
      Level& level = t.levels[static_cast<size_t>(depth)];
      SetHot(level, index);
      const Row& row = level.rows[static_cast<size_t>(index)];
      if (row.sub)
        OpenSubmenuOf(t, static_cast<size_t>(depth));
      else if (row.enabled())
        Choose(t, row);
      return;
    }
    default:
      return;
  }
}

// Moves the light by one row, round the ends and past separators: of four rows, Down from 3 gives
// (3 + 1 + 4) % 4 = 0 and Up from 0 gives 3. With nothing lit, Down starts at the first row and Up
// at the last. The count of tries ends the search in a menu of separators only.
void MoveLight(Level& level, int step) {
  const int n = static_cast<int>(level.rows.size());
  if (n == 0) return;
  int i = level.hot;
  for (int tries = 0; tries < n; ++tries) {
    i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
    if (!level.rows[static_cast<size_t>(i)].separator()) break;
  }
  SetHot(level, i);
}

void OnKey(Tracker& t, WPARAM key) {
  // Keys act on the deepest level. The list holds at least the first level while the loop runs, so
  // the subtraction cannot wrap.
  const size_t depth = t.levels.size() - 1;
  Level& level = t.levels.back();
  switch (key) {
    case VK_ESCAPE:
    case VK_LEFT:
      if (depth > 0)
        CloseLevelsAfter(t, depth);
      else if (key == VK_ESCAPE)
        t.done = true;
      return;
    case VK_UP:
      MoveLight(level, -1);
      return;
    case VK_DOWN:
      MoveLight(level, 1);
      return;
    case VK_RIGHT:
    case VK_RETURN: {
      if (level.hot < 0) return;
      const Row row = level.rows[static_cast<size_t>(level.hot)];
      if (row.sub) {
        OpenSubmenuOf(t, depth);
        // `level` may refer to moved memory by now, so the new level is fetched from the list. The
        // size tells whether one opened at all: a disabled row or a failed window adds none.
        if (t.levels.size() > depth + 1) MoveLight(t.levels.back(), 1);
      } else if (key == VK_RETURN && row.enabled()) {
        Choose(t, row);
      }
      return;
    }
    default:
      return;
  }
}

bool IsMouseInput(UINT message) {
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK);
}

}  // namespace

UINT ShowPopupMenuWindow(const PopupRequest& request) {
  if (g_tracker || !IsMenu(request.menu) || GetMenuItemCount(request.menu) <= 0) return 0;
  internal::RegisterControlClass(kClassName, MenuProc, CS_DROPSHADOW, nullptr);
  Tracker t;
  t.request = request;
  GetCursorPos(&t.opened_at);
  g_tracker = &t;
  if (!OpenLevel(t, request.menu, nullptr)) {
    g_tracker = nullptr;
    return 0;
  }
  // With the capture, mouse messages come here even when the pointer is outside the menu, which is
  // how a click outside is noticed.
  SetCapture(t.levels.front().hwnd);
  while (!t.done) {
    MSG msg{};
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // WM_QUIT has ended this inner loop only; posted again, it reaches the caller's loop too.
      platform::wnd::RepostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (IsMouseInput(msg.message)) {
      OnMouse(t, msg);
    } else if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
      OnKey(t, msg.wParam);
    } else if (msg.message != WM_KEYUP && msg.message != WM_SYSKEYUP && msg.message != WM_CHAR &&
               msg.message != WM_SYSCHAR) {
      // Key releases and characters do not get this far, so the owner does not see half of a key
      // press that the menu used.
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // The owner went away, or another window took the mouse: the menu closes.
    if (!IsWindow(request.owner) || GetCapture() != t.levels.front().hwnd) t.done = true;
  }
  const HWND first = t.levels.front().hwnd;
  // Another window may have taken the capture, and that one must keep it.
  if (GetCapture() == first) ReleaseCapture();
  CloseLevelsAfter(t, 0);
  g_tracker = nullptr;
  return t.chosen;
}

}  // namespace platform::ctl
