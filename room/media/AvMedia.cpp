/*
 * Drives decoding, capture and the preview window from one shared state record. Init makes the
 * decoder that StartStream needs, and StartTransfer makes the encoder without which
 * StartLocalVideo and StartLocalAudio return 0. CreatePreview has to succeed before either capture
 * start, and before StartStream if decoder events are to reach the room. Sound levels leave the
 * library threads packed in a message to the preview window, and ApplyLevels unpacks such a value
 * for the matching controller. Shutdown undoes all this, libraries first.
 */
#include "room/media/AvMedia.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "platform/base/path.h"
#include "platform/gdi/image.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/posted_records.h"
#include "platform/wnd/window.h"
#include "room/core/RoomMessages.h"
#include "room/media/AvAudioLevels.h"
#include "room/media/CAvMikeCtrl.h"
#include "room/media/CAvVideoWnd.h"
#include "shell/DrawUtil.h"
#include "shell/TextUtil.h"

namespace {

constexpr int kFontHeight = 12;
constexpr int kFontWeight = 400;
constexpr int kMaxFrameSide = 4096;
// How long a decoded frame's news and a voice block's levels may wait for the UI thread's next
// wake. The slots' streams each keep their own phase, so posted at once their frames and levels
// would wake the thread once each (fourteen slots: about 280 wakes a second); waiting up to a
// quarter of a frame interval lets those of a span go up in one wake, one paint pass and one
// present, well within the frame interval a frame may take to go up.
constexpr uint32_t kMediaPostWithinMs = 25;

// A handle of 0 means that library object does not exist, and the methods test for it before each
// use. The font and photos are owned GDI objects that need DeleteObject; the controllers are
// borrowed pointers.
struct MediaState {
  KYDEC_HANDLE decoder = 0;
  KYENC_HANDLE encoder = 0;
  HWND room = nullptr;
  std::unique_ptr<CAvVideoWnd> preview;
  HFONT font = nullptr;
  HBITMAP actPhoto = nullptr;
  HBITMAP pubPhoto = nullptr;
  HBITMAP priPhoto = nullptr;
  AvImagePaths paths;
  std::vector<CAvMikeCtrl*> controllers;
  CString captureDevice;
};

MediaState& State() {
  static MediaState state;
  return state;
}

// What the libraries' threads read: the preview window and its handle. Written on the UI
// thread only while no library thread runs that could call back.
std::atomic<CAvVideoWnd*> g_preview{nullptr};
std::atomic<HWND> g_previewWindow{nullptr};

// Fills only an empty slot: a later Init with other paths keeps the photo already loaded, while a
// slot that is still null is tried again.
void LoadPhoto(HBITMAP& photo, const CString& path) {
  if (photo == nullptr && !path.IsEmpty())
    photo = platform::gdi::LoadImageFile(platform::NativePath(path));
}

// Nulling the handle guards against a second delete and lets a later Init load the photo again.
void DropPhoto(HBITMAP& photo) {
  if (photo != nullptr) DeleteObject(photo);
  photo = nullptr;
}

// Counterpart of the `release()` in OnCapturedFrame: the record crosses the queue as a bare
// WPARAM, so it has to be cast back to its real type to be deleted properly.
void FreeCapturedFrame(UINT, WPARAM record, LPARAM) {
  delete reinterpret_cast<CapturedFrame*>(record);
}

// Runs on a library thread. The levels are computed before it returns and travel by value, so the
// sound buffer is not needed afterwards. A negative `byteCount` must be refused before the cast to
// size_t, which would turn it into a huge length.
void PostLevels(int channel, const BYTE* pcm, int byteCount, const WAVEFORMATEX& format) {
  const HWND target = g_previewWindow.load();
  if (target == nullptr || pcm == nullptr || byteCount <= 0) return;
  const MikeLevels levels = ComputeMikeLevels(pcm, static_cast<size_t>(byteCount), format);
  platform::wnd::PostMessageWithin(target, CAvVideoWnd::kLevelsMessage,
                                   static_cast<WPARAM>(channel), PackMikeLevels(levels),
                                   kMediaPostWithinMs);
}

}  // namespace

uint32_t AvAddressNumber(const CString& addressText) {
  const CStringA ansi = ToAnsiString(addressText);
  // INADDR_NONE has all bits set, so the byte swap leaves it unchanged and callers can still
  // compare with it.
  return ntohl(inet_addr(ansi.GetString()));
}

