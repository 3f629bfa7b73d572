/*
 * Caches pictures by key, reading a file on the first request and handing out shared references
 * after that. Both GetBitmap forms go through Entry under m_bitmapLock; GetImage follows the same
 * steps with its own map and lock. The release methods empty the maps, so later requests read the
 * files again.
 */
#include "room/members/CMemberBmpMgr.h"

#include <algorithm>
#include <string>

#include "platform/base/path.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image.h"

CachedMemberBitmap::~CachedMemberBitmap() {
  if (handle != nullptr) DeleteObject(handle);
}

CMemberBmpMgr::CMemberBmpMgr() {
  InitializeCriticalSection(&m_bitmapLock);
  InitializeCriticalSection(&m_imageLock);
}

CMemberBmpMgr::~CMemberBmpMgr() {
  // The release methods enter the locks, so they must run before the locks are deleted.
  ReleaseAllBitmaps();
  ReleaseAllImages();
  DeleteCriticalSection(&m_bitmapLock);
  DeleteCriticalSection(&m_imageLock);
}

template <typename Read>
std::shared_ptr<CachedMemberBitmap> CMemberBmpMgr::Entry(const CString& key, Read read) {
  // Held during the read as well, so two threads asking for the same key cannot both read the
  // file; other bitmap requests wait meanwhile.
  EnterCriticalSection(&m_bitmapLock);
  auto& entry = m_bitmaps[key];
  // An empty pointer means not read yet. A failed read leaves an object with a null handle, which
  // passes this test and is not retried.
  if (!entry) {
    ++m_fileReads;
    entry = std::make_shared<CachedMemberBitmap>(read());
  }
  // Copied under the lock, because entry refers into the map and ReleaseAllBitmaps may clear it
  // once the lock is free.
  std::shared_ptr<CachedMemberBitmap> result = entry;
  LeaveCriticalSection(&m_bitmapLock);
  return result;
}

std::shared_ptr<CachedMemberBitmap> CMemberBmpMgr::GetBitmap(const CString& path) {
  if (path.IsEmpty()) return nullptr;
  return Entry(path, [&] {
    return static_cast<HBITMAP>(
        LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE));
  });
}

std::shared_ptr<CachedMemberBitmap> CMemberBmpMgr::GetBitmap(const CString& path, SIZE shown) {
  if (path.IsEmpty()) return nullptr;
  CString key;
  // For example "seal.png|60x40". Windows file names cannot contain a bar, so this never matches a
  // plain path key.
  key.Format(u"%s|%dx%d", path.GetString(), static_cast<int>(shown.cx), static_cast<int>(shown.cy));
  return Entry(key, [&] {
    const std::string native = platform::NativePath(path);
    SIZE size{0, 0};
    // A picture whose size cannot be found, or that already fits, is loaded at its own size.
    if (!platform::gdi::PictureFileSize(native, platform::gdi::kMaxWindowThreadFileBytes, &size) ||
        (size.cx <= shown.cx && size.cy <= shown.cy))
      return platform::gdi::LoadImageFile(native);
    // Each side is capped separately: 200 x 30 shown in 60 x 40 is read as 60 x 30. The
    // proportions may change, since the picture is drawn stretched anyway.
    return platform::gdi::LoadImageFile(native, static_cast<int>(std::min(size.cx, shown.cx)),
                                        static_cast<int>(std::min(size.cy, shown.cy)));
  });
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
