// BitmapPool: the process-wide cache of skin bitmaps. Each file path is loaded once and the
// same HBITMAP handed to every window that asks for it; the pool owns every handle and deletes
// them in Clear() and in its destructor.
//
// Paths are compared exactly (UTF-16 code units, letter case and separators included), so two
// spellings of one file are two entries. A failed load caches nothing, so the next request
// tries the file again.
//
// Created through Singleton<BitmapPool>::Instance() (the main window deletes it when it is
// destroyed; the destructor clears the instance pointer). UI thread only.
#pragma once

#include <map>

#include "platform/base/CString.h"
#include "platform/gdi/gdi.h"
#include "shell/Singleton.h"

class CBitmap;

class BitmapPool : public Singleton<BitmapPool> {
 public:
  BitmapPool();
  ~BitmapPool() override;

  // True with the pooled handle for the path, loading the file on first use; false (and
  // `bitmap` untouched) when the file cannot be loaded.
  bool GetBitmap(const CString& path, HBITMAP& bitmap);
  // Deletes every cached bitmap and empties the map.
  void Clear();
  // How many files are cached (for diagnostics and tests).
  size_t Size() const { return bitmaps_.size(); }

 private:
  std::map<CString, HBITMAP> bitmaps_;
};

// Gets the pooled bitmap for the path into `bitmap`: on success any handle the object held is
// detached (not deleted) and the pooled one attached; on failure the object stays as it was
// and false is returned. The object only borrows the handle: it must be detached before the
// object is destroyed (CBitmapEx does so), because the pool deletes it.
bool LoadPoolBitmap(const CString& path, CBitmap& bitmap);
