// CFileMangerPage: page 2 of the options dialog ("文件管理"). It chooses the personal folder
// (the program's series folder, the Documents data folder, or a folder the user browses to),
// opens it in the file manager, and restores the per-user settings (the saved server list,
// config.dat [Plat], and [Room] and [PriMic] of the user's room.dat) to their installed state.
//
// config.dat [Sysconfig] "path" and "index" are written together in one atomic save; a save
// that fails makes Apply return 0 and leaves the user record unchanged. A cancelled browse
// keeps the folder. The folder field always shows the chosen folder. UI thread only.
#pragma once

#include "options/COptionPage.h"
#include "platform/gdi/CGdiObject.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CRichEditEx.h"
#include "ui/CSkinButton.h"

class CFileMangerPage : public COptionPage {
 public:
  static constexpr UINT kFolderId = 4701;
  static constexpr UINT kOpenId = 4702;
  static constexpr UINT kBrowseId = 4703;
  static constexpr UINT kRestoreId = 4704;
  enum Choice { kInstallFolder = 0, kDocumentsFolder = 1, kOwnFolder = 2 };

  CFileMangerPage();
  ~CFileMangerPage() override;

  void Refresh() override;
  // The chosen folder into the user record and config.dat; 0 without a record or when the
  // file could not be saved.
  int Apply() override;
  void Restore();

  // Skins a button with the four-state strip named by the record's first string.
  static void SetSkinImage(const CString& skin_root, CSkinButton& button, const ButtonSkin& record);

  int choice() const { return m_nChoice; }
  const CString& folder() const { return m_strFolder; }
  int restored() const { return m_bRestored; }
  const CRect& choice_rect(int choice) const { return m_hit[choice]; }
  CRichEditEx& folder_field() { return m_editFolder; }
  CSkinButton& browse_button() { return m_btnBrowse; }

  // The Documents data folder (the default personal folder).
  static CString DocumentsDataFolder();

 protected:
  void DrawPage(CDC& dc, const CRect& client) override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnOpen();
  afx_msg void OnBrowse();
  afx_msg void OnRestore();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  void EnableOwnFolder(BOOL enable);
  void ShowFolder();

  CString m_strSkinRoot;
  CString m_strFolder;
  CFont m_font;
  int m_nChoice = kDocumentsFolder;
  int m_bInstallUnavailable = 0;
  int m_bRestored = 0;
  CRect m_hit[3];
  ButtonSkin m_skin[11];
  CRichEditEx m_editFolder;
  CSkinButton m_btnOpen;
  CSkinButton m_btnBrowse;
  CSkinButton m_btnRestore;
  CBitmapEx m_bmpRadio;
};
