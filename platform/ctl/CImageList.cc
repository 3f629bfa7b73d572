/*
 * Keeps equal-sized bitmaps cut from horizontal strips and draws them by index. The ImageList_
 * functions own the copies behind a handle: adding copies pixels, so the caller keeps its strip,
 * and removing or destroying deletes the copies. CImageList owns one such handle, passes its calls
 * on and destroys the list in its destructor. Without a list its calls report failure or an empty
 * size.
 */
#include "platform/ctl/CImageList.h"

#include <vector>

struct ImageListRep {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  struct Image {
    HBITMAP bitmap = nullptr;
    // Set per image, so keyed and plain images can share a list. The key counts only when this is
    // true, since 0 is also a real colour, black.
    bool keyed = false;
    COLORREF key = 0;
  };
  std::vector<Image> images;
};

namespace {

void FreeImage(ImageListRep::Image& image) {
  if (image.bitmap) DeleteObject(image.bitmap);
  image.bitmap = nullptr;
}

// Returns the index of the first image added, or -1. A strip 70 pixels wide with cx = 16 gives
// four images, at 0, 16, 32 and 48; the last 6 pixels are dropped.
int AddCut(HIMAGELIST list, HBITMAP image, bool keyed, COLORREF key) {
  if (!list || !image) return -1;
  BITMAP bm{};
  if (!GetObjectW(image, sizeof(bm), &bm) || bm.bmWidth < list->cx || bm.bmHeight <= 0) return -1;
  HDC src = CreateCompatibleDC(nullptr);
  HDC dst = CreateCompatibleDC(nullptr);
  HGDIOBJ old_src = SelectObject(src, image);
  const int first = static_cast<int>(list->images.size());
  for (int x = 0; x + list->cx <= bm.bmWidth; x += list->cx) {
    ImageListRep::Image copy;
    // The strip must already be selected into src: a new memory DC holds a monochrome bitmap, and
    // a copy made compatible with that would lose its colours.
    copy.bitmap = CreateCompatibleBitmap(src, list->cx, list->cy);
    copy.keyed = keyed;
    copy.key = key;
    HGDIOBJ old_dst = SelectObject(dst, copy.bitmap);
    BitBlt(dst, 0, 0, list->cx, list->cy, src, x, 0, SRCCOPY);
    // A bitmap can be selected into only one DC at a time, so the copy is released here for later
    // drawing.
    SelectObject(dst, old_dst);
    list->images.push_back(copy);
  }
  SelectObject(src, old_src);
  DeleteDC(src);
  DeleteDC(dst);
  return first;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int) {
  if (cx < 1 || cy < 1) return nullptr;
  auto* list = new ImageListRep;
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  // Reserves capacity only; the image count stays 0 until something is added.
  if (initial > 0) list->images.reserve(static_cast<size_t>(initial));
  return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  if (!list) return FALSE;
  // Image has no destructor, so deleting the list alone would leak the bitmaps.
  for (auto& image : list->images) FreeImage(image);
  delete list;
  return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP) {
  return AddCut(list, image, false, 0);
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF key) {
  return AddCut(list, image, true, key);
}

int ImageList_GetImageCount(HIMAGELIST list) {
  return list ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  if (!list) return FALSE;
  if (cx) *cx = list->cx;
  if (cy) *cy = list->cy;
  return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  if (!list) return FALSE;
  // An index of -1 empties the list and succeeds even if it was already empty.
  if (index == -1) {
    for (auto& image : list->images) FreeImage(image);
    list->images.clear();
    return TRUE;
  }
  if (index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  FreeImage(list->images[static_cast<size_t>(index)]);
  // Later images move down by one, so indexes kept by callers change; remove several from the
  // highest down.
  list->images.erase(list->images.begin() + index);
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  if (!list || !dc || index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  const auto& image = list->images[static_cast<size_t>(index)];
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(src, image.bitmap);
  BOOL ok;
  // Transparency needs both the style flag and a keyed image; otherwise the key colour is drawn
  // like any other.
  if ((style & ILD_TRANSPARENT) && image.keyed) {
    ok = TransparentBlt(dc, x, y, list->cx, list->cy, src, 0, 0, list->cx, list->cy, image.key);
  } else {
    ok = BitBlt(dc, x, y, list->cx, list->cy, src, 0, 0, SRCCOPY);
  }
  SelectObject(src, old);
  DeleteDC(src);
  return ok;
}

CImageList::~CImageList() { DeleteImageList(); }

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  // The old list goes first, so a failed Create leaves the object empty.
  DeleteImageList();
  m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
  return m_hImageList != nullptr;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  ImageList_Destroy(m_hImageList);
  // Cleared so that a second call, or the destructor, does not destroy the list twice.
  m_hImageList = nullptr;
  return TRUE;
}

BOOL CImageList::Attach(HIMAGELIST list) {
  // Refuses to replace a held list, which would leak it. On success this object becomes the owner
  // and will destroy the list.
  if (m_hImageList || !list) return FALSE;
  m_hImageList = list;
  return TRUE;
}

// Gives up ownership: the caller must destroy the returned list.
HIMAGELIST CImageList::Detach() {
  HIMAGELIST list = m_hImageList;
  m_hImageList = nullptr;
  return list;
}

int CImageList::Add(CBitmap* image, CBitmap* mask) {
  return ImageList_Add(m_hImageList, image ? static_cast<HBITMAP>(image->m_hObject) : nullptr,
                       mask ? static_cast<HBITMAP>(mask->m_hObject) : nullptr);
}

int CImageList::Add(CBitmap* image, COLORREF key) {
  return ImageList_AddMasked(m_hImageList,
                             image ? static_cast<HBITMAP>(image->m_hObject) : nullptr, key);
}

BOOL CImageList::Draw(CDC* dc, int index, POINT pt, UINT style) {
  return dc && ImageList_Draw(m_hImageList, index, dc->m_hDC, pt.x, pt.y, style);
}

CSize CImageList::GetIconSize() const {
  // These zeros are the answer when there is no list.
  int cx = 0, cy = 0;
  ImageList_GetIconSize(m_hImageList, &cx, &cy);
  return CSize(cx, cy);
}
