// CGiftDetailDlg: the room's "消费明细" dialog (285 x 240). For as long as the room window lives
// it keeps the gifts the own user gave (list 0) and received (list 1), merged per gift name,
// other party and value of one piece, and shows either list under its tab (3601 given, 3602
// received) with the list's total in units of 10,000 coins.
//
// The lists are plain records copied in by AddGift; values and totals are 64-bit throughout,
// so a cheque worth billions of coins is shown whole. Merging looks the key up in an index
// beside each list, so a long visit never merges by scanning. The room creates the dialog
// hidden with itself as parent and only hides it afterwards. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/base/CString.h"
#include "ui/ButtonSkin.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CSkinButton.h"
#include "ui/CSmpList.h"

// One merged gift of the detail lists.
struct GiftDetailEntry {
  CString name;         // the gift's name, at most 31 characters
  CString party;        // the other party's name (of the first gift of the key), at most 259
  int64_t partyId = 0;  // the other party's user id
  int64_t value = 0;    // coins of one piece
  int64_t count = 0;    // pieces merged so far
};

class CGiftDetailDlg : public CChatroomBaseDlg {
 public:
  static constexpr int kWidth = 285;
  static constexpr int kHeight = 240;
  static constexpr UINT kGivenTabId = 3601;
  static constexpr UINT kReceivedTabId = 3602;
  static constexpr UINT kListId = 3603;
  static constexpr int kGiven = 0;
  static constexpr int kReceived = 1;
  static constexpr int kNameChars = 31;
  static constexpr int kPartyChars = 259;

  CGiftDetailDlg();
  ~CGiftDetailDlg() override;

  // Makes the dialog, hidden, on the empty skinned template with `parent` as owner.
  BOOL Create(CWnd* parent);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // Adds `count` pieces of a gift to list 0 (given) or 1 (received): merged into the entry of
  // the same name, party id and value, else appended. Overlong names are cut to their fields.
  // 1 when added; 0 for another list number or a count below 1.
  int AddGift(const CString& name, const CString& party, int64_t party_id, int64_t value,
              int64_t count, int list);
  // The number of entries of list 0 or 1; 0 for another number.
  int GetCount(int list) const;
  // Entry `index` of a list: 1 with its value and count (and its name when `size` can hold it
  // with the terminator); 0 for a bad list or index, a missing buffer or a size of 0.
  int GetEntry(int list, int index, int64_t* value, int64_t* count, WCHAR* name, int size) const;
  const std::vector<GiftDetailEntry>& entries(int list) const;

  // The total of a list (value x count over its entries, held at the int64 bounds).
  int64_t Total(int list) const;
  // A total in units of 10,000: "2" for 20,000, "2.5" for 25,000, "1.2345" for 12,345.
  static CString FormatTenThousands(int64_t total);

  int current_list() const { return m_nCurList; }
  const CString& total_text() const { return m_strTotal; }
  CSmpList& list() { return m_list; }
  CSkinButton& tab(int list) { return list == kGiven ? m_btnGiven : m_btnReceived; }

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnGivenTab();
  afx_msg void OnReceivedTab();
  DECLARE_MESSAGE_MAP()

 private:
  using Key = std::tuple<std::u16string, int64_t, int64_t>;

  void ShowList(int list);
  void FillList(int list);
  void PressTab(int list);
  CRect TotalLineRect() const;

  ButtonSkin m_skinGivenTab;
  ButtonSkin m_skinReceivedTab;
  ButtonSkin m_skinList;
  int m_nCurList = kReceived;
  CString m_strTotal = u"0";
  CSkinButton m_btnGiven;
  CSkinButton m_btnReceived;
  CSmpList m_list;
  std::array<std::vector<GiftDetailEntry>, 2> m_entries;
  std::array<std::map<Key, size_t>, 2> m_index;
};
