/*
 * Turns a client rectangle and a few switches into child rectangles by adding the numbers of
 * kLayoutRecords to the client's edges. The left column hangs from the left edge, the right column
 * from the right edge, and the middle views stretch between them. Heights stack up from the
 * bottom, so the upper views and the member panel absorb a change in window height. Nothing is
 * kept between calls.
 */
#include "room/core/RoomLayout.h"

#include <algorithm>

namespace {

// A rectangle from its corner and size; a negative size is held at 0, so a small room window
// gives empty children instead of inverted ones.
RECT Place(int x, int y, int width, int height) {
  return RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
}

// An outline from its edges, held so that right >= left and bottom >= top.
RECT Edges(int left, int top, int right, int bottom) {
  return RECT{left, top, std::max(left, right), std::max(top, bottom)};
}

// The index is not checked: callers pass a record name, or a name plus a loop counter that stays
// within its run of records.
const LayoutRecord& Rec(int index) { return kLayoutRecords[static_cast<size_t>(index)]; }

}  // namespace

RoomLayout ComputeRoomLayout(const RECT& client, const RoomLayoutState& state) {
  const int L = client.left;
  const int T = client.top;
  const int R = client.right;
  const int B = client.bottom;
  // Positive moves the boundary down: the upper views grow by S, while the lower views start S
  // lower and lose S in height, so their bottom stays put.
  const int S = state.splitOffset;
  RoomLayout out;

  const LayoutRecord& banner = Rec(kRecBanner);
  out.banner = Place(L + banner.a, T + banner.b, R - L - banner.c, banner.d);
  // The banner ends at R - 259 (236 - 495) and T + 62 (2 + 60). Those edges already lie one past
  // its last pixel, so only left and top step out by 1.
  out.bannerFrame = Edges(L + banner.a - 1, T + banner.b - 1, R - 259, T + 62);

  // The upper pair fills what the fixed bars below it leave (334 pixels) and the split offset.
  const LayoutRecord& upper = Rec(kRecUpperViews);
  out.upperViews = Place(L + upper.a, T + upper.b, R - L - upper.c, (B - T) - 334 + S);
  out.upperFrame = Edges(L + upper.a - 1, T + upper.b - 1, R - 259, B - 267 + S);

  const LayoutRecord& lower = Rec(kRecLowerViews);
  const bool bar_shown = state.fontBarShown || state.pickerShown;
  // A shown bar takes 26 pixels: the views then end at B - 146 instead of B - 120, just above the
  // bar at B - 145.
  const int lower_height = (bar_shown ? lower.d - 26 : lower.d) - S;
  out.lowerViews = Place(L + lower.a, B - lower.b + S, R - L - lower.c, lower_height);
  out.lowerFrame = Edges(L + lower.a - 1, B - lower.b - 1 + S, R - 259, B - 2);

  const LayoutRecord& bar = Rec(kRecFontBar);
  // Font bar and picker share this one place.
  const RECT bar_place = Place(L + bar.a, B - 145, R - L - bar.c, bar.d);
  out.fontBar = state.fontBarShown ? bar_place : RECT{};
  out.picker = state.pickerShown ? bar_place : RECT{};

  const LayoutRecord& tool = Rec(kRecToolBar);
  out.toolBar = Place(L + tool.a, B - tool.b, R - L - tool.c, tool.d);

  const LayoutRecord& input = Rec(kRecChatInput);
  const LayoutRecord& panes = Rec(kRecSidePanes);
  const LayoutRecord& arrow = Rec(kRecArrowClosed);
  // Open, the row joins up as input to R - 432, arrow to R - 423, panes to R - 259. Closed, input
  // to R - 268, arrow to R - 259.
  if (state.sidePaneOpen) {
    out.chatInput = Place(L + input.a, B - input.b, R - L - input.c, input.d);
    out.sidePanes = Place(R - panes.a, B - panes.b, panes.c, panes.d);
    out.arrow = Place(R - arrow.a, B - arrow.b, arrow.c, arrow.d);
  } else {
    // Closed, the input takes the panes' width and the arrow moves to its right edge.
    out.chatInput = Place(L + input.a, B - input.b, R - L - (input.c - panes.c), input.d);
    out.sidePanes = Place(R - panes.a, B - panes.b, 0, 0);
    out.arrow = Place(R - 268, B - arrow.b, arrow.c, arrow.d);
  }

  const LayoutRecord& member = Rec(kRecMemberPanel);
  const LayoutRecord& gift = Rec(kRecGiftPanel);
  const LayoutRecord& side = Rec(kRecSideView);
  const LayoutRecord& collapse = Rec(kRecCollapseBar);
  const int member_left = R - member.a - member.c;
  // The collapse bar sits centred under the member panel's bottom edge.
  const int bar_left = member_left + (member.c - collapse.c) / 2;
  // Shown, the right column stacks as member panel to B - 399, collapse bar to B - 396, gift panel
  // from B - 395 to B - 165, side view from B - 161. Hidden, the member panel reaches B - 251 and
  // the side view starts at B - 246, 85 taller, so it still ends at B - 33.
  if (state.giftPanelShown) {
    out.memberPanel = Place(member_left, T + member.b, member.c, (B - T) - member.d);
    out.giftPanel = Place(R - member.a - gift.c, B - gift.b, gift.c, gift.d);
    out.sideView = Place(R - side.a - side.c, B - side.b, side.c, side.d);
    out.collapseBar = Edges(bar_left, B - 399, bar_left + collapse.c, B - 396);
    out.sideFrame = Edges(R - 254, B - 162, R - 5, B - 33);
  } else {
    out.memberPanel = Place(member_left, T + member.b, member.c, (B - T) - 252);
    out.giftPanel = Place(R - member.a - gift.c, B - gift.b, 0, 0);
    out.sideView = Place(R - side.a - side.c, B - 246, side.c, side.d + 85);
    out.collapseBar = Edges(bar_left, B - 251, bar_left + collapse.c, B - 248);
    out.sideFrame = Edges(R - 254, B - 247, R - 5, B - 33);
  }

  for (int i = 0; i < 4; ++i) {
    const LayoutRecord& button = Rec(kRecModifyButton + i);
    out.giftButtons[static_cast<size_t>(i)] = Place(R - button.a, B - button.b, button.c, button.d);
  }

  const LayoutRecord& option = Rec(kRecOptionStrip);
  out.optionStrip = Place(L + option.a, B - option.b, option.c, option.d);

  const LayoutRecord& split = Rec(kRecSplitter);
  out.splitter = Place(L + split.a, B - split.b + S, R - L - split.c, split.d);
  out.splitMin = 200;
  // A 600 pixel high client gives 350; at 400 the 150 is raised to 200.
  out.splitMax = std::max(out.splitMin, (B - T) - 250);

  for (int i = 0; i < 3; ++i) {
    const LayoutRecord& mike = Rec(kRecPublicMike1 + i);
    out.publicMikes[static_cast<size_t>(i)] = Place(L + mike.a, T + mike.b, mike.c, mike.d);
  }

  // Shares the lower views' corner and follows the split, but its size is fixed whatever the
  // client's width.
  out.luckStrip = Place(L + lower.a, B - lower.b + S, 520, 25);
  return out;
}
