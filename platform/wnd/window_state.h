// Internal to platform/wnd: the window records and the UI thread's state.
//
// Every window is a Window record owned by the State's map, looked up by handle. Handles are
// numbers that are never reused. All of State belongs to the UI thread except the posted
// queue, the live-handle set and the quit request, which sit under `queue_mutex` because any
// thread may post.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/CString.h"
#include "platform/wnd/posted_records.h"
#include "platform/wnd/wnd_messages.h"
#include "platform/wnd/wnd_structs.h"
#include "platform/wnd/wnd_styles.h"

namespace platform::gdi {
struct Surface;
}

namespace platform::wnd::internal {

struct WindowClass {
  std::u16string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int cls_extra = 0;
  int wnd_extra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON icon_small = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  ATOM atom = 0;
  int window_count = 0;
};

struct Window {
  HWND hwnd = nullptr;
  std::shared_ptr<WindowClass> cls;
  HWND parent = nullptr;  // null for top-level windows
  HWND owner = nullptr;
  std::vector<HWND> children;  // z-order, topmost first
  DWORD style = 0;
  DWORD ex_style = 0;
  UINT_PTR id = 0;
  CString text;
  HFONT font = nullptr;
  HICON icon_big = nullptr;
  HICON icon_small = nullptr;
  LONG_PTR user_data = 0;
  HINSTANCE instance = nullptr;
  WNDPROC proc = nullptr;
  std::vector<LONG_PTR> extra;  // cbWndExtra, in LONG_PTR slots
  RECT rect{};            // window rectangle: parent's client coordinates, screen for top-level
  RECT client{};          // client rectangle in window coordinates
  RECT normal_rect{};     // restored rectangle while minimised or maximised
  HRGN update = nullptr;  // client coordinates; null means nothing to paint
  bool erase = false;
  bool internal_paint = false;
  bool frame_dirty = true;  // top-level windows with a frame: WM_NCPAINT due at the next paint
  HRGN shape = nullptr;     // window region, window coordinates
  // SetLayeredWindowAttributes: LWA_ALPHA / LWA_COLORKEY, the alpha and the colour key.
  DWORD layered_flags = 0;
  BYTE layered_alpha = 255;
  COLORREF layered_key = 0;
  platform::gdi::Surface* surface = nullptr;  // top-level windows only
  std::vector<RECT> damage;  // top-level windows: drawn since last presented (damage.h)
  // Top-level windows: the program asked for it on top since last presented (damage.h).
  bool raise_asked = false;
  bool destroying = false;
  bool created = false;        // WM_CREATE answered
  HWND saved_focus = nullptr;  // dialogs: the control to give the focus back to
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT period = 0;
  uint64_t due = 0;
  TIMERPROC proc = nullptr;
  uint64_t order = 0;  // ties between equally due timers go in setting order
};

struct InputEvent {
  enum Kind { kMouse, kWheel, kKey, kChar } kind = kMouse;
  UINT message = 0;
  POINT pt{};
  WPARAM keys = 0;
  int delta = 0;
  UINT vk = 0;
  bool down = false;
  WCHAR ch = 0;
  DWORD time = 0;
  std::optional<uint32_t> display_ms;  // the display's own time of a button event
};

// A posted message as it waits in the queue, with the freer of the records it carries (null
// for a plain post).
struct QueuedPost {
  MSG msg;
  PostedRecordFreer free = nullptr;
};

// The last posted message with records that the loop handed out (GetMessageW, PeekMessageW with
// PM_REMOVE): if it is dispatched after its window went, its freer still gets it.
struct HandedOutPost {
  MSG msg{};
  PostedRecordFreer free = nullptr;
};

struct State {
  // Windows (UI thread).
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> top_levels;  // z-order, topmost first
  std::vector<std::shared_ptr<WindowClass>> classes;
  uintptr_t next_handle = 1;
  ATOM next_atom = 0xC000;

  // Queue (any thread, under queue_mutex).
  std::mutex queue_mutex;
  std::condition_variable queue_cv;
  std::deque<QueuedPost> posted;
  std::unordered_set<HWND> live;
  // PostWhenIdle's messages (UI thread only, not under queue_mutex).
  std::deque<MSG> idle_posted;
  bool quit_requested = false;
  int quit_code = 0;
  // A post (or quit request) came after the UI thread last looked at the queue with
  // GetMessageW or PeekMessageW: what MsgWaitForMultipleObjects waits for.
  bool posted_since_look = false;
  HandedOutPost handed_out;  // UI thread
  DWORD ui_thread = 0;
  bool ui_thread_set = false;

  // Input (UI thread): raw injected events, and the messages they became.
  std::deque<InputEvent> input;
  std::deque<MSG> cooked;
  POINT queue_cursor{};  // cursor copy for messages posted from any thread (queue_mutex)
  POINT cursor{};        // latest injected position
  POINT sync_cursor{};   // position of the input event being processed
  BYTE key_async[256] = {};
  uint32_t presses = 0;  // key and mouse-button presses injected so far
  BYTE key_sync[256] = {};
  HWND capture = nullptr;
  HWND focus = nullptr;
  HWND active = nullptr;
  HCURSOR current_cursor = nullptr;
  HWND track_leave = nullptr;
  bool track_nonclient = false;
  HWND hover_window = nullptr;  // window under the cursor at the last mouse event
  struct LastClick {
    HWND hwnd = nullptr;
    UINT message = 0;  // the button-down message of the last click
    DWORD time = 0;
    std::optional<uint32_t> display_ms;
    POINT pt{};
  } last_click;
  struct {
    bool active = false;
    HWND hwnd = nullptr;
    POINT anchor{};
    RECT start{};
  } drag;

