/*
 * Reads and changes sound card settings through two mixer handles, one per side. Open fills a
 * handle; each operation then resolves a side and a kind or item to a line, finds the control of
 * the needed type on that line, and reads or writes its values. The recording selector works from
 * the control id and item count cached by GetMixerLineNUM, so after reopening the recording mixer
 * that lookup has to run again before the other selector operations.
 */
#include "shell/CAudioConfig.h"

#include <algorithm>

#include "platform/wnd/message_loop.h"

using platform::media::MixerControlInfo;
using platform::media::MixerLineInfo;
using platform::media::MixerListText;

namespace {

constexpr int kRecording = 1;
constexpr int kPlayback = 2;

// Source component type of each line kind; kind 0 is the side's own destination.
constexpr DWORD kKindComponent[] = {
    0,
    MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
    MIXERLINE_COMPONENTTYPE_SRC_LINE,
    MIXERLINE_COMPONENTTYPE_SRC_ANALOG,
    MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT,
    MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED,
    MIXERLINE_COMPONENTTYPE_SRC_DIGITAL,
    MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER,
    MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC,
    MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE,
    MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER,
    MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY,
};
// Twelve entries, so valid kinds run from 0 to 11. The table index is the kind number itself:
// inserting an entry in the middle would renumber every kind after it.
constexpr int kKindCount = static_cast<int>(sizeof kKindComponent / sizeof kKindComponent[0]);

DWORD DestinationType(int side) {
  return side == kRecording  ? MIXERLINE_COMPONENTTYPE_DST_WAVEIN
         : side == kPlayback ? MIXERLINE_COMPONENTTYPE_DST_SPEAKERS
                             : MIXERLINE_COMPONENTTYPE_DST_UNDEFINED;
}

// Kind 0 depends on the side, so it is answered before the table is consulted; the table's entry 0
// is only a placeholder.
DWORD ComponentOfKind(int side, int kind) {
  if (kind == 0) return DestinationType(side);
  if (kind < 0 || kind >= kKindCount) return MIXERLINE_COMPONENTTYPE_DST_UNDEFINED;
  return kKindComponent[kind];
}

// A name that had to be cut still counts as success; only a null buffer or a size below 1 fails.
bool CopyName(const std::u16string& name, WCHAR* buffer, int size) {
  if (!buffer || size <= 0) return false;
  size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::copy_n(name.data(), n, buffer);
  buffer[n] = u'\0';
  return true;
}

// Bounds of a volume control; a control whose bounds cannot be read counts as 0 to 65535.
void Bounds(const MixerControlInfo& control, int64_t* low, int64_t* high) {
  *low = control.bounds_readable ? control.minimum : 0;
  *high = control.bounds_readable ? control.maximum : 65535;
}

}  // namespace

CAudioConfig::CAudioConfig() = default;

CAudioConfig::~CAudioConfig() { Close(); }

// Null for any other side as well as for a side that is not open, so callers handle both cases
// with one test.
HMIXER CAudioConfig::MixerOf(int side) const {
  return side == kRecording ? m_hRecordMixer : side == kPlayback ? m_hPlayMixer : nullptr;
}

bool CAudioConfig::Open(int side, UINT device) {
  HMIXER* slot = side == kRecording ? &m_hRecordMixer : side == kPlayback ? &m_hPlayMixer : nullptr;
  if (!slot) return false;
  // The old mixer is closed before the new one is opened. If closing fails the handle stays in the
  // slot, and a second attempt follows once the new mixer is open.
  if (*slot && platform::media::CloseMixer(*slot)) *slot = nullptr;
  platform::media::MixerChangeCallback notify;
  if (m_hNotifyWnd) {
    // The window is copied into the callback, so a later SetNotifyWindow does not redirect mixers
    // that are already open. Posting rather than sending means the callback never waits for the
    // window to handle the message.
    HWND window = m_hNotifyWnd;
    notify = [window](HMIXER mixer, DWORD control_id) {
      PostMessageW(window, MM_MIXM_CONTROL_CHANGE, reinterpret_cast<WPARAM>(mixer),
                   static_cast<LPARAM>(control_id));
    };
  }
  HMIXER mixer = nullptr;
  auto by = side == kRecording ? platform::media::DeviceKind::kWaveIn
                               : platform::media::DeviceKind::kWaveOut;
  // On failure the slot is null if the old mixer closed, or still holds the old handle if it did
  // not.
  if (!platform::media::OpenMixer(by, static_cast<int>(device), std::move(notify), &mixer))
    return false;
  if (*slot) platform::media::CloseMixer(*slot);  // an old handle that would not close before
  *slot = mixer;
  return true;
}

