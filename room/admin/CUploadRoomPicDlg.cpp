/*
 * Shows the upload page in an embedded browser and sends a picture file to the same address on a
 * worker thread. OpenUrl has to supply the address first; OnChoosePicture then passes the chosen
 * file to UploadFile, which sets m_bUploading. The worker's posted reports arrive in
 * OnUploadProgress, which clears that flag and shows the outcome. Link commands from the page
 * arrive in OnHtmlCommand, which can close the window.
 */
#include "room/admin/CUploadRoomPicDlg.h"

#include <algorithm>
#include <iterator>

#include "platform/ctl/file_chooser.h"
#include "platform/ctl/message_box.h"
#include "shell/CTextConfig.h"

namespace {

constexpr UINT kUploadTitleString = 10513;
constexpr int kCloseCommandWord = 5;  // "close="
constexpr int kChooseWidth = 90;
constexpr int kChooseHeight = 24;
constexpr int kStatusGap = 8;
// Pairs of label and patterns, each string ended by a null; the literal's own null after the last
// one makes the double null that ends the list.
constexpr WCHAR kPictureFilter[] =
    u"图片文件 (*.jpg;*.png;*.gif;*.bmp)\0*.jpg;*.jpeg;*.png;*.gif;*.bmp\0所有文件 (*.*)\0*.*\0";

// Why a chosen picture was not sent: a few words for the status line, the whole reason for the
// message box. Null texts when it was sent.
struct UploadProblem {
  const WCHAR* line;
  const WCHAR* reason;
};
UploadProblem ProblemOf(RoomPictureResult result) {
  switch (result) {
    case RoomPictureResult::kSent: return {nullptr, nullptr};
    case RoomPictureResult::kUnreadable: return {u"无法读取所选的文件。", u"无法读取所选的文件。"};
    case RoomPictureResult::kTooLarge: return {u"图片不能超过512K。", u"图片不能超过512K。"};
    case RoomPictureResult::kNotPicture:
      return {u"所选的文件不能用作房间图片。",
              u"所选的文件不是JPG、PNG、GIF或BMP图片，或宽、高超过1024像素。"};
    case RoomPictureResult::kBadAddress:
    case RoomPictureResult::kNotAccepted:
      return {u"图片上传失败。", u"图片上传失败，请稍后再试。"};
  }
  return {nullptr, nullptr};
}

}  // namespace

BEGIN_MESSAGE_MAP(CUploadRoomPicDlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_MESSAGE(WM_HTML_COMMAND, OnHtmlCommand)
ON_BN_CLICKED(CUploadRoomPicDlg::kChooseId, OnChoosePicture)
ON_MESSAGE(WM_UPLOAD_PROGRESS, OnUploadProgress)
END_MESSAGE_MAP()

CUploadRoomPicDlg::CUploadRoomPicDlg() : CChatroomBaseDlg(nullptr, kWidth, kHeight) {}

CUploadRoomPicDlg::~CUploadRoomPicDlg() = default;

BOOL CUploadRoomPicDlg::Create(CWnd* parent) { return CDialog::Create(kTemplateId, parent); }

BOOL CUploadRoomPicDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  m_skinMargins.Set(5, 30, 10, 35, CString());
  m_browser.CreateControl(CRect(0, 0, 0, 0), this, kBrowserId);
  m_btnChoose.Create(u"选择图片...", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 0, 0), this,
                     kChooseId);
  m_status.Create(u"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, CRect(0, 0, 0, 0), this,
                  kStatusId);
  for (CWnd* control : {static_cast<CWnd*>(&m_btnChoose), static_cast<CWnd*>(&m_status)})
    control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                         TRUE);
  m_strCaption = LoadResString(kUploadTitleString);
  SetWindowText(m_strCaption);
  // OnSize places nothing while the browser does not exist, so a size message is posted to lay out
  // the new controls once this returns.
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

void CUploadRoomPicDlg::OpenUrl(const CString& url, HWND notify) {
  m_hNotify = notify;
  // An empty address keeps the last one, which UploadFile and the reload after a sent picture use;
  // the notify window is replaced either way.
  if (!url.IsEmpty()) m_strUrl = url;
  if (!url.IsEmpty() && m_browser.m_hWnd != nullptr) m_browser.Navigate2(url);
}

bool CUploadRoomPicDlg::UploadFile(const CString& path) {
  if (m_bUploading || m_hWnd == nullptr) return false;
  if (!StartRoomPictureUpload(m_strUrl, path, m_hWnd, WM_UPLOAD_PROGRESS)) {
    ShowStatus(ProblemOf(RoomPictureResult::kNotAccepted).line);
    return false;
  }
  // Setting the flag after the start loses no report: reports are posted, so this thread handles
  // them after this call. An address that is not http or https also counts as started, and its
  // posted kRoomPictureDone clears the flag again.
  m_bUploading = true;
  if (m_btnChoose.m_hWnd != nullptr) m_btnChoose.EnableWindow(FALSE);
  ShowStatus(u"正在检查图片...");
  return true;
}

