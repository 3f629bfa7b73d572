/*
 * Draws a seal's name and frame into a memory bitmap through GDI, then saves that bitmap as a PNG.
 */
#include "tools/skingen/SealPicture.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/image.h"

namespace skingen {

namespace {
constexpr COLORREF kInk = RGB(205, 30, 30);
}  // namespace

bool WriteSealPicture(const std::u16string& name, const std::string& png_path) {
  HBITMAP bitmap = CreateBitmap(kSealWidth, kSealHeight, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  HBRUSH paper = CreateSolidBrush(RGB(255, 255, 255));
  const RECT all{0, 0, kSealWidth, kSealHeight};
  // The bitmap is created without initial pixels, so the whole area is painted before anything
  // else.
  FillRect(dc, &all, paper);
  DeleteObject(paper);
  // A double frame, as a stamp's edge.
  HBRUSH ink = CreateSolidBrush(kInk);
  for (int inset : {0, 1}) {
    const RECT edge{inset, inset, kSealWidth - inset, kSealHeight - inset};
    // FrameRect draws a border one pixel wide, so insets 0 and 1 lie side by side.
    FrameRect(dc, &edge, ink);
  }
  DeleteObject(ink);
  // The longest seal names are three characters: 12 pixels each fit inside the frame.
  HFONT font = CreateFontW(12, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, u"SimSun");
  HGDIOBJ old_font = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kInk);
  // Leaves 44 - 6 = 38 columns, enough for 3 * 12 = 36; a longer name ends in an ellipsis.
  RECT text{3, 2, kSealWidth - 3, kSealHeight - 2};
  DrawTextW(dc, name.c_str(), -1, &text,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(dc, old_font);
  DeleteObject(font);
  SelectObject(dc, old_bitmap);
  DeleteDC(dc);
  // The result is kept so that the bitmap is freed whether or not saving succeeds.
  const bool written = platform::gdi::SaveBitmapPng(bitmap, png_path);
  DeleteObject(bitmap);
  return written;
}

}  // namespace skingen