  // Current message (UI thread).
  MSG current{};
  int send_depth = 0;

  // Timers (UI thread).
  std::vector<Timer> timers;
  UINT_PTR next_thread_timer = 0x7FFF0000;
  uint64_t timer_order = 0;

  // Painting.
  platform::gdi::Surface* screen_surface = nullptr;
  uint64_t pixels_put_away_ms = 0;  // GetTickCount64 of the last PutAwayIdlePixels pass
  // While set (a test harness jumping its clock), invalid windows wait: no WM_PAINT is
  // generated, and they do not count as pending work.
  bool paint_held = false;
  // Which window may need painting, so that an idle loop does not walk the window tree at
  // every wake-up: after a walk found none, only the window named since (NoteWindowNeedsPaint)
  // can need it. A second window named, or a change to the tree or to what shows
  // (NotePaintMayBeDue), asks for a walk again.
  bool paint_walk_needed = true;
  HWND paint_candidate = nullptr;
  // Counts changes to what the desktop shows of the top-level windows other than drawing
  // (NoteDesktopChange), so that a presenter that saw the same count reads only the damage.
  uint64_t desktop_changes = 0;
};

State& S();
Window* Find(HWND hwnd);
// The window of a handle that may be in destruction; null only when it is gone.
Window* FindAny(HWND hwnd);
void NoteUiThread();
bool IsUiThread();

// Geometry helpers.
POINT ScreenOrigin(const Window* w);        // top-left of the window rectangle, screen
POINT ClientScreenOrigin(const Window* w);  // top-left of the client area, screen
Window* TopLevelOf(Window* w);
POINT SurfaceOrigin(const Window* w);  // top-left of the window in its top-level's surface
bool IsVisible(const Window* w);       // WS_VISIBLE on the window and all parents
bool PointInShape(const Window* w, POINT screen);
// Puts every owned top-level window above its owner again after the order changed, keeping
// the owned windows' order among themselves (window_pos.cc).
void KeepOwnedAboveOwners();

// Painting hooks used by the tree code.
void FreePaintState(Window* w);  // the window goes: surface and regions
void DropSurface(Window* w);     // it became a child or was hidden: no pixels kept
// The loop ran out of work: pixels of the shown windows left alone for a while are put away
// (surface.h), at most every few seconds.
void PutAwayIdlePixels();
void OnTopLevelSized(Window* w);
void InvalidateWindowArea(Window* w);  // whole window with erase (and children as on Windows)
void InvalidateParentArea(Window* w, const RECT& rect_in_parent);

// Input hooks used by the tree code.
void ForgetWindowInput(HWND hwnd);
void ForgetWindowTimers(HWND hwnd);
void StartCaptionDrag(HWND hwnd);

// Loop sources, each in its own file.
bool CookOneInput();  // input.cc: raw event -> cooked MSG
// posted_records.cc: gives a post that will never be handled to the freer it was posted with,
// if any.
void FreeDiscardedPost(const QueuedPost& post);
// posted_records.cc: the freer of `msg` when it is the posted message with records the loop
// handed out last, and forgets it (its taker has it now); null otherwise. UI thread.
PostedRecordFreer TakeHandedOutFreer(const MSG& msg);
// Called where a window is made, shown, moved, restyled or reparented.
inline void NotePaintMayBeDue() { S().paint_walk_needed = true; }
// Called where a top-level window is made, destroyed, shown, hidden, moved, restacked,
// restyled, reshaped, retitled, made translucent, activated, or gets or loses its surface.
inline void NoteDesktopChange() { ++S().desktop_changes; }
inline void NoteDesktopChange(const Window* w) {
  if (!w->parent) NoteDesktopChange();
}
// Called where a window's update region grows or its frame or an internal paint is asked for.
void NoteWindowNeedsPaint(HWND hwnd);  // paint.cc
HWND FindWindowToPaint(HWND filter);   // paint.cc
void PaintFrameIfDue(HWND hwnd);       // paint.cc: WM_NCPAINT once after the frame changed
bool TakeDueTimer(HWND filter, bool remove, MSG* out);  // timer.cc
bool AnyTimerDue();
bool MatchesWindowFilter(HWND msg_hwnd, HWND filter);

// Messages.
LRESULT Send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
void DropPostedFor(HWND hwnd);

// Dialog class procedure (dialog_proc.cc).
LRESULT DefDlgProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// The width of the frame the default non-client area gives a window of these styles.
int FrameWidth(DWORD style, DWORD ex_style);

RECT MakeRect(LONG l, LONG t, LONG r, LONG b);
bool RectContains(const RECT& r, POINT p);
RECT OffsetR(RECT r, LONG dx, LONG dy);
bool RectEmpty(const RECT& r);
RECT IntersectR(const RECT& a, const RECT& b);

}  // namespace platform::wnd::internal
