/*
 * Serves bitmaps from a map keyed by path, loading from disk only on a miss, and lends the pooled
 * handle to CBitmap objects through LoadPoolBitmap.
 */
#include "shell/BitmapPool.h"

#include "platform/gdi/CGdiObject.h"

BitmapPool::BitmapPool() = default;

BitmapPool::~BitmapPool() { Clear(); }

bool BitmapPool::GetBitmap(const CString& path, HBITMAP& bitmap) {
  auto found = bitmaps_.find(path);
  if (found != bitmaps_.end()) {
    bitmap = found->second;
    return true;
  }
  auto* loaded = static_cast<HBITMAP>(LoadImageW(nullptr, path.GetString(), IMAGE_BITMAP, 0, 0,
                                                 LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (loaded == nullptr) return false;
  bitmaps_.emplace(path, loaded);
  bitmap = loaded;
  return true;
}

// Handles lent out earlier become invalid here, so windows must have stopped using them before the
// pool is cleared or destroyed.
void BitmapPool::Clear() {
  for (auto& [path, bitmap] : bitmaps_) DeleteObject(bitmap);
  bitmaps_.clear();
}

bool LoadPoolBitmap(const CString& path, CBitmap& bitmap) {
  HBITMAP pooled = nullptr;
  if (!Singleton<BitmapPool>::Instance()->GetBitmap(path, pooled)) return false;
  bitmap.Detach();
  bitmap.Attach(pooled);
  return true;
}
