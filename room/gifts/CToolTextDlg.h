// CToolTextDlg: the room's "赠言" dialog (250 x 310): one chosen user gets a gift picked from
// the dialog's own grid of greeting gifts, with a count and a greeting of at most 20 characters.
//
// The dialog keeps its own copies: the greeting gifts of the first SetGifts (later calls change
// nothing) and the picked gift, so nothing it holds points into the gift panel. Send hands the
// picked copy, with count, greeting and the dialog as owner of the cost box, to the room window
// as WM_ROOM_USE_ITEM (gift 2001 goes to CChatRoomWnd::SendGift with limit 1). A count that is
// not 1 to 2^31-1 is refused with a line in the private chat view and sends nothing; a send that
// did not go out (no connection, refused) leaves count and greeting as typed.
//
// The room window creates it hidden and keeps it; it is reached through g_CurrentRoomWnd.
// UI thread only.
#pragma once

#include <vector>

#include "platform/ctl/CEdit.h"
#include "room/gifts/CGiftPage.h"
#include "room/gifts/GiftItem.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CComBoxEx.h"

class CSkinScrollWnd;

class CToolTextDlg : public CChatroomBaseDlg {
 public:
  static constexpr int kWidth = 250;
  static constexpr int kHeight = 310;
  static constexpr UINT kGridId = 3501;
  static constexpr UINT kCountId = 3502;
  static constexpr UINT kGreetingId = 3503;
  static constexpr UINT kSendId = 3504;
  static constexpr UINT kCancelId = 3505;
  // The greeting-group gift the dialog never offers.
  static constexpr int kHiddenGiftId = 511;
  // The gift that always goes as one piece, straight to the room's sender.
  static constexpr int kCardGiftId = 2001;

  CToolTextDlg();
  ~CToolTextDlg() override;

  // Makes the dialog, hidden, on the empty skinned template with `parent` as owner.
  BOOL Create(CWnd* parent);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // The greeting gifts, copied once: later calls change nothing.
  void SetGifts(const std::vector<GiftItem>& gifts);
  // The recipient: id text and nickname.
  void SetTexts(const CString& idText, const CString& nick);

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;

  const std::vector<GiftItem>& gifts() const { return m_gifts; }
  const GiftItem& current_gift() const { return m_current; }
  const CString& recipient_id() const { return m_strIdText; }
  const CString& recipient_nick() const { return m_strNick; }
  CGiftPage& grid() { return m_giftPage; }
  CComBoxEx& counts() { return m_countCombo; }
  CEdit& greeting() { return m_greetingEdit; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnSend();
  afx_msg void OnCancelButton();
  afx_msg LRESULT OnUseItem(WPARAM wparam, LPARAM lparam);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void FillGrid();
  void ReleaseScrollFrame();

  std::vector<GiftItem> m_gifts;
  CString m_strIdText;
  CString m_strNick;
  GiftItem m_current;
  ButtonSkin m_skinGiftArea;
  ButtonSkin m_skinPrompt;
  ButtonSkin m_skinRecipient;
  ButtonSkin m_skinCount;
  ButtonSkin m_skinGreeting;
  ButtonSkin m_skinSend;
  ButtonSkin m_skinCancel;
  CGiftPage m_giftPage;
  CComBoxEx m_countCombo;
  CEdit m_greetingEdit;
  CSkinButton m_btnSend;
  CSkinButton m_btnCancel;
  HBITMAP m_hScrollBitmap = nullptr;
  CSkinScrollWnd* m_pScrollFrame = nullptr;
};
