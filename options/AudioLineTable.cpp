/*
 * Carries user changes from the voice and mixer pages to the mixer, and mixer state back to the
 * pages' sliders, checks and lists. LoadAudioSettings fills the pages and opens device 0 on both
 * sides; from then on Handle sends each page message to its handler. The handlers note the user's
 * choice in m_chosen before they touch the mixer, which lets ReloadAudioSettings refill the pages
 * and play the choices back through the same handlers. Two watches post messages to the pages'
 * parent, which has to pass them to Handle for the note and the lists to follow the audio system.
 */
#include "options/AudioLineTable.h"

#include <algorithm>

#include "client/OptionMessages.h"
#include "options/CAudioPage.h"
#include "options/CSoundPage.h"
#include "platform/media/mixer_model.h"
#include "platform/media/sound_output.h"
#include "platform/media/wave_in.h"
#include "shell/AudioDevices.h"
#include "shell/CAudioConfig.h"

namespace {

constexpr int kRecording = 1;
constexpr int kPlayback = 2;
constexpr LRESULT kInvalidData = 12;
constexpr LRESULT kInvalidParameter = 87;

// (mixer side, line kind) of lines 0 to 4 for mutes and plain volumes.
struct LineRow {
  int side;
  int kind;
};
constexpr LineRow kLines[] = {
    {kPlayback, 0}, {kRecording, 1}, {kPlayback, 1}, {kRecording, 3}, {kPlayback, 4}};
// The mixer page's slider (SetSliderPos numbering) of lines 0 to 4.
constexpr int kMixerSliderOfLine[] = {1, 5, 2, 4, 3};

// Empty when the box has no window or no selection; FindText answers -1 for an empty text, so
// "nothing was selected" carries through a refill as "not found".
CString SelectedText(const CComboBox& box) {
  CString text;
  if (box.m_hWnd != nullptr && box.GetCurSel() >= 0) box.GetLBText(box.GetCurSel(), text);
  return text;
}

int FindText(const CComboBox& box, const CString& text) {
  if (box.m_hWnd == nullptr || text.IsEmpty()) return -1;
  return box.FindStringExact(-1, text.GetString());
}

}  // namespace

AudioLineTable::AudioLineTable(CAudioConfig* config, CAudioPage* voice, CSoundPage* mixer)
    : m_config(config), m_voice(voice), m_mixer(mixer) {}

// The watch callbacks hold the host's window handle, not this object; ending them here stops
// further posts on the table's behalf.
AudioLineTable::~AudioLineTable() {
  platform::media::UnwatchAudioSystem(m_systemWatch);
  platform::media::UnwatchMachineMixer(m_serverWatch);
}

void AudioLineTable::ShowServerNote() {
  if (!PagesExist()) return;
  // Without a sound server's mixer the sliders scale only this program's own sound, whether no
  // server was found or the one found never answered; a server that stops answering keeps the
  // sliders from changing anything until it does: say which.
  CString note;
  // When a mixer is there and answers, the note stays empty, and setting it wipes an earlier
  // warning from both pages.
  if (!platform::media::MachineMixer())
    note = platform::media::SoundServerSilent() ? u"声音服务器没有应答：只调节本程序的声音"
                                                : u"未找到声音服务器：只调节本程序的声音";
  else if (!platform::media::MachineMixerAnswering())
    note = u"声音服务器没有应答：音量暂时无法调节";
  m_voice->SetNote(note);
  m_mixer->SetNote(note);
}

bool AudioLineTable::PagesExist() const {
  return m_voice != nullptr && m_voice->m_hWnd != nullptr && m_mixer != nullptr &&
         m_mixer->m_hWnd != nullptr;
}