// Only the playback mixer decides the result; a failure to close the recording mixer is not
// reported.
MMRESULT CAudioConfig::Close() {
  if (m_hRecordMixer && platform::media::CloseMixer(m_hRecordMixer)) m_hRecordMixer = nullptr;
  MMRESULT result = MMSYSERR_INVALHANDLE;
  if (m_hPlayMixer && platform::media::CloseMixer(m_hPlayMixer)) {
    m_hPlayMixer = nullptr;
    result = MMSYSERR_NOERROR;
  }
  // Both handles are dropped even when closing failed, so later calls see the sides as not open.
  m_hRecordMixer = m_hPlayMixer = nullptr;
  return result;
}

// Fills the line for the side's own end point, from which the source count, the source indexes and
// the recording selector are reached.
bool CAudioConfig::Destination(int side, MixerLineInfo* line) const {
  HMIXER mixer = MixerOf(side);
  return mixer && platform::media::MixerGetLineByComponent(mixer, DestinationType(side), line);
}

int CAudioConfig::GetMixerLineNUM() {
  // Resetting both fields first means a failed lookup leaves the selector operations disabled,
  // since they refuse a negative control id.
  m_nMuxItemCount = -1;
  m_nMuxControlId = -1;
  MixerLineInfo dest;
  // An inactive recording destination is treated like a missing one.
  if (!Destination(kRecording, &dest) || !dest.active) return -1;
  MixerControlInfo control;
  // The multiple-select control is tried first and the multiplexer only if there is none, so a
  // line having both uses the former.
  if (!platform::media::MixerGetControlByType(m_hRecordMixer, dest.line_id,
                                              MIXERCONTROL_CONTROLTYPE_MIXER, &control) &&
      !platform::media::MixerGetControlByType(m_hRecordMixer, dest.line_id,
                                              MIXERCONTROL_CONTROLTYPE_MUX, &control))
    return -1;
  m_nMuxControlId = static_cast<LONG>(control.control_id);
  m_nMuxItemCount = static_cast<LONG>(control.items);
  return m_nMuxItemCount;
}

// Returns the index of the first item that is switched on. A multiple-select control can have
// several: values 0, 0, 1, 1 give 2. The result is -1 when none is on or the values cannot be
// read.
int CAudioConfig::GetMixLine() {
  std::vector<LONG> values;
  if (!m_hRecordMixer || m_nMuxControlId < 0 ||
      !platform::media::MixerGetValues(m_hRecordMixer, static_cast<DWORD>(m_nMuxControlId),
                                       &values))
    return -1;
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] != 0) return static_cast<int>(i);
  return -1;
}

bool CAudioConfig::SetMixLine(int item) {
  if (!m_hRecordMixer || m_nMuxControlId < 0 || item < 0 || item >= m_nMuxItemCount)
    return false;
  // The whole list is written, so choosing one item switches the others off: item 2 of 4 writes 0,
  // 0, 1, 0.
  std::vector<LONG> values(static_cast<size_t>(m_nMuxItemCount), 0);
  values[static_cast<size_t>(item)] = 1;
  return platform::media::MixerSetValues(m_hRecordMixer, static_cast<DWORD>(m_nMuxControlId),
                                         values);
}

// The entries carry both the item's name and the id of its source line, which lets callers go from
// a selector position to that line's controls.
bool CAudioConfig::SelectorTexts(std::vector<MixerListText>* texts) const {
  return m_hRecordMixer && m_nMuxControlId >= 0 &&
         platform::media::MixerGetListTexts(m_hRecordMixer, static_cast<DWORD>(m_nMuxControlId),
                                            texts);
}

bool CAudioConfig::GetMixerLineName(int item, WCHAR* buffer, int size) {
  std::vector<MixerListText> texts;
  if (item < 0 || !SelectorTexts(&texts) || static_cast<size_t>(item) >= texts.size())
    return false;
  return CopyName(texts[static_cast<size_t>(item)].name, buffer, size);
}

