// CChatRoomDlg: the top-level window the chat-room plug-in lives in while the user is in a
// room. It draws the room's frame and header (logo, room name, a scrolling reign line, the
// user's line and state, a clock, the room's network state), offers the caption and header
// buttons, keeps the plug-in placed in its client area and relays to it the host messages the
// main window passes on (Relay).
//
// Lifetime: a member of the main window; its window exists from WM_HOST_ROOM_TYPE until the
// room is left (2103, WM_CLOSE) or the main window destroys it. Each window creates a new
// plug-in at initialisation and releases it in WM_DESTROY. Without a plug-in (a type with no
// factory) the window shows its frame and header and every relayed message stays the
// caller's. UI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "app/CMsgBoxDlg.h"
#include "app/PluginRegistry.h"
#include "client/HostPayloads.h"  // RoomReignTexts
#include "client/IplugIns.h"
#include "platform/ctl/CToolTipCtrl.h"
#include "platform/gdi/CGdiObject.h"
#include "ui/CBitmapEx.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/CSkinButton.h"

class CChatRoomDlg : public CKtvBaseDlg {
 public:
  static constexpr int kChatRoom = 1;
  static constexpr int kTenSeatRoom = 2;
  static constexpr int kWidth = 1024;
  static constexpr int kTenSeatWidth = 1170;
  static constexpr int kHeight = 736;

  static constexpr UINT kMinimizeId = 2101;
  static constexpr UINT kMaximizeId = 2102;
  static constexpr UINT kCloseId = 2103;
  // Posted to the main window when the room window has gone: the lobby's popups may take the
  // place it kept clear.
  static constexpr UINT kRoomWindowGoneMessage = WM_APP + 0x131;
  static constexpr UINT kFeedbackId = 2104;
  static constexpr UINT kFavouriteId = 2105;
  static constexpr UINT kAdminId = 2106;

  static constexpr UINT_PTR kReignTimer = 140;
  static constexpr UINT kReignTickMs = 300;
  static constexpr UINT_PTR kShakeTimer = 141;
  static constexpr UINT kShakeTickMs = 30;
  static constexpr UINT_PTR kClockTimer = 142;
  static constexpr UINT kClockTickMs = 1000;
  static constexpr int kReignStep = 5;  // pixels per reign tick
  static constexpr int kShakeStep = 5;  // pixels per shake step
  static constexpr int kShakeSteps = 15;
  static constexpr int kCaptionRows = 65;  // the header strip a double click maximises in

  // Messages the room window and its plug-in exchange with this window.
  static constexpr UINT kPluginMove = 1206;         // to the plug-in: (x, y) of this window
  static constexpr UINT kPluginOnlineClick = 1207;  // to the plug-in: the state icon was clicked
  static constexpr UINT kShakeMessage = 1210;       // to this window: shake

  // Network states of 1171.
  enum NetState { kNotConnected = 0, kReconnecting = 1, kNotStable = 2, kNormal = 3 };

  // The lobby's dialogs shown for the room (owned by it meanwhile) stay when the room goes.
  BOOL DestroyWindow() override;

  CChatRoomDlg();
  ~CChatRoomDlg() override;

  // 1 chat room, 2 ten-seat room; set before the window is created.
  void SetKind(int kind) { m_nKind = kind == kTenSeatRoom ? kTenSeatRoom : kChatRoom; }
  int kind() const { return m_nKind; }

  // A host message from the main window's router: handled here where this window shows it,
  // then passed to the plug-in. Nonzero when the message was taken (by this window or the
  // plug-in); 0 when it was not, and then its heap arguments are still the caller's to free.
  // Heap texts this window takes (1162 kinds 0 and 2) are freed here and, like the reign
  // pair of kind 1, reach the plug-in as lParam 0.
  LRESULT Relay(UINT message, WPARAM wparam, LPARAM lparam);

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;
  void OnTimerHook(UINT_PTR id) override;
  void OnRestored() override;
  void OnMinimized() override;

  // "holder(在位执政：D天H小时M分S秒)" for a reign of `elapsed` seconds; days count modulo 31.
  static CString FormatReign(const CString& holder, int64_t elapsed);
  // "%H:%M:%S" of a time in seconds since 1970, local time.
  static CString FormatClock(int64_t seconds);

