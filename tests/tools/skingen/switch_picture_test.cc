// The tool bar's two-state switches ("私聊", "自动回复") are drawn over the transparent key colour:
// every pixel is the key or one of the colours drawn, never a mix of a letter's edge with the
// key, which would show as a magenta fringe around the label on the tool bar.
#include <gtest/gtest.h>

#include <set>

#include "tools/skingen/ChatToolSkin.h"
#include "tools/skingen/Draw.h"

namespace {

TEST(SwitchPicture, HoldsOnlyTheKeyAndItsDrawnColours) {
  const struct {
    const char* name;
    void (*draw)(HDC, int, int);
    int width;
  } pictures[] = {{"private chat", skingen::DrawPrivateChatSwitch, 2 * 50},
                  {"quick reply", skingen::DrawQuickReplySwitch, 2 * 60}};
  const std::set<COLORREF> drawn{skingen::kKey, skingen::kWhite, skingen::kBorder};
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    constexpr int kHeight = 20;
    HBITMAP bitmap = CreateBitmap(p.width, kHeight, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    p.draw(dc, p.width, kHeight);
    int mixed = 0, letters = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < p.width; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        mixed += drawn.count(c) == 0;
        // The label lies right of the box in each half.
        letters += c == skingen::kBorder && x % (p.width / 2) > 15;
      }
    EXPECT_EQ(mixed, 0);
    EXPECT_GT(letters, 20) << "no label drawn";
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
}

}  // namespace