void AudioLineTable::LoadAudioSettings() {
  const bool pages = PagesExist();
  // Starts a new record of choices, so a caller that wants to keep the old one must copy it first,
  // as ReloadAudioSettings does.
  m_chosen = UserChoices{};
  if (pages) {
    ShowServerNote();
    // The callbacks capture this handle by value and only post to it, which leaves the real work
    // to the host's message loop.
    const HWND host =
        m_voice->GetParent() != nullptr ? m_voice->GetParent()->GetSafeHwnd() : nullptr;
    // An id of 0 means not watching, so filling the pages twice does not register a second watch.
    // ReloadAudioSettings resets this id but leaves m_systemWatch running.
    if (m_serverWatch == 0 && host != nullptr)
      m_serverWatch = platform::media::WatchMachineMixer(
          [host] { PostMessageW(host, WM_PAGE_SERVER_STATE, 0, 0); });
    // Pages opened before the machine's devices were listed show the stand-in until this comes.
    if (m_systemWatch == 0 && host != nullptr)
      m_systemWatch = platform::media::WatchAudioSystem(
          [host] { PostMessageW(host, WM_PAGE_DEVICES_CHANGED, 0, 0); });
    // Sliders start at 100 and keep that position for a line the mixer lacks.
    m_voice->SetVolumePos(0, 100);
    m_voice->SetVolumePos(1, 100);
    for (int i = 1; i <= 5; ++i) m_mixer->SetSliderPos(i, 100);
    for (int side = 0; side < 2; ++side) {
      // The page's side 0 is input and asks for device list 1; side 1 is output and asks for list
      // 2.
      const int which = side == 0 ? 1 : 2;
      const int count = GetAudioDeviceCount(which);
      for (int d = 0; d < count; ++d) {
        WCHAR name[256] = {};
        if (GetAudioDeviceName(which, static_cast<UINT>(d), name, 256))
          m_voice->AddDeviceName(side, CString(name));
      }
      m_voice->SetDeviceSel(side, 0);
    }
  }
  // Device 0 matches the selection just made in both combo boxes. The mixer is opened even without
  // pages, so the handlers have something to work on.
  m_config->Open(kPlayback, 0);
  m_config->Open(kRecording, 0);
  if (!pages) return;
  if (m_config->HasSourceLine(kPlayback, 0)) {
    const int v = m_config->GetLineVolume(kPlayback, 0);
    m_voice->SetVolumePos(1, v);
    m_mixer->SetSliderPos(1, v);
    // Only a muted line is written; the check is not switched back on here, which is why
    // ReloadAudioSettings clears both mutes before it calls this.
    if (m_config->GetLineMute(kPlayback, 0) == 1) m_voice->SetMuteCheck(1, 1);
  }
  if (m_config->HasSourceLine(kPlayback, 1)) {
    const int v = m_config->GetLineVolume(kPlayback, 1);
    m_voice->SetVolumePos(0, v);
    m_mixer->SetSliderPos(2, v);
    if (m_config->GetLineMute(kPlayback, 1) == 1) m_voice->SetMuteCheck(0, 1);
  }
  if (m_config->HasSourceLine(kPlayback, 4))
    m_mixer->SetSliderPos(3, m_config->GetLineVolume(kPlayback, 4));
  // Pairs of recording source kind and mixer page slider: kind 3 goes to slider 4, kind 1 to
  // slider 5. A volume of 0 leaves the slider at 100.
  for (const auto& [kind, slider] : {std::pair{3, 4}, std::pair{1, 5}}) {
    if (!m_config->HasMuxSource(kRecording, kind)) continue;
    const int v = m_config->GetMuxSourceVolume(kRecording, kind);
    if (v != 0) m_mixer->SetSliderPos(slider, v);
  }
  // -1 means the recording side has no multiplexer. m_bMux then tells OnVolume and OnRecordSource
  // how to read an index in the source list: as a multiplexer item, or as a source line whose kind
  // must be looked up.
  const int items = m_config->GetMixerLineNUM();
  if (items != -1) {
    m_bMux = 1;
    for (int i = 0; i < items; ++i) {
      WCHAR name[256] = {};
      if (m_config->GetMixerLineName(i, name, 256)) m_mixer->AddRecordSource(CString(name));
    }
    m_mixer->SetRecordSourceSel(m_config->GetMixLine());
  } else {
    m_bMux = 0;
    const int count = m_config->GetSourceLineCount(kRecording);
    for (int i = 0; i < count; ++i) {
      WCHAR name[256] = {};
      if (m_config->GetSourceLineName(kRecording, i, name, 256))
        m_mixer->AddRecordSource(CString(name));
    }
    m_mixer->SetRecordSourceSel(0);
  }
  int boost = 0;
  // The recording side's boost counts first; when it cannot be read or is off, the playback side's
  // decides.
  if (!m_config->GetMicBoost(kRecording, boost) || boost == 0) {
    boost = 0;
    m_config->GetMicBoost(kPlayback, boost);
  }
  m_mixer->SetBoostCheck(boost != 0 ? 1 : 0, 0);
}

