#include "tools/skingen/MikeSlotSkin.h"

#include "tools/skingen/Draw.h"

namespace skingen {
namespace {

// The tint of each kind: acting warm, public blue, private violet.
struct KindColours {
  COLORREF dark;
  COLORREF light;
};
constexpr KindColours kActing{RGB(70, 40, 30), RGB(150, 90, 60)};
constexpr KindColours kPublic{RGB(24, 48, 72), RGB(70, 130, 180)};
constexpr KindColours kPrivate{RGB(48, 30, 64), RGB(120, 90, 160)};

// A dark wash with three dots in the middle: the stream is on its way.
void Loading(HDC dc, int width, int height, const KindColours& c) {
  VerticalGradient(dc, 0, 0, width, height, c.dark, RGB(10, 10, 10));
  const int cx = width / 2, cy = height / 2;
  for (int i = -1; i <= 1; ++i) {
    const int x = cx + i * 16;
    Fill(dc, x - 4, cy - 4, x + 4, cy + 4, i == 0 ? kWhite : c.light);
  }
}

// A camera struck through.
void NoVideo(HDC dc, int width, int height, const KindColours& c) {
  Fill(dc, 0, 0, width, height, c.dark);
  const int cx = width / 2, cy = height / 2;
  Outline(dc, cx - 30, cy - 18, cx + 18, cy + 18, kGrey);
  Polygon(dc, {{cx + 18, cy - 6}, {cx + 32, cy - 14}, {cx + 32, cy + 14}, {cx + 18, cy + 6}},
          kGrey);
  Line(dc, cx - 36, cy + 26, cx + 36, cy - 26, RGB(220, 64, 64));
}

// A soft wash with a seat outline: a free mike.
void Background(HDC dc, int width, int height, const KindColours& c) {
  VerticalGradient(dc, 0, 0, width, height, c.light, c.dark);
  const int cx = width / 2, cy = height / 2;
  Outline(dc, cx - 10, cy - 28, cx + 10, cy + 6, kWhite);
  Line(dc, cx - 18, cy - 6, cx - 18, cy + 4, kWhite);
  Line(dc, cx + 18, cy - 6, cx + 18, cy + 4, kWhite);
  Line(dc, cx - 18, cy + 4, cx + 18, cy + 4, kWhite);
  Line(dc, cx, cy + 6, cx, cy + 22, kWhite);
  Line(dc, cx - 12, cy + 22, cx + 12, cy + 22, kWhite);
}

}  // namespace

void DrawActLoading(HDC dc, int width, int height) { Loading(dc, width, height, kActing); }
void DrawActNoVideo(HDC dc, int width, int height) { NoVideo(dc, width, height, kActing); }
void DrawActBackground(HDC dc, int width, int height) { Background(dc, width, height, kActing); }
void DrawPubLoading(HDC dc, int width, int height) { Loading(dc, width, height, kPublic); }
void DrawPubNoVideo(HDC dc, int width, int height) { NoVideo(dc, width, height, kPublic); }
void DrawPubBackground(HDC dc, int width, int height) { Background(dc, width, height, kPublic); }
void DrawPriLoading(HDC dc, int width, int height) { Loading(dc, width, height, kPrivate); }
void DrawPriNoVideo(HDC dc, int width, int height) { NoVideo(dc, width, height, kPrivate); }
void DrawPriBackground(HDC dc, int width, int height) { Background(dc, width, height, kPrivate); }

void DrawLevelBars(HDC dc, int width, int height) {
  // Red over the top fifth, yellow over the next fifth, green below.
  const int red = height / 5, yellow = 2 * height / 5;
  Fill(dc, 0, 0, width, red, RGB(230, 60, 40));
  Fill(dc, 0, red, width, yellow, RGB(240, 210, 40));
  Fill(dc, 0, yellow, width, height, RGB(60, 200, 80));
}

}  // namespace skingen
