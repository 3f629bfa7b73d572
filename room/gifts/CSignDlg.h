// CSignDlg: the seal dialog (458 x 265). It shows the seal catalogue "seal.xml" of the site's
// skin folder in up to four tabs (7505-7508), each a grid of seal pictures (CSignPage 7501),
// names the member to be stamped (ShowForUser) and passes a clicked seal on to the room window
// as WM_ROOM_SEAL_REQUEST; all checks and the request are the room's.
//
// The room creates the dialog hidden with itself as parent; the catalogue is read once at
// initialisation; the close button hides the dialog. The grid keeps copies of the seals, and a
// clicked seal is lent to the room for the call only. UI thread only.
#pragma once

#include <array>
#include <map>
#include <vector>

#include "room/gifts/CSignPage.h"
#include "room/gifts/GiftItem.h"
#include "ui/ButtonSkin.h"
#include "ui/CBaseSignDlg.h"
#include "ui/CBitmapEx.h"
#include "ui/CSkinButton.h"

class CSignDlg : public CBaseSignDlg {
 public:
  static constexpr int kWidth = 458;
  static constexpr int kHeight = 265;
  static constexpr UINT kPageId = 7501;
  static constexpr UINT kFirstTabId = 7505;
  static constexpr int kTabCount = 4;
  static constexpr int kCaptionBand = 30;

  CSignDlg();
  ~CSignDlg() override;

  // Makes the dialog, hidden, with `parent` (the room window) as owner and message target.
  BOOL Create(CWnd* parent);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // Names the member to be stamped: "给 nick(id) 盖章", or "给 (id) 盖章" without a nickname.
  void ShowForUser(const CString& idText, const CString& nick);
  const CString& GetTargetIdText() const { return m_targetIdText; }

  // Reads the catalogue file again: the groups, the tabs of the first four and group "0".
  // False when the file cannot be loaded (the dialog keeps what it had).
  bool LoadSeals(const CString& path);
  // The catalogue of the site: <skin root><skin path>//sign/seal.xml.
  CString SealFilePath() const;
  // Shows the group of that key in the grid, keeping each group's scroll position.
  void ShowGroup(const CString& key);

  const CString& caption() const { return m_strCaption; }
  const CString& current_key() const { return m_currentKey; }
  const std::map<CString, std::vector<GiftItem>>& groups() const { return m_groups; }
  CSignPage& page() { return m_page; }
  CSkinButton& tab(int i) { return m_tabs[static_cast<size_t>(i)]; }

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnTab(UINT id);
  DECLARE_MESSAGE_MAP()

 private:
  void PressTab(int index);

  CString m_targetIdText;
  CString m_currentKey;
  std::map<CString, std::vector<GiftItem>> m_groups;
  std::map<CString, int> m_scrollPos;
  CSignPage m_page;
  std::array<CSkinButton, kTabCount> m_tabs;
  CBitmapEx m_bmpSplitter;
  ButtonSkin m_skinPage;
  ButtonSkin m_skinTab;
  ButtonSkin m_skinSplitter;
  CWnd* m_pRoom = nullptr;
};