// The result sets how many bytes OnCapturedFrame copies, so the limits are checked before the
// multiplication; the largest accepted frame is 4096 x 4096 x 4 = 67,108,864 bytes. A negative
// height marks a top-down image and is widened before negation, because the smallest 32-bit value
// has no positive 32-bit counterpart.
size_t CapturedFrameBytes(const BITMAPINFOHEADER& header) {
  const int64_t width = header.biWidth;
  const int64_t height =
      header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
  if (width < 2 || width > kMaxFrameSide || height < 1 || height > kMaxFrameSide) return 0;
  const int bits = header.biBitCount;
  const bool yuy2 = header.biCompression == KYENC_FOURCC_YUY2 && bits == 16;
  const bool rgb = header.biCompression == 0 && (bits == 24 || bits == 32);
  if (!yuy2 && !rgb) return 0;
  // Rows are padded to 4 bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so 12
  // bytes a row instead of 9.
  return static_cast<size_t>((width * bits + 31) / 32 * 4 * height);
}

bool AvMedia::Init(const AvImagePaths& paths, HWND roomWindow) {
  MediaState& s = State();
  kyenc_init();
  KYDEC_Init();
  // One decoder per process: a second start keeps the running one instead of losing it.
  if (s.decoder == 0) s.decoder = KYDEC_New();
  LoadPhoto(s.actPhoto, paths.actBackground);
  LoadPhoto(s.pubPhoto, paths.pubBackground);
  LoadPhoto(s.priPhoto, paths.priBackground);
  // Kept even without a decoder, since StartLocalVideo also posts to this window. The font and
  // paths below are set only on success.
  s.room = roomWindow;
  if (s.decoder == 0) return false;
  if (s.font == nullptr) s.font = CreateUIFont(kFontHeight, kFontWeight, 0, true);
  s.paths = paths;
  return true;
}

// May be called twice: each handle is tested before use and cleared after it. The libraries must
// stop before the preview goes, because OnCapturedFrame calls into the preview through a raw
// pointer.
bool AvMedia::Shutdown() {
  MediaState& s = State();
  if (s.decoder != 0) {
    KYDEC_StopStream(s.decoder);
    KYDEC_Delete(s.decoder);
    KYDEC_Uninit();
    s.decoder = 0;
  }
  if (s.encoder != 0) {
    kyenc_delete(s.encoder);
    s.encoder = 0;
  }
  // No library thread runs any more: the preview can go.
  g_preview.store(nullptr);
  g_previewWindow.store(nullptr);
  if (s.preview) {
    if (s.preview->m_hWnd != nullptr) s.preview->DestroyWindow();
    s.preview.reset();
  }
  DropPhoto(s.pubPhoto);
  DropPhoto(s.actPhoto);
  DropPhoto(s.priPhoto);
  if (s.font != nullptr) DeleteObject(s.font);
  s.font = nullptr;
  // Only the pointers are forgotten; the controllers belong to others.
  s.controllers.clear();
  return true;
}

int AvMedia::StartStream(const CString& host, int port, const CString& addressText,
                         const AvKeyBlock& block, int mode) {
  MediaState& s = State();
  if (s.decoder == 0) return 0;
  const DWORD address = AvAddressNumber(addressText);
  DWORD words[4];
  // Splits the 16 key bytes into four words in memory order; memcpy avoids reading a byte array
  // through a DWORD pointer.
  std::memcpy(words, block.bytes, sizeof(words));
  int result = KYDEC_StartStream(s.decoder, host.GetString(), port, address, 0, words[0], words[1],
                                 words[2], words[3], mode, "0.0.0.0");
  result &= KYDEC_SetAudioPlayCallback(s.decoder, &AvMedia::OnPlayedAudio, nullptr);
  // A missing preview skips the event callback without lowering the result, so the stream can
  // report success while no frame or stream-loss news is posted.
  if (s.preview && s.preview->m_hWnd != nullptr)
    result &= KYDEC_SetEventCallback(s.decoder, &AvMedia::OnDecoderEvent, s.preview.get());
  return result;
}

int AvMedia::StartTransfer(const CString& host, int port, const CString& addressText,
                           const AvKeyBlock& block, int mode) {
  MediaState& s = State();
  // An encoder left from an earlier call is reused, also after a failed preparation; StopCapture
  // or Shutdown removes it.
  if (s.encoder == 0) s.encoder = kyenc_new();
  if (s.encoder == 0) return 0;
  DWORD unused = 0;
  // Preparation has to succeed before the transfer starts, and its output value is not used here.
  if (kyenc_prepare_transfer(s.encoder, mode == 2 ? "!" : nullptr, &unused) == 0) return 0;
  const DWORD address = AvAddressNumber(addressText);
  return kyenc_start_transfer(s.encoder, host.GetString(), port, address, block.bytes,
                              static_cast<int>(sizeof(block.bytes)));
}

