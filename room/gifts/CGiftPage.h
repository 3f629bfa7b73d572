// CGiftPage: the scrolling grid of gift pictures (the gift panel, the greeting-gift and the
// world big gift dialogs). It keeps its own copies of the records it shows, each with a picture
// it owns (released by ClearItems and on destruction). The pictures (gift pictures come with the
// site's resource pack) are decoded on a worker once the grid has a window, and an item shows
// the default gift picture until its own arrives. Each picture kept is charged to the budget of
// decoded pictures (gdi::Pictures): one the budget cannot hold shows the default picture, and
// one the budget lets go is freed and asked for again when its cell is next drawn (a picture
// refused is asked for again at a draw once the budget's pinned time has passed). It draws each
// as a picture with
// the first three characters of its name, explains an item in a tooltip, and sends a click to
// its owner as ClickMessage() (WM_ROOM_USE_ITEM, wParam 0, lParam the grid's copy, which the
// owner may change during the call). For 200 ms after a click (timer 200) no tooltip shows.
//
// The seal grid derives from it and overrides the three hooks: PicturePath, TooltipText and
// ClickMessage. Each class keeps its own remembered mouse point and tooltip text (see
// LastPoint/LastText). UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/ctl/CToolTipCtrl.h"
#include "platform/ctl/PictureFileLoader.h"
#include "platform/gdi/picture_budget.h"
#include "room/gifts/GiftItem.h"
#include "ui/CBitmapEx.h"
#include "ui/CSkinList.h"

class CGiftPage : public CSkinList {
 public:
  static constexpr UINT_PTR kTooltipPauseTimer = 200;
  static constexpr UINT kTooltipPauseMs = 200;
  // Gift and seal pictures are drawn at their own size in cells of about 50 pixels.
  static constexpr int kMaxPictureSide = 256;
  static constexpr size_t kMaxPictureBytes = 1u << 20;
  static constexpr UINT kPicturesDecoded = WM_APP + 0x1A1;  // from the picture loader

  CGiftPage();
  ~CGiftPage() override;

  // Appends a copy, unless an item of exactly that name is already shown; its picture follows.
  void AddItem(const GiftItem& item);
  // Pictures asked for and not arrived yet.
  size_t pictures_pending() const { return m_pictureFor.size(); }
  // Scrolls to the top, clears the selection and removes every item, releasing the pictures.
  void ClearItems();
  // Selects the item when 0 <= index < count; otherwise nothing changes.
  void SetSelection(int index);
  void SetOwner(CWnd* owner) { m_pOwner = owner; }

  const std::vector<GiftItem>& items() const { return m_items; }
  int selected() const { return m_nSelected; }
  int hovered() const { return m_nHover; }
  bool tooltips_on() const { return m_bTooltip != 0; }
  CToolTipCtrl* tooltip() { return m_pToolTip.m_hWnd != nullptr ? &m_pToolTip : nullptr; }

  // The tooltip text of an item: "name(price币)", "name(price币)\ntip" when there is a tip,
  // and the cheque's name alone.
  virtual CString TooltipText(const GiftItem& item) const;

 protected:
  // The file of the item's picture.
  virtual CString PicturePath(const GiftItem& item) const;
  // The message a click sends to the owner.
  virtual UINT ClickMessage() const;
  virtual CPoint& LastPoint() const;
  virtual CString& LastText() const;

  void DrawItem(CDC* dc, int index, const CRect& rect) override;
  void DrawBackground(CDC* dc) override;

  afx_msg int OnCreate(LPCREATESTRUCT create);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnPicturesDecoded(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

  void Relay(UINT message, UINT flags, CPoint point);
  void AskForPicture(size_t index);
  // Keeps the arrived picture of item `index` if the budget holds it; frees it otherwise.
  void KeepPicture(size_t index, HBITMAP bitmap);
  // The budget let go of item `index`'s picture.
  void LetGoPicture(size_t index);
  // At a draw of an item without its picture: asks for it again when it was let go, or
  // refused long enough ago.
  void AskAgainIfDue(size_t index);

  // What the grid knows of each item's picture, index for index with m_items.
  struct PictureState {
    platform::gdi::PictureCharge charge;
    bool asked = false;       // a load is on the way
    bool let_go = false;      // the budget let it go: asked for again when drawn
    uint64_t refused_at = 0;  // the budget could not hold it then (0: never)
  };

  CString m_strBaseDir;
  CBitmapEx m_bmpDefault;
  std::vector<GiftItem> m_items;
  int m_nHover = -1;
  int m_nSelected = -1;
  int m_bTooltip = 1;
  CWnd* m_pOwner = nullptr;
  CToolTipCtrl m_pToolTip;
  std::unique_ptr<platform::ctl::PictureFileLoader> m_pictures;
  std::map<uint64_t, CString> m_pictureFor;  // load id -> the name of its item
  std::vector<PictureState> m_pictureStates;
};
