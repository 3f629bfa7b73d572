// Writes the skin's test sound: a short tone as a 16-bit mono PCM WAV file, the sound the voice
// wizard plays so the user can hear the chosen output device.
#pragma once

#include <string>

namespace skingen {

// A tone of `hertz` for `milliseconds` at 22,050 samples a second, faded in and out so it
// starts and ends without a click. False when the file cannot be written.
bool WriteToneWav(const std::string& native_path, int hertz, int milliseconds);

}  // namespace skingen
