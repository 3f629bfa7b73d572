// CCheckToolDlg: the room's cheque dialog "支票" (280 x 220): the user gives another user an
// amount of coins in units of 10,000, between the bounds of the text table
// ("IDS_CHATROOM_CHECKGIFTLOWERBOUND", "IDS_CHATROOM_CHECKGIFTUPPERBOUND"), typed twice as the
// recipient's id.
//
// The dialog keeps its own copy of the cheque item the room hands over (SetItem) and writes the
// amount and the unit price only into that copy, never into the gift panel's records. Checks
// run in order (digits only, bounds, a recipient id above 0, both ids equal); each refusal is a
// red notice and leaves the inputs as typed. A cheque that went out closes the dialog; one the
// room could not send (no connection, refused) leaves it open as typed. Amounts have at most
// nine digits and ids are 64-bit. Cancel empties the recipients and puts "50" back.
//
// The room window creates it hidden and keeps it; it is reached through g_CurrentRoomWnd.
// UI thread only.
#pragma once

#include "platform/ctl/CEdit.h"
#include "room/gifts/GiftItem.h"
#include "ui/CChatroomBaseDlg.h"

class CCheckToolDlg : public CChatroomBaseDlg {
 public:
  static constexpr int kWidth = 280;
  static constexpr int kHeight = 220;
  static constexpr UINT kAmountId = 3701;
  static constexpr UINT kRecipientId = 3702;
  static constexpr UINT kRecipientAgainId = 3703;
  static constexpr UINT kSendId = 3704;
  static constexpr UINT kCancelId = 3705;
  // Coins per unit of the amount.
  static constexpr int32_t kUnitPrice = 10000;
  // The amount edit takes at most this many digits.
  static constexpr int kAmountDigits = 9;

  CCheckToolDlg();
  ~CCheckToolDlg() override;

  // Makes the dialog, hidden, on the empty skinned template with `parent` as owner.
  BOOL Create(CWnd* parent);
  bool HasWindow() const { return m_hWnd != nullptr; }
  // The cheque item the dialog sends (copied).
  void SetItem(const GiftItem& item);

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;

  const GiftItem& item() const { return m_item; }
  const CString& notice() const { return m_strNotice; }
  CEdit& amount() { return m_editAmount; }
  CEdit& recipient() { return m_editRecipient; }
  CEdit& recipient_again() { return m_editRecipientAgain; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnSend();
  afx_msg void OnCancelButton();
  afx_msg void OnClose();
  afx_msg LRESULT OnUserAction(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

 private:
  void SetNotice(const CString& text);

  CString m_strNotice;
  GiftItem m_item;
  bool m_hasItem = false;
  CEdit m_editAmount;
  CEdit m_editRecipient;
  CEdit m_editRecipientAgain;
  CSkinButton m_btnSend;
  CSkinButton m_btnCancel;
  ButtonSkin m_skinAmount;
  ButtonSkin m_skinRecipient;
  ButtonSkin m_skinRecipientAgain;
  ButtonSkin m_skinSend;
  ButtonSkin m_skinCancel;
};
