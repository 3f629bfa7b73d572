// CRoomSetupPage: the "设置" page of the room administration dialog. It names a deputy owner,
// changes the room password and name, shows the room picture and opens the upload window, and
// edits who may enter the room and four chat options.
//
// Option clicks change only the page. The room window's fields are written when a settings
// request is posted: by the page's password and name buttons, or by the dialog's OK through
// ApplyOptionsToRoom (which also clears the changed flag, so a later OK sends nothing), so
// Cancel leaves the room as it was. The page talks to the room window g_CurrentRoomWnd only
// while it exists. UI thread only.
#pragma once

#include <array>

#include "platform/wnd/CWnd.h"
#include "room/admin/CUploadRoomPicDlg.h"
#include "ui/ButtonSkin.h"
#include "ui/CBaseRoomAdminPage.h"
#include "ui/CBitmapEx.h"
#include "ui/CHtmlCtrl.h"
#include "ui/CRichEditEx.h"
#include "ui/CSkinButton.h"

class CChatRoomWnd;

// The room picture's preview: the site's picture page shown as a picture frame, without the
// page's margins or a scroll bar and centred, so an 80 x 80 picture fills it whole and a
// shorter text ("no picture") stands in its middle.
class CRoomPicturePreview : public CHtmlCtrl {
 public:
  void OnDocumentComplete(LPCTSTR url) override;
};

class CRoomSetupPage : public CBaseRoomAdminPage {
 public:
  static constexpr UINT kDeputyButtonId = 2801;
  static constexpr UINT kPasswordButtonId = 2802;
  static constexpr UINT kNameButtonId = 2803;
  static constexpr UINT kPictureButtonId = 2804;
  static constexpr UINT kDeputyEditId = 2805;
  static constexpr UINT kPasswordEditId = 2806;
  static constexpr UINT kNameEditId = 2807;
  static constexpr UINT kPreviewId = 2808;

  // The options, in the order of the hit rectangles: the three entry permissions, then the
  // five chat options.
  enum Option { kRoomClosed, kFreeMicQueue, kPublicChatBlocked, kEntryHidden, kColourBars };
  static constexpr int kChatOptionCount = 5;
  static constexpr int kHitCount = 3 + kChatOptionCount;

  CRoomSetupPage();
  ~CRoomSetupPage() override;

  // Refreshes the page from the room window (options, room name, picture preview); the
  // password editor is emptied. Nothing happens without a room window.
  void LoadSettings();
  // Opens the upload address (it carries the login's session id: never logged) in the upload
  // window, shown without activation.
  void ShowUploadPage(const CString& url);

  // True after an option click that has not been applied to the room yet.
  bool OptionsChanged() const { return m_nOptionsChanged != 0; }
  // Writes the six option values into the room window's fields (when it exists) and clears the
  // changed flag. The caller then posts the settings request (WM_ROOM_ADMIN_REQUEST 3).
  void ApplyOptionsToRoom();

  int entry_permission() const { return m_nEntryPermission; }
  int chat_option(Option option) const { return m_options[option]; }
  // The click area of permission 1..3 (index 0..2) or chat option (index 3..7).
  const CRect& hit_rect(int index) const { return m_hitRects[index]; }
  CRichEditEx& deputy_edit() { return m_deputyEdit; }
  CRichEditEx& password_edit() { return m_passwordEdit; }
  CRichEditEx& name_edit() { return m_nameEdit; }
  CHtmlCtrl& preview() { return m_preview; }
  CUploadRoomPicDlg& upload_dialog() { return m_uploadDlg; }

  // The option bits of the room's settings word and the entry permission they encode.
  static int PermissionOfFlags(uint32_t flags);
  static uint32_t FlagsOf(int permission, const int (&options)[kChatOptionCount]);
  static constexpr uint32_t kOptionFlagMask = 0x803F;

  void DrawContent(CDC* dc) override;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnDeputyButton();
  afx_msg void OnPasswordButton();
  afx_msg void OnNameButton();
  afx_msg void OnPictureButton();
  afx_msg LRESULT OnUploadClose(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

  static CChatRoomWnd* Room();
  static CString EditTextTrimmedLeft(CRichEditEx& edit);
  void DrawHalf(CDC* dc, CBitmapEx& strip, int x, int y, bool right);

  int m_nEntryPermission = 1;
  int m_options[kChatOptionCount] = {};
  int m_nOptionsChanged = 0;
  CSkinButton m_btnDeputy;
  CSkinButton m_btnPassword;
  CSkinButton m_btnName;
  CSkinButton m_btnPicture;
  CRichEditEx m_deputyEdit;
  CRichEditEx m_passwordEdit;
  CRichEditEx m_nameEdit;
  CRoomPicturePreview m_preview;
  CUploadRoomPicDlg m_uploadDlg;
  std::array<ButtonSkin, 19> m_skins;
  std::array<CRect, kHitCount> m_hitRects;
  CBitmapEx m_bmpRadio;
  CBitmapEx m_bmpCheck;
  CFont m_editFont;
};
