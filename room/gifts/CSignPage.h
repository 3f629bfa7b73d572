// CSignPage: the seal dialog's grid. It is the gift grid with 70 x 50 cells and a scroll step
// of 50; a seal's picture is "<base><skin>/sign/<id>.bmp" (ids are checked to be decimal digits
// when the catalogue is read); the tooltip names the seal's kind (room or platform), price and
// tip; and a click sends WM_ROOM_SEAL_REQUEST (wParam 0, lParam the grid's copy of the seal)
// to the owner. It keeps its own remembered mouse point and tooltip text. UI thread only.
#pragma once

#include "room/gifts/CGiftPage.h"

class CSignPage : public CGiftPage {
 public:
  static constexpr int kCellWidth = 70;
  static constexpr int kCellHeight = 50;
  static constexpr int kScrollStep = 50;

  CSignPage();
  ~CSignPage() override;

  // Price 0 or the cheque: the name. Type 1: "name(房间)，价格：price币，tip"; type 0 the same
  // with "平台"; any other type: empty.
  CString TooltipText(const GiftItem& seal) const override;

 protected:
  CString PicturePath(const GiftItem& seal) const override;
  UINT ClickMessage() const override;
  CPoint& LastPoint() const override;
  CString& LastText() const override;
};
