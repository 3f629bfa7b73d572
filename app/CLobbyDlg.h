// CLobbyDlg: the program's main window. A skinned, resizable top-level dialog that hosts the
// lobby plug-in in its client area, owns the status popup and the room host window, shows the
// broadcast strip and the lobby's network state along its bottom edge, and routes the host
// messages the plug-ins send through their host callbacks.
//
// The router is a table (message number -> handler, one small handler per message). Who frees
// what a message carries (see app/HostPayloads.h): a handler that passes a heap argument on
// frees it itself when the receiver did not take it (no plug-in, no room window, posting
// failed); a handler that is the last receiver (1153, 1204, 1208) frees it after use.
//
// Exactly one exists (MainWindowRecord); created by CreateMainWindow, destroyed by
// DestroyMainWindow. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/CChatRoomDlg.h"
#include "app/CServerDlg.h"
#include "app/PluginRegistry.h"
#include "client/IplugIns.h"
#include "shell/CGifImage.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CHtmlCtrl.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/CPaintedFrames.h"
#include "ui/CSkinButton.h"

class CLobbyDlg : public CKtvBaseDlg {
 public:
  static constexpr UINT kTemplateId = 11002;
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;
  static constexpr UINT kMinimizeId = 2001;
  static constexpr UINT kMaximizeId = 2002;
  static constexpr UINT kCloseId = 2003;
  static constexpr UINT kBroadcastId = 2004;
  static constexpr UINT_PTR kBroadcastTimer = 1000;
  static constexpr UINT kBroadcastTickMs = 400;
  static constexpr int kCaptionRows = 31;  // double-clicking above this row toggles maximise
  static constexpr int kQuitCode = 18;
  static constexpr size_t kMaxCopyDataBytes = 64 * 1024;
  // Posted when idle once the window exists: the application's work for after the first paint.
  static constexpr UINT kAfterFirstPaintMessage = WM_APP + 0x130;
  static constexpr UINT kPlacePopupsMessage = CChatRoomDlg::kRoomWindowGoneMessage;

  CLobbyDlg();
  ~CLobbyDlg() override;

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;
  void OnTimerHook(UINT_PTR id) override;
  void OnRestored() override;
  void OnMinimized() override;
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

  // True when `message` is one of the host messages the router handles.
  static bool IsRoutedMessage(UINT message);

  int64_t user_idx() const { return m_nUserIdx; }
  int net_state() const { return m_nNetState; }
  bool maximized() const { return m_bMaximized != 0; }
  IplugIns* lobby_plugin() const { return m_pLobby; }
  CServerDlg& status_popup() { return m_dlgServer; }
  CChatRoomDlg& room_window() { return m_dlgRoom; }
  bool HasRoomWindow() const;
  const CGifImage* broadcast_icon() const { return m_pBroadcastIcon.get(); }
  const RECT& broadcast_icon_rect() const { return m_rcBroadcastIcon; }
  const CPaintedFrames& broadcast_icon_frames() const { return m_iconFrames; }
  // Runs the exit dialog and acts on the choice (the close button and the system menu's close).
  void ExitChoice();
  void ToggleMaximize();

