/*
 * Turns a picture file into bitmaps laid over a key colour, which Draw leaves out again when it
 * paints. A first load, a re-read and the worker's finished picture all go through TakeFrames and
 * then ChargeFrames. The frame count, delays and change flags outlive the bitmaps when the budget
 * lets them go, so m_frames can be shorter than m_nFrameCount. Draw uses m_letGo to decide on a
 * re-read, and m_refusedAt holds that re-read back for a while after a refusal.
 */
#include "shell/CGifImage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "platform/base/tick_clock.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image.h"

namespace {

constexpr COLORREF kTransparentKey = RGB(254, 254, 254);

// The frame laid over the key colour: fully transparent pixels become the key, partly
// transparent ones blend into it.
HBITMAP OnKeyColour(HBITMAP frame, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down, with its first row at the top.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP out = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!out) return nullptr;
  HDC dst = CreateCompatibleDC(nullptr);
  HDC src = CreateCompatibleDC(nullptr);
  HGDIOBJ old_dst = SelectObject(dst, out);
  HGDIOBJ old_src = SelectObject(src, frame);
  RECT all{0, 0, width, height};
  HBRUSH key = CreateSolidBrush(kTransparentKey);
  FillRect(dst, &all, key);
  DeleteObject(key);
  // The constant alpha of 255 leaves the weighting to each pixel's own alpha.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dst, 0, 0, width, height, src, 0, 0, width, height, blend);
  // Both bitmaps must leave their contexts before these are deleted, because a bitmap can be
  // selected into only one context at a time and Draw selects the result into another.
  SelectObject(src, old_src);
  SelectObject(dst, old_dst);
  DeleteDC(src);
  DeleteDC(dst);
  return out;
}

// Whether two keyed frames (32-bit pictures of one size, from OnKeyColour) differ in a pixel.
bool FramesDiffer(HBITMAP a, HBITMAP b) {
  BITMAP pa{}, pb{};
  // Frames that cannot be compared count as different, which costs a repaint but never hides a
  // change.
  if (GetObjectW(a, sizeof pa, &pa) == 0 || GetObjectW(b, sizeof pb, &pb) == 0 || !pa.bmBits ||
      !pb.bmBits || pa.bmWidthBytes != pb.bmWidthBytes || pa.bmHeight != pb.bmHeight)
    return true;
  const size_t bytes = static_cast<size_t>(pa.bmWidthBytes) * static_cast<size_t>(pa.bmHeight);
  return std::memcmp(pa.bmBits, pb.bmBits, bytes) != 0;
}

}  // namespace

CGifImage::CGifImage() = default;

CGifImage::~CGifImage() { Free(); }

CGifImage::Status CGifImage::Load(const WCHAR* path, int max_side, size_t max_bytes) {
  Free();
  if (!path) return InvalidParameter;
  // The path and limits are stored before the file is examined, so a re-read that fails can be
  // repeated with the same values.
  m_path = path;
  m_maxSide = max_side;
  m_maxBytes = max_bytes;
  const std::string native = platform::NativePath(path);
  struct stat st;
  if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return FileNotFound;
  std::vector<platform::gdi::AnimationFrame> frames;
  if (!platform::gdi::LoadAnimation(
          native, &frames, 1000, max_side > 0 ? max_side : platform::gdi::kMaxPictureSide,
          max_bytes > 0 ? max_bytes : platform::gdi::kMaxWindowThreadFileBytes, &m_pending))
    return UnknownImageFormat;
  TakeFrames(&frames, m_pending.width, m_pending.height);
  // Having no frame yet is acceptable while the worker is still decoding; the size is already
  // known.
  if (m_frames.empty() && !IsPending()) return GenericError;
  // Set before charging, because a refusal there drops the bitmaps but leaves the picture loaded,
  // and Load still returns Ok.
  m_bLoaded = true;
  ChargeFrames();
  return Ok;
}

void CGifImage::ChargeFrames() {
  m_charge.Reset();
  if (m_frames.empty()) return;
  // Four bytes per pixel over all frames: 20 frames of 100 by 80 come to 640000 bytes.
  const size_t bytes = m_frames.size() * m_nWidth * m_nHeight * sizeof(uint32_t);
  const std::string what = "the picture " + platform::Utf16ToUtf8(m_path);
  // The callback holds a bare this pointer. That works because the object cannot be copied and its
  // destructor resets the charge through Free.
  m_charge = platform::gdi::PictureCharge(platform::gdi::Pictures().Charge(
      bytes, platform::gdi::PictureBudget::Holder::kWindowThread, [this] { LetGo(); },
      what.c_str()));
  if (m_charge) return;
  // Zero means never refused, so a tick count of 0 is stored as 1.
  m_refusedAt = std::max<uint64_t>(GetTickCount64(), 1);
  LetGo();
}

void CGifImage::LetGo() {
  m_charge.Forget();  // the budget knows it no more (or never did)
  for (HBITMAP frame : m_frames) DeleteObject(frame);
  m_frames.clear();
  m_letGo = true;
}

