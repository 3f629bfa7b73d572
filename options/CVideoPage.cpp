/*
 * Lists the cameras, previews the chosen one and keeps the automatic or manual choice in the
 * configuration file. Creation fills the combo box but starts no camera; Refresh reads the stored
 * choice and hands a device index to the preview's StartOnce. Later picks in the list and clicks
 * on the check box call StartPreview directly. The preview answers a failed start with a message,
 * which switches on the note below the picture.
 */
#include "options/CVideoPage.h"

#include "client/LobbySettings.h"
#include "options/MediaPageDraw.h"
#include "platform/base/profile.h"
#include "shell/BitmapPool.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "shell/TextUtil.h"
#include "ui/CheckPicture.h"
#include "ui/SkinPaths.h"

namespace {

constexpr WCHAR kSection[] = u"Device";
constexpr WCHAR kAutoKey[] = u"AutoDev";
constexpr WCHAR kCameraKey[] = u"camera";

CString ReadDevice(const WCHAR* key) {
  WCHAR value[129] = {};
  const CString file = GetConfigDatPath();
  // The buffer takes 128 characters and the terminator; a longer stored value is cut.
  GetPrivateProfileStringW(kSection, key, u"", value, 129, file.GetString());
  return CString(value);
}

// One atomic save of the given keys; false (with nothing written) when it fails.
bool WriteDevice(std::initializer_list<ProfileWrite> writes) {
  const CString file = GetConfigDatPath();
  return WritePrivateProfileStrings(file.GetString(), writes.begin(), writes.size()) != FALSE;
}

}  // namespace

BEGIN_MESSAGE_MAP(CVideoPage, COptionPage)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_SHOWWINDOW()
ON_CBN_SELCHANGE(CVideoPage::kComboId, OnCameraChange)
ON_BN_CLICKED(CVideoPage::kQualityId, OnQuality)
ON_MESSAGE(WM_PREVIEW_STATE, OnPreviewState)
END_MESSAGE_MAP()

CVideoPage::CVideoPage() = default;
CVideoPage::~CVideoPage() = default;

int CVideoPage::OnCreate(LPCREATESTRUCT) {
  if (Default() == -1) return -1;
  m_strBase = GetSkinRootFolder();
  m_skin[0].Set(26, 38, 224, 168, u"noVideo.jpg");
  m_skin[1].Set(264, 88, 140, 100, u"Arrowhead.bmp");
  m_skin[2].Set(45, 260, 0, 0, LoadResString(10160));
  m_skin[3].Set(81, 275, 0, 0, LoadResString(10161));
  m_skin[4].Set(46, 225, 70, 22, u"btnCom.bmp");
  m_skin[5].Set(260, 44, 44, 22, LoadResString(10159));
  m_skin[5].image[2] = u"checkMulti.bmp";
  LoadPoolBitmap(GetSkinImagePath(m_strBase, m_skin[5].image[2]), m_bmpCheck);

  const CRect none(0, 0, 0, 0);
  // The style leaves out CBS_SORT, since a sorted list would no longer match the device indexes.
  m_comboCamera.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, none, this, kComboId);
  m_btnQuality.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kQualityId);
  m_wndPreview.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, none, this, kPreviewId);
  m_comboCamera.SetBitmap(GetSkinImagePath(m_strBase, m_skin[1].image[0]).GetString(),
                          GetTypeColor(14));
  m_btnQuality.SetBitmap(GetSkinImagePath(m_strBase, m_skin[4].image[0]), 4);
  LoadPoolBitmap(GetSkinImagePath(m_strBase, m_skin[0].image[0]), m_bmpNoVideo);
  // The preview keeps this pointer, not a copy, so the bitmap has to stay in the page's member.
  m_wndPreview.SetIdlePicture(&m_bmpNoVideo);

  const int count = CVideoPreview::GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    // A name that cannot be read leaves the buffer empty but still gets an entry, so the cameras
    // after it keep their device index.
    WCHAR name[260] = {};
    CVideoPreview::GetDeviceName(i, name, 260);
    m_comboCamera.AddString(name);
    m_camList.AddCamera(name);
  }
  m_nDefaultCamera = 0;
  // The order of the program table decides, not the order of the cameras. With "Chirp Cam" as
  // camera 1 and "Virtual Cam" as camera 2 the default is 2, because "Virtual Cam" stands earlier
  // in the table.
  for (const CVirtualCamList::KnownProgram& program : CVirtualCamList::kPrograms) {
    const int item = FindExactItem(m_comboCamera, CString(program.device));
    if (item >= 0) {
      m_nDefaultCamera = item;
      break;
    }
  }
  m_comboCamera.SetCurSel(0);
  // Matches the initial automatic mode; LoadDeviceConfig enables the list when manual mode is
  // stored.
  m_comboCamera.EnableWindow(FALSE);
  m_btnQuality.SetWindowText(LoadResString(10156));
  m_strFailure = LoadResString(10155);
  return 0;
}

