// AudioLineTable: what a host of the voice and mixer pages (the options dialog, the room's
// media dialog) does with their messages, over one CAudioConfig. It fills both pages from the
// mixer once (LoadAudioSettings) and carries out WM_PAGE_VOLUME, WM_PAGE_MUTE,
// WM_PAGE_DEVICE, WM_PAGE_BOOST and WM_PAGE_RECORD_SOURCE with the line table (and, posted to
// the pages' host while the pages are filled from a sound server, WM_PAGE_SERVER_STATE, which
// updates the pages' note when the server stops or starts answering):
//   line 0 master (playback destination), 1 recording microphone, 2 playback microphone,
//   3 the selected recording source, 4 wave playback.
// Choosing an input device also makes it the device that recordings through the wave mapper
// use, so the level meter listens to the chosen microphone; choosing an output device makes
// it the one test sounds play through.
//
// The pages and the mixer wrapper belong to the host and outlive the table. UI thread only.
#pragma once

#include "platform/wnd/wnd.h"

class CAudioConfig;
class CAudioPage;
class CSoundPage;

class AudioLineTable {
 public:
  AudioLineTable(CAudioConfig* config, CAudioPage* voice, CSoundPage* mixer);
  ~AudioLineTable();
  AudioLineTable(const AudioLineTable&) = delete;
  AudioLineTable& operator=(const AudioLineTable&) = delete;

  void LoadAudioSettings();
  // True for the five page messages (with the handler's result in *result).
  bool Handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

  LRESULT OnVolume(int line, int position);
  LRESULT OnMute(int line, int muted);
  LRESULT OnDevice(int side, int device);
  LRESULT OnBoost(int playback, int recording);
  LRESULT OnRecordSource(int index);
  int multiplexer() const { return m_bMux; }

 private:
  bool PagesExist() const;
  void ShowServerNote();

  CAudioConfig* m_config;
  CAudioPage* m_voice;
  CSoundPage* m_mixer;
  int m_bMux = 0;
  int m_serverWatch = 0;
};
