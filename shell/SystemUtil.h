// A fresh GUID text and a few probes of the machine the client runs on. Safe on any thread.
#pragma once

#include "platform/base/CString.h"

// "{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}" of a new random GUID (the third group in
// lower case): always 38 characters; empty when no GUID can be made.
CString NewGuidString();

// True when the camera list (the one the video page offers) holds a device among its first ten.
bool HasVideoDevice();
// The format HasAudioInput tries: PCM, one channel, 16 bits at this rate.
inline constexpr unsigned kAudioProbeSamplesPerSec = 22050;
// True when the system has a mixer and a recording device opens: the wave mapper's device (the
// chosen microphone) is opened for recording in the probe format and closed again at once.
bool HasAudioInput();

// The Windows version class of the system: -1 for "not a listed version". This system is not
// Windows, so the class is always -1; the result is true when the system's version can be read.
bool GetOSVersion(int& version_class);
