// COptionDlg: the lobby's personal settings dialog ("个人设置"), a modeless skinned dialog of
// 580 x 396 pixels. A list on the left chooses one of eight pages (profile, file management,
// system settings, mixer, voice, video, password change, password protection); "应用" lets the
// pages store their values and posts WM_LOBBY_OPTIONS_APPLIED to the lobby, which sends the
// password and profile requests from the dialog's copy of the user record. The avatar shown at
// the top left is changed through the avatar picker, a popup of this dialog.
//
// Pages: each page is a COptionPage child listed in the dialog's page table (page number,
// control id, window). A page is added by giving it a member here and a row in that table;
// pages that store values also join the apply order. The mixer and voice pages report their
// changes to the dialog, which carries them out on the mixer through its line table.
//
// Ownership: created and owned by the lobby window, whose settings record and avatar table
// outlive it; hidden (not destroyed) by OK, cancel and close. UI thread only.
#pragma once

#include <array>

#include "client/LobbySettings.h"
#include "client/OptionsDialog.h"
#include "client/RoomUser.h"
#include "options/AudioLineTable.h"
#include "options/CAudioPage.h"
#include "options/CBasicsetPage.h"
#include "options/CFileMangerPage.h"
#include "options/CHeaderDlg.h"
#include "options/COptionList.h"
#include "options/COptionPage.h"
#include "options/CProfilePage.h"
#include "options/CPwdprotectPage.h"
#include "options/CPwdsafePage.h"
#include "options/CSoundPage.h"
#include "options/CVideoPage.h"
#include "platform/ctl/CToolTipCtrl.h"
#include "shell/CAudioConfig.h"
#include "ui/CBaseDlg.h"

class HeadImageTable;

class COptionDlg : public CBaseDlg, public IOptionsDialog {
 public:
  static constexpr int kWidth = 580;
  static constexpr int kHeight = 396;
  static constexpr UINT kListId = 3101;
  static constexpr UINT kProfileId = 3102;
  static constexpr UINT kSystemId = 3104;
  static constexpr UINT kPasswordId = 3105;
  static constexpr UINT kProtectionId = 3106;
  static constexpr UINT kOkId = 3107;
  static constexpr UINT kCancelId = 3108;
  static constexpr UINT kApplyId = 3109;
  static constexpr UINT kAvatarId = 3110;
  static constexpr UINT kMixerId = 3111;
  static constexpr UINT kVoiceId = 3112;
  static constexpr UINT kVideoId = 3113;
  static constexpr UINT kFilesId = 3114;
  static constexpr int kPageCount = 8;

  COptionDlg();
  ~COptionDlg() override;

  // Creates the (hidden) dialog window with `parent`, the lobby window, as its parent.
  BOOL CreateHidden(CWnd* parent) override;
  CWnd& Window() override { return *this; }

  // Copies the record, shows its avatar and page 1; the avatar button is disabled for guests
  // and plain registered users (level index 0 and 1).
  void SetUserInfo(const OwnUser& user) override;
  // The pages edit this copy; the lobby reads it back when the settings are applied.
  OwnUser& user_info() override { return m_user; }
  void SetSettings(LobbySettings* settings) override { m_pSettings = settings; }
  LobbySettings* settings() const { return m_pSettings; }
  // The avatar groups the picker offers (the lobby's table).
  void SetHeadImages(const HeadImageTable* table) override { m_pHeadImages = table; }
  const HeadImageTable* head_images() const { return m_pHeadImages; }
  // Hides every page, makes `page` current and shows it after its refresh (none outside 1..8);
  // enables the apply button.
  void ShowPage(int page) override;
  int page() const override { return m_nPage; }
  // Starts the virtual-camera tool of a video device through the video page: 1 when it runs or
  // was started; 0 without a video page window.
  int LaunchVideoTool(const CString& device) override;
  // The device of the last LaunchVideoTool call (for the lobby's tests).
  const CString& last_video_tool() const { return m_lastVideoTool; }
  // The pages store their values (profile, system, password, protection, files, each one
  // whatever the others returned), the lobby is told, and the apply button is disabled when
  // every page took its values over. Returns that outcome.
  bool ApplyPages();
  // The lobby window, or null when it does not exist.
  HWND LobbyWindow() const;

  BOOL OnInitDialog() override;
  // The voice and mixer pages' messages go to the line table.
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  void DrawContent(CDC* dc) override;
  void OnOK() override;
  void OnCancel() override;

  // For tests and the pages.
  COptionList& option_list() { return m_list; }
  CHeaderDlg& header_dlg() { return m_headerDlg; }
  CProfilePage& profile_page() { return m_profilePage; }
  CFileMangerPage& file_page() { return m_filePage; }
  CBasicsetPage& basic_page() { return m_basicPage; }
  CPwdsafePage& password_page() { return m_pwdsafePage; }
  CPwdprotectPage& protection_page() { return m_pwdprotectPage; }
  CSkinButton& apply_button() { return m_btnApply; }
  CSkinButton& avatar_button() { return m_btnAvatar; }
  CToolTipCtrl& avatar_tip() { return m_avatarTip; }
  // The page window of a page number, or null.
  COptionPage* PageWindow(int page);

 protected:
  struct PageSlot {
    int page;
    UINT id;
    COptionPage* window;
  };

  BOOL PreTranslateMessage(MSG* msg) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnClose();
  afx_msg void OnOkButton();
  afx_msg void OnCancelButton();
  afx_msg void OnApplyButton();
  afx_msg void OnAvatarButton();
  afx_msg LRESULT OnPageSelect(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnItemChosen(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnSkinChanged(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

  // Back to page 1, password fields emptied, hidden.
  void HideDialog();
  bool LoadAvatar(int number);
  // 更改头像 is for members only; while it is disabled its place tells why.
  void EnableAvatarButton(bool enable);

  int m_nPage = 1;
  OwnUser m_user;
  LobbySettings* m_pSettings = nullptr;
  const HeadImageTable* m_pHeadImages = nullptr;
  CString m_lastVideoTool;
  CHeaderDlg m_headerDlg;
  COptionList m_list;
  CProfilePage m_profilePage;
  CFileMangerPage m_filePage;
  CBasicsetPage m_basicPage;
  CSoundPage m_soundPage;
  CAudioPage m_audioPage;
  CVideoPage m_videoPage;
  CPwdsafePage m_pwdsafePage;
  CPwdprotectPage m_pwdprotectPage;
  std::array<PageSlot, kPageCount> m_pages;
  CAudioConfig m_audioConfig;
  AudioLineTable m_lineTable{&m_audioConfig, &m_audioPage, &m_soundPage};
  ButtonSkin m_skin[8];
  CSkinButton m_btnAvatar;
  CSkinButton m_btnOk;
  CSkinButton m_btnCancel;
  CSkinButton m_btnApply;
  // Over the avatar button's place: a disabled button takes no mouse, the dialog does.
  CToolTipCtrl m_avatarTip;
  CBitmapEx m_bmpSeparator;
  CBitmapEx m_bmpAvatar;
};

// Installs COptionDlg as the lobby's options dialog (SetOptionsDialogFactory).
void RegisterOptionsDialog();
