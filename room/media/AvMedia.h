// AvMedia: the room's media engine, one process-wide set of values over the decode library
// (kydec: the mike slots' streams) and the capture library (kyenc: the own camera and
// microphone). It owns the library handles, the preview window, the mike windows' font and
// background photos, the nine slot pictures' paths and the list of mike controllers.
//
// Threads: every operation runs on the UI thread. The On* callbacks run on the libraries'
// threads: they only read values that are fixed while a library thread runs (the libraries'
// delete and stop calls join their threads before Shutdown changes anything) and post window
// messages; level cells and captured frames travel by value or as heap records, never as
// pointers into a callback's buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/CString.h"
#include "platform/base/win_handles.h"
#include "platform/gdi/gdi.h"
#include "platform/media/kydec/kydec.h"
#include "platform/media/kyenc/kyenc.h"
#include "platform/media/mmsystem.h"

class CAvMikeCtrl;
class CAvVideoWnd;
class CWnd;

struct AvImagePaths {
  CString actLoading, actNoVideo, actBackground;
  CString pubLoading, pubNoVideo, pubBackground;
  CString priLoading, priNoVideo, priBackground;
};

// The capture formats the room keeps from the publish request.
using AvVideoFormat = KYENC_VIDEO_FORMAT;
using AvAudioFormat = KYENC_AUDIO_FORMAT;

// The 16-byte key of a media server entry.
struct AvKeyBlock {
  uint8_t bytes[16] = {};
};

// A frame the capture library handed over for a snapshot, copied out of its buffers:
// `pixels` holds exactly the frame's computed size. Travels as the preview window's
// kCapturedFrameMessage; the window frees it.
struct CapturedFrame {
  BITMAPINFOHEADER header{};
  std::vector<uint8_t> pixels;
};

class AvMedia {
 public:
  // Starts the libraries (kyenc_init, KYDEC_Init, KYDEC_New), loads the background photos
  // not loaded yet and remembers the room window. False when there is no decoder (the room
  // then runs without video); else creates the font and copies the paths.
  static bool Init(const AvImagePaths& paths, HWND roomWindow);
  // Stops and deletes the decoder and the encoder (joining their threads), then destroys the
  // preview window and drops the photos, the font and the controller list.
  static bool Shutdown();

  // Connects the decoder to the media server (host:port) with the own address text and the
  // server's key block; the AND of the three library results, 0 without a decoder.
  static int StartStream(const CString& host, int port, const CString& addressText,
                         const AvKeyBlock& block, int mode);
  // Prepares the encoder (created when there is none) and starts sending to the media server.
  static int StartTransfer(const CString& host, int port, const CString& addressText,
                           const AvKeyBlock& block, int mode);
  // Starts the video device called `deviceName` (the first video device when none has that
  // name) into the preview window and announces it to the room. 0 when nothing started.
  static int StartLocalVideo(const AvVideoFormat& format, const CString& deviceName);
  // Starts the first audio input device with the own mike's decoder channel as the level
  // meter's channel; 0 when there is no audio input device or it did not start.
  static int StartLocalAudio(const AvAudioFormat& format, int channel);
  static void StopCapture();
  // Plays exactly the halves that the mike flag word has on.
  static void PlayPause(int slot, int flags);
  static void StopDecode(int slot);
  static void Display(WPARAM value);

  // Library callbacks (libraries' threads).
  static int OnDecoderEvent(int code, intptr_t a, intptr_t b, void* user);
  static int OnPlayedAudio(int channel, const BYTE* pcm, int byteCount, const WAVEFORMATEX* format);
  static int OnCapturedAudio(INT_PTR userData, const BYTE* pcm, int byteCount,
                             const WAVEFORMATEX* format);
  static int OnCapturedFrame(HWND userData, const BYTE* frame, const BITMAPINFOHEADER* header,
                             int flag);
  // UI thread: the levels of `channel` reach the first controller on that slot.
  static void ApplyLevels(int channel, LPARAM packed);

  // The controllers whose windows were created, in creation order (not owned).
  static void AddController(CAvMikeCtrl* ctrl);
  static void RemoveController(CAvMikeCtrl* ctrl);
  static const std::vector<CAvMikeCtrl*>& controllers();
  // Creates the preview window as an empty visible child of `parent` unless it exists.
  static void CreatePreview(CWnd* parent);

  static KYDEC_HANDLE decoder();
  static KYENC_HANDLE encoder();
  static HWND room_window();
  static CAvVideoWnd* preview();
  static HFONT font();
  // The background photo of a mike kind (1 public, 2 private, 3 acting), or null.
  static HBITMAP photo(int kind);
  static const AvImagePaths& image_paths();
  // The name of the device the last own video start chose (empty for a fallback).
  static const CString& capture_device_name();
};

// The 32-bit IPv4 number (host byte order) of a dotted address text; INADDR_NONE for another
// text.
uint32_t AvAddressNumber(const CString& addressText);
// The bytes a captured frame of `header` occupies, or 0 when its size or format is not one
// the engine accepts (2..4096 wide, 1..4096 rows either way up, YUY2 at 16 bits or
// uncompressed 24 or 32 bits).
size_t CapturedFrameBytes(const BITMAPINFOHEADER& header);