void CVideoPage::SetPreviewContext(CWnd* window) {
  if (m_wndPreview.m_hWnd) m_wndPreview.SetContext(window != nullptr ? window->m_hWnd : nullptr);
}

void CVideoPage::Refresh() {
  if (m_hWnd == nullptr) return;
  // Without a lobby window the context set earlier through SetPreviewContext stays in force.
  if (const HWND lobby = LobbyWindow(); lobby != nullptr) m_wndPreview.SetContext(lobby);
  LoadDeviceConfig();
}

// Brings the list, the check box and the preview in line with the stored choice. Automatic mode
// selects the default camera. Manual mode looks for the stored name; when that camera is not in
// the list, the selection stays as it was and kNoDevice goes to the preview, which then opens
// nothing.
void CVideoPage::LoadDeviceConfig() {
  const CString automatic = ReadDevice(kAutoKey);
  int start = CVideoPreview::kNoDevice;
  const bool empty_list = m_comboCamera.GetCount() == 0;
  // An empty value counts as automatic, as does a leading number other than zero: "1" is
  // automatic, "0" is manual.
  if (automatic.IsEmpty() || ParseLeadingInt(automatic.view()) != 0) {
    m_bAuto = 1;
    m_comboCamera.EnableWindow(FALSE);
    if (!empty_list) {
      m_comboCamera.SetCurSel(m_nDefaultCamera);
      start = m_nDefaultCamera;
    }
  } else {
    m_bAuto = 0;
    m_comboCamera.EnableWindow(TRUE);
    const CString camera = ReadDevice(kCameraKey);
    if (!camera.IsEmpty() && !empty_list) {
      const int item = FindExactItem(m_comboCamera, camera);
      if (item >= 0) {
        m_comboCamera.SetCurSel(item);
        start = item;
      }
    }
  }
  Invalidate();
  // StartOnce leaves a preview that already counts as started alone, so repeated refreshes do not
  // reopen the camera.
  m_wndPreview.StartOnce(start);
}

void CVideoPage::OnCameraChange() {
  const int sel = m_comboCamera.GetCurSel();
  if (sel < 0) return;
  CString text;
  m_comboCamera.GetLBText(sel, text);
  // A name listed twice starts its first device.
  const int device = text.IsEmpty() ? sel : FindExactItem(m_comboCamera, text);
  // The name is stored only after the camera has started, so a camera that cannot be opened does
  // not replace the stored one.
  if (m_wndPreview.StartPreview(device) == 1)
    WriteDevice({{kSection, kCameraKey, text.GetString()}});
}

void CVideoPage::OnQuality() {
  const int sel = m_comboCamera.GetCurSel();
  if (sel >= 0) m_wndPreview.ShowPropertyPages(sel);
}

CRect CVideoPage::ManualRect() const {
  const ButtonSkin& r = m_skin[5];
  // Left half of the record, where the check picture is drawn: x 260 up to 282 for a record 44
  // wide.
  return CRect(r.x, r.y, r.x + r.width / 2, r.y + r.height);
}

