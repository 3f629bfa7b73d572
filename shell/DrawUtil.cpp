/*
 * Wraps GDI calls so that a bitmap can be copied, stretched or colour-keyed onto a device context
 * without the caller handling memory DCs. The copying functions go through SelectedBitmap, which
 * holds the source in a temporary DC, and they draw nothing when that setup fails. DrawBitmapEx
 * chooses between the plain and the stretched copy, while CreateTextBitmap renders a new picture
 * and hands it to a CBitmap.
 */
#include "shell/DrawUtil.h"

namespace {

// A memory DC with one bitmap selected, restored and deleted at scope end.
class SelectedBitmap {
 public:
  SelectedBitmap(HDC reference, HBITMAP bitmap) : dc_(CreateCompatibleDC(reference)) {
    // GDI refuses a bitmap that is already selected into another DC; old_ then stays null and ok()
    // is false.
    if (dc_ != nullptr && bitmap != nullptr) old_ = SelectObject(dc_, bitmap);
  }
  ~SelectedBitmap() {
    if (dc_ == nullptr) return;
    // The bitmap must leave the DC before its owner can delete it.
    if (old_ != nullptr) SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  SelectedBitmap(const SelectedBitmap&) = delete;
  SelectedBitmap& operator=(const SelectedBitmap&) = delete;
  HDC dc() const { return dc_; }
  bool ok() const { return dc_ != nullptr && old_ != nullptr; }

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

}  // namespace

void DrawBitmap(HDC target, int x, int y, int width, int height, HBITMAP bitmap, int src_x,
                int src_y) {
  if (target == nullptr || bitmap == nullptr) return;
  SelectedBitmap source(target, bitmap);
  if (!source.ok()) return;
  BitBlt(target, x, y, width, height, source.dc(), src_x, src_y, SRCCOPY);
}

void StretchDrawBitmap(HDC target, int x, int y, int width, int height, HBITMAP bitmap, int src_x,
                       int src_y, int src_width, int src_height) {
  if (target == nullptr || bitmap == nullptr) return;
  SelectedBitmap source(target, bitmap);
  if (!source.ok()) return;
  StretchBlt(target, x, y, width, height, source.dc(), src_x, src_y, src_width, src_height,
             SRCCOPY);
}

void DrawBitmapTransparent(HDC target, int x, int y, int width, int height, HBITMAP bitmap,
                           int src_x, int src_y, COLORREF key) {
  if (target == nullptr || bitmap == nullptr || width <= 0 || height <= 0) return;
  SelectedBitmap source(target, bitmap);
  if (!source.ok()) return;

  // The picture part in a colour bitmap of the target's kind, and its one-bit mask.
  HBITMAP colour_bitmap = CreateCompatibleBitmap(target, width, height);
  // One bit per pixel: GDI converts between this and colour using the colour DC's text and
  // background colours, which the steps below depend on.
  HBITMAP mask_bitmap = CreateBitmap(width, height, 1, 1, nullptr);
  {
    // This inner scope ends before the DeleteObject calls, so both bitmaps are deselected by the
    // time they are deleted.
    SelectedBitmap colour(target, colour_bitmap);
    SelectedBitmap mask(target, mask_bitmap);
    if (colour.ok() && mask.ok()) {
      BitBlt(colour.dc(), 0, 0, width, height, source.dc(), src_x, src_y, SRCCOPY);
      // Key pixels become 1 in the mask, all others 0.
      SetBkColor(colour.dc(), key);
      // Copying colour to monochrome sets a bit where the pixel equals the source DC's background
      // colour, hence the key set just before.
      BitBlt(mask.dc(), 0, 0, width, height, colour.dc(), 0, 0, SRCCOPY);
      // Black out the key pixels of the picture.
      SetBkColor(colour.dc(), RGB(0, 0, 0));
      SetTextColor(colour.dc(), RGB(255, 255, 255));
      // Going back to colour, 1 bits take the background colour and 0 bits the text colour: black
      // wipes the key pixels, white keeps the rest.
      BitBlt(colour.dc(), 0, 0, width, height, mask.dc(), 0, 0, SRCAND);
      // Clear the target where the picture goes, keep it where the key was, then paint.
      const COLORREF old_bk = SetBkColor(target, RGB(255, 255, 255));
      const COLORREF old_text = SetTextColor(target, RGB(0, 0, 0));
      // The colours are now the other way round: white keeps the target under key pixels, black
      // clears it under the picture. The OR that follows then adds the picture to black and black
      // to the kept target.
      BitBlt(target, x, y, width, height, mask.dc(), 0, 0, SRCAND);
      BitBlt(target, x, y, width, height, colour.dc(), 0, 0, SRCPAINT);
      // The caller's DC gets its own colours back, since later text and monochrome copies would
      // use them.
      SetBkColor(target, old_bk);
      SetTextColor(target, old_text);
    }
  }
  DeleteObject(colour_bitmap);
  DeleteObject(mask_bitmap);
}

void DrawRectFrame(HDC dc, const RECT& rect) {
  if (dc == nullptr) return;
  // This moves the DC's current position, which ends at the top left corner.
  MoveToEx(dc, rect.left, rect.top, nullptr);
  LineTo(dc, rect.right, rect.top);
  LineTo(dc, rect.right, rect.bottom);
  LineTo(dc, rect.left, rect.bottom);
  LineTo(dc, rect.left, rect.top);
}

CSize GetBitmapSize(const CBitmap* bitmap) {
  BITMAP info{};
  if (bitmap == nullptr || bitmap->m_hObject == nullptr || bitmap->GetBitmap(&info) == 0)
    return CSize(0, 0);
  return CSize(info.bmWidth, info.bmHeight);
}

bool DrawBitmapEx(const CBitmap* bitmap, CDC* dc, int x, int y, int width, int height, int src_x,
                  int src_y, int src_width, int src_height) {
  if (dc == nullptr || dc->m_hDC == nullptr || bitmap == nullptr || bitmap->m_hObject == nullptr)
    return false;
  HBITMAP handle = static_cast<HBITMAP>(bitmap->m_hObject);
  if (src_width != 0 && src_height != 0) {
    // COLORONCOLOR drops surplus rows and columns instead of combining them, so shrinking makes no
    // new mixed colours.
    const int old_mode = dc->SetStretchBltMode(COLORONCOLOR);
    StretchDrawBitmap(dc->m_hDC, x, y, width, height, handle, src_x, src_y, src_width, src_height);
    dc->SetStretchBltMode(old_mode);
  } else {
    DrawBitmap(dc->m_hDC, x, y, width, height, handle, src_x, src_y);
  }
  return true;
}

HFONT CreateUIFont(int height, int weight, int width, bool underline) {
  // CreateFontW takes the width second and the weight fifth, unlike this function's own parameter
  // order.
  return CreateFontW(height, width, 0, 0, weight, FALSE, underline ? TRUE : FALSE, FALSE,
                     GB2312_CHARSET, 0, 0, 0, 0, u"SimSun");
}

bool CreateTextBitmap(const WCHAR* text, HFONT font, COLORREF first, COLORREF second,
                      COLORREF background, CBitmap* bitmap, bool frame) {
  // Done before the text is checked, so after a null text the object is empty rather than holding
  // its old picture.
  if (bitmap != nullptr && bitmap->m_hObject != nullptr) bitmap->DeleteObject();
  if (text == nullptr || bitmap == nullptr) return false;

  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return false;
  HGDIOBJ old_font = font != nullptr ? SelectObject(dc, font) : nullptr;
  RECT measured{0, 0, 0, 0};
  // DT_CALCRECT only measures and draws nothing. The font must already be selected, or the size
  // would be that of the DC's default font.
  DrawTextW(dc, text, -1, &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  const int width = measured.right - measured.left;
  const int height = measured.bottom - measured.top;

  // A colour picture (a memory DC's own compatible bitmap would be monochrome).
  HBITMAP picture = CreateBitmap(width > 0 ? width : 1, height > 0 ? 2 * height : 1, 1, 32, nullptr);
  HGDIOBJ old_bitmap = SelectObject(dc, picture);
  RECT whole{0, 0, width, 2 * height};
  HBRUSH fill = CreateSolidBrush(background);
  FillRect(dc, &whole, fill);
  DeleteObject(fill);
  // Keeps the text from painting the DC's own background colour over the fill.
  SetBkMode(dc, TRANSPARENT);

  const struct {
    COLORREF colour;
    // Text measured at 40 x 12 gives a 40 x 24 picture, with the second half starting at y = 12.
    RECT rect;
  } halves[] = {{first, {0, 0, width, height}}, {second, {0, height, width, 2 * height}}};
  for (const auto& half : halves) {
    // A copy, because DrawTextW takes a modifiable rectangle.
    RECT rect = half.rect;
    SetTextColor(dc, half.colour);
    DrawTextW(dc, text, -1, &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (frame) {
      HPEN pen = CreatePen(PS_SOLID, 1, half.colour);
      HGDIOBJ old_pen = SelectObject(dc, pen);
      // Rectangle() also fills its inside; the null brush keeps the text just drawn.
      HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
      Rectangle(dc, half.rect.left, half.rect.top, half.rect.right, half.rect.bottom);
      SelectObject(dc, old_brush);
      SelectObject(dc, old_pen);
      DeleteObject(pen);
    }
  }

  // The picture has to leave the DC before it is handed over, so that its new owner can select it
  // elsewhere. It is not deleted here, because Attach passes it to 'bitmap'.
  SelectObject(dc, old_bitmap);
  if (old_font != nullptr) SelectObject(dc, old_font);
  DeleteDC(dc);
  bitmap->Attach(picture);
  return true;
}
