// CMyPicture: holds one picture (the layer's stand-in for an OLE picture object: a bitmap
// with its size in hundredths of a millimetre), reports its size in screen pixels and draws
// it. The picture is owned and released with the holder. UI thread only.
#pragma once

#include "platform/base/CString.h"
#include "platform/gdi/CDC.h"

class CMyPicture {
 public:
  CMyPicture() = default;
  virtual ~CMyPicture();
  CMyPicture(const CMyPicture&) = delete;
  CMyPicture& operator=(const CMyPicture&) = delete;

  // Loads a picture file (Windows-form path); its size is the pixel size at 96 dpi.
  bool Load(const CString& path);
  // Takes ownership of `bitmap`, with the picture's size in hundredths of a millimetre.
  void Attach(HBITMAP bitmap, long width_himetric, long height_himetric);
  void Release();

  bool IsLoaded() const { return m_hBitmap != nullptr; }
  // Pixels = hundredths of a millimetre / 26.458, rounded half away from zero.
  bool GetSize(int& width, int& height) const;
  bool Render(CDC* dc, int x, int y) const;

 private:
  HBITMAP m_hBitmap = nullptr;
  long m_nWidthHimetric = 0;
  long m_nHeightHimetric = 0;
};
