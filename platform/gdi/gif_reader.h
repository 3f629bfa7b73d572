// The one reader of GIF files, on giflib's line reader: a page's picture (its first frame) and
// an animation's frames are read here alike, and nothing else tries a GIF. Each frame is read a
// row at a time. A first frame alone goes straight into the picture shown, shrunk as its rows
// come (no screen of the picture's own size exists); an animation's frames are composed on its
// screen (each frame's disposal and transparent colour as its graphic control extension says:
// left, cleared to transparent, or put back as it was before the frame) and each composed frame
// is given shrunk to the shown size. The screen is widened to hold a first frame that reaches
// past it; later frames are cut at its edges.
//
// A frame the library stops reading (a code above its table, data cut short, codes ended before
// the frame's end) is drawn as far as the library read it, the rest left as it was (transparent
// on a first frame), and no frame after it is read. Refused: a screen or a first frame over the
// bounds, a file the library cannot open, an empty first frame. `pieces` is asked between frames
// and every 16 rows; a reader told to stop or over its budget gives nothing more.
// One reader per decode, on the decoding thread. Internal to platform/gdi.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/decode_pieces.h"

struct GifFileType;  // giflib's reader

namespace platform::gdi {

class PictureShrinker;

class GifReader {
 public:
  // Reads `bytes` (the plan's feed), held by the caller for the reader's life. `compose`: frames
  // after the first are read too, on a screen kept whole.
  GifReader(const unsigned char* bytes, size_t length, const PictureBounds& bounds, Pieces* pieces,
            bool compose);
  ~GifReader();
  GifReader(const GifReader&) = delete;
  GifReader& operator=(const GifReader&) = delete;

  // The next frame (the picture composed so far, shrunk to the bounds' scale size); false at the
  // file's end, after a damaged frame, or when refused, stopped or over the budget.
  bool NextFrame(DecodedPicture* out);
  // Whether the reader ended for a reason other than the file's end or a damaged frame.
  bool refused() const { return refused_; }

 private:
  struct Control {
    int transparent = -1;
    int disposal = 0;
  };
  bool Open();
  bool ReadFrame(const Control& control, DecodedPicture* out);
  bool DrawRows(const Control& control, const std::vector<uint32_t>& palette, int left, int top,
                int width, int height, bool interlaced, PictureShrinker* shrinker);
  void Dispose();
  static int Read(::GifFileType* gif, unsigned char* to, int n);

  const unsigned char* bytes_;
  size_t length_, at_ = 0;
  PictureBounds bounds_;
  Pieces* pieces_;
  bool compose_;
  ::GifFileType* gif_ = nullptr;
  bool opened_ = false, ended_ = false, refused_ = false;
  bool stopped_ = false;  // told to stop, or over the budget, while the library read
  size_t reads_ = 0;
  size_t frames_ = 0;
  int canvas_w_ = 0, canvas_h_ = 0;
  std::vector<uint32_t> canvas_, before_;  // when composing: the screen, and before the frame
  // The last frame's area and disposal, applied before the next frame is drawn.
  int last_left_ = 0, last_top_ = 0, last_w_ = 0, last_h_ = 0, last_disposal_ = 0;
};

}  // namespace platform::gdi
