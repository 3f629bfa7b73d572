// CUploadRoomPicDlg: the small modeless window "上传房间图片" that shows the site's room picture
// upload page in an embedded browser. The page ends the upload with the link command "close="
// whose value is 1, terminated by "&": the window then tells its notify window
// (WM_UPLOAD_CLOSE) and closes (hides) itself. A value at the very end of the command text,
// without the "&", does not close it.
//
// Its "选择图片..." button opens the file chooser on pictures and sends the chosen one through
// UploadFile: a worker reads, checks and sends it (RoomPictureUpload.h) while a line beside the
// button says what it is doing and the button waits; a picture that was not sent is explained
// on that line and, while the window shows, in a message box.
//
// The upload address carries the login's session id: it is handed to the browser only and never
// written to a log. Created hidden (template 22007) by its owner page and reused for every
// upload. UI thread only.
#pragma once

#include "platform/ctl/CButton.h"
#include "platform/ctl/CStatic.h"
#include "room/admin/RoomPictureUpload.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CHtmlCtrl.h"

constexpr UINT WM_UPLOAD_CLOSE = WM_USER + 171;  // 0x4AB, to the notify window
// The upload worker's reports to the window (wParam kRoomPictureChecked or kRoomPictureDone).
constexpr UINT WM_UPLOAD_PROGRESS = WM_APP + 0x1A0;

class CUploadRoomPicDlg : public CChatroomBaseDlg {
 public:
  static constexpr UINT kTemplateId = 22007;
  static constexpr int kWidth = 410;
  static constexpr int kHeight = 380;
  static constexpr UINT kBrowserId = 4001;
  static constexpr UINT kChooseId = 4002;
  static constexpr UINT kStatusId = 4003;

  CUploadRoomPicDlg();
  ~CUploadRoomPicDlg() override;

  // Creates the hidden window with `parent` as its owner.
  BOOL Create(CWnd* parent);
  // Keeps `notify` for the close message; navigates the browser to `url` when it is not empty.
  void OpenUrl(const CString& url, HWND notify);

  // Starts sending the picture file to the upload page last opened (read, checked and capped
  // first, on a worker, see RoomPictureUpload.h); after a sent picture the page is loaded again
  // and offers its end. False while an upload runs or when none could start.
  bool UploadFile(const CString& path);
  bool uploading() const { return m_bUploading; }

  // The value of "close=" when the command text holds it followed by a "&"; -1 otherwise.
  static int CloseValue(const CString& command);

  BOOL OnInitDialog() override;
  CHtmlCtrl& browser() { return m_browser; }
  HWND notify_window() const { return m_hNotify; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg LRESULT OnHtmlCommand(WPARAM wparam, LPARAM lparam);
  afx_msg void OnDestroy();
  afx_msg void OnChoosePicture();
  afx_msg LRESULT OnUploadProgress(WPARAM stage, LPARAM result);
  void ShowStatus(const WCHAR* text);
  DECLARE_MESSAGE_MAP()

  ButtonSkin m_skinMargins;  // x left, y top, width right, height bottom
  HWND m_hNotify = nullptr;
  CString m_strUrl;  // carries the session id: never logged
  CHtmlCtrl m_browser;
  CButton m_btnChoose;
  CStatic m_status;
  bool m_bUploading = false;
};