  // State the window shows, for the main window and tests.
  IplugIns* plugin() const { return m_pPlugin; }
  const CString& room_name() const { return m_strRoomName; }
  const CString& reign_holder() const { return m_strReignHolder; }
  int64_t reign_start() const { return m_nReignStart; }
  const CString& reign_text() const { return m_strReignText; }
  int reign_offset() const { return m_nReignOffset; }
  const RECT& reign_rect() const { return m_rcReign; }
  const CString& user_name() const { return m_strUserName; }
  const CString& level_name() const { return m_strLevelName; }
  const CString& user_state() const { return m_strUserState; }
  bool user_online() const;
  // The header's state light is green only for an online user whose room is connected (the
  // connection not lost nor being rebuilt); otherwise it is grey.
  bool shows_online() const;
  // The words after "状态：": the user's state while the room is connected, else the
  // connection's state ("离线", "重连").
  CString state_words() const;
  int64_t server_clock() const { return m_nServerClock; }
  const CString& clock_text() const { return m_strClock; }
  int net_state() const { return m_nNetState; }
  bool maximized() const { return m_bMaximized != 0; }
  CMsgBoxDlg& notice() { return m_dlgNotice; }
  CToolTipCtrl& tooltip() { return m_ToolTip; }

 protected:
  // Seconds since 1970 now; tests put the window on a clock of their own.
  virtual int64_t Now() const;

  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnMove(int x, int y);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnClose();
  afx_msg void OnSysCommand(UINT id, LPARAM lparam);
  afx_msg void OnDestroy();
  afx_msg void OnMinimizeButton();
  afx_msg void OnMaximizeButton();
  afx_msg void OnLeaveButton();
  afx_msg void OnFeedbackButton();
  afx_msg void OnFavouriteButton();
  afx_msg void OnAdminButton();
  afx_msg LRESULT OnPointsAnswerPosted(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnRoomDisconnected(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnShake(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

  // The local part of Relay, one handler per message, and per 1162 kind.
  void RelayStatusEvent(WPARAM kind, LPARAM value);
  void RelayNetState(WPARAM wparam, LPARAM state);
  void RelayFavouriteAnswer(WPARAM wparam, LPARAM result);
  void RelayPointsAnswer(WPARAM wparam, LPARAM result);
  void StatusRoomName(LPARAM text);
  void StatusReign(LPARAM pair);
  void StatusUserName(LPARAM text);
  void StatusLevelName(LPARAM text);
  void StatusUserState(LPARAM state);
  void StatusServerClock(LPARAM seconds);

  void LoadSkin();
  void ToggleMaximize();
  void ApplyMaximized();
  void TickReign();
  void TickShake();
  void TickClock();
  void UpdateNetTip();
  LRESULT SendToPlugin(UINT message, WPARAM wparam = 0, LPARAM lparam = 0);
  RECT NetStateRect() const;
  RECT OnlineLightRect() const;
  RECT StateWordsRect() const;
  std::array<CSkinButton*, 6> Buttons();
  RECT ClockRect() const;
  HFONT ReignFont() const;

  int m_nKind = kChatRoom;
  IplugIns* m_pPlugin = nullptr;
  PluginEntry* m_pEntry = nullptr;

  CString m_strRoomName;
  CString m_strReignHolder;
  int64_t m_nReignStart = 0;
  CString m_strUserName;   // 1162 kind 2
  CString m_strLevelName;  // 1162 kind 3
  CString m_strUserState;
  int64_t m_nServerClock = 0;
  int m_nNetState = kNormal;

  CFont m_fontReign;  // the UI font without smoothing
  CBitmap m_bmpReign;
  CString m_strReignText;
  int m_nReignOffset = 0;
  RECT m_rcReign{};
  RECT m_rcOnline{};
  CString m_strClock;

  int m_bMaximized = 0;
  RECT m_rcNormal{};
  int m_nShakeStep = 0;
  POINT m_ptLastMove{-1, -1};
  bool m_bTipAdded = false;

  CBitmapEx m_bmpFrame;
  CBitmapEx m_bmpLogo;
  CBitmapEx m_bmpHeader;
  CBitmapEx m_bmpMayor;
  CBitmapEx m_bmpSplit;
  CBitmapEx m_bmpOnline;
  CBitmapEx m_bmpNetState;
  CSkinButton m_btnMin;
  CSkinButton m_btnMax;
  CSkinButton m_btnClose;
  CSkinButton m_btnFeedback;
  CSkinButton m_btnFavourite;
  CSkinButton m_btnAdmin;
  CMsgBoxDlg m_dlgNotice;
  CToolTipCtrl m_ToolTip;
};
