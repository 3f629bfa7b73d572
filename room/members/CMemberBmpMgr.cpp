#include "room/members/CMemberBmpMgr.h"

#include "platform/gdi/gdi.h"

CachedMemberBitmap::~CachedMemberBitmap() {
  if (handle != nullptr) DeleteObject(handle);
}

CMemberBmpMgr::CMemberBmpMgr() {
  InitializeCriticalSection(&m_bitmapLock);
  InitializeCriticalSection(&m_imageLock);
}

CMemberBmpMgr::~CMemberBmpMgr() {
  ReleaseAllBitmaps();
  ReleaseAllImages();
  DeleteCriticalSection(&m_bitmapLock);
  DeleteCriticalSection(&m_imageLock);
}

std::shared_ptr<CachedMemberBitmap> CMemberBmpMgr::GetBitmap(const CString& path) {
  if (path.IsEmpty()) return nullptr;
  EnterCriticalSection(&m_bitmapLock);
  auto& entry = m_bitmaps[path];
  if (!entry) {
    ++m_fileReads;
    auto* bitmap = static_cast<HBITMAP>(
        LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE));
    entry = std::make_shared<CachedMemberBitmap>(bitmap);
  }
  std::shared_ptr<CachedMemberBitmap> result = entry;
  LeaveCriticalSection(&m_bitmapLock);
  return result;
}

std::shared_ptr<CGifImage> CMemberBmpMgr::GetImage(const CString& path) {
  if (path.IsEmpty()) return nullptr;
  EnterCriticalSection(&m_imageLock);
  auto& entry = m_images[path];
  if (!entry) {
    ++m_fileReads;
    entry = std::make_shared<CGifImage>();
    entry->Load(path);  // an unreadable file leaves an image without frames, which draws nothing
  }
  std::shared_ptr<CGifImage> result = entry;
  LeaveCriticalSection(&m_imageLock);
  return result;
}

void CMemberBmpMgr::ReleaseAllBitmaps() {
  EnterCriticalSection(&m_bitmapLock);
  m_bitmaps.clear();  // bitmaps still held by items live on until their last holder lets go
  LeaveCriticalSection(&m_bitmapLock);
}

void CMemberBmpMgr::ReleaseAllImages() {
  EnterCriticalSection(&m_imageLock);
  m_images.clear();
  LeaveCriticalSection(&m_imageLock);
}
