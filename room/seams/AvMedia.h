// AvMedia: the process-wide media engine of the room (capture, decoding, transfer). This
// stand-in has no decoder: every operation that would need one is skipped, so the room runs
// without media until the real engine replaces this file. Init and Shutdown are logged, and
// initialised() tells whether the room's shut-down happened.
//
// The nine pictures a mike slot shows (loading, no video, background for the acting, public
// and private slots) are given at Init. UI thread only.
#pragma once

#include "platform/base/CString.h"
#include "platform/base/win_handles.h"
#include "room/seams/SeamCallLog.h"

struct AvImagePaths {
  CString actLoading, actNoVideo, actBackground;
  CString pubLoading, pubNoVideo, pubBackground;
  CString priLoading, priNoVideo, priBackground;
};

class AvMedia {
 public:
  static void Init(const AvImagePaths& paths, HWND room);
  static void Shutdown();
  static bool initialised();
  static const AvImagePaths& image_paths();
  // The calls of the process, oldest first.
  static SeamCallLog& log();
  // The decoding of mike slot `slot` (0..13): `flags` is the slot's mike flag word (bit 1 audio
  // off, bit 0 video off); StopDecode ends it.
  static void PlayPause(int slot, int flags);
  static void StopDecode(int slot);
  // Own capture: the camera (1 when started, 0 when it cannot start) and the microphone on the
  // own mike slot; StopCapture ends both.
  static int StartLocalVideo(const CString& camera);
  static int StartLocalAudio(int slot);
  static void StopCapture();
  // A decoder event the media engine posted to the room.
  static void Display(WPARAM value);
  // The result StartLocalVideo gives (tests).
  static void set_video_start_result(int result);
};
