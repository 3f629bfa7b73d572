#include "platform/ctl/FacePicture.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/base/path.h"
#include "platform/base/tick_clock.h"
#include "platform/gdi/image.h"
#include "platform/gdi/picture_budget.h"

const CLSID CLSID_FacePicture = {
    0x06ADA938, 0x0FB0, 0x4BC0, {0xB1, 0x9B, 0x0A, 0x38, 0xAB, 0x17, 0xF1, 0x82}};
const IID IID_IFacePicture = {
    0x0C1CF2DF, 0x05A3, 0x4FEF, {0x8C, 0xD4, 0xF5, 0xCF, 0xC4, 0x35, 0x5A, 0x16}};

namespace {

// Emoticons are drawn at their own size in the text: a file that declares more is no face.
constexpr int kMaxFaceSide = 256;
constexpr size_t kMaxFaceBytes = 1u << 20;
constexpr size_t kMaxFaceFrames = 1000;

class FacePicture final : public IFacePicture, public IOleObject {
 public:
  ~FacePicture() override {
    charge_.Reset();
    platform::gdi::FreeAnimation(&frames_);
    if (site_) site_->Release();
  }

  // IUnknown (both bases share one count).
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IFacePicture) {
      *out = static_cast<IFacePicture*>(this);
    } else if (iid == IID_IOleObject) {
      *out = static_cast<IOleObject*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  // IFacePicture
  HRESULT LoadPicture(LPCWSTR path) override {
    if (!path || !*path) return E_INVALIDARG;
    const std::string native = platform::NativePath(path);
    // Read and decoded once, with the face's limits: a file that declares more is refused from
    // its header, and an animation's frames past the window thread's work are left out. What a
    // frame's time does not hold shows its first frame (or its size alone) until the picture
    // worker has decoded it whole.
    std::vector<platform::gdi::AnimationFrame> frames;
    platform::gdi::PendingPicture pending;
    const uint64_t refused_before = platform::gdi::DecodesRefusedForRoomOnThisThread();
    if (!platform::gdi::LoadAnimation(native, &frames, kMaxFaceFrames, kMaxFaceSide, kMaxFaceBytes,
                                      &pending) ||
        (frames.empty() && !pending.Waiting())) {
      platform::gdi::FreeAnimation(&frames);
      // Not decoded for want of room in the budget of decoded pictures: the face keeps its
      // place, by the size its header declares, until there is room.
      SIZE size{0, 0};
      if (platform::gdi::DecodesRefusedForRoomOnThisThread() == refused_before ||
          !platform::gdi::PictureFileSize(native, kMaxFaceBytes, &size) || size.cx <= 0 ||
          size.cy <= 0 || size.cx > kMaxFaceSide || size.cy > kMaxFaceSide)
        return E_FAIL;
      path_ = native;
      size_ = size;
      let_go_ = true;
      refused_at_ = std::max<ULONGLONG>(GetTickCount64(), 1);
      return S_OK;
    }
    path_ = native;
    pending_ = std::move(pending);
    TakeFrames(std::move(frames));
    return S_OK;
  }
  HRESULT IsAnimated(SHORT* animated) override {
    if (!animated) return E_POINTER;
    // One waiting for the worker's decode is taken as animated: its frames are still to come.
    *animated = Animated() || pending_.Waiting() ? static_cast<SHORT>(-1) : 0;
    return S_OK;
  }

  // IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override {
    if (site) site->AddRef();
    if (site_) site_->Release();
    site_ = site;
    return S_OK;
  }
  HRESULT GetUserClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_FacePicture;
    return S_OK;
  }
  HRESULT DoVerb(LONG, HWND) override { return Loaded() ? S_OK : E_FAIL; }
  HRESULT GetExtent(SIZE* size) override {
    if (!size) return E_POINTER;
    *size = SIZE{0, 0};
    if (frames_.empty() && pending_.Waiting()) {
      *size = SIZE{pending_.width, pending_.height};
      return S_OK;
    }
    if (frames_.empty() && let_go_) {
      *size = size_;
      return S_OK;
    }
    if (frames_.empty()) return E_FAIL;
    BITMAP bm{};
    GetObjectW(frames_[0].bitmap, sizeof(bm), &bm);
    *size = SIZE{bm.bmWidth, bm.bmHeight};
    return S_OK;
  }
  HRESULT Draw(HDC dc, const RECT& bounds) override {
    TakeWholePicture();
    if (frames_.empty() && let_go_ && !pending_.Waiting()) ReadAgain();
    if (!dc || !Loaded()) return E_FAIL;
    if (frames_.empty()) {
      // Its size only, until the worker gives its frames; a face the budget of decoded
      // pictures does not hold now shows a frame in its place.
      if (let_go_ && !pending_.Waiting()) DrawPlaceholder(dc, bounds);
      return S_OK;
    }
    if (charge_) platform::gdi::Pictures().Shown(charge_.id());
    HBITMAP frame = frames_[CurrentFrame()].bitmap;
    BITMAP bm{};
    GetObjectW(frame, sizeof(bm), &bm);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, frame);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const BOOL ok =
        AlphaBlend(dc, bounds.left, bounds.top, bounds.right - bounds.left,
                   bounds.bottom - bounds.top, mem, 0, 0, bm.bmWidth, bm.bmHeight, blend);
    SelectObject(mem, old);
    DeleteDC(mem);
    return ok ? S_OK : E_FAIL;
  }
  UINT NextChangeMs() override {
    if (pending_.Waiting()) return kPendingCheckMs;
    if (frames_.empty()) return 0;
    if (!Animated()) return 0;
    const ULONGLONG into = (GetTickCount64() - start_) % cycle_ms_;
    ULONGLONG end = 0;
    for (const auto& f : frames_) {
      end += static_cast<ULONGLONG>(f.delay_ms > 0 ? f.delay_ms : 0);
      if (into < end) return static_cast<UINT>(end - into);
    }
    return 1;
  }

 private:
  // How often a face waiting for the worker's decode is looked at again (its container repaints
  // it then, and Draw takes the whole picture once it is ready).
  static constexpr UINT kPendingCheckMs = 50;

  bool Loaded() const { return !frames_.empty() || pending_.Waiting() || let_go_; }
  // Keeps the frames if the budget of decoded pictures holds them; frees them otherwise, the
  // face keeping its size and reading them again at a later draw.
  void TakeFrames(std::vector<platform::gdi::AnimationFrame>&& frames) {
    charge_.Reset();
    platform::gdi::FreeAnimation(&frames_);
    size_t bytes = 0;
    for (const auto& f : frames) {
      BITMAP bm{};
      if (GetObjectW(f.bitmap, sizeof(bm), &bm) == 0) continue;
      if (&f == &frames.front()) size_ = SIZE{bm.bmWidth, bm.bmHeight};
      bytes += static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight) * 4;
    }
    if (!frames.empty()) {
      const std::string what = "the face " + path_;
      charge_ = platform::gdi::PictureCharge(platform::gdi::Pictures().Charge(
          bytes, platform::gdi::PictureBudget::Holder::kWindowThread, [this] { LetGo(); },
          what.c_str()));
      if (!charge_) {
        platform::gdi::FreeAnimation(&frames);
        refused_at_ = std::max<ULONGLONG>(GetTickCount64(), 1);
        let_go_ = true;
        return;
      }
    }
    let_go_ = false;
    refused_at_ = 0;
    frames_ = std::move(frames);
    cycle_ms_ = 0;
    for (const auto& f : frames_)
      cycle_ms_ += static_cast<ULONGLONG>(f.delay_ms > 0 ? f.delay_ms : 0);
    start_ = GetTickCount64();
  }
  // Once the worker is done, every frame it decoded; a picture it did not give (refused, or
  // the worker stopped) leaves what shows.
  void TakeWholePicture() {
    if (!pending_.Done()) return;
    std::vector<platform::gdi::AnimationFrame> frames;
    const bool whole = platform::gdi::TakeWholeAnimation(pending_, &frames);
    pending_ = platform::gdi::PendingPicture();
    if (whole) TakeFrames(std::move(frames));
  }

  // The budget let the frames go: freed now, read again when next drawn.
  void LetGo() {
    charge_.Forget();  // the budget knows it no more
    platform::gdi::FreeAnimation(&frames_);
    let_go_ = true;
  }
  // Not while the budget just said it cannot hold the frames: a moment later it may. A file
  // that cannot be read now (its decode refused for room, or the file gone) is tried again
  // after the same pause.
  void ReadAgain() {
    if (path_.empty()) return;
    const ULONGLONG now = GetTickCount64();
    if (refused_at_ != 0 && now - refused_at_ < platform::gdi::PictureBudget::kPinnedMs) return;
    std::vector<platform::gdi::AnimationFrame> frames;
    platform::gdi::PendingPicture pending;
    if (!platform::gdi::LoadAnimation(path_, &frames, kMaxFaceFrames, kMaxFaceSide, kMaxFaceBytes,
                                      &pending) ||
        (frames.empty() && !pending.Waiting())) {
      platform::gdi::FreeAnimation(&frames);
      refused_at_ = std::max<ULONGLONG>(now, 1);
      return;
    }
    pending_ = std::move(pending);
    if (!frames.empty()) TakeFrames(std::move(frames));
  }
  static void DrawPlaceholder(HDC dc, const RECT& bounds) {
    HBRUSH brush = CreateSolidBrush(RGB(200, 200, 200));
    FrameRect(dc, &bounds, brush);
    DeleteObject(brush);
  }

  bool Animated() const { return frames_.size() > 1 && cycle_ms_ > 0; }
  size_t CurrentFrame() const {
    if (!Animated()) return 0;
    const ULONGLONG into = (GetTickCount64() - start_) % cycle_ms_;
    ULONGLONG end = 0;
    for (size_t i = 0; i < frames_.size(); ++i) {
      end += static_cast<ULONGLONG>(frames_[i].delay_ms > 0 ? frames_[i].delay_ms : 0);
      if (into < end) return i;
    }
    return frames_.size() - 1;
  }

  std::atomic<ULONG> refs_{1};
  std::string path_;  // native path of the file, read again after the budget let it go
  std::vector<platform::gdi::AnimationFrame> frames_;
  platform::gdi::PictureCharge charge_;
  SIZE size_{0, 0};           // of the first frame, known after the frames are let go
  bool let_go_ = false;       // no frames kept: the budget let them go or could not hold them
  ULONGLONG refused_at_ = 0;  // the budget (or the read) refused them then (0: never)
  platform::gdi::PendingPicture pending_;
  ULONGLONG cycle_ms_ = 0;
  ULONGLONG start_ = 0;
  IOleClientSite* site_ = nullptr;
};

HRESULT CreateFacePicture(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  auto* picture = new FacePicture;
  const HRESULT hr = picture->QueryInterface(iid, out);
  picture->Release();
  return hr;
}

}  // namespace

namespace platform::ctl {
void RegisterFacePictureClass() {
  platform::RegisterComClass(CLSID_FacePicture, CreateFacePicture);
}
}  // namespace platform::ctl
