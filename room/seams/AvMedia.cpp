/*
 * Keeps one process-wide record of the media engine's state and turns each operation into a log
 * entry. Init stores the room window and the picture paths, and Shutdown clears the window but
 * leaves the paths and the log readable. Init and Shutdown alone change the initialised flag; the
 * playback and capture calls do not check it.
 */
#include "room/seams/AvMedia.h"

#include <string>

#include "platform/base/codepage.h"

namespace {

// Stops at the first terminator, because the view is built from a plain pointer without a length.
std::string SeamText(const CString& text) {
  return platform::Utf16ToUtf8(std::u16string_view(text.GetString()));
}

// The using-declaration makes LogCall public here, so AvMedia's static functions can log through a
// member object instead of deriving from SeamCallLog.
class MediaLog : public SeamCallLog {
 public:
  using SeamCallLog::LogCall;
};

struct MediaState {
  bool initialised = false;
  HWND room = nullptr;
  AvImagePaths paths;
  MediaLog log;
};

// Built on first use, so a caller running during static initialisation still finds a constructed
// state.
MediaState& State() {
  static MediaState state;
  return state;
}

}  // namespace

void AvMedia::Init(const AvImagePaths& paths, HWND room) {
  State().initialised = true;
  State().room = room;
  State().paths = paths;
  State().log.LogCall("Init");
}

void AvMedia::Shutdown() {
  State().initialised = false;
  State().room = nullptr;
  State().log.LogCall("Shutdown");
}

bool AvMedia::initialised() { return State().initialised; }

void AvMedia::PlayPause(int slot, int flags) {
  State().log.LogCall("PlayPause " + std::to_string(slot) + " " + std::to_string(flags));
}

void AvMedia::StopDecode(int slot) { State().log.LogCall("StopDecode " + std::to_string(slot)); }
const AvImagePaths& AvMedia::image_paths() { return State().paths; }
SeamCallLog& AvMedia::log() { return State().log; }

namespace {
// Kept apart from MediaState, so neither Init nor Shutdown resets it; a value set once holds until
// the next set_video_start_result.
int g_video_start_result = 1;
}

int AvMedia::StartLocalVideo(const CString& camera) {
  State().log.LogCall("StartLocalVideo " + SeamText(camera));
  return g_video_start_result;
}

int AvMedia::StartLocalAudio(int slot) {
  State().log.LogCall("StartLocalAudio " + std::to_string(slot));
  return 1;
}

void AvMedia::StopCapture() { State().log.LogCall("StopCapture"); }

void AvMedia::Display(WPARAM value) {
  State().log.LogCall("Display " + std::to_string(static_cast<uint64_t>(value)));
}

void AvMedia::set_video_start_result(int result) { g_video_start_result = result; }