// Walks the selector's entries, resolves each one's line id and returns the first whose component
// type matches the kind. The result is a line id, not an item index, so it must not be passed to
// SetMixLine. Unlike GetSourceLineId, it does not require the line to be active.
int CAudioConfig::FindMuxSourceLine(int side, int kind) {
  if (m_nMuxControlId < 0) return -1;
  const DWORD wanted = ComponentOfKind(side, kind);
  MixerLineInfo dest;
  std::vector<MixerListText> texts;
  if (!Destination(side, &dest) || !SelectorTexts(&texts)) return -1;
  for (const MixerListText& item : texts) {
    MixerLineInfo line;
    if (platform::media::MixerGetLineById(MixerOf(side), item.line_id, &line) &&
        line.component_type == wanted)
      return static_cast<int>(line.line_id);
  }
  return -1;
}

bool CAudioConfig::HasMuxSource(int side, int kind) { return FindMuxSourceLine(side, kind) != -1; }

// Finds the line's volume control and converts its first value to a percentage; further values,
// such as other channels, are ignored. *percent is left alone on failure.
bool CAudioConfig::ReadVolume(HMIXER mixer, DWORD line_id, int* percent) const {
  MixerControlInfo control;
  std::vector<LONG> values;
  if (!platform::media::MixerGetControlByType(mixer, line_id, MIXERCONTROL_CONTROLTYPE_VOLUME,
                                              &control) ||
      !platform::media::MixerGetValues(mixer, control.control_id, &values) || values.empty())
    return false;
  // 64-bit arithmetic keeps the subtraction and the multiplication by 100 from overflowing a
  // 32-bit LONG.
  int64_t low, high;
  Bounds(control, &low, &high);
  // A control with a single value has no position within a range: it reads as 0.
  *percent = high > low ? static_cast<int>((values[0] - low) * 100 / (high - low)) : 0;
  return true;
}

int CAudioConfig::WriteVolume(HMIXER mixer, DWORD line_id, int percent) const {
  MixerControlInfo control;
  if (!platform::media::MixerGetControlByType(mixer, line_id, MIXERCONTROL_CONTROLTYPE_VOLUME,
                                              &control))
    return -1;
  int64_t low, high;
  Bounds(control, &low, &high);
  // Negative percents wrap to large unsigned values and so count as above 100.
  const int64_t p = std::min<uint32_t>(static_cast<uint32_t>(percent), 100u);
  // Division truncates here and in ReadVolume, so a percentage may read back one lower: over 0 to
  // 65535, 50 writes 32767, which reads as 49. A control with a single value gets that value.
  const int64_t value = high > low ? low + p * (high - low) / 100 : low;
  return platform::media::MixerSetValues(mixer, control.control_id, {static_cast<LONG>(value)})
             ? 1
             : 0;
}

// A result of 0 can mean silence or a failed lookup; HasMuxSource tells whether the source exists.
int CAudioConfig::GetMuxSourceVolume(int side, int kind) {
  int line = FindMuxSourceLine(side, kind);
  int percent = 0;
  if (line == -1 || !ReadVolume(MixerOf(side), static_cast<DWORD>(line), &percent)) return 0;
  return percent;
}

// Refusal and a missing volume control, which WriteVolume reports separately, both become false
// here.
bool CAudioConfig::SetMuxSourceVolume(int side, int percent, int kind) {
  int line = FindMuxSourceLine(side, kind);
  return line != -1 && WriteVolume(MixerOf(side), static_cast<DWORD>(line), percent) == 1;
}

// Addresses the source by selector position instead of kind and always uses the recording mixer.
// It changes the volume only, not which item is selected.
bool CAudioConfig::SetMuxItemVolume(int percent, int item) {
  std::vector<MixerListText> texts;
  if (item < 0 || !SelectorTexts(&texts) || static_cast<size_t>(item) >= texts.size())
    return false;
  return WriteVolume(m_hRecordMixer, texts[static_cast<size_t>(item)].line_id, percent) == 1;
}

// Valid indexes for GetSourceLineName run from 0 to this count less one.
int CAudioConfig::GetSourceLineCount(int side) {
  MixerLineInfo dest;
  if (!Destination(side, &dest)) return -1;
  return static_cast<int>(dest.connections);
}