void AudioLineTable::ReloadAudioSettings() {
  // A copy, because LoadAudioSettings clears m_chosen and the handlers called below write to it
  // while these maps are being walked.
  const UserChoices chosen = m_chosen;
  CString device[2];
  CString source;
  if (PagesExist()) {
    // The names must be read before the lists are emptied; indexes would not do, as the new system
    // may list the same device elsewhere.
    for (int side = 0; side < 2; ++side) device[side] = SelectedText(m_voice->combo(side));
    source = SelectedText(m_mixer->source_combo());
    m_voice->ClearDeviceNames();
    m_mixer->ClearRecordSources();
    m_voice->SetMuteCheck(0, 0);
    m_voice->SetMuteCheck(1, 0);
  }
  // The note's watch belongs to the mixer that was installed; LoadAudioSettings watches anew.
  platform::media::UnwatchMachineMixer(m_serverWatch);
  // Without this reset the guard in LoadAudioSettings would skip the new watch.
  m_serverWatch = 0;
  LoadAudioSettings();
  if (!PagesExist()) return;
  // A device the user chose and the new list lacks goes back to the first, as after a fill.
  for (int side = 0; side < 2; ++side) {
    const int table_side = side == 0 ? 1 : 0;  // the page's input is the table's side 1
    // A side the user never touched stays on device 0 as loaded, and an empty list has nothing to
    // select.
    if (!chosen.device[table_side] || m_voice->combo(side).GetCount() == 0) continue;
    // A missing name gives -1, which becomes 0, the first device.
    const int index = std::max(0, FindText(m_voice->combo(side), device[side]));
    m_voice->SetDeviceSel(side, index);
    // SetDeviceSel only changes the display, so the handler is called to open the device. Devices
    // come before volumes and mutes so that those are set after the reopening.
    OnDevice(table_side, index);
  }
  if (const int index = FindText(m_mixer->source_combo(), source); chosen.source && index >= 0) {
    m_mixer->SetRecordSourceSel(index);
    OnRecordSource(index);
  }
  for (const auto& [line, position] : chosen.volumes)
    if (OnVolume(line, position) == 0) ShowVolume(line, position);
  for (const auto& [line, muted] : chosen.mutes) {
    if (OnMute(line, muted) != 0) continue;
    if (line == 0) m_voice->SetMuteCheck(1, muted);
    if (line == 2) m_voice->SetMuteCheck(0, muted);
  }
  if (chosen.boost >= 0) {
    OnBoost(0, chosen.boost);
    m_mixer->SetBoostCheck(chosen.boost != 0 ? 1 : 0, 1);
  }
  // Restores the whole record: a device skipped for an empty list, or a source whose name was
  // gone, was not noted again by its handler and would lose its flag.
  m_chosen = chosen;
}

void AudioLineTable::ShowVolume(int line, int position) {
  if (!PagesExist() || line < 0 || line > 4) return;
  m_mixer->SetSliderPos(kMixerSliderOfLine[line], position);
  if (line == 0) m_voice->SetVolumePos(1, position);
  if (line == 2) m_voice->SetVolumePos(0, position);
}