LRESULT CUploadRoomPicDlg::OnUploadProgress(WPARAM stage, LPARAM result) {
  if (!m_bUploading) return 0;
  if (stage == kRoomPictureChecked) {
    ShowStatus(u"正在上传图片...");
    return 0;
  }
  if (stage != kRoomPictureDone) return 0;
  // The flag, button and status line are settled before the message box below, which runs a
  // message loop of its own.
  m_bUploading = false;
  if (m_btnChoose.m_hWnd != nullptr) m_btnChoose.EnableWindow(TRUE);
  const UploadProblem problem = ProblemOf(static_cast<RoomPictureResult>(result));
  ShowStatus(problem.line != nullptr ? problem.line : u"图片已上传。");
  if (problem.line == nullptr && m_browser.m_hWnd != nullptr) m_browser.Navigate2(m_strUrl);
  // A window closed while its picture was on the way is not brought back by a message box.
  if (problem.reason != nullptr && IsWindowVisible())
    MessageBoxW(m_hWnd, problem.reason, m_strCaption.GetString(), MB_OK | MB_ICONWARNING);
  return 0;
}

void CUploadRoomPicDlg::ShowStatus(const WCHAR* text) {
  if (m_status.m_hWnd != nullptr) m_status.SetWindowText(text);
}

// The first "close=" in the text counts: "close=1&" gives 1 and "a=2&close=12&" gives 12, while
// "close=1" and "close=1x&" give -1.
int CUploadRoomPicDlg::CloseValue(const CString& command) {
  static const CString kKey(u"close=");
  const int key = command.Find(kKey);
  if (key < 0) return -1;
  const int start = key + kKey.GetLength();
  const int end = command.Find(u'&', start);
  if (end < 0) return -1;
  const CString value = command.Mid(start, end - start);
  // Read as a whole number: "1" only, not "1x" or " 1".
  if (value.IsEmpty() || value.GetLength() > 9) return -1;
  // At most nine digits get here, so the largest value, 999999999, fits a 32-bit int.
  int number = 0;
  for (int i = 0; i < value.GetLength(); ++i) {
    if (value[i] < u'0' || value[i] > u'9') return -1;
    number = number * 10 + (value[i] - u'0');
  }
  return number;
}

void CUploadRoomPicDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  if (m_browser.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  // The right and bottom margins include the left and top ones. In a 410 x 380 client area the
  // width is 410 - 10 = 400, from x 5 to 405, and the height 380 - 35 - 32 = 313, from y 30 to
  // 343; the button then starts at y 347 and ends at 371.
  const int width = client.right - m_skinMargins.width - client.left;
  // The page above, the chooser's button in a strip of its own below it.
  const int strip = m_btnChoose.m_hWnd != nullptr ? kChooseHeight + 8 : 0;
  const int height = client.bottom - m_skinMargins.height - client.top - strip;
  m_browser.MoveWindow(client.left + m_skinMargins.x, client.top + m_skinMargins.y,
                       width > 0 ? width : 0, height > 0 ? height : 0, TRUE);
  const int strip_top = client.top + m_skinMargins.y + std::max(height, 0) + 4;
  if (m_btnChoose.m_hWnd != nullptr)
    m_btnChoose.MoveWindow(client.left + m_skinMargins.x, strip_top, kChooseWidth, kChooseHeight,
                           TRUE);
  if (m_status.m_hWnd != nullptr) {
    const int status_left = m_skinMargins.x + kChooseWidth + kStatusGap;
    m_status.MoveWindow(client.left + status_left, strip_top + 4,
                        std::max(width - kChooseWidth - kStatusGap, 0), kChooseHeight - 8, TRUE);
  }
}

void CUploadRoomPicDlg::OnChoosePicture() {
  if (m_bUploading) return;
  WCHAR path[1024] = {};
  OPENFILENAMEW ofn;
  ofn.hwndOwner = m_hWnd;
  ofn.lpstrFilter = kPictureFilter;
  ofn.lpstrFile = path;
  // The limit counts characters, not bytes, and includes the ending null.
  ofn.nMaxFile = static_cast<DWORD>(std::size(path));
  ofn.lpstrTitle = u"选择房间图片";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  // Cancelling the chooser ends here, with the status line unchanged.
  if (!GetOpenFileNameW(&ofn)) return;
  UploadFile(path);
}

LRESULT CUploadRoomPicDlg::OnHtmlCommand(WPARAM wparam, LPARAM lparam) {
  // The text is copied before it is freed, and freed for every command, not just the closing one,
  // because the message owns it.
  const CString command(HtmlMessageText(lparam));
  FreeHtmlMessageText(lparam);
  if (static_cast<int>(wparam) == kCloseCommandWord && CloseValue(command) == 1) {
    if (m_hNotify != nullptr) ::PostMessageW(m_hNotify, WM_UPLOAD_CLOSE, 0, 0);
    PostMessage(WM_CLOSE, 0, 0);
  }
  return 0;
}

void CUploadRoomPicDlg::OnDestroy() {
  // Command texts still queued for this window are owned by their messages.
  MSG msg;
  // Done while m_hWnd is still valid: messages left in the queue are dropped with the window, and
  // their texts would leak.
  while (::PeekMessageW(&msg, m_hWnd, WM_HTML_COMMAND, WM_HTML_COMMAND, PM_REMOVE))
    FreeHtmlMessageText(msg.lParam);
  // A worker still running reports to a window that is gone: nothing of it stays here.
  m_bUploading = false;
  CChatroomBaseDlg::OnDestroy();
}
