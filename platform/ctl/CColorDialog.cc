/*
 * Runs a modal colour choice and keeps the outcome in m_color. DoModal asks the installed hook if
 * there is one, and otherwise shows ColorChooser, a dialog that computes its swatches from a hue
 * table and paints them itself. A click moves the selection; OK or a double click ends the dialog.
 * The colour is copied back only on success, so a cancel leaves the earlier value. The hook is a
 * single slot shared by the whole process, with no lock.
 */
#include "platform/ctl/CColorDialog.h"

#include <utility>

#include "platform/ctl/CButton.h"
#include "platform/wnd/CDialog.h"
#include "platform/wnd/CWndDC.h"

namespace {

platform::ctl::ColorDialogHook& Hook() {
  // Allocated once and never freed, so the reference stays valid even while static objects are
  // destroyed at exit.
  static auto* hook = new platform::ctl::ColorDialogHook;
  return *hook;
}

// The chooser shown without a hook: a grid of swatches (eight hue columns, the last grey,
// from light to dark), OK and Cancel. A click selects a swatch, a double click takes it.
class ColorChooser : public CDialog {
 public:
  static constexpr UINT kTemplateId = 0x7F30;
  static constexpr int kColumns = 8;
  static constexpr int kRows = 6;
  static constexpr int kCell = 24;
  static constexpr int kMargin = 10;

  ColorChooser(COLORREF initial, CWnd* parent) : CDialog(kTemplateId, parent), m_color(initial) {
    // The initializer runs once per process, so later choosers reuse the template. The base class
    // received only the id, so the template must be registered before DoModal looks it up.
    static const bool registered = [] {
      DialogTemplate tmpl;
      tmpl.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
      // Dialog units for 212 x 227 pixels (6 x 13 base units), caption included.
      tmpl.cx = 142;
      tmpl.cy = 140;
      tmpl.caption = u"颜色";
      RegisterDialogTemplate(kTemplateId, tmpl);
      return true;
    }();
    (void)registered;
  }

  COLORREF color() const { return m_color; }

  static COLORREF Swatch(int row, int column) {
    // Light to dark: each row mixes the hue with white (upper rows) or black (lower rows).
    static constexpr COLORREF kHues[kColumns] = {
        RGB(255, 0, 0),   RGB(255, 128, 0), RGB(255, 255, 0), RGB(0, 192, 0),
        RGB(0, 192, 255), RGB(0, 0, 255),   RGB(160, 0, 255), RGB(128, 128, 128)};
    // Weights out of 256, kept within -256 to 256 so that a channel stays in 0 to 255. A channel
    // of 128 becomes 128 + 127 * 160 / 256 = 207 in the top row and 128 * 56 / 256 = 28 in the
    // bottom one.
    static constexpr int kMix[kRows] = {160, 80, 0, -60, -120, -200};  // >0 white, <0 black
    const COLORREF hue = kHues[column];
    auto channel = [&](int value) {
      const int mix = kMix[row];
      return static_cast<BYTE>(mix >= 0 ? value + (255 - value) * mix / 256
                                        : value * (256 + mix) / 256);
    };
    return RGB(channel(GetRValue(hue)), channel(GetGValue(hue)), channel(GetBValue(hue)));
  }

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // 10 + 6 * 24 + 8 = 162, eight pixels below the grid.
    const int top = kMargin + kRows * kCell + 8;
    m_ok.Create(u"确定", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                CRect(kMargin + 36, top, kMargin + 96, top + 24), this, IDOK);
    m_cancel.Create(u"取消", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                    CRect(kMargin + 106, top, kMargin + 166, top + 24), this, IDCANCEL);
    return TRUE;
  }
  // Nothing needs collecting here, because Pick has already stored the colour.
  void OnOK() override { EndDialog(IDOK); }

  afx_msg void OnPaint() {
    CPaintDC dc(this);
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        const COLORREF swatch = Swatch(r, c);
        const CRect cell = CellRect(r, c);
        // The two-pixel inset leaves room for the selection frame on the cell's edge.
        dc.FillSolidRect(CRect(cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2),
                         swatch);
        // Selection is matched by colour, not by position. An initial colour equal to no swatch
        // gets no frame, yet OK still returns it unchanged.
        if (swatch == m_color) {
          CBrush frame(RGB(0, 0, 0));
          dc.FrameRect(&cell, &frame);
        }
      }
    }
  }
  afx_msg void OnLButtonDown(UINT, CPoint point) { Pick(point); }
  afx_msg void OnLButtonDblClk(UINT, CPoint point) {
    // The point is tested again, so a double click outside the grid leaves the dialog open.
    if (Pick(point)) EndDialog(IDOK);
  }
  DECLARE_MESSAGE_MAP()

 private:
  static CRect CellRect(int row, int column) {
    const int x = kMargin + column * kCell;
    const int y = kMargin + row * kCell;
    // PtInRect excludes the right and bottom edges, so x = 34 belongs to column 1, not column 0,
    // and no point hits two cells.
    return CRect(x, y, x + kCell, y + kCell);
  }
  bool Pick(CPoint point) {
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c)
        if (CellRect(r, c).PtInRect(point)) {
          m_color = Swatch(r, c);
          Invalidate();
          return true;
        }
    return false;
  }

  COLORREF m_color;
  CButton m_ok;
  CButton m_cancel;
};

BEGIN_MESSAGE_MAP(ColorChooser, CDialog)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

}  // namespace

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent)
    : m_color(initial), m_flags(flags), m_pParent(parent) {}

INT_PTR CColorDialog::DoModal() {
  if (!Hook()) {
    ColorChooser chooser(m_color, m_pParent);
    if (chooser.DoModal() != IDOK) return IDCANCEL;
    m_color = chooser.color();
    return IDOK;
  }
  const HWND owner = m_pParent != nullptr ? m_pParent->m_hWnd : nullptr;
  // Only an owner that was enabled is disabled, so the later call cannot enable one that was
  // already disabled for another reason.
  const bool disable = owner != nullptr && ::IsWindowEnabled(owner);
  if (disable) ::EnableWindow(owner, FALSE);
  auto hook = Hook();  // the hook may replace itself while it runs
  const std::optional<COLORREF> chosen = hook({owner, m_color});
  // The hook may have destroyed the owner, so the handle is checked again.
  if (disable && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
  if (!chosen) return IDCANCEL;
  m_color = *chosen;
  return IDOK;
}

namespace platform::ctl {
void SetColorDialogHook(ColorDialogHook hook) { Hook() = std::move(hook); }
}  // namespace platform::ctl