void CGifImage::ReadAgain() {
  // Not while the budget just said it cannot hold the frames: a moment later it may.
  if (m_refusedAt != 0 && GetTickCount64() - m_refusedAt < platform::gdi::PictureBudget::kPinnedMs)
    return;
  // What the picture is stays known if it cannot be read now (its decode refused for room).
  const std::u16string path = m_path;
  // Load begins with Free, which wipes all of these, so they are copied first and put back if the
  // read fails.
  const UINT frame = m_nCurrentFrame, count = m_nFrameCount, width = m_nWidth, height = m_nHeight;
  const std::vector<UINT> delays = m_delays;
  const std::vector<bool> changes = m_changes;
  const bool animated = m_bAnimated;
  Load(path.c_str(), m_maxSide, m_maxBytes);
  if (!m_bLoaded) {
    // Setting both flags keeps the picture known but without bitmaps, so a later Draw tries again
    // once the waiting time from m_refusedAt has passed.
    m_bLoaded = m_letGo = true;
    m_refusedAt = std::max<uint64_t>(GetTickCount64(), 1);
    m_nFrameCount = count;
    m_nWidth = width;
    m_nHeight = height;
    m_delays = delays;
    m_changes = changes;
    m_bAnimated = animated;
  }
  // The new read may give fewer frames than before, so the index is wrapped: frame 7 of a picture
  // that now has 5 becomes frame 2.
  m_nCurrentFrame = m_nFrameCount == 0 ? 0 : frame % m_nFrameCount;
}

void CGifImage::TakeFrames(std::vector<platform::gdi::AnimationFrame>* frames, int width,
                           int height) {
  BITMAP bm{};
  // The first frame's bitmap decides the size for all of them; if it cannot be measured, the whole
  // set is dropped.
  if (!frames->empty() &&
      (GetObjectW((*frames)[0].bitmap, sizeof bm, &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0))
    frames->clear();
  if (!frames->empty()) {
    width = bm.bmWidth;
    height = bm.bmHeight;
  }
  for (const platform::gdi::AnimationFrame& frame : *frames) {
    HBITMAP keyed = OnKeyColour(frame.bitmap, width, height);
    // A failed conversion ends the list early but keeps the frames done so far, with one delay for
    // each.
    if (!keyed) break;
    m_frames.push_back(keyed);
    // Whole units of 10 ms are kept: 45 ms is stored as 4 and drawn as 40 ms, and anything below
    // 10 ms becomes 0.
    m_delays.push_back(static_cast<UINT>(frame.delay_ms / 10));
  }
  platform::gdi::FreeAnimation(frames);
  m_nWidth = static_cast<UINT>(std::max(width, 0));
  m_nHeight = static_cast<UINT>(std::max(height, 0));
  m_nFrameCount = static_cast<UINT>(m_frames.size());
  m_nCurrentFrame = 0;
  m_bAnimated = false;
  m_changes.assign(m_frames.size(), false);
  for (size_t i = 0; m_frames.size() > 1 && i < m_frames.size(); ++i) {
    // Frame 0 is compared with the last frame because playback wraps around: with 3 frames, (0 +
    // 2) % 3 is 2. A single frame never enters the loop and counts as still.
    m_changes[i] = FramesDiffer(m_frames[i], m_frames[(i + m_frames.size() - 1) % m_frames.size()]);
    m_bAnimated = m_bAnimated || m_changes[i];
  }
}

bool CGifImage::TakeWholePicture() {
  if (!m_pending.Done()) return false;
  // A picture the worker did not give (refused, or the worker stopped) leaves what shows.
  std::vector<platform::gdi::AnimationFrame> frames;
  const bool whole = platform::gdi::TakeWholeAnimation(m_pending, &frames);
  // The finished request is dropped whether or not it gave frames, so it is taken only once.
  m_pending = platform::gdi::PendingPicture();
  if (!whole) return false;
  // TakeFrames appends to m_frames and m_delays, so both must be emptied first; it rebuilds
  // m_changes itself.
  for (HBITMAP frame : m_frames) DeleteObject(frame);
  m_frames.clear();
  m_delays.clear();
  TakeFrames(&frames, 0, 0);
  m_letGo = false;
  ChargeFrames();
  return true;
}

bool CGifImage::NextFrame() {
  // A new whole picture starts at frame 0 and counts as a change, so this call does not step as
  // well.
  if (TakeWholePicture()) return true;
  m_nCurrentFrame = m_nFrameCount == 0 ? 0 : (m_nCurrentFrame + 1) % m_nFrameCount;
  return m_nCurrentFrame < m_changes.size() && m_changes[m_nCurrentFrame];
}

int CGifImage::Draw(HDC dc, const RECT& rect) {
  // The re-read comes first because it can change the frame count that the index is wrapped to
  // below.
  if (m_bLoaded && m_letGo) ReadAgain();
  m_nCurrentFrame = m_nFrameCount == 0 ? 0 : m_nCurrentFrame % m_nFrameCount;
  if (!m_bLoaded || m_nFrameCount == 0) return 0;
  const int delay = static_cast<int>(m_delays[m_nCurrentFrame]) * 10;
  if (m_nCurrentFrame >= m_frames.size()) return delay;  // let go, and not read again yet
  if (m_charge) platform::gdi::Pictures().Shown(m_charge.id());
  HDC src = CreateCompatibleDC(dc);
  if (!src) return delay;
  HGDIOBJ old = SelectObject(src, m_frames[m_nCurrentFrame]);
  TransparentBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, src, 0, 0,
                 static_cast<int>(m_nWidth), static_cast<int>(m_nHeight), kTransparentKey);
  SelectObject(src, old);
  DeleteDC(src);
  return delay;
}

int CGifImage::Draw(CDC* dc, const RECT& rect) { return dc ? Draw(dc->GetSafeHdc(), rect) : 0; }

void CGifImage::Free() {
  m_charge.Reset();
  m_letGo = false;
  m_refusedAt = 0;
  for (HBITMAP frame : m_frames) DeleteObject(frame);
  m_frames.clear();
  m_delays.clear();
  m_changes.clear();
  m_bAnimated = false;
  m_nFrameCount = m_nCurrentFrame = m_nWidth = m_nHeight = 0;
  m_bLoaded = false;
  m_pending = platform::gdi::PendingPicture();
}
