// CToolBarWnd: the 24-pixel strip between the chat views and the chat input (control 1007):
// the chat-to list (1501: "所有人" and one "nick(id)" entry per user, item data the 64-bit
// user id), the private-chat switch, the tool buttons 1503-1516 (each posts its request to the
// current room window), the emoticon picker of the chat input, and the quick-reply switch with
// its menu (sub-menu 7 of menu 22003) and reply editor.
//
// The clock area (timer 500) is never started: nothing sets a time to show.
// UI thread only.
#pragma once

#include <cstdint>

#include "client/RoomUser.h"
#include "platform/base/CString.h"
#include "platform/wnd/CWnd.h"
#include "room/chat/CReplyDlg.h"
#include "room/chat/CToolFaceDlg.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CComBoxEx.h"
#include "ui/CSkinButton.h"

class CToolBarWnd : public CWnd {
 public:
  static constexpr UINT kTargetListId = 1501;
  static constexpr UINT kFontId = 1503;
  static constexpr UINT kHornId = 1504;
  static constexpr UINT kFaceId = 1506;
  static constexpr UINT kClearId = 1507;
  static constexpr UINT kSettingsId = 1508;
  static constexpr UINT kBulletinId = 1509;
  static constexpr UINT kColorWordId = 1510;
  static constexpr UINT kLuckyId = 1513;
  static constexpr UINT kShortMessageId = 1514;
  static constexpr UINT kLevelPageId = 1515;
  static constexpr UINT kSealId = 1516;
  static constexpr UINT kQuickReplyToggleItem = 22914;
  static constexpr UINT kQuickReplyEditItem = 22915;
  static constexpr int64_t kEveryone = -1;
  static constexpr int64_t kNoTarget = -2;
  static constexpr int kPickerWidth = 335;
  static constexpr int kPickerHeight = 235;

  CToolBarWnd();
  ~CToolBarWnd() override;

  using CWnd::Create;
  // Creates the bar as a child of `parent` with an empty rectangle.
  BOOL Create(CWnd* parent, UINT id);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // 1 while the private-chat switch is on.
  int GetMode() const { return m_nMode; }
  // -2 when the chat-to list shows nothing, -1 for everyone, else the chosen user's id.
  int64_t GetChatTarget();
  // Keeps one "nick(id)" entry per user: an existing entry moves to the end under the current
  // nickname; add 0 removes it, select_this selects it, select_first selects "所有人" when the
  // user is added.
  void UpdateTargetList(const RoomUser& user, int add, int select_first, int select_this);
  // The quick reply while it is on, else empty.
  CString GetHostedText();
  // Hides the short-message button.
  void HideToolButton5();

  // For the embedding window and tests.
  int quick_reply() const { return m_nQuickReply; }
  CComBoxEx& target_list() { return m_targetList; }
  CToolFaceDlg& picker() { return m_faceDlg; }
  CReplyDlg& reply_dialog() { return m_replyDlg; }
  CSkinButton* tool_button(UINT id);
  const CRect& private_rect() const { return m_rcPrivate; }
  const CRect& quick_reply_rect() const { return m_rcQuickReply; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnToolButton(UINT id);
  afx_msg void OnFace();
  afx_msg LRESULT OnFaceMap(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

 private:
  enum Record {
    kTargetList,
    kPrivateSwitch,
    kQuickReply,
    kFont,
    kFace,
    kColorWord,
    kHorn,
    kBulletin,
    kSettings,
    kClear,
    kLucky,
    kSeal,
    kShortMessage,
    kBackground,
    kClock,
    kRecordCount
  };
  struct ButtonSlot {
    UINT id;
    Record record;
    CSkinButton* button;
  };

  void FillRecords();
  void ShowQuickReplyMenu();
  int FindTarget(int64_t id);

  int m_nMode = 0;
  int m_nQuickReply = 0;
  CRect m_rcPrivate;
  CRect m_rcQuickReply;
  CString m_strClock;  // stays empty: nothing starts the clock
  CToolFaceDlg m_faceDlg;
  CString m_strBase;
  CReplyDlg m_replyDlg;
  ButtonSkin m_skin[kRecordCount];
  CComBoxEx m_targetList;
  CSkinButton m_btnFont;
  CSkinButton m_btnFace;
  CSkinButton m_btnColorWord;
  CSkinButton m_btnHorn;
  CSkinButton m_btnBulletin;
  CSkinButton m_btnSettings;
  CSkinButton m_btnClear;
  CSkinButton m_btnLucky;
  CSkinButton m_btnSeal;
  CSkinButton m_btnShortMessage;
  CBitmapEx m_bmpBackground;
  CBitmapEx m_bmpQuickReply;
  CBitmapEx m_bmpPrivate;
  CToolTipCtrl m_tooltip;
};
