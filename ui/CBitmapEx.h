// CBitmapEx: a CBitmap that borrows its handle from the bitmap pool. Windows keep their skin
// pictures in these members and fill them with LoadPoolBitmap; the destructor detaches the
// handle instead of deleting it, so the picture stays alive for every other holder. UI thread.
#pragma once

#include "platform/gdi/CGdiObject.h"

class CBitmapEx : public CBitmap {
 public:
  CBitmapEx() = default;
  ~CBitmapEx() override;
};
