/*
 * Finds layout faults in a live window tree and returns them as readable lines. Walk goes down the
 * tree comparing each shown child with its parent's client area and its later siblings, and checks
 * captions and lists on the way. CheckDrawnText then repaints the whole window and collects the
 * texts the drawing code reports as cut. Faults that match an allowance for the checked window's
 * type are dropped where they would be added; caption and list faults have no allowance.
 */
#include "tests/app/WindowLayoutCheck.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/base/codepage.h"
#include "platform/ctl/ctl_constants.h"
#include "platform/gdi/cut_text.h"
#include "platform/gdi/gdi.h"
#include "platform/wnd/CWnd.h"
#include "platform/wnd/paint.h"
#include "ui/CSkinList.h"

namespace app_test {

namespace {

std::string ClassOf(HWND hwnd) {
  WCHAR name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return platform::Utf16ToUtf8(std::u16string_view(name));
}

std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    out.push_back(c);
  return out;
}

// The child's rectangle in its parent's client coordinates.
RECT RectInParent(HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  ScreenToClient(GetParent(child), &corners[0]);
  ScreenToClient(GetParent(child), &corners[1]);
  return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

bool Shown(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  // A window without area counts as not shown, even when its visible style is set.
  return IsWindowVisible(hwnd) && !IsRectEmpty(&r);
}

bool IsGroupFrame(HWND hwnd) {
  return ClassOf(hwnd) == "Button" &&
         (static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & BS_TYPEMASK) == BS_GROUPBOX;
}

// The star works only as the whole pattern; anything else must equal the name exactly.
bool Matches(const char* pattern, const std::string& name) {
  return std::string(pattern) == "*" || std::string(pattern) == name;
}

class Checker {
 public:
  Checker(HWND top, const std::vector<LayoutAllowance>& allowed)
      : top_(top), type_(WindowTypeName(top)), allowed_(allowed) {}

  std::vector<std::string> Run() {
    Walk(top_);
    CheckDrawnText();
    return faults_;
  }

 private:
  bool Allowed(LayoutAllowance::Kind kind, const std::string& a, const std::string& b) const {
    for (const LayoutAllowance& x : allowed_) {
      if (x.kind != kind || !Matches(x.window, type_)) continue;
      if (Matches(x.first, a) && Matches(x.second, b)) return true;
      // Which of two siblings comes first depends on their window order, so an overlap allowance
      // for A and B also covers B and A.
      if (kind == LayoutAllowance::kOverlap && Matches(x.first, b) && Matches(x.second, a))
        return true;
    }
    return false;
  }
  // Here the allowance's first text is a piece to find in the drawn text, not a pattern: "*" would
  // match only texts that contain a star.
  bool MayBeCut(const std::string& text) const {
    for (const LayoutAllowance& x : allowed_)
      if (x.kind == LayoutAllowance::kCut && Matches(x.window, type_) &&
          text.find(x.first) != std::string::npos)
        return true;
    return false;
  }

  // `seen` false: `parent` or a window above it is hidden or has no size, so nothing inside it
  // shows and only the lists it holds are looked at.
  void Walk(HWND parent, bool seen = true) {
    const std::vector<HWND> children = Children(parent);
    RECT client{};
    GetClientRect(parent, &client);
    for (size_t i = 0; i < children.size(); ++i) {
      HWND a = children[i];
      // Comes before the visibility test, because a list hidden by its surroundings is just what
      // this check looks for.
      CheckList(a);
      if (!seen || !Shown(a)) {
        Walk(a, false);  // a hidden frame hides the rows it holds
        continue;
      }
      const RECT ra = RectInParent(a);
      RECT inside{};
      IntersectRect(&inside, &ra, &client);
      // A child lies inside when clipping leaves it unchanged. With a client area of
      // (0,0)-(100,50), a child at (90,10)-(110,30) is clipped to (90,10)-(100,30), which differs
      // and is a fault.
      if (!EqualRect(&inside, &ra) && !HeldByScrollFrame(a) &&
          !Allowed(LayoutAllowance::kOutside, ControlName(a), ControlName(parent)))
        faults_.push_back(ControlName(a) + " " + Text(ra) + " lies outside its parent " +
                          ControlName(parent) + "'s client area " + Text(client));
      CheckLabel(a);
      // Starting after i visits each pair once. Group frames are skipped because they surround
      // their siblings by design, and rectangles that only share an edge have no common area:
      // (0,0)-(50,20) and (50,0)-(80,20) pass.
      for (size_t j = i + 1; j < children.size(); ++j) {
        HWND b = children[j];
        if (!Shown(b) || IsGroupFrame(a) || IsGroupFrame(b)) continue;
        const RECT rb = RectInParent(b);
        RECT common{};
        if (!IntersectRect(&common, &ra, &rb)) continue;
        if (Allowed(LayoutAllowance::kOverlap, ControlName(a), ControlName(b))) continue;
        faults_.push_back(ControlName(a) + " " + Text(ra) + " overlaps " + ControlName(b) + " " +
                          Text(rb) + " in " + ControlName(parent));
      }
      Walk(a);
    }
  }

  // A skinned scroll frame keeps the control it wraps in a clip window narrower than the
  // control: the room the control leaves for a bar is hidden there and the frame draws its own.
  static bool HeldByScrollFrame(HWND control) {
    HWND clip = GetParent(control);
    HWND frame = clip != nullptr ? GetParent(clip) : nullptr;
    return frame != nullptr && WindowTypeName(frame) == "CSkinScrollWnd";
  }

  // Static text and button captions are measured with the control's own font.
  void CheckLabel(HWND control) {
    const std::string cls = ClassOf(control);
    if (cls != "Static" && cls != "Button") return;
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
    // Picture statics do not draw their window text, so there is nothing to measure.
    if (cls == "Static" && ((style & SS_TYPEMASK) == SS_BITMAP || (style & SS_TYPEMASK) == SS_ICON))
      return;
    if (cls == "Button" && (style & BS_TYPEMASK) == BS_GROUPBOX) return;
    WCHAR text[512] = {};
    const int n = GetWindowTextW(control, text, 512);
    if (n <= 0) return;
    HDC dc = GetDC(control);
    auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    // A control that was given no font answers null and is measured with the stock font. The old
    // font must go back into the device context before its release.
    HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
    // A multi-line static breaks its text; its longest line is what must fit.
    RECT need{0, 0, 0, 0};
    // Only measures, drawing nothing. Without word breaking just the line breaks in the text split
    // it, and an ampersand counts as an ordinary character.
    DrawTextW(dc, text, n, &need, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    const DWORD kind = style & BS_TYPEMASK;
    // Check boxes and radio buttons need room for their mark beside the caption: a text of 50 px
    // needs 66, so a client width of 60 is a fault.
    const int box = cls == "Button" && (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX ||
                                        kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON)
                        ? 16
                        : 0;
    RECT client{};
    GetClientRect(control, &client);
    if (need.right + box > client.right)
      faults_.push_back(ControlName(control) + " \"" +
                        platform::Utf16ToUtf8(std::u16string_view(text, static_cast<size_t>(n))) +
                        "\" needs " + std::to_string(need.right + box) + " px, has " +
                        std::to_string(client.right));
  }

  // A list that holds rows must be seen: itself and every window up to the checked one shown.
  void CheckList(HWND hwnd) {
    int rows = 0;
    // Skinned lists keep their own row count, so the object is asked first; other windows count as
    // lists only by their class name. Anything else keeps 0 rows and leaves below.
    if (auto* list = dynamic_cast<CSkinList*>(CWnd::FromHandlePermanent(hwnd))) {
      rows = list->m_nItemCount;
    } else if (ClassOf(hwnd) == "ListBox") {
      rows = static_cast<int>(SendMessageW(hwnd, LB_GETCOUNT, 0, 0));
    }
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    // The style bit tells whether the list itself is hidden, which is accepted. IsWindowVisible
    // would also be false under a hidden parent, and that case must go on to the search below.
    if (rows <= 0 || (style & WS_VISIBLE) == 0 || !IsWindowVisible(top_)) return;
    // Climbs from the list towards the checked window, which is not tested itself, and reports the
    // first window that hides the rows. A list thus gives at most one fault.
    for (HWND up = hwnd; up != nullptr && up != top_; up = GetParent(up)) {
      RECT r{};
      GetWindowRect(up, &r);
      const DWORD up_style = static_cast<DWORD>(GetWindowLongPtrW(up, GWL_STYLE));
      if ((up_style & WS_VISIBLE) != 0 && !IsRectEmpty(&r)) continue;
      faults_.push_back(ControlName(hwnd) + " holds " + std::to_string(rows) +
                        " rows but shows none: " +
                        (up == hwnd ? std::string("it has no size")
                                    : ControlName(up) + " around it is hidden or has no size"));
      return;
    }
  }

  void CheckDrawnText() {
    std::vector<platform::gdi::CutText> cuts;
    platform::gdi::SetCutTextObserver(
        [&cuts](const platform::gdi::CutText& cut) { cuts.push_back(cut); });
    // Invalidates everything first, so that the painting below covers the whole tree and not just
    // the parts already waiting for it.
    RedrawWindow(top_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    platform::wnd::PaintTree(top_);
    // The observer refers to the local vector, so it has to be removed before this method returns.
    platform::gdi::SetCutTextObserver({});
    std::vector<std::string> seen;
    for (const platform::gdi::CutText& cut : cuts) {
      if (MayBeCut(cut.text)) continue;
      std::string line = "text \"" + cut.text + "\" is drawn " +
                         (cut.ellipsized ? "shortened" : "cut") + ": ink " + Text(cut.ink) +
                         ", room " + Text(cut.shown) + " of a " +
                         std::to_string(cut.target_width) + "x" +
                         std::to_string(cut.target_height) + " target";
      // The same text can be reported more than once in a painting; lines equal in text, place and
      // target are kept once.
      bool again = false;
      for (const std::string& s : seen) again = again || s == line;
      if (again) continue;
      seen.push_back(line);
      faults_.push_back(line);
    }
  }

  HWND top_;
  std::string type_;
  // Held by reference, so the caller's list must outlive the checker; CheckWindowLayout uses it
  // within a single expression.
  const std::vector<LayoutAllowance>& allowed_;
  std::vector<std::string> faults_;
};

}  // namespace

std::string WindowTypeName(HWND hwnd) {
  CWnd* object = CWnd::FromHandlePermanent(hwnd);
  if (object == nullptr) return ClassOf(hwnd);
  // Dereferencing the pointer gives the object's actual class, not CWnd, because the class is
  // polymorphic.
  const char* mangled = typeid(*object).name();
  int status = 0;
  // The demangled name is allocated with malloc, hence free as the deleter. If demangling fails,
  // the raw name is returned.
  std::unique_ptr<char, void (*)(void*)> plain(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(mangled);
}

std::string ControlName(HWND hwnd) {
  // Gives names such as "CSkinList#12". Outside and overlap allowances are matched against this
  // form, while their window field is matched against the type name without a number.
  return WindowTypeName(hwnd) + "#" + std::to_string(GetDlgCtrlID(hwnd));
}

std::vector<std::string> CheckWindowLayout(HWND top,
                                           const std::vector<LayoutAllowance>& allowed) {
  // Faults from the walk come first, followed by those from the painting.
  return Checker(top, allowed).Run();
}

}  // namespace app_test