bool CAudioConfig::GetSourceLineName(int side, int index, WCHAR* buffer, int size) {
  MixerLineInfo dest, line;
  if (index < 0 || !Destination(side, &dest) || static_cast<DWORD>(index) >= dest.connections)
    return false;
  if (!platform::media::MixerGetSource(MixerOf(side), dest.destination,
                                       static_cast<DWORD>(index), &line))
    return false;
  return CopyName(line.name, buffer, size);
}

// The reverse of the kind table: gives the kind for the source at an index, or -1 when its
// component type has none.
int CAudioConfig::GetSourceLineType(int side, int index) {
  MixerLineInfo dest, line;
  if (index < 0 || !Destination(side, &dest) ||
      !platform::media::MixerGetSource(MixerOf(side), dest.destination,
                                       static_cast<DWORD>(index), &line))
    return -1;
  if (line.component_type == DestinationType(side)) return 0;
  // Starts at 1 because entry 0 is a placeholder and the destination was tested just above.
  for (int kind = 1; kind < kKindCount; ++kind)
    if (kKindComponent[kind] == line.component_type) return kind;
  return -1;
}

// An inactive line counts as absent, and the volume, mute and boost operations built on this id
// inherit that rule.
int CAudioConfig::GetSourceLineId(int side, int kind) {
  HMIXER mixer = MixerOf(side);
  MixerLineInfo line;
  if (!mixer ||
      !platform::media::MixerGetLineByComponent(mixer, ComponentOfKind(side, kind), &line) ||
      !line.active)
    return -1;
  return static_cast<int>(line.line_id);
}

bool CAudioConfig::HasSourceLine(int side, int kind) { return GetSourceLineId(side, kind) != -1; }

// As with the selector volumes, 0 may also mean that there is no active line or readable control;
// use HasSourceLine to tell a missing line apart.
int CAudioConfig::GetLineVolume(int side, int kind) {
  int line = GetSourceLineId(side, kind);
  int percent = 0;
  if (line == -1 || !ReadVolume(MixerOf(side), static_cast<DWORD>(line), &percent)) return 0;
  return percent;
}

int CAudioConfig::SetLineVolume(int side, int percent, int kind) {
  int line = GetSourceLineId(side, kind);
  if (line == -1) return -1;
  return WriteVolume(MixerOf(side), static_cast<DWORD>(line), percent);
}

namespace {
// The line test comes first: GetSourceLineId gives -1 when the side has no mixer, so a null handle
// never reaches the mixer calls. *value changes only on success.
bool ReadFlag(HMIXER mixer, int line, DWORD type, int* value) {
  MixerControlInfo control;
  std::vector<LONG> values;
  if (line == -1 ||
      !platform::media::MixerGetControlByType(mixer, static_cast<DWORD>(line), type, &control) ||
      !platform::media::MixerGetValues(mixer, control.control_id, &values) || values.empty())
    return false;
  *value = values[0];
  return true;
}
bool WriteFlag(HMIXER mixer, int line, DWORD type, int value) {
  MixerControlInfo control;
  return line != -1 &&
         platform::media::MixerGetControlByType(mixer, static_cast<DWORD>(line), type,
                                                &control) &&
         platform::media::MixerSetValues(mixer, control.control_id, {value});
}
}  // namespace

// An unreadable control reports muted, so 1 does not prove that a mute control exists.
int CAudioConfig::GetLineMute(int side, int kind) {
  int value = 1;
  if (!ReadFlag(MixerOf(side), GetSourceLineId(side, kind), MIXERCONTROL_CONTROLTYPE_MUTE, &value))
    return 1;
  return value;
}

bool CAudioConfig::SetLineMute(int side, int value, int kind) {
  return WriteFlag(MixerOf(side), GetSourceLineId(side, kind), MIXERCONTROL_CONTROLTYPE_MUTE,
                   value);
}

// Boost is the on/off control of the microphone line, kind 1. On failure `value` keeps what the
// caller put there.
bool CAudioConfig::GetMicBoost(int side, int& value) {
  return ReadFlag(MixerOf(side), GetSourceLineId(side, 1), MIXERCONTROL_CONTROLTYPE_ONOFF, &value);
}

bool CAudioConfig::SetMicBoost(int side, int value) {
  return WriteFlag(MixerOf(side), GetSourceLineId(side, 1), MIXERCONTROL_CONTROLTYPE_ONOFF, value);
}
