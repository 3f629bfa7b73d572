/*
 * Runs a small modal prompt that turns a button press into a number for its caller. Setup loads
 * the frame and icon pictures, creates the buttons without a size and then sizes the window, so
 * that the size handler can place them from a shared table. Painting draws from the pictures and
 * caption stored at setup. The button commands all end in one helper, which stores the choice and
 * closes the dialog.
 */
#include "app/CExitDlg.h"

#include "platform/wnd/CWndDC.h"
#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "ui/CSkinDC.h"
#include "ui/SkinDialogActions.h"
#include "ui/SkinFrame.h"
#include "ui/SkinPaths.h"

namespace {

constexpr UINT kTitleStringId = 10050;  // "系统提示"

// Where each button sits: x from the client's right edge for the caption button, from the left
// for the two picture buttons.
struct ButtonPlace {
  UINT id;
  bool from_right;
  int x, y, width, height;
  const char16_t* picture;
};
// Row order must match the buttons[] arrays in OnInitDialog and OnSize, which pair with these rows
// by index alone.
constexpr ButtonPlace kButtons[] = {
    {CExitDlg::kCloseId, true, 50, 2, 47, 16, u"wndClose.bmp"},
    {CExitDlg::kChangeLoginId, false, 50, 50, 80, 84, u"btnChangeLogin.bmp"},
    {CExitDlg::kExitId, false, 190, 50, 80, 84, u"btnExit.bmp"},
};

void RegisterExitTemplate() {
  // The static's initialiser runs once per process, so later dialogs do not register the template
  // again.
  static const bool registered = [] {
    RegisterDialogTemplate(CExitDlg::kTemplateId, DialogTemplate{});
    return true;
  }();
  (void)registered;
}

}  // namespace

BEGIN_MESSAGE_MAP(CExitDlg, CDialog)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_COMMAND(CExitDlg::kCloseId, OnCloseButton)
ON_COMMAND(CExitDlg::kChangeLoginId, OnChangeLoginButton)
ON_COMMAND(CExitDlg::kExitId, OnExitButton)
END_MESSAGE_MAP()

CExitDlg::CExitDlg(int* choice, CWnd* parent) : CDialog(kTemplateId, parent), m_pChoice(choice) {
  RegisterExitTemplate();
}

CExitDlg::~CExitDlg() = default;

BOOL CExitDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_strSkinRoot = GetSkinRootFolder();
  m_strCaption = LoadResString(kTitleStringId);
  // The desktop (window list, task bar) names the dialog as its painted title does.
  SetWindowText(m_strCaption);
  m_skinFrame.Set(0, 0, 6, 62, u"wndbg.bmp");
  m_skinIcon.Set(5, 5, 20, 20, u"Icon.bmp");
  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, m_skinFrame.image[0]), m_bmpFrame);
  LoadPoolBitmap(GetSiteIconPath(m_strSkinRoot, m_skinIcon.image[0]), m_bmpIcon);
  CSkinButton* buttons[] = {&m_btnClose, &m_btnChangeLogin, &m_btnExit};
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    buttons[i]->Create(u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kButtons[i].id);
    buttons[i]->SetBitmap(GetSkinImagePath(m_strSkinRoot, kButtons[i].picture), 4);
  }
  // Comes after the buttons exist: the WM_SIZE it brings lets OnSize replace their empty
  // rectangles.
  MoveWindow(0, 0, kWidth, kHeight, TRUE);
  CenterWindow();
  return TRUE;
}

void CExitDlg::OnSize(UINT, int, int) {
  Default();
  CRect client;
  GetClientRect(&client);
  CSkinButton* buttons[] = {&m_btnClose, &m_btnChangeLogin, &m_btnExit};
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    // A size message can arrive before OnInitDialog has created the buttons.
    if (buttons[i]->m_hWnd == nullptr) continue;
    const ButtonPlace& p = kButtons[i];
    // In a client 320 wide the caption button starts at 320 - 50 = 270 and ends at 317; the exit
    // button starts at 190 whatever the width.
    const int x = p.from_right ? client.right - p.x : client.left + p.x;
    buttons[i]->MoveWindow(x, client.top + p.y, p.width, p.height, TRUE);
  }
}

// TRUE reports the background as erased, so no default fill flashes before OnPaint draws the
// frame.
BOOL CExitDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CExitDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC skin(&dc, client);
  const FrameLook look{&m_bmpFrame,
                       &m_skinFrame,
                       &m_bmpIcon,
                       &m_skinIcon,
                       Singleton<CFontCreator>::Instance()->GetFont(),
                       &m_strCaption};
  PaintSkinFrame(&skin, client, look, m_hWnd, nullptr);
}

void CExitDlg::OnLButtonDown(UINT, CPoint point) { DragByCaption(this, point); }

void CExitDlg::OnDestroy() { SkinDialogDestroyed(this); }

void CExitDlg::Choose(int choice, int result) {
  // A null pointer is accepted: the caller then has only DoModal's result, which cannot tell the
  // two IDOK buttons apart.
  if (m_pChoice != nullptr) *m_pChoice = choice;
  EndDialog(result);
}

void CExitDlg::OnCloseButton() { Choose(kNoChoice, IDCANCEL); }
void CExitDlg::OnChangeLoginButton() { Choose(kChangeLogin, IDOK); }
void CExitDlg::OnExitButton() { Choose(kExit, IDOK); }
