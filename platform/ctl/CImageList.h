// Image lists: a row of equally sized pictures drawn by index, optionally with a colour key
// (the masked form). HIMAGELIST is our own handle type; the list owns copies of the pictures it
// was given, so the caller keeps (and frees) its own bitmaps. CImageList is the class-library
// wrapper that destroys its list with it. UI thread only.
#pragma once

#include "platform/gdi/CDC.h"
#include "platform/gdi/CGdiObject.h"
#include "platform/gdi/geometry.h"

struct ImageListRep;
using HIMAGELIST = ImageListRep*;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

// Null for a size below 1.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// Cuts the bitmap into cx-wide pictures and appends them; the index of the first, or -1.
// The mask bitmap is not used: masked lists take a colour key (ImageList_AddMasked).
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF key);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
BOOL ImageList_Remove(HIMAGELIST list, int index);  // -1 removes all
// ILD_TRANSPARENT leaves the key colour of a masked picture undrawn.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);

class CImageList {
 public:
  CImageList() = default;
  virtual ~CImageList();
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  HIMAGELIST m_hImageList = nullptr;
  operator HIMAGELIST() const { return m_hImageList; }
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }

  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  BOOL DeleteImageList();
  BOOL Attach(HIMAGELIST list);
  HIMAGELIST Detach();

  int Add(CBitmap* image, CBitmap* mask);
  int Add(CBitmap* image, COLORREF key);
  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  BOOL Remove(int index) { return ImageList_Remove(m_hImageList, index); }
  BOOL Draw(CDC* dc, int index, POINT pt, UINT style);
  CSize GetIconSize() const;
};