int AvMedia::StartLocalVideo(const AvVideoFormat& format, const CString& deviceName) {
  MediaState& s = State();
  if (s.encoder == 0) return 0;
  KYENC_DEVICEINFO* list = kyenc_enum_device();
  if (list == nullptr) return 0;
  // The named camera, else the first camera of the list: never a microphone.
  const KYENC_DEVICEINFO* chosen = nullptr;
  const KYENC_DEVICEINFO* first_video = nullptr;
  for (const KYENC_DEVICEINFO* d = list; d->name != nullptr; ++d) {
    // Entries with id 0 are passed over as well as microphones, so neither can become the fallback
    // camera.
    if (d->kind == KYENC_DEVICE_AUDIO_IN || d->id == 0) continue;
    if (first_video == nullptr) first_video = d;
    if (deviceName == d->name) {
      chosen = d;
      break;
    }
  }
  // Emptied first, so that it stays empty when the fallback camera is taken. The name is copied
  // because `chosen` points into the list, which is freed below.
  s.captureDevice.Empty();
  if (chosen != nullptr)
    s.captureDevice = chosen->name;
  else
    chosen = first_video;
  int result = 0;
  if (chosen != nullptr && s.preview && s.preview->m_hWnd != nullptr) {
    const HWND preview = s.preview->m_hWnd;
    result = kyenc_start_video(s.encoder, static_cast<int>(chosen->id), format,
                               &AvMedia::OnCapturedFrame, preview, preview, preview,
                               CAvVideoWnd::kEncoderNotifyMessage);
    // The kept name lives as long as the process; the room does not act on this message.
    if (s.room != nullptr)
      PostMessageW(s.room, WM_AV_CAPTURE_STARTED, 0, reinterpret_cast<LPARAM>(&s.captureDevice));
  }
  // Freed only after the start call, which still reads the chosen entry's id.
  kyenc_free_deviceinfo(list);
  return result;
}

// `channel` is handed to the library as user data and comes back in OnCapturedAudio, where -1
// switches the level display off.
int AvMedia::StartLocalAudio(const AvAudioFormat& format, int channel) {
  MediaState& s = State();
  if (s.encoder == 0) return 0;
  KYENC_DEVICEINFO* list = kyenc_enum_device();
  if (list == nullptr) return 0;
  const KYENC_DEVICEINFO* chosen = nullptr;
  for (const KYENC_DEVICEINFO* d = list; d->name != nullptr && d->id != 0; ++d) {
    if (d->kind == KYENC_DEVICE_AUDIO_IN) {
      chosen = d;
      break;
    }
  }
  int result = 0;
  if (chosen != nullptr && s.preview && s.preview->m_hWnd != nullptr)
    result = kyenc_start_audio(s.encoder, static_cast<int>(chosen->id), format,
                               &AvMedia::OnCapturedAudio, channel, s.preview->m_hWnd,
                               CAvVideoWnd::kEncoderNotifyMessage);
  kyenc_free_deviceinfo(list);
  return result;
}

// Deleting the encoder also ends its use for sending: local video and audio return 0 until
// StartTransfer has made a new one.
void AvMedia::StopCapture() {
  MediaState& s = State();
  if (s.encoder == 0) return;
  kyenc_stop_audio(s.encoder);
  kyenc_stop_video(s.encoder);
  kyenc_delete(s.encoder);
  s.encoder = 0;
}

void AvMedia::PlayPause(int slot, int flags) {
  if (State().decoder == 0) return;
  // Subtracting from 3 flips both low bits: 1 becomes 2, 3 becomes 0 and 0 becomes 3. Higher flag
  // bits are masked off first.
  KYDEC_PlayPause(State().decoder, slot, 3 - (flags & 3));
}

void AvMedia::StopDecode(int slot) {
  if (State().decoder != 0) KYDEC_StopDecode(State().decoder, slot);
}

void AvMedia::Display(WPARAM value) {
  if (State().decoder != 0) KYDEC_Display(State().decoder, static_cast<intptr_t>(value));
}

// Stream loss is posted at once, while frame news may wait up to kMediaPostWithinMs to share a
// wake. Other codes are ignored. The room handle is a plain field, so Init must have set it before
// the stream starts.
int AvMedia::OnDecoderEvent(int code, intptr_t a, intptr_t b, void*) {
  const HWND room = State().room;
  if (room == nullptr) return 0;
  if (code == KYDEC_EVENT_STREAM_LOST)
    PostMessageW(room, WM_AV_PREVIEW_STATE, 1, 0);
  else if (code == KYDEC_EVENT_FRAME)
    platform::wnd::PostMessageWithin(room, WM_AV_DECODER_EVENT, static_cast<WPARAM>(a),
                                     static_cast<LPARAM>(b), kMediaPostWithinMs);
  return 0;
}