void CVideoPage::OnLButtonDown(UINT, CPoint point) {
  const CRect check = ManualRect();
  if (check.PtInRect(point)) {
    // The mode being switched to. The box is ticked in manual mode, so ticking it turns automatic
    // from 1 to 0.
    const int automatic = m_bAuto ? 0 : 1;
    const WCHAR* mode = automatic ? u"1" : u"0";
    const int sel = m_comboCamera.GetCurSel();
    CString camera;
    // Going to manual mode also stores the camera now selected. With no selection the name stays
    // empty and only the mode is written.
    if (!automatic && sel >= 0) m_comboCamera.GetLBText(sel, camera);
    // The camera is written with the mode, so the mode never names a camera that was not
    // stored.
    const bool saved =
        camera.IsEmpty()
            ? WriteDevice({{kSection, kAutoKey, mode}})
            : WriteDevice({{kSection, kCameraKey, camera.GetString()}, {kSection, kAutoKey, mode}});
    // Members and controls change only after the save. Going to automatic restarts the preview on
    // the default camera; going to manual just unlocks the list and lets the current preview run
    // on.
    if (saved) {
      m_bAuto = automatic;
      if (automatic) {
        m_comboCamera.EnableWindow(FALSE);
        if (m_comboCamera.GetCount() > 0) m_comboCamera.SetCurSel(m_nDefaultCamera);
        m_wndPreview.StartPreview(m_nDefaultCamera);
      } else {
        m_comboCamera.EnableWindow(TRUE);
      }
      InvalidateRect(&check);
    }
  }
  Default();
}

LRESULT CVideoPage::OnPreviewState(WPARAM, LPARAM lparam) {
  const int failed = lparam != 0 ? 1 : 0;
  // Repaints only when the failure state changes, because the whole page is redrawn for it.
  if (failed != m_bFailure) {
    m_bFailure = failed;
    Invalidate();
  }
  return 0;
}

void CVideoPage::OnShowWindow(BOOL show, UINT) {
  Default();
  // Hiding a parent sends no WM_SHOWWINDOW to its children, so the page passes it on; the preview
  // stops and releases its camera in its own handler.
  if (m_wndPreview.m_hWnd) m_wndPreview.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CVideoPage::OnSize(UINT, int, int) {
  Default();
  PlaceCombo(m_comboCamera, m_skin[1]);
  const ButtonSkin& button = m_skin[4];
  if (m_btnQuality.m_hWnd)
    m_btnQuality.MoveWindow(button.x, button.y, button.width, button.height, TRUE);
  const ButtonSkin& preview = m_skin[0];
  if (m_wndPreview.m_hWnd)
    m_wndPreview.MoveWindow(preview.x, preview.y, preview.width, preview.height, TRUE);
}

void CVideoPage::DrawPage(CDC& dc, const CRect&) {
  const ButtonSkin& area = m_skin[0];
  HGDIOBJ old_font = SelectPageFont(&dc);
  dc.TextOut(area.x, area.y - 22, LoadResString(10157));
  dc.TextOut(m_skin[1].x, m_skin[1].y - 20, LoadResString(10158));
  dc.TextOut(m_skin[2].x, m_skin[2].y, m_skin[2].image[0]);
  dc.TextOut(m_skin[3].x, m_skin[3].y, m_skin[3].image[0]);
  dc.TextOut(m_skin[5].x + m_skin[5].width / 2, m_skin[5].y + kCheckLabelDrop, m_skin[5].image[0]);
  if (m_bFailure) dc.TextOut(area.x, area.y + area.height + 10, m_strFailure);
  if (old_font != nullptr) ::SelectObject(dc.m_hDC, old_font);
  // Ticked means manual, hence the test for m_bAuto being 0.
  DrawCheckPicture(&dc, m_bmpCheck, m_skin[5].x, m_skin[5].y, m_bAuto == 0, m_skin[5].width / 2,
                   m_skin[5].height);
  if (m_bmpNoVideo.GetSafeHandle() != nullptr) {
    const CSize size = GetBitmapSize(&m_bmpNoVideo);
    StretchDrawBitmap(dc.m_hDC, area.x, area.y, size.cx, size.cy,
                      static_cast<HBITMAP>(m_bmpNoVideo.GetSafeHandle()), 0, 0, size.cx, size.cy);
  }
  CPen pen(PS_SOLID, 1, GetTypeColor(1));
  CPen* old_pen = dc.SelectObject(&pen);
  // One pixel outside the picture area on each side: an area at 26, 38 of 224 by 168 gets a frame
  // from 25, 37 to 251, 207.
  const CRect frame(area.x - 1, area.y - 1, area.x + area.width + 1, area.y + area.height + 1);
  DrawRectFrame(dc.m_hDC, frame);
  // The old pen goes back before the local one is destroyed, since GDI does not delete a pen that
  // is still selected.
  dc.SelectObject(old_pen);
}
