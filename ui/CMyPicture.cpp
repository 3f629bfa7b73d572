/*
 * Keeps one bitmap with a size in hundredths of a millimetre and stretches it to that size when
 * drawing. Load derives the size from the file's pixels and passes both to Attach; Render takes
 * its target size from GetSize, which converts back to pixels.
 */
#include "ui/CMyPicture.h"

#include <cmath>

#include "platform/base/path.h"
#include "platform/gdi/image.h"

namespace {
constexpr double kHimetricPerPixel = 26.458;
int ToPixels(long himetric) { return static_cast<int>(std::lround(himetric / kHimetricPerPixel)); }
// 100 pixels become 2646, and ToPixels gives 100 again (2646 / 26.458 is about 100.007).
long ToHimetric(int pixels) { return std::lround(pixels * kHimetricPerPixel); }
}  // namespace

CMyPicture::~CMyPicture() { Release(); }

void CMyPicture::Release() {
  if (m_hBitmap) ::DeleteObject(m_hBitmap);
  m_hBitmap = nullptr;
  m_nWidthHimetric = m_nHeightHimetric = 0;
}

void CMyPicture::Attach(HBITMAP bitmap, long width_himetric, long height_himetric) {
  // The old bitmap is deleted first, so `bitmap` must not be the one already held.
  Release();
  m_hBitmap = bitmap;
  m_nWidthHimetric = width_himetric;
  m_nHeightHimetric = height_himetric;
}

bool CMyPicture::Load(const CString& path) {
  HBITMAP bitmap = platform::gdi::LoadImageFile(platform::NativePath(path.GetString()));
  if (!bitmap) return false;
  BITMAP bm{};
  ::GetObjectW(bitmap, sizeof(bm), &bm);
  Attach(bitmap, ToHimetric(bm.bmWidth), ToHimetric(bm.bmHeight));
  return true;
}

bool CMyPicture::GetSize(int& width, int& height) const {
  if (!m_hBitmap) return false;
  width = ToPixels(m_nWidthHimetric);
  height = ToPixels(m_nHeightHimetric);
  return true;
}

bool CMyPicture::Render(CDC* dc, int x, int y) const {
  int w = 0, h = 0;
  if (!dc || !GetSize(w, h)) return false;
  BITMAP bm{};
  ::GetObjectW(m_hBitmap, sizeof(bm), &bm);
  HDC mem = ::CreateCompatibleDC(dc->GetSafeHdc());
  HGDIOBJ old = ::SelectObject(mem, m_hBitmap);
  const BOOL ok = ::StretchBlt(dc->GetSafeHdc(), x, y, w, h, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  return ok != FALSE;
}