int AvMedia::OnPlayedAudio(int channel, const BYTE* pcm, int byteCount,
                           const WAVEFORMATEX* format) {
  if (format != nullptr) PostLevels(channel, pcm, byteCount, *format);
  return 0;
}

int AvMedia::OnCapturedAudio(INT_PTR userData, const BYTE* pcm, int byteCount,
                             const WAVEFORMATEX* format) {
  if (format == nullptr || userData == -1) return 0;
  PostLevels(static_cast<int>(userData), pcm, byteCount, *format);
  return 0;
}

// Copies a frame only when the preview has a snapshot request, so ordinary frames cost no
// allocation. The window handle in `userData` is only tested for null; the target comes from the
// atomics.
int AvMedia::OnCapturedFrame(HWND userData, const BYTE* frame, const BITMAPINFOHEADER* header,
                             int flag) {
  if (flag != 0 || userData == nullptr || frame == nullptr || header == nullptr) return 0;
  CAvVideoWnd* preview = g_preview.load();
  const HWND target = g_previewWindow.load();
  if (preview == nullptr || target == nullptr || !preview->TakeSnapshotRequest()) return 0;
  const size_t bytes = CapturedFrameBytes(*header);
  if (bytes == 0) return 0;
  auto record = std::make_unique<CapturedFrame>();
  // The two size fields are rewritten to agree with the bytes copied here, whatever the library
  // put in them.
  record->header = *header;
  record->header.biSize = sizeof(BITMAPINFOHEADER);
  record->header.biSizeImage = static_cast<DWORD>(bytes);
  record->pixels.assign(frame, frame + bytes);
  // From here the message owns the record, and FreeCapturedFrame is passed along as the way to
  // delete it.
  platform::wnd::PostRecordMessage(target, CAvVideoWnd::kCapturedFrameMessage,
                                   reinterpret_cast<WPARAM>(record.release()), 0,
                                   &FreeCapturedFrame);
  return 0;
}

// Levels for a channel that no controller shows are dropped.
void AvMedia::ApplyLevels(int channel, LPARAM packed) {
  for (CAvMikeCtrl* ctrl : State().controllers) {
    if (ctrl->GetSlot() != channel) continue;
    ctrl->SetLevels(UnpackMikeLevels(packed));
    return;
  }
}

// Adding a controller twice keeps its first position, so a single RemoveController is enough.
void AvMedia::AddController(CAvMikeCtrl* ctrl) {
  auto& list = State().controllers;
  if (std::find(list.begin(), list.end(), ctrl) == list.end()) list.push_back(ctrl);
}

// Has to run before a controller is deleted, since ApplyLevels dereferences every pointer it
// passes. An unknown pointer changes nothing.
void AvMedia::RemoveController(CAvMikeCtrl* ctrl) {
  auto& list = State().controllers;
  list.erase(std::remove(list.begin(), list.end(), ctrl), list.end());
}

// This is the live list, not a copy: adding or removing a controller while looping over it
// invalidates the iterators.
const std::vector<CAvMikeCtrl*>& AvMedia::controllers() { return State().controllers; }

// The preview is stored before its window is created, so code that runs during creation can
// already reach it through preview(). A failed creation clears it again and a later call can
// retry.
void AvMedia::CreatePreview(CWnd* parent) {
  MediaState& s = State();
  if (s.preview || parent == nullptr) return;
  auto preview = std::make_unique<CAvVideoWnd>(parent);
  s.preview = std::move(preview);
  if (!s.preview->Create(parent, CAvVideoWnd::kChildId)) {
    s.preview.reset();
    return;
  }
  // Published only once the window exists, so the callbacks never see a preview whose creation
  // failed.
  g_preview.store(s.preview.get());
  g_previewWindow.store(s.preview->m_hWnd);
}

KYDEC_HANDLE AvMedia::decoder() { return State().decoder; }
KYENC_HANDLE AvMedia::encoder() { return State().encoder; }
HWND AvMedia::room_window() { return State().room; }
CAvVideoWnd* AvMedia::preview() { return State().preview.get(); }
HFONT AvMedia::font() { return State().font; }

// The handle is only lent, as Shutdown deletes it. A known kind also gives null while its photo is
// not loaded.
HBITMAP AvMedia::photo(int kind) {
  switch (kind) {
    case kMikeKindPublic:
      return State().pubPhoto;
    case kMikeKindPrivate:
      return State().priPhoto;
    case kMikeKindActing:
      return State().actPhoto;
    default:
      return nullptr;
  }
}

const AvImagePaths& AvMedia::image_paths() { return State().paths; }
const CString& AvMedia::capture_device_name() { return State().captureDevice; }
