// CMemberBmpMgr: the process-wide cache of the pictures member rows draw: static bitmaps (badge,
// mike state, head, seal) and animated badges. Each path (compared exactly, letter case kept)
// is read once per cache lifetime; a failed read is cached too (a null bitmap, an image without
// frames), so a missing file is tried once.
//
// Pictures are handed out as shared references: a MemberItem copy kept by a dialog keeps its
// pictures alive after the cache is emptied or deleted; the bitmap is deleted with its last
// reference. Created on first Instance(); DestroyInstance() empties it and the next request
// starts a fresh cache. Each map has its own lock, so a request is atomic on any thread.
#pragma once

#include <map>
#include <memory>

#include "platform/base/CString.h"
#include "platform/base/sync.h"
#include "platform/base/win_handles.h"
#include "room/members/MemberItem.h"
#include "shell/CGifImage.h"
#include "shell/Singleton.h"

// A bitmap owned by the cache entry and every item that holds it; null when the file could not
// be read.
struct CachedMemberBitmap {
  explicit CachedMemberBitmap(HBITMAP bitmap) : handle(bitmap) {}
  ~CachedMemberBitmap();
  CachedMemberBitmap(const CachedMemberBitmap&) = delete;
  CachedMemberBitmap& operator=(const CachedMemberBitmap&) = delete;
  HBITMAP handle = nullptr;
};

class CMemberBmpMgr : public Singleton<CMemberBmpMgr> {
 public:
  CMemberBmpMgr();
  ~CMemberBmpMgr() override;

  // A bitmap file (BMP, or a PNG such as a seal); null for an empty path.
  std::shared_ptr<CachedMemberBitmap> GetBitmap(const CString& path);
  // The same for a picture drawn stretched into `shown` (a seal): one larger than that on a
  // side is read no larger than that, so no more is kept than is drawn. Kept apart from the
  // picture read at its own size.
  std::shared_ptr<CachedMemberBitmap> GetBitmap(const CString& path, SIZE shown);
  // An animated picture; null for an empty path, an image without frames when unreadable.
  std::shared_ptr<CGifImage> GetImage(const CString& path);
  void ReleaseAllBitmaps();
  void ReleaseAllImages();

  // How many times a file was read (bitmaps and images), for checking the caching.
  int FileReads() const { return m_fileReads; }

 private:
  CRITICAL_SECTION m_bitmapLock;
  CRITICAL_SECTION m_imageLock;
  std::map<CString, std::shared_ptr<CachedMemberBitmap>> m_bitmaps;
  std::map<CString, std::shared_ptr<CGifImage>> m_images;
  int m_fileReads = 0;

  // The entry of `key`, read with `read` when there is none yet.
  template <typename Read>
  std::shared_ptr<CachedMemberBitmap> Entry(const CString& key, Read read);
};
