// The tooltip class ("tooltips_class32"): a record of tools (a window or a rectangle of one,
// with a text), whether tips are active, the delays and the mouse messages relayed to it. The
// tip window itself is never shown here: the client only sets tools and texts and relays
// messages, and tests read the record (platform::ctl::GetToolTipRecord).
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ctl/CToolTipCtrl.h"
#include "platform/ctl/control_util.h"
#include "platform/ctl/controls.h"

using namespace platform::ctl::internal;

namespace {

struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  std::u16string text;
  bool callback = false;  // LPSTR_TEXTCALLBACK: the text is asked for when shown
  LPARAM param = 0;
};

struct TipState {
  platform::ctl::ToolTipRecord record;
  std::vector<Tool> tools;
};

bool Same(const Tool& t, const TOOLINFOW* ti) { return t.hwnd == ti->hwnd && t.id == ti->uId; }

std::vector<Tool>::iterator FindTool(TipState* s, const TOOLINFOW* ti) {
  return std::find_if(s->tools.begin(), s->tools.end(), [&](const Tool& t) { return Same(t, ti); });
}

void SetText(Tool* t, LPCWSTR text) {
  t->callback = text == LPSTR_TEXTCALLBACKW;
  t->text = (text && !t->callback) ? text : u"";
}

void Publish(TipState* s) {
  s->record.tools.clear();
  for (const Tool& t : s->tools)
    s->record.tools.push_back(platform::ctl::ToolTipRecord::ToolText{t.hwnd, t.id, CString(t.text.c_str())});
}

// The tool under a relayed mouse message, if any.
const Tool* ToolAt(const TipState* s, const MSG* m) {
  for (const Tool& t : s->tools) {
    if (t.flags & TTF_IDISHWND) {
      if (reinterpret_cast<HWND>(t.id) == m->hwnd) return &t;
    } else if (t.hwnd == m->hwnd) {
      POINT p{GET_X_LPARAM(m->lParam), GET_Y_LPARAM(m->lParam)};
      if (p.x >= t.rect.left && p.x < t.rect.right && p.y >= t.rect.top && p.y < t.rect.bottom) return &t;
    }
  }
  return nullptr;
}

LRESULT ToolTipProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) CreateState<TipState>(h);
  TipState* s = StateOf<TipState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  auto* ti = reinterpret_cast<TOOLINFOW*>(lp);
  switch (msg) {
    case WM_NCDESTROY:
      DeleteState<TipState>(h);
      return DefWindowProcW(h, msg, wp, lp);
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case TTM_ACTIVATE:
      s->record.active = wp != 0;
      if (!s->record.active) s->record.hot_tool = nullptr;
      return 0;
    case TTM_ADDTOOLW: {
      if (!ti) return FALSE;
      Tool t;
      t.flags = ti->uFlags;
      t.hwnd = ti->hwnd;
      t.id = ti->uId;
      t.rect = ti->rect;
      t.param = ti->lParam;
      SetText(&t, ti->lpszText);
      auto it = FindTool(s, ti);
      if (it != s->tools.end()) *it = t;
      else s->tools.push_back(t);
      Publish(s);
      return TRUE;
    }
    case TTM_DELTOOLW:
      if (ti) {
        auto it = FindTool(s, ti);
        if (it != s->tools.end()) s->tools.erase(it);
        Publish(s);
      }
      return 0;
    case TTM_UPDATETIPTEXTW:
      if (ti) {
        auto it = FindTool(s, ti);
        if (it != s->tools.end()) SetText(&*it, ti->lpszText);
        Publish(s);
      }
      return 0;
    case TTM_NEWTOOLRECTW:
      if (ti) {
        auto it = FindTool(s, ti);
        if (it != s->tools.end()) it->rect = ti->rect;
      }
      return 0;
    case TTM_GETTOOLINFOW:
    case TTM_GETTEXTW: {
      if (!ti) return FALSE;
      auto it = FindTool(s, ti);
      if (it == s->tools.end()) return FALSE;
      if (msg == TTM_GETTOOLINFOW) {
        ti->uFlags = it->flags;
        ti->rect = it->rect;
        ti->lParam = it->param;
      }
      if (ti->lpszText && !it->callback) {
        // The caller's buffer: at most wParam characters (80 when not given, as on Windows).
        const size_t room = wp ? static_cast<size_t>(wp) : 80;
        const size_t n = std::min(it->text.size(), room - 1);
        std::copy_n(it->text.data(), n, ti->lpszText);
        ti->lpszText[n] = 0;
      }
      return TRUE;
    }
    case TTM_SETTOOLINFOW:
      if (ti) {
        auto it = FindTool(s, ti);
        if (it != s->tools.end()) {
          it->flags = ti->uFlags;
          it->rect = ti->rect;
          it->param = ti->lParam;
          SetText(&*it, ti->lpszText);
          Publish(s);
        }
      }
      return 0;
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(s->tools.size());
    case TTM_RELAYEVENT: {
      const MSG* m = reinterpret_cast<const MSG*>(lp);
      if (!m) return 0;
      ++s->record.relayed;
      s->record.last_relayed = m->message;
      if (m->message == WM_MOUSEMOVE) {
        const Tool* t = s->record.active ? ToolAt(s, m) : nullptr;
        s->record.hot_tool = t ? (t->flags & TTF_IDISHWND ? reinterpret_cast<HWND>(t->id) : t->hwnd) : nullptr;
      } else if (m->message == WM_LBUTTONDOWN || m->message == WM_RBUTTONDOWN) {
        s->record.hot_tool = nullptr;  // a press hides the tip
      }
      return 0;
    }
    case TTM_UPDATE:
      ++s->record.updates;
      return 0;
    case TTM_POP:
      s->record.hot_tool = nullptr;
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      const int old = s->record.max_width;
      s->record.max_width = static_cast<int>(lp);
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return s->record.max_width;
    case TTM_SETDELAYTIME: {
      const int ms = static_cast<int>(static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp))));
      auto& d = s->record.delays;
      switch (wp) {
        case TTDT_AUTOMATIC: d.initial = ms < 0 ? 500 : ms; d.autopop = d.initial * 10; d.reshow = d.initial / 5; break;
        case TTDT_INITIAL: d.initial = ms; break;
        case TTDT_AUTOPOP: d.autopop = ms; break;
        case TTDT_RESHOW: d.reshow = ms; break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME: {
      const auto& d = s->record.delays;
      switch (wp) {
        case TTDT_INITIAL: case TTDT_AUTOMATIC: return d.initial;
        case TTDT_AUTOPOP: return d.autopop;
        case TTDT_RESHOW: return d.reshow;
      }
      return 0;
    }
    case TTM_SETTIPBKCOLOR:
      s->record.back_colour = static_cast<COLORREF>(wp);
      return 0;
    case TTM_SETTIPTEXTCOLOR:
      s->record.text_colour = static_cast<COLORREF>(wp);
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

namespace platform::ctl {

void RegisterToolTipClass() {
  RegisterControlClass(TOOLTIPS_CLASSW, ToolTipProc, 0, LoadCursorW(nullptr, IDC_ARROW));
}

const ToolTipRecord* GetToolTipRecord(HWND tooltip) {
  WCHAR cls[32];
  if (!IsWindow(tooltip) || !GetClassNameW(tooltip, cls, 32) ||
      CString(cls).CompareNoCase(TOOLTIPS_CLASSW) != 0)
    return nullptr;
  TipState* s = StateOf<TipState>(tooltip);
  return s ? &s->record : nullptr;
}

}  // namespace platform::ctl
