// CRoomAdminDlg: the room owner's dialog "室长功能" (444 x 440). Tabs "迎宾", "公告", "设置" and
// "敏感文字" show the welcome page (2507), the bulletin page (2508), the setup page (2509) and the
// keyword page (2510) in one page area.
//
// The pages edit the room window's administration fields; OK gathers their edits and posts
// WM_ROOM_ADMIN_REQUEST to the room window: 1 (posts) after the welcome text and the bulletin
// list were stored, 3 (settings) when the setup page holds option clicks. OK first checks the
// owner rule again (a role revoked while the dialog was open stores and sends nothing). Cancel
// and the close button only hide the dialog: nothing was applied, so nothing is undone.
//
// The room window creates the dialog hidden with itself (template 22007), calls SetMode (0)
// before each showing and destroys it with itself. UI thread only.
#pragma once

#include "room/admin/CRoomBulletinPage.h"
#include "room/admin/CRoomKeyWordPage.h"
#include "room/admin/CRoomSetupPage.h"
#include "room/admin/CRoomWelcomePage.h"
#include "ui/ButtonSkin.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CSkinButton.h"

class CRoomAdminDlg : public CChatroomBaseDlg {
 public:
  static constexpr int kWidth = 444;
  static constexpr int kHeight = 440;
  static constexpr UINT kWelcomeTabId = 2501;
  static constexpr UINT kBulletinTabId = 2502;
  static constexpr UINT kSetupTabId = 2503;
  static constexpr UINT kKeyWordTabId = 2504;
  static constexpr UINT kOkId = 2505;
  static constexpr UINT kCancelId = 2506;
  static constexpr UINT kWelcomePageId = 2507;
  static constexpr UINT kBulletinPageId = 2508;
  static constexpr UINT kSetupPageId = 2509;
  static constexpr UINT kKeyWordPageId = 2510;
  // Current page values.
  static constexpr int kWelcomePage = 1;
  static constexpr int kBulletinPage = 2;
  static constexpr int kSetupPage = 3;
  static constexpr int kKeyWordPage = 4;

  CRoomAdminDlg();
  ~CRoomAdminDlg() override;

  // Makes the dialog, hidden, on the empty skinned template with `parent` (the room window) as
  // its parent.
  BOOL Create(CWnd* parent);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // Mode 0 enables the four tabs; then every page that has a window reloads itself from the
  // room window's fields. The room window shows the dialog afterwards.
  void SetMode(int mode);
  // Hands a non-empty upload address to the setup page, which opens it in its upload window;
  // nothing when the setup page has no window.
  void ShowUploadPage(const CString& url);

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;

  int current_page() const { return m_nCurPage; }
  CRoomWelcomePage& welcome_page() { return m_welcomePage; }
  CRoomBulletinPage& bulletin_page() { return m_bulletinPage; }
  CRoomSetupPage& setup_page() { return m_setupPage; }
  CRoomKeyWordPage& keyword_page() { return m_keyWordPage; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnTab(UINT id);
  afx_msg void OnOkButton();
  afx_msg void OnCancelButton();
  DECLARE_MESSAGE_MAP()

 private:
  enum Record { kTabRecord, kTab2, kTab3, kTab4, kOkRecord, kCancelRecord, kPageArea, kRecords };

  void FillRecords();
  // Presses `button` (when `pressed`) after releasing all four tabs, and gives it the image
  // strip of `record`.
  void SetTabButton(CSkinButton& button, Record record, bool pressed);
  void ShowPage(int page);

  CRoomWelcomePage m_welcomePage;
  CRoomBulletinPage m_bulletinPage;
  CRoomSetupPage m_setupPage;
  CRoomKeyWordPage m_keyWordPage;
  int m_nCurPage = 0;
  ButtonSkin m_skin[kRecords];
  CSkinButton m_btnWelcome;
  CSkinButton m_btnBulletin;
  CSkinButton m_btnSetup;
  CSkinButton m_btnKeyWord;
  CSkinButton m_btnOk;
  CSkinButton m_btnCancel;
};