LRESULT AudioLineTable::OnVolume(int line, int position) {
  if (line < 0 || line > 4) return kInvalidData;
  // Noted even if the mixer refuses it below, so a later reload can try it on a system that has
  // the line.
  m_chosen.volumes[line] = position;
  const bool pages = PagesExist();
  switch (line) {
    case 0:
    case 2:
      // These two lines have a slider on both pages, so a drag on one page moves the other's too.
      if (pages) {
        m_mixer->SetSliderPos(line == 0 ? 1 : 2, position);
        m_voice->SetVolumePos(line == 0 ? 1 : 0, position);
      }
      if (!m_config->HasSourceLine(kLines[line].side, kLines[line].kind)) return kInvalidData;
      m_config->SetLineVolume(kLines[line].side, position, kLines[line].kind);
      return 0;
    case 1:
      return m_config->SetMuxSourceVolume(kRecording, position, 1) ? 0 : kInvalidData;
    case 3: {
      const int source = m_mixer != nullptr ? m_mixer->GetRecordSourceSel() : -1;
      // With no source selected there is nothing to change, and the message counts as handled.
      if (source < 0) return 0;
      if (m_bMux) return m_config->SetMuxItemVolume(position, source) ? 0 : kInvalidData;
      // Without a multiplexer the list holds the recording side's source lines, so the index is
      // turned into a line kind first.
      const int kind = m_config->GetSourceLineType(kRecording, source);
      if (!m_config->HasSourceLine(kRecording, kind)) return kInvalidData;
      m_config->SetLineVolume(kRecording, position, kind);
      return 0;
    }
    default:
      if (!m_config->HasSourceLine(kPlayback, 4)) return kInvalidData;
      m_config->SetLineVolume(kPlayback, position, 4);
      return 0;
  }
}

LRESULT AudioLineTable::OnMute(int line, int muted) {
  if (line < 0 || line > 4) return kInvalidData;
  m_chosen.mutes[line] = muted ? 1 : 0;
  const LineRow& row = kLines[line];
  if (!m_config->HasSourceLine(row.side, row.kind)) return kInvalidData;
  m_config->SetLineMute(row.side, muted ? 1 : 0, row.kind);
  return 0;
}

// Sides here are 0 output and 1 input, the reverse of the page setters' sides. Another side is
// refused with 87 and leaves no trace in m_chosen.
LRESULT AudioLineTable::OnDevice(int side, int device) {
  if (side == 0 || side == 1) m_chosen.device[side] = true;
  if (side == 0) {
    m_config->Open(kPlayback, static_cast<UINT>(device));
    platform::media::SetOutputDevice(device);
    return 0;
  }
  if (side == 1) {
    m_config->Open(kRecording, static_cast<UINT>(device));
    platform::media::SetWaveMapperDevice(device);
    return 0;
  }
  return kInvalidParameter;
}

// The page always sends 0 as wParam; both mixers take the page's new state, or a boost click
// would switch the playback boost off each time.
LRESULT AudioLineTable::OnBoost(int, int recording) {
  m_chosen.boost = recording;
  m_config->SetMicBoost(kPlayback, recording);
  m_config->SetMicBoost(kRecording, recording);
  return 0;
}

// With a multiplexer the item is switched to; without one the chosen line is unmuted and the other
// lines stay as they are.
LRESULT AudioLineTable::OnRecordSource(int index) {
  if (index == -1) return 0;
  m_chosen.source = true;
  if (m_bMux) {
    m_config->SetMixLine(index);
  } else {
    m_config->SetLineMute(kRecording, 0, m_config->GetSourceLineType(kRecording, index));
  }
  return 0;
}

// False leaves *result untouched, so the host can go on with its own handling. The casts keep a
// posted -1 (no selection) as -1.
bool AudioLineTable::Handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  const int w = static_cast<int>(wparam);
  const int l = static_cast<int>(lparam);
  LRESULT r = 0;
  switch (message) {
    case WM_PAGE_VOLUME:
      r = OnVolume(w, l);
      break;
    case WM_PAGE_MUTE:
      r = OnMute(w, l);
      break;
    case WM_PAGE_DEVICE:
      r = OnDevice(w, l);
      break;
    case WM_PAGE_BOOST:
      r = OnBoost(w, l);
      break;
    case WM_PAGE_RECORD_SOURCE:
      r = OnRecordSource(l);
      break;
    case WM_PAGE_SERVER_STATE:
      ShowServerNote();
      break;
    case WM_PAGE_DEVICES_CHANGED:
      ReloadAudioSettings();
      break;
    default:
      return false;
  }
  if (result != nullptr) *result = r;
  return true;
}
