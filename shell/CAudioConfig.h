// CAudioConfig: the sound settings of the room and of the options dialog over the sound
// card's mixers: the recording mixer (side 1, attached to a wave-in device, destination of
// component type wave-in) and the playback mixer (side 2, attached to a wave-out device,
// destination speakers).
//
// A line is addressed by (side, kind): kind 0 is the side's destination itself, kinds 1 to 11
// are source lines by component type (1 microphone, 2 line, 3 analog, 4 wave out, 5 undefined,
// 6 digital, 7 synthesizer, 8 compact disc, 9 telephone, 10 PC speaker, 11 auxiliary); higher
// kinds stand for the undefined destination type. Volumes are percentages of the control's
// range from its minimum to its maximum; a percent above 100 (or negative) counts as 100.
// The recording source selector (a multiple-select mixer or a multiplexer control) is looked
// up by GetMixerLineNUM, which the selector operations need first.
//
// Results are values: false, 0 or -1 as each operation says; nothing is shown.
// UI thread only. The mixers are closed by Close and by the destructor.
#pragma once

#include "platform/base/win_handles.h"
#include "platform/media/mixer_model.h"

class CAudioConfig {
 public:
  CAudioConfig();
  ~CAudioConfig();
  CAudioConfig(const CAudioConfig&) = delete;
  CAudioConfig& operator=(const CAudioConfig&) = delete;

  // With a window, mixers opened afterwards post MM_MIXM_CONTROL_CHANGE to it.
  void SetNotifyWindow(HWND window) { m_hNotifyWnd = window; }

  // Closes that side's mixer, then opens the mixer of wave-in (side 1) or wave-out (side 2)
  // device 'device'. False for another side or a device without a mixer.
  bool Open(int side, UINT device);
  // Closes both mixers; the result of closing the playback mixer (MMSYSERR_INVALHANDLE when
  // it was not open).
  MMRESULT Close();

  // The recording selector: item count or -1.
  int GetMixerLineNUM();
  int GetMixLine();
  bool SetMixLine(int item);
  bool GetMixerLineName(int item, WCHAR* buffer, int size);
  bool HasMuxSource(int side, int kind);
  int FindMuxSourceLine(int side, int kind);
  int GetMuxSourceVolume(int side, int kind);
  bool SetMuxSourceVolume(int side, int percent, int kind);
  bool SetMuxItemVolume(int percent, int item);

  int GetSourceLineCount(int side);
  bool GetSourceLineName(int side, int index, WCHAR* buffer, int size);
  int GetSourceLineType(int side, int index);
  bool HasSourceLine(int side, int kind);
  int GetSourceLineId(int side, int kind);

  int GetLineVolume(int side, int kind);             // 0 on failure
  int SetLineVolume(int side, int percent, int kind);  // 1 set, 0 refused, -1 no line/control
  int GetLineMute(int side, int kind);               // 1 when it cannot be read
  bool SetLineMute(int side, int value, int kind);
  bool GetMicBoost(int side, int& value);
  bool SetMicBoost(int side, int value);

 private:
  HMIXER MixerOf(int side) const;
  // The side's destination line; false without a mixer or such a line.
  bool Destination(int side, platform::media::MixerLineInfo* line) const;
  bool ReadVolume(HMIXER mixer, DWORD line_id, int* percent) const;
  // 1 set, 0 refused, -1 no volume control.
  int WriteVolume(HMIXER mixer, DWORD line_id, int percent) const;
  bool SelectorTexts(std::vector<platform::media::MixerListText>* texts) const;

  HMIXER m_hRecordMixer = nullptr;
  HMIXER m_hPlayMixer = nullptr;
  LONG m_nMuxControlId = -1;
  LONG m_nMuxItemCount = 0;
  HWND m_hNotifyWnd = nullptr;
};
