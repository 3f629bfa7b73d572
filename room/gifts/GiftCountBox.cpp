#include "room/gifts/GiftCountBox.h"

#include "platform/wnd/CWndDC.h"
#include "shell/ShellValues.h"

namespace {

constexpr const char16_t* kCountPresets[] = {u"1",   u"11",  u"88",   u"99",   u"520",
                                             u"888", u"999", u"1314", u"3344", u"9999"};

}  // namespace

void SetUpGiftCountBox(CComBoxEx& box, const CString& arrow) {
  if (box.m_hWnd == nullptr) return;
  box.SetBitmap(arrow.GetString(), GetTypeColor(14));
  FillCountBox(box);
}

void FillCountBox(CComBoxEx& box) {
  if (box.m_hWnd == nullptr) return;
  box.SetItemHeight(-1, 14);
  // The dropped rows hold a preset's whole line ("520(我爱你)": brackets and Chinese characters
  // fill it) with room above and below; rows as tall as Latin letters let the list's frame cut
  // the last one.
  {
    CClientDC dc(&box);
    CFont* font = box.GetFont();
    CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
    const int line = dc.GetTextExtent(u"520(我爱你)").cy;
    if (old != nullptr) dc.SelectObject(old);
    box.SetItemHeight(0, static_cast<UINT>(line + kCountRowPadding));
  }
  box.SetDroppedWidth(kGiftCountDropWidth);
  box.ResetContent();
  for (const char16_t* preset : kCountPresets) box.AddString(preset);
  box.SetCurSel(0);
}
