// AudioLineTable: what a host of the voice and mixer pages (the options dialog, the room's
// media dialog) does with their messages, over one CAudioConfig. It fills both pages from the
// mixer (LoadAudioSettings) and carries out WM_PAGE_VOLUME, WM_PAGE_MUTE, WM_PAGE_DEVICE,
// WM_PAGE_BOOST and WM_PAGE_RECORD_SOURCE with the line table. Posted to the pages' host once
// they are filled: WM_PAGE_SERVER_STATE, while they are filled from a sound server, updates the
// pages' note when the server stops or starts answering; WM_PAGE_DEVICES_CHANGED, when another
// audio system is installed (the machine's devices arriving after the pages opened), fills them
// again (ReloadAudioSettings).
//   line 0 master (playback destination), 1 recording microphone, 2 playback microphone,
//   3 the selected recording source, 4 wave playback.
// Choosing an input device also makes it the device that recordings through the wave mapper
// use, so the level meter listens to the chosen microphone; choosing an output device makes
// it the one test sounds play through.
//
// The pages and the mixer wrapper belong to the host and outlive the table. UI thread only.
#pragma once

#include <map>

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
  // Fills the pages again from the audio system installed now, keeping what the user chose
  // since they were filled where the new system still has it: the input and output device and
  // the recording source (by name), the volumes, mutes and boost the user set (where the line
  // is there).
  void ReloadAudioSettings();
  // True for the page messages (with the handler's result in *result).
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
  void ShowVolume(int line, int position);

  // What the user set since the pages were filled: line -> value.
  struct UserChoices {
    std::map<int, int> volumes;
    std::map<int, int> mutes;
    int boost = -1;                   // -1: not touched
    bool device[2] = {false, false};  // by table side (0 output, 1 input)
    bool source = false;
  };

  CAudioConfig* m_config;
  CAudioPage* m_voice;
  CSoundPage* m_mixer;
  int m_bMux = 0;
  int m_serverWatch = 0;
  int m_systemWatch = 0;
  UserChoices m_chosen;
};
