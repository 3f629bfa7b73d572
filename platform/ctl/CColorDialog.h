// CColorDialog: the modal colour chooser: a grid of swatches with OK and Cancel, run in a
// nested loop like any modal dialog. A hook that tests set answers instead of the chooser: a
// colour (IDOK) or nothing (IDCANCEL); while it runs the parent window is disabled, as under
// the chooser. UI thread only.
#pragma once

#include <functional>
#include <optional>

#include "platform/wnd/CWnd.h"

constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;
constexpr DWORD CC_ANYCOLOR = 0x00000100;

class CColorDialog {
 public:
  explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);

  // IDOK with the chosen colour in GetColor, or IDCANCEL with GetColor left at the initial one.
  INT_PTR DoModal();
  COLORREF GetColor() const { return m_color; }

 private:
  COLORREF m_color;
  DWORD m_flags;
  CWnd* m_pParent;
};

namespace platform::ctl {

struct ColorDialogRequest {
  HWND owner;
  COLORREF initial;
};
// The chosen colour, or nothing for Cancel.
using ColorDialogHook = std::function<std::optional<COLORREF>(const ColorDialogRequest&)>;
void SetColorDialogHook(ColorDialogHook hook);  // an empty function removes it

}  // namespace platform::ctl
