/*
 * Builds one row per camera setting when the dialog opens and sends each user change straight to
 * the device. One index ties m_controls[i], m_rows[i] and the child id kFirstControlId + i
 * together, so both vectors must keep the same order and length. OnHScroll and OnCheck work out
 * that index and pass the new number to Send. Nothing changes m_controls once the dialog is built,
 * so it still holds the values found at the start, and OnCancel sends those back.
 */
#include "options/CCameraControlsDlg.h"

#include <algorithm>

#include "platform/ctl/message_box.h"
#include "shell/CFontCreator.h"

namespace {

// The static's initializer runs on the first call only, so opening the dialog again does not
// register the template twice.
void RegisterControlsTemplate() {
  static const bool done = [] {
    DialogTemplate tmpl;
    tmpl.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RegisterDialogTemplate(CCameraControlsDlg::kTemplateId, tmpl);
    return true;
  }();
  (void)done;
}

}  // namespace

BEGIN_MESSAGE_MAP(CCameraControlsDlg, CDialog)
ON_WM_HSCROLL()
ON_CONTROL_RANGE(BN_CLICKED, CCameraControlsDlg::kFirstControlId,
                 CCameraControlsDlg::kFirstControlId + 99, OnCheck)
ON_BN_CLICKED(CCameraControlsDlg::kDefaultsId, OnDefaults)
END_MESSAGE_MAP()

bool CCameraControlsDlg::ShowFor(CWnd* owner, const std::string& path,
                                 const CString& camera_name) {
  std::vector<platform::media::V4l2Control> controls;
  // The empty path is tested first, so the device layer is not asked about a camera without a
  // device file.
  if (path.empty() || !platform::media::CurrentV4l2()->Controls(path, &controls) ||
      controls.empty()) {
    MessageBoxW(owner ? owner->m_hWnd : nullptr, u"这个摄像头没有可以调节的画质设置。",
                camera_name.GetString(), MB_OK | MB_ICONINFORMATION);
    return false;
  }
  // The message map routes 100 ids, 31100 to 31199. A check box past that range would show but its
  // clicks would not reach OnCheck, so raise both numbers together.
  if (controls.size() > 100) controls.resize(100);
  CCameraControlsDlg dialog(owner, path, camera_name, std::move(controls));
  dialog.DoModal();
  return true;
}

CCameraControlsDlg::CCameraControlsDlg(CWnd* owner, std::string path, CString camera_name,
                                       std::vector<platform::media::V4l2Control> controls)
    : CDialog(kTemplateId, owner),
      m_path(std::move(path)),
      m_strCamera(std::move(camera_name)),
      m_controls(std::move(controls)) {
  RegisterControlsTemplate();
}

CCameraControlsDlg::~CCameraControlsDlg() = default;

