#include "room/seams/AvMedia.h"

namespace {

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
const AvImagePaths& AvMedia::image_paths() { return State().paths; }
SeamCallLog& AvMedia::log() { return State().log; }
