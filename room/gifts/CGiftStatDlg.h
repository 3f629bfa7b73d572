// CGiftStatDlg: the end-of-visit summary "恭喜您" (290 x 290) the room hands its host when the
// user leaves: the gifts of the visit from the detail lists, viewed as what was gained
// (received rows, view 1) or what was spent (given rows, view 2), with the visit's points and
// coin totals, and a shop button that asks the parent for the site's coin page
// (WM_ROOM_OPEN_PAGE 1, 9) and closes the summary.
//
// The room fills the rows and the three totals before the dialog has a window; the host runs
// it modally and deletes it afterwards. Values, counts and products are 64-bit. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/CString.h"
#include "ui/ButtonSkin.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CSkinButton.h"
#include "ui/CSmpList.h"

struct GiftStatRow {
  CString name;
  int64_t count = 0;
  int64_t value = 0;  // coins of one piece
  int kind = 0;       // 0 given, 1 received
};

class CGiftStatDlg : public CChatroomBaseDlg {
 public:
  static constexpr int kWidth = 290;
  static constexpr int kHeight = 290;
  static constexpr UINT kListId = 4901;
  static constexpr UINT kShopId = 4902;
  static constexpr UINT kSpendingId = 4903;
  static constexpr UINT kGainsId = 4904;
  static constexpr int kGainsView = 1;
  static constexpr int kSpendingView = 2;

  CGiftStatDlg(CWnd* parent, int view);
  ~CGiftStatDlg() override;

  // Adds a row of kind 0 (given) or 1 (received); 0 and nothing added for an empty name.
  int AddRow(int kind, const CString& name, int64_t value, int64_t count);

  // Set by the room before the dialog is shown.
  int64_t m_pointsReceived = 0;
  int64_t m_coinsSpent = 0;
  int64_t m_coinsReceived = 0;

  int view() const { return m_nView; }
  const std::vector<GiftStatRow>& rows() const { return m_rows; }
  CSmpList& list() { return m_list; }
  CSkinButton& view_button(int view) { return view == kGainsView ? m_btnGains : m_btnSpending; }

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnShop();
  afx_msg void OnSpending();
  afx_msg void OnGains();
  DECLARE_MESSAGE_MAP()

 private:
  void SwitchView(int view);
  void PressView(int view);
  void FillRows();

  int m_nView;
  HWND m_hParentWnd = nullptr;  // the coin page request goes here while it still exists
  std::vector<GiftStatRow> m_rows;
  CSmpList m_list;
  CSkinButton m_btnShop;
  CSkinButton m_btnSpending;
  CSkinButton m_btnGains;
  ButtonSkin m_skinShop;
  ButtonSkin m_skinList;
  ButtonSkin m_skinGains;
  ButtonSkin m_skinSpending;
  CPoint m_ptPoints{10, 212};
  CPoint m_ptCoinsReceived{10, 230};
  CPoint m_ptCoinsSpent{10, 230};
  CPoint m_ptNote{10, 245};
  CString m_strPoints;
  CString m_strCoinsReceived;
  CString m_strCoinsSpent;
  CString m_strNote;
};
