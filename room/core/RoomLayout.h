// The room window's layout: the 37 layout records (numbers and skin pictures of the room's
// children) and the placement of every child for a client rectangle. Pure functions of their
// arguments, so the placement can be checked without windows.
//
// Every rectangle is in the room's client coordinates. A client smaller than the records
// expect never gives a negative width or height (they are held at 0), and the splitter's
// range stays ordered (its maximum is never below its minimum).
#pragma once

#include <array>

#include "platform/gdi/geometry.h"

// One layout record: four numbers whose meaning depends on the record, and the first picture
// (a skin file name, or null).
struct LayoutRecord {
  int a = 0;
  int b = 0;
  int c = 0;
  int d = 0;
  const char16_t* image = nullptr;
};

constexpr int kLayoutRecordCount = 37;
constexpr int kPrivateMikeCount = 10;

// Record numbers the room reads by name.
enum RoomLayoutRecord : int {
  kRecPublicMike1 = 0,
  kRecBanner = 3,
  kRecUpperViews = 4,
  kRecLowerViews = 5,
  kRecToolBar = 6,
  kRecChatInput = 7,
  kRecChatSplit = 8,
  kRecMemberPanel = 9,
  kRecGiftPanel = 10,
  kRecFontBar = 11,
  kRecSideView = 12,
  kRecSidePanes = 13,
  kRecOptionStrip = 14,
  kRecSplitter = 15,
  kRecPrivateMike1 = 16,
  kRecModifyButton = 26,  // 26..29: buttons 1035..1038
  kRecArrowClosed = 30,
  kRecArrowOpen = 31,
  kRecCollapseBar = 32,
  kRecCleanButton = 33,
  kRecScrollButton = 34,
  kRecNoScrollButton = 35,
  kRecFilterButton = 36,
};

// The default place of private mike window k (1..10): a 3 x 3 grid of 182 x 169, the tenth to
// the right of the third.
constexpr LayoutRecord PrivateMikeRecord(int k) {
  if (k == 10) return {781, 62, 182, 169, nullptr};
  return {235 + 182 * ((k - 1) % 3), 62 + 169 * ((k - 1) / 3), 182, 169, nullptr};
}

inline constexpr std::array<LayoutRecord, kLayoutRecordCount> kLayoutRecords = {{
    {1, 1, 230, 193, nullptr},      // 0: public mike 1
    {1, 200, 230, 193, nullptr},    // 1: public mike 2
    {1, 399, 230, 193, nullptr},    // 2: public mike 3
    {236, 2, 495, 60, nullptr},     // 3: banner view
    {236, 67, 495, 267, nullptr},   // 4: upper chat views
    {236, 260, 495, 140, nullptr},  // 5: lower chat views
    {236, 119, 495, 24, nullptr},   // 6: tool bar
    {236, 94, 668, 92, nullptr},    // 7: chat input
    {425, 94, 2, 94, u"chatsplite.bmp"},
    {4, 1, 250, 400, nullptr},    // 9: member panel
    {4, 395, 250, 230, nullptr},  // 10: gift panel
    {236, 1, 495, 24, nullptr},   // 11: font bar and lucky picker
    {5, 161, 248, 128, nullptr},  // 12: side chat view
    {423, 94, 164, 92, nullptr},  // 13: side panes
    {1, 68, 230, 67, nullptr},    // 14: option strip
    {236, 265, 495, 3, nullptr},  // 15: splitter bar
    PrivateMikeRecord(1),
    PrivateMikeRecord(2),
    PrivateMikeRecord(3),
    PrivateMikeRecord(4),
    PrivateMikeRecord(5),
    PrivateMikeRecord(6),
    PrivateMikeRecord(7),
    PrivateMikeRecord(8),
    PrivateMikeRecord(9),
    PrivateMikeRecord(10),
    {254, 29, 50, 27, u"btnModify.bmp"},
    {201, 29, 50, 27, u"btnPay.bmp"},
    {148, 29, 71, 27, u"btnDetailsConsumer.bmp"},
    {74, 29, 71, 27, u"btnChargeMoney.bmp"},
    {432, 94, 9, 92, u"btnleftshortmsg.bmp"},
    {0, 0, 0, 0, u"btnrightshortmsg.bmp"},
    {0, 0, 79, 6, u"splitter.bmp"},
    {0, 0, 52, 23, u"btnClean.bmp"},
    {0, 0, 52, 23, u"btnScroll.bmp"},
    {0, 0, 52, 23, u"btnNoScrl.bmp"},
    {5, 67, 31, 31, nullptr},
}};

// What the placement depends on besides the client rectangle.
struct RoomLayoutState {
  int splitOffset = 0;  // negative: the boundary was dragged up
  bool giftPanelShown = true;
  bool sidePaneOpen = false;
  bool fontBarShown = false;
  bool pickerShown = false;
};

// Where each child goes. Hidden bars and closed panes get empty rectangles at their place.
struct RoomLayout {
  RECT banner{};
  RECT upperViews{};
  RECT lowerViews{};
  RECT fontBar{};
  RECT picker{};
  RECT toolBar{};
  RECT chatInput{};
  RECT sidePanes{};
  RECT arrow{};
  RECT memberPanel{};
  RECT giftPanel{};
  RECT sideView{};
  RECT collapseBar{};
  std::array<RECT, 4> giftButtons{};  // 1035..1038
  RECT optionStrip{};
  RECT splitter{};
  int splitMin = 0;
  int splitMax = 0;
  std::array<RECT, 3> publicMikes{};
  // The lucky-prop strip: placed at the lower views' top (client coordinates).
  RECT luckStrip{};
  // The frames painted around the views (outlines).
  RECT bannerFrame{};
  RECT upperFrame{};
  RECT lowerFrame{};
  RECT sideFrame{};
};

RoomLayout ComputeRoomLayout(const RECT& client, const RoomLayoutState& state);
