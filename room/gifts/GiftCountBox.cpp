#include "room/gifts/GiftCountBox.h"

#include <algorithm>

#include "shell/ShellValues.h"

namespace {

constexpr const char16_t* kCountPresets[] = {u"1",   u"11",  u"88",   u"99",   u"520",
                                             u"888", u"999", u"1314", u"3344", u"9999"};

}  // namespace

void SetUpGiftCountBox(CComBoxEx& box, const CString& arrow) {
  if (box.m_hWnd == nullptr) return;
  box.SetBitmap(arrow.GetString(), GetTypeColor(14));
  box.SetItemHeight(-1, 14);
  box.SetDroppedWidth(kGiftCountDropWidth);
  box.ResetContent();
  for (const char16_t* preset : kCountPresets) box.AddString(preset);
  box.SetCurSel(0);
}

void PlaceGiftCombo(CComboBox& box, int x, int y, int width, int dropped_height) {
  if (box.m_hWnd == nullptr) return;
  box.MoveWindow(x, y, width, width > 0 ? kGiftComboFaceHeight : 0);
  box.SetMinVisibleItems(std::max(1, dropped_height / kGiftComboFaceHeight));
}
