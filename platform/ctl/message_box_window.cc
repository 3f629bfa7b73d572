/*
 * Shows a message box as a modal dialog built in code and returns the id of the chosen button.
 * RunMessageBoxWindow resolves the owner and runs a MessageBoxDialog, whose OnInitDialog measures
 * the text, has LayOutMessageBox compute the rectangles, sizes the window and creates the buttons.
 * The dialog keeps the layout because painting and command handling read it later. ButtonIds
 * decides which buttons a type has and serves both the layout and the Escape answer, so the two
 * agree.
 */
#include "platform/ctl/message_box_window.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/ctl/CButton.h"
#include "platform/wnd/CDialog.h"
#include "platform/wnd/CWndDC.h"

namespace platform::ctl {
namespace {

constexpr UINT kTemplateId = 0x7F31;
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kIconGap = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 8;
constexpr int kBandPad = 10;
constexpr int kMinClientWidth = 180;
constexpr COLORREF kMessageBack = RGB(255, 255, 255);
constexpr COLORREF kBandBack = RGB(240, 240, 240);

struct ButtonLabel {
  int id;
  const char16_t* label;
};
constexpr ButtonLabel kLabels[] = {
    {IDOK, u"确定"},         {IDCANCEL, u"取消"},     {IDABORT, u"中止(&A)"}, {IDRETRY, u"重试(&R)"},
    {IDIGNORE, u"忽略(&I)"}, {IDYES, u"是(&Y)"},      {IDNO, u"否(&N)"},
};

struct TypeButtons {
  UINT type;
  // Left to right on screen; MB_DEFBUTTONn counts along this order, and the last id is the final
  // fallback in RunMessageBoxWindow.
  std::array<int, 3> ids;  // 0 past the last
};
constexpr TypeButtons kTypes[] = {
    {MB_OK, {IDOK, 0, 0}},
    {MB_OKCANCEL, {IDOK, IDCANCEL, 0}},
    {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
    {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
    {MB_YESNO, {IDYES, IDNO, 0}},
    {MB_RETRYCANCEL, {IDRETRY, IDCANCEL, 0}},
};

// A type absent from kTypes gets a lone OK, so the result is not empty; indexing by default_button
// and the back() in RunMessageBoxWindow rely on that.
std::vector<int> ButtonIds(UINT type) {
  for (const TypeButtons& t : kTypes) {
    if (t.type != (type & MB_TYPEMASK)) continue;
    std::vector<int> ids;
    for (int id : t.ids)
      if (id) ids.push_back(id);
    return ids;
  }
  return {IDOK};
}

const char16_t* LabelOf(int id) {
  for (const ButtonLabel& l : kLabels)
    if (l.id == id) return l.label;
  return u"";
}

enum class Icon { kNone, kError, kQuestion, kWarning, kInformation };

Icon IconOf(UINT type) {
  // The icon sits in bits 4 to 7: MB_ICONWARNING | MB_YESNO is 0x34, masked to 0x30, giving
  // kWarning.
  switch (type & 0xF0) {
    case MB_ICONERROR: return Icon::kError;
    case MB_ICONQUESTION: return Icon::kQuestion;
    case MB_ICONWARNING: return Icon::kWarning;
    case MB_ICONINFORMATION: return Icon::kInformation;
    default: return Icon::kNone;
  }
}

// Measuring and painting share these flags so that lines break at the same places in both;
// DT_NOPREFIX shows an & in the text as it is.
UINT TextFormat() { return DT_WORDBREAK | DT_NOPREFIX | DT_LEFT | DT_EXPANDTABS; }

// A round or triangular sign with a white mark, drawn rather than loaded so the box needs
// no picture files.
void PaintIcon(HDC dc, Icon icon, const RECT& r) {
  if (icon == Icon::kNone) return;
  struct Sign {
    Icon icon;
    COLORREF colour;
    const char16_t* mark;
  };
  static constexpr Sign kSigns[] = {
      {Icon::kError, RGB(220, 40, 40), u"×"},
      {Icon::kQuestion, RGB(40, 110, 210), u"?"},
      {Icon::kWarning, RGB(240, 180, 20), u"!"},
      {Icon::kInformation, RGB(40, 110, 210), u"i"},
  };
  const Sign* sign = &kSigns[0];
  for (const Sign& s : kSigns)
    if (s.icon == icon) sign = &s;
  HBRUSH brush = CreateSolidBrush(sign->colour);
  HPEN pen = CreatePen(PS_SOLID, 1, sign->colour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  if (icon == Icon::kWarning) {
    const POINT triangle[3] = {{(r.left + r.right) / 2, r.top + 1},
                               {r.right - 1, r.bottom - 2},
                               {r.left + 1, r.bottom - 2}};
    Polygon(dc, triangle, 3);
  } else {
    Ellipse(dc, r.left, r.top, r.right, r.bottom);
  }
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(brush);
  DeleteObject(pen);
  HFONT font = CreateFontW(22, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                           nullptr);
  HGDIOBJ old_font = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  RECT mark = r;
  // Lowering the top by 6 moves the centred mark down 3 pixels, into the wider part of the
  // triangle.
  if (icon == Icon::kWarning) mark.top += 6;
  DrawTextW(dc, sign->mark, -1, &mark, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old_font);
  DeleteObject(font);
}

class MessageBoxDialog : public CDialog {
 public:
  MessageBoxDialog(const MessageBoxRequest& request, CWnd* owner)
      : CDialog(kTemplateId, owner), request_(request) {
    // The static makes the first box register the template and later ones skip it; the template
    // carries only a style, since OnInitDialog adds the buttons.
    static const bool registered = [] {
      DialogTemplate tmpl;
      tmpl.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
      RegisterDialogTemplate(kTemplateId, tmpl);
      return true;
    }();
    (void)registered;
  }

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetWindowText(request_.caption);
    if (request_.type & (MB_TOPMOST | MB_SYSTEMMODAL))
      ModifyStyleEx(0, WS_EX_TOPMOST);
    layout_ = LayOutMessageBox(request_.type, MeasureText());
    PlaceWindow();
    for (const MessageBoxLayout::Button& b : layout_.buttons) {
      auto button = std::make_unique<CButton>();
      const bool is_default = &b == &layout_.buttons[layout_.default_button];
      button->Create(b.label, WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                                  (is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                     b.rect, this, static_cast<UINT>(b.id));
      button->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                          FALSE);
      // The dialog owns the button objects; holding them by pointer keeps their addresses fixed
      // while the vector grows.
      buttons_.push_back(std::move(button));
    }
    CButton& focused = *buttons_[layout_.default_button];
    SetDefID(static_cast<UINT>(layout_.buttons[layout_.default_button].id));
    GotoDlgCtrl(&focused);
    return FALSE;  // the focus is set
  }

  // Ends the dialog with the id of a clicked button. IDCANCEL goes to the base class instead and
  // so to OnCancel, as Escape does; an IDOK from Enter in a box without an OK button reaches OnOK
  // the same way.
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override {
    const int id = LOWORD(wparam);
    for (const MessageBoxLayout::Button& b : layout_.buttons) {
      if (b.id != id || id == IDCANCEL) continue;
      EndDialog(id);
      return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
  }
  void OnOK() override {
    // Enter with the focus outside the buttons: the default button.
    EndDialog(layout_.buttons[layout_.default_button].id);
  }
  void OnCancel() override {
    // A zero answer, as for MB_YESNO, leaves the box open.
    if (const int answer = MessageBoxEscapeAnswer(request_.type)) EndDialog(answer);
  }

  // OnPaint fills the whole client area itself, so erasing first would only add flicker.
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The same band height as in LayOutMessageBox, 23 + 2 * 10 = 43 pixels, so the band lies
    // behind the buttons.
    const int band_top = client.bottom - (kButtonHeight + 2 * kBandPad);
    dc.FillSolidRect(CRect(0, 0, client.right, band_top), kMessageBack);
    dc.FillSolidRect(CRect(0, band_top, client.right, client.bottom), kBandBack);
    PaintIcon(dc.m_hDC, IconOf(request_.type), layout_.icon);
    HGDIOBJ old = SelectObject(dc.m_hDC, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc.m_hDC, TRANSPARENT);
    SetTextColor(dc.m_hDC, RGB(0, 0, 0));
    RECT text = layout_.text;
    DrawTextW(dc.m_hDC, request_.text.GetString(), request_.text.GetLength(), &text, TextFormat());
    SelectObject(dc.m_hDC, old);
  }
  DECLARE_MESSAGE_MAP()

 private:
  SIZE MeasureText() {
    CClientDC dc(this);
    HGDIOBJ old = SelectObject(dc.m_hDC, GetStockObject(DEFAULT_GUI_FONT));
    RECT r{0, 0, kMessageBoxTextWidth, 0};
    DrawTextW(dc.m_hDC, request_.text.GetString(), request_.text.GetLength(), &r,
              TextFormat() | DT_CALCRECT);
    SelectObject(dc.m_hDC, old);
    // DT_CALCRECT can widen the rectangle for a word that does not fit; the cap holds the layout
    // to the intended width.
    return SIZE{std::min<LONG>(r.right - r.left, kMessageBoxTextWidth), r.bottom - r.top};
  }

  // The window around the client area, centred on the owner's top-level window (the work
  // area without one) and kept inside the work area.
  void PlaceWindow() {
    RECT frame{0, 0, layout_.client.cx, layout_.client.cy};
    ::AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT centre_on = area;
    const HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    // A hidden or minimised owner gives no useful position, so the box then stays centred on the
    // work area.
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &centre_on);
    int x = (centre_on.left + centre_on.right - width) / 2;
    int y = (centre_on.top + centre_on.bottom - height) / 2;
    // std::clamp needs low <= high, which fails for a box larger than the work area. With an area
    // from 0 to 800 and a width of 900, max(0, -100) gives 0 and the left edge stays visible.
    x = std::clamp<int>(x, area.left, std::max<int>(area.left, area.right - width));
    y = std::clamp<int>(y, area.top, std::max<int>(area.top, area.bottom - height));
    SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  MessageBoxRequest request_;
  MessageBoxLayout layout_;
  std::vector<std::unique_ptr<CButton>> buttons_;
};

BEGIN_MESSAGE_MAP(MessageBoxDialog, CDialog)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

}  // namespace

int MessageBoxEscapeAnswer(UINT type) {
  const std::vector<int> ids = ButtonIds(type);
  if (std::find(ids.begin(), ids.end(), IDCANCEL) != ids.end()) return IDCANCEL;
  return ids.size() == 1 && ids[0] == IDOK ? IDOK : 0;
}

// Works from numbers alone, without a window. For MB_YESNO | MB_ICONQUESTION and a 100 x 16 text:
// the text starts at x 56 and y 20, the two buttons need 158 pixels, the width is max(180, 176,
// 182) = 182, the band starts at y 60 and the client height is 103. The buttons then start at x 12
// and 95.
MessageBoxLayout LayOutMessageBox(UINT type, SIZE text_size) {
  MessageBoxLayout out;
  const bool icon = IconOf(type) != Icon::kNone;
  const int text_left = icon ? kMargin + kIconSize + kIconGap : kMargin;
  const int message_height = std::max<int>(icon ? kIconSize : 0, text_size.cy);
  if (icon) out.icon = RECT{kMargin, kMargin, kMargin + kIconSize, kMargin + kIconSize};
  // A text shorter than the icon is centred beside it.
  const int text_top = kMargin + (message_height - text_size.cy) / 2;
  out.text = RECT{text_left, text_top, text_left + text_size.cx, text_top + text_size.cy};

  const std::vector<int> ids = ButtonIds(type);
  const int count = static_cast<int>(ids.size());
  const int buttons_width = count * kButtonWidth + (count - 1) * kButtonGap;
  const int width = std::max({kMinClientWidth, static_cast<int>(out.text.right) + kMargin + 8,
                              buttons_width + 2 * kMargin});
  const int band_top = kMargin + message_height + kMargin + 4;
  out.client = SIZE{width, band_top + kButtonHeight + 2 * kBandPad};
  int x = width - kMargin - buttons_width;
  for (int id : ids) {
    out.buttons.push_back(MessageBoxLayout::Button{
        id, CString(LabelOf(id)),
        RECT{x, band_top + kBandPad, x + kButtonWidth, band_top + kBandPad + kButtonHeight}});
    x += kButtonWidth + kButtonGap;
  }
  // The higher bit is tested first, so both bits together pick the third button. A number beyond
  // the last button, such as MB_DEFBUTTON3 with MB_YESNO, falls back to the first.
  const size_t wanted = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
  out.default_button = wanted < out.buttons.size() ? wanted : 0;
  return out;
}

int RunMessageBoxWindow(const MessageBoxRequest& request) {
  CWnd* owner = nullptr;
  // A null or destroyed owner leaves the box without one. GA_ROOT climbs from a child control to
  // its top-level window, the one a modal box has to own and disable against.
  if (request.owner && ::IsWindow(request.owner))
    owner = CWnd::FromHandle(::GetAncestor(request.owner, GA_ROOT));
  MessageBoxDialog box(request, owner);
  const INT_PTR answer = box.DoModal();
  // A box that could not open, or a quit request that ended it, answers as Escape would.
  if (answer <= 0) {
    // Types without an Escape answer fall back to their last button: IDNO for MB_YESNO, IDIGNORE
    // for MB_ABORTRETRYIGNORE.
    const int escape = MessageBoxEscapeAnswer(request.type);
    return escape ? escape : ButtonIds(request.type).back();
  }
  return static_cast<int>(answer);
}

}  // namespace platform::ctl