 protected:
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  afx_msg BOOL OnCopyData(CWnd* from, COPYDATASTRUCT* data);
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg void OnSysCommand(UINT id, LPARAM lparam);
  afx_msg void OnMinimizeButton();
  afx_msg void OnMaximizeButton();
  afx_msg void OnCloseButton();
  afx_msg LRESULT OnAfterFirstPaint(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  struct HostRoute;
  static const HostRoute kHostRoutes[];

  // Router rows.
  void OnHostEnterRoom(WPARAM wparam, LPARAM lparam);
  void OnHostStatus(WPARAM wparam, LPARAM lparam);
  void OnHostEnterRoomRelay(WPARAM wparam, LPARAM lparam);
  void OnHostStatusTimeout(WPARAM wparam, LPARAM lparam);
  void OnHostUrlTable(WPARAM wparam, LPARAM lparam);
  void OnHostRoomEntered(WPARAM wparam, LPARAM lparam);
  void OnHostMessageText(WPARAM wparam, LPARAM lparam);
  void OnRoomStatusEvent(WPARAM wparam, LPARAM lparam);
  void OnHostAskEnter(WPARAM wparam, LPARAM lparam);
  void OnHostNetState(WPARAM wparam, LPARAM lparam);
  void OnHostAddFavourite(WPARAM wparam, LPARAM lparam);
  void OnHostFavouriteAnswer(WPARAM wparam, LPARAM lparam);
  void OnRoomOpenPage(WPARAM wparam, LPARAM lparam);
  void OnLobbyChangeScore(WPARAM wparam, LPARAM lparam);
  void OnHostPointsAnswer(WPARAM wparam, LPARAM lparam);
  void OnHostElsewhereLogin(WPARAM wparam, LPARAM lparam);
  void OnRoomSetString(WPARAM wparam, LPARAM lparam);
  void OnRoomShowAdminPage(WPARAM wparam, LPARAM lparam);
  void OnHostRoomType(WPARAM wparam, LPARAM lparam);
  void OnHostRoomRequest(WPARAM wparam, LPARAM lparam);
  void OnRoomToHost(WPARAM wparam, LPARAM lparam);
  void OnRoomDisconnected(WPARAM wparam, LPARAM lparam);
  void OnHostRunDialog(WPARAM wparam, LPARAM lparam);
  void OnHostMarquee(WPARAM wparam, LPARAM lparam);
  void OnHostSkinChanged(WPARAM wparam, LPARAM lparam);
  void OnHostRoom1224(WPARAM wparam, LPARAM lparam);
  void OnHostUserIdx(WPARAM wparam, LPARAM lparam);

  // The receivers: 0 when there was none (then heap arguments stay the caller's).
  LRESULT ToLobby(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT ToRoom(UINT message, WPARAM wparam, LPARAM lparam);
  // Tells the lobby which room shows (if one does), for its popups to find their place: posted,
  // once for the changes of one step, so a room that goes right after the main window shows
  // (its close) is gone by then.
  void PlaceLobbyPopup();
  afx_msg LRESULT OnPlacePopups(WPARAM wparam, LPARAM lparam);
  // Passes a message whose lParam is a host text on; frees the text when nobody took it.
  void PassTextOn(LRESULT (CLobbyDlg::*receiver)(UINT, WPARAM, LPARAM), UINT message, WPARAM wparam,
                  LPARAM lparam);
  int MessageBox(const CString& text, int kind, int width, bool link = false,
                 CWnd* owner = nullptr);
  void HidePopup();
  void DestroyRoomWindow();
  // The status popup gave up on a room entry: the lobby's request and the room's own login to
  // its server end before the user is told (a room never shown goes with its window). False
  // when the room had logged in meanwhile and is being shown: there is nothing to tell.
  bool EndTimedOutRoomEntry();
  void LoadSkin();
  void LayoutControls(int cx, int cy);
  void ApplyMaximizeState();
  CString SkinImage(const CString& name) const;
  RECT NetStateRect() const;

  int64_t m_nUserIdx = 0;
  std::unique_ptr<CGifImage> m_pBroadcastIcon;
  CPaintedFrames m_iconFrames;  // the icon's frames as painted over the window
  CServerDlg m_dlgServer;
  CChatRoomDlg m_dlgRoom;
  CHtmlCtrl m_wndBroadcast;
  CSkinButton m_btnMin;
  CSkinButton m_btnMax;
  CSkinButton m_btnClose;
  IplugIns* m_pLobby = nullptr;
  PluginEntry* m_pLobbyEntry = nullptr;
  int m_bMaximized = 0;
  RECT m_rcNormal{};
  int m_nNetState = 0;
  RECT m_rcBroadcastIcon{};
  bool m_popupPlacingPosted = false;

  ButtonSkin m_skinFrame;
  ButtonSkin m_skinMin;
  ButtonSkin m_skinMax;
  ButtonSkin m_skinClose;
  ButtonSkin m_skinIcon;
  CBitmapEx m_bmpBack;
  CBitmapEx m_bmpIcon;
  HICON m_hWindowIcon = nullptr;
};

// Registers dialog template 11002 (the main window: a visible popup).
void RegisterMainWindowTemplate();
