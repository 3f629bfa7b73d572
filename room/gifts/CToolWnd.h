// CToolWnd: the gift panel of the room window. It owns the room's gift catalogue (read from
// "gift.xml" in the gift folder FindResourceFolder names), shows one group at a time in the gift
// grid under up to seven tabs, and offers a recipient list, a count box and the own balance.
//
// A click in the grid reaches the panel as WM_ROOM_USE_ITEM; the panel writes the count into
// the grid's copy and sends it on to the room window (g_CurrentRoomWnd) with the recipient's
// 64-bit id as wParam (0: nobody chosen). Only counts from 1 to 2^31-1 are handed on.
//
// FindGift and GetGiftVector return pointers into the panel's vectors: valid until the next
// LoadGiftXml. UI thread only.
#pragma once

#include <array>
#include <map>
#include <vector>

#include "client/RoomUser.h"
#include "platform/wnd/CWnd.h"
#include "room/gifts/CGiftPage.h"
#include "room/gifts/GiftItem.h"
#include "ui/CBitmapEx.h"
#include "ui/CComBoxEx.h"
#include "ui/CSkinButton.h"

class CSkinScrollWnd;

class CToolWnd : public CWnd {
 public:
  static constexpr UINT kGridId = 1701;
  static constexpr UINT kFirstTabId = 1716;
  static constexpr int kTabCount = 7;
  static constexpr UINT kTargetId = 1730;
  static constexpr UINT kCountId = 1731;
  static constexpr UINT kDetailId = 1732;
  static constexpr UINT kExchangeId = 1733;

  struct LayoutEntry {
    int x = 0, y = 0, width = 0, height = 0;
    std::array<CString, 4> images;
  };
  enum Layout { kBackground, kSplitter, kGrid, kTarget, kCount, kTabs, kDetail, kExchange };

  CToolWnd();
  ~CToolWnd() override;

  bool HasWindow() const { return m_hWnd != nullptr; }
  // Creates the panel as a visible child with control id `id`.
  BOOL Create(CWnd* parent, UINT id);

  // Reads the catalogue; 1 when read, 0 when the file cannot be loaded (nothing changes).
  // Items 321-323 stay out of the grids unless `show_restricted` is non-zero.
  int LoadGiftXml(int show_restricted);
  // The first item whose id (by_id non-zero) or propid, read as a number, equals `number`.
  const GiftItem* FindGift(int64_t number, int by_id) const;
  const GiftItem* FindGift(const CString& number, int by_id) const;
  // The greeting gifts (group "5"), or null.
  const std::vector<GiftItem>* GetGiftVector() const;
  // Adds (add non-zero) or removes (add 0) the user in the recipient list; select 1 selects
  // an added or renewed entry.
  void UpdateTargetList(const RoomUser& user, int add, int select);
  // The recipient entry of that user id, or -1.
  int TargetIndex(int64_t id) const;
  // The chosen recipient's id; 0 when nobody is chosen.
  int64_t SelectedTarget() const;
  void ShowGiftGroup(const CString& index);
  void SetTabState(CSkinButton* tab, const LayoutEntry& entry, int pressed);

  // Every item of the catalogue, in file order.
  std::vector<GiftItem> m_gifts;

  CGiftPage& grid() { return m_giftPage; }
  CComBoxEx& targets() { return m_targetCombo; }
  CComBoxEx& counts() { return m_countCombo; }
  CSkinButton& tab(int k) { return m_tabs[static_cast<size_t>(k)]; }
  const CString& shown_index() const { return m_strShowIndex; }
  const std::map<CString, std::vector<GiftItem>>& groups() const { return m_groups; }

 protected:
  // The room window the panel reports to: g_CurrentRoomWnd while it has a window.
  virtual bool HasRoom() const;
  virtual LRESULT SendToRoom(UINT message, WPARAM wparam, LPARAM lparam);
  virtual void PostToRoom(UINT message, WPARAM wparam, LPARAM lparam);
  // Writes a system line into the room's private chat view.
  virtual void ShowRoomLine(const CString& html);

  afx_msg int OnCreate(LPCREATESTRUCT create);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  // Unwraps the grid from its scroll frame (deleting the frame) and frees the scroll picture.
  void ReleaseScrollFrame();
  afx_msg void OnTab(UINT id);
  afx_msg void OnDetail();
  afx_msg void OnExchange();
  afx_msg LRESULT OnUseItem(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

 private:
  void SelectFirstCount();
  CString SkinPath(const CString& name) const;

  CString m_strBaseDir;
  CString m_strShowIndex = u"0";
  std::map<CString, std::vector<GiftItem>> m_groups;
  std::map<CString, int> m_scrollPos;
  CGiftPage m_giftPage;
  std::array<CSkinButton, kTabCount> m_tabs;
  CSkinButton m_btnDetail;
  CSkinButton m_btnExchange;
  CComBoxEx m_targetCombo;
  CComBoxEx m_countCombo;
  std::array<LayoutEntry, 8> m_layout;
  CBitmapEx m_bmpBackground;
  CBitmapEx m_bmpSplitter;
  HBITMAP m_hScrollBitmap = nullptr;
  CSkinScrollWnd* m_pScrollFrame = nullptr;
};
