// The pictures of the voice and video setup: the level meter strip (upper half bar, lower
// half background), the volume slider's track, filled part and thumb, the two-cell check
// icons (speaker, music, microphone), the wizard's banners, bottom band and result icons, and
// the wizard and test-sound buttons. Rows of the skin table refer to these.
#pragma once

#include "platform/gdi/gdi.h"

namespace skingen {

void DrawLevelStrip(HDC dc, int width, int height);
void DrawSliderTrack(HDC dc, int width, int height);
void DrawSliderFilled(HDC dc, int width, int height);
void DrawSliderThumb(HDC dc, int width, int height);
void DrawSpeakerCheck(HDC dc, int width, int height);
void DrawMusicCheck(HDC dc, int width, int height);
void DrawMicCheck(HDC dc, int width, int height);
void DrawWizardBanner(HDC dc, int width, int height);
void DrawWizardBottom(HDC dc, int width, int height);
void DrawResultOk(HDC dc, int width, int height);
void DrawResultError(HDC dc, int width, int height);
void DrawWizardButtonStrip(HDC dc, int width, int height);
void DrawPlaySoundStrip(HDC dc, int width, int height);
void DrawNoVideo(HDC dc, int width, int height);
void DrawTakeMikeStrip(HDC dc, int width, int height);
void DrawLeaveMikeStrip(HDC dc, int width, int height);
void DrawPrivateMikeStrip(HDC dc, int width, int height);
void DrawOptionStripBack(HDC dc, int width, int height);

}  // namespace skingen
