#include "room/gifts/GiftCountBox.h"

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
  box.SetDroppedWidth(kGiftCountDropWidth);
  box.ResetContent();
  for (const char16_t* preset : kCountPresets) box.AddString(preset);
  box.SetCurSel(0);
}