BOOL CCameraControlsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(CString(u"画质调节 - ") + m_strCamera);
  // Five settings give 16 + 5 * 30 + 56 = 222. The client area is measured only after this resize,
  // because the buttons are placed from its bottom edge.
  const int height = 16 + int(m_controls.size()) * kRowHeight + 56;
  SetWindowPos(nullptr, 0, 0, kWidth, height, SWP_NOZORDER | SWP_NOACTIVATE);
  CenterWindow();
  CRect client;
  GetClientRect(&client);
  HFONT font = Singleton<CFontCreator>::Instance()->GetFont();
  for (size_t i = 0; i < m_controls.size(); ++i) {
    const platform::media::V4l2Control& c = m_controls[i];
    const int top = 10 + int(i) * kRowHeight;
    // OnCheck subtracts kFirstControlId again to find the row: the third setting gets id 31102 and
    // top 10 + 2 * 30 = 70.
    const UINT id = kFirstControlId + UINT(i);
    Row row;
    if (c.boolean) {
      row.check = std::make_unique<CButton>();
      row.check->Create(c.name.c_str(), WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX,
                        CRect(12, top, client.right - 12, top + 22), this, id);
      row.check->SetCheck(c.value != 0 ? BST_CHECKED : BST_UNCHECKED);
      row.check->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    } else {
      row.label = std::make_unique<CStatic>();
      row.label->Create(c.name.c_str(), WS_CHILD | WS_VISIBLE, CRect(12, top + 4, 130, top + 22),
                        this);
      row.label->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
      row.slider = std::make_unique<CSliderCtrl>();
      row.slider->Create(WS_CHILD | WS_VISIBLE | TBS_HORZ,
                         CRect(134, top, client.right - 12, top + 24), this, id);
      // The range is set before the position, since a trackbar limits its position to the range it
      // has at that moment.
      row.slider->SetRange(c.minimum, c.maximum);
      row.slider->SetLineSize(c.step);
      // A page is a tenth of the range but at least one step: 0 to 255 with step 1 gives 25, while
      // 0 to 5 would give 0 and so uses 1.
      row.slider->SetPageSize(std::max(c.step, (c.maximum - c.minimum) / 10));
      row.slider->SetPos(c.value);
    }
    // Row holds its controls by pointer, so moving it here, or when the vector grows, leaves the
    // control objects at the addresses their windows were created with.
    m_rows.push_back(std::move(row));
  }
  const int buttons = client.bottom - 34;
  m_btnDefaults.Create(u"恢复默认", WS_CHILD | WS_VISIBLE, CRect(12, buttons, 96, buttons + 24),
                       this, kDefaultsId);
  m_btnOk.Create(u"确定", WS_CHILD | WS_VISIBLE,
                 CRect(client.right - 168, buttons, client.right - 92, buttons + 24), this, IDOK);
  m_btnCancel.Create(u"取消", WS_CHILD | WS_VISIBLE,
                     CRect(client.right - 84, buttons, client.right - 8, buttons + 24), this,
                     IDCANCEL);
  for (CButton* b : {&m_btnDefaults, &m_btnOk, &m_btnCancel})
    b->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return TRUE;
}

// Limits the value to the setting's own range before it goes to the camera. It leaves m_controls
// alone, which the cancel path depends on.
void CCameraControlsDlg::Send(size_t index, int32_t value) {
  const platform::media::V4l2Control& c = m_controls[index];
  platform::media::CurrentV4l2()->SetControl(m_path, c.id,
                                             std::clamp(value, c.minimum, c.maximum));
}

// A row has either a slider or a check box, so just one of the two lines acts. The camera is not
// touched; callers pair this with Send.
void CCameraControlsDlg::Show(size_t index, int32_t value) {
  Row& row = m_rows[index];
  if (row.slider) row.slider->SetPos(value);
  if (row.check) row.check->SetCheck(value != 0 ? BST_CHECKED : BST_UNCHECKED);
}

// All sliders share this message, so the sender is found by comparing pointers. The position is
// read from the slider itself, which makes the scroll code and position arguments unnecessary.
void CCameraControlsDlg::OnHScroll(UINT, UINT, CScrollBar* bar) {
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].slider && reinterpret_cast<CWnd*>(bar) == m_rows[i].slider.get())
      Send(i, m_rows[i].slider->GetPos());
}

void CCameraControlsDlg::OnCheck(UINT id) {
  const size_t i = id - kFirstControlId;
  // The mapped id range is usually wider than the number of rows, and a row may hold a slider, so
  // both are checked.
  if (i < m_rows.size() && m_rows[i].check)
    Send(i, m_rows[i].check->GetCheck() == BST_CHECKED ? 1 : 0);
}

// The found values stay in m_controls, so cancelling after this still brings them back.
void CCameraControlsDlg::OnDefaults() {
  for (size_t i = 0; i < m_controls.size(); ++i) {
    Send(i, m_controls[i].default_value);
    Show(i, m_controls[i].default_value);
  }
}

void CCameraControlsDlg::OnCancel() {
  for (size_t i = 0; i < m_controls.size(); ++i) Send(i, m_controls[i].value);
  CDialog::OnCancel();
}
