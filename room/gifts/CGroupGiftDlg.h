// CGroupGiftDlg: the room's "群刷道具" dialog (356 x 408): one prop with one count to many
// members at once. The members are ticked in an embedded member page (check-box mode) or by the
// four quick selections (all, hosts, managers, VIP and above); the prop comes from the group and
// prop lists (catalogue items with flag bit 1 only), the count from a count box; the total cost
// is count x ticked members x price, in 64 bits.
//
// Send checks the count (1 to 2^31-1, else a refusal line), a queue still draining (refused
// with a line: the queue never holds more than one send), the coins, the confirmation of a spend
// of 2,000,000 or more, and the hidden state; then it queues one request per ticked member (the
// own user never) and feeds the queue to CChatRoomWnd::SendGiftTo: 30 at once, then up to 50 on
// every tick of timer 200 (200 ms). Nothing waits on the UI thread. The queue is dropped when
// the window goes or a tick finds no room window, so it never feeds another room.
//
// The dialog keeps its own copy of the catalogue's groups (SetGiftList). In a room its list
// reads the room's member records (ReadMembers): one order key a member, following the member
// panel's list, items made only for the rows shown, and the ticks kept by id, so a room of
// any size costs a few bytes a member while the dialog is open. A member who left is not sent
// to, whether his row was still shown or his request still queued. On its own it keeps copies
// of the members it is given (SetMembers). The room window creates it hidden and keeps it; it
// is reached through g_CurrentRoomWnd. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ctl/PictureFileLoader.h"
#include "room/gifts/GiftItem.h"
#include "room/members/CMemberPage.h"
#include "room/members/MemberItem.h"
#include "ui/CBitmapEx.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CComBoxEx.h"

class CGroupGiftDlg : public CChatroomBaseDlg {
 public:
  using GiftGroups = std::map<CString, std::vector<GiftItem>>;

  static constexpr int kWidth = 356;
  static constexpr int kHeight = 408;
  static constexpr UINT kMemberPageId = 7301;
  static constexpr UINT kGroupId = 7302;
  static constexpr UINT kPropId = 7303;
  static constexpr UINT kCountId = 7304;
  static constexpr UINT kSendId = 7305;
  static constexpr UINT kCancelId = 7306;
  static constexpr UINT_PTR kSendTimer = 200;
  static constexpr UINT kSendTimerMs = 200;
  // Requests sent at once by a send, and at most on each tick after it.
  static constexpr size_t kFirstBurst = 30;
  static constexpr size_t kPerTick = 50;
  static constexpr int64_t kConfirmSpend = 2000000;
  static constexpr UINT kPictureDecoded = WM_APP + 0x1A2;  // from the picture loader
  // The quick selections, in the order of their flags.
  enum Selection { kAll, kHosts, kManagers, kVip, kSelectionCount };

  struct QueuedGift {
    int64_t target = 0;
    int32_t prop = 0;
    int32_t count = 0;
  };

  CGroupGiftDlg();
  ~CGroupGiftDlg() override;

  // Makes the dialog, hidden, on the empty skinned template with `parent` as owner.
  BOOL Create(CWnd* parent);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // The members to choose from (the own user, named by `ownId`, is left out), as copies.
  void SetMembers(std::vector<MemberItem> members, const CString& ownId);
  // The members of `source` (a list of the room's member panel) to choose from, read through
  // `records` (the own user left out); ticks start from the quick selections again.
  void ReadMembers(const MemberList::Records& records, const MemberList& source,
                   const CString& ownId);
  // The members of `source` again, after it changed: those ticked keep their ticks, those who
  // left go. REQUIRES: ReadMembers was called.
  void FollowMembers(const MemberList& source);
  // Copies the catalogue's groups and fills the group list anew.
  void SetGiftList(const GiftGroups& groups);

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;

  // The record of the chosen prop, or null.
  const GiftItem* SelectedProp() const;
  // The count box's count x ticked members x price (64-bit, saturating); what is shown.
  int64_t Total() const { return m_total; }
  int TickedCount() const;
  bool Selected(Selection s) const { return m_selection[s] != 0; }
  // Toggles a quick selection as a click on its mark does.
  void ToggleSelection(Selection s);
  const std::deque<QueuedGift>& queue() const { return m_queue; }
  CMemberPage& page() { return m_page; }
  CComBoxEx& groups() { return m_groupCombo; }
  CComBoxEx& props() { return m_propCombo; }
  // The chosen prop's picture once its decode came back; null before and for a file refused.
  HBITMAP prop_picture() const { return static_cast<HBITMAP>(m_bmpProp.GetSafeHandle()); }
  CComBoxEx& counts() { return m_countCombo; }
  const CString& name_text() const { return m_strName; }
  const CString& price_text() const { return m_strPrice; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGroupChanged();
  afx_msg void OnPropChanged();
  afx_msg void OnCountChosen();
  afx_msg void OnCountTyped();
  afx_msg void OnSend();
  afx_msg void OnCancelButton();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg LRESULT OnPageClicked(WPARAM wparam, LPARAM lparam);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnPictureDecoded(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

 private:
  void FillProps(int64_t group);
  // Name, price, picture and total of the chosen prop, the total from `countText`.
  void RefreshDetails(const CString& countText, bool totalOnly);
  CString CountText() const;
  void ApplySelections();
  bool TickedBySelections(int level, int managerRole) const;
  // The list's members shown anew, ticked by the quick selections.
  void ShowMembers();
  // Sends up to `most` queued requests; false when there is no room to send them to.
  bool SendQueued(size_t most);
  CRect SelectionRect(Selection s) const;

  std::array<int, kSelectionCount> m_selection{};
  std::deque<QueuedGift> m_queue;
  GiftGroups m_groups;
  CString m_ownId;
  std::array<ButtonSkin, 16> m_layout;
  // The members the page shows (declared before it: the page draws it until it goes).
  MemberList m_members;
  CMemberPage m_page;
  CSkinButton m_btnSend;
  CSkinButton m_btnCancel;
  CComBoxEx m_groupCombo;
  CComBoxEx m_propCombo;
  CComBoxEx m_countCombo;
  CBitmapEx m_bmpTick;
  // The chosen prop's picture, decoded on the loader's worker (a file of the site's resource
  // pack never holds the window); the dialog owns it.
  CBitmap m_bmpProp;
  std::unique_ptr<platform::ctl::PictureFileLoader> m_pictures;
  uint64_t m_pictureId = 0;   // the load whose result is shown; earlier ones are dropped
  std::string m_picturePath;  // the file of that load, which its picture is read again from
  CString m_strName;
  CString m_strPrice;
  int64_t m_total = 0;
  bool m_timerRunning = false;
};
