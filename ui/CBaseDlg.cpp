/*
 * Runs a dialog whose frame, icon and caption buttons come from skin pictures. OnInitDialog finds
 * the skin root, fills the ButtonSkin records and creates the buttons without a size; a later
 * WM_SIZE places them from those records. OnPaint hands the pictures and the caption to
 * PaintSkinFrame, together with DrawContent as a callback for the derived dialog's part.
 */
#include "ui/CBaseDlg.h"

#include "platform/wnd/CWndDC.h"
#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/CSkinDC.h"
#include "ui/SkinFrame.h"
#include "ui/SkinPaths.h"

BEGIN_MESSAGE_MAP(CBaseDlg, CDialog)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_COMMAND(CBaseDlg::kCloseId, OnCloseButton)
  ON_COMMAND(CBaseDlg::kMinimizeId, OnMinimizeButton)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CBaseDlg::CBaseDlg(CWnd* parent, int button_mode)
    : CDialog(CKtvBaseDlg::kTemplateId, parent), m_nButtonMode(button_mode) {
  RegisterSkinDialogTemplate();
}

CBaseDlg::~CBaseDlg() = default;

BOOL CBaseDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_strSkinRoot = GetSkinRootFolder();
  LoadFrameSkin();
  // Both buttons exist in every mode; without a minimise button its record keeps a zero size.
  const CRect none(0, 0, 0, 0);
  m_btnClose.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kCloseId);
  m_btnMin.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kMinimizeId);
  m_btnClose.SetBitmap(GetSkinImagePath(m_strSkinRoot, m_skinClose.image[0]), 4);
  m_btnMin.SetBitmap(GetSkinImagePath(m_strSkinRoot, m_skinMin.image[0]), 4);
  return TRUE;
}

void CBaseDlg::DrawContent(CDC*) {}

// OnInitDialog ignores the result, so the dialog still opens when a picture fails to load.
BOOL CBaseDlg::LoadFrameSkin() {
  m_skinIcon.Set(5, 5, 20, 20, u"Icon.bmp");
  m_skinFrame.Set(0, 0, 6, 62, u"wndbg.bmp");
  m_skinClose.Set(50, 2, 47, 16, u"wndClose.bmp");
  if (m_nButtonMode == 2)
    m_skinMin.Set(75, 2, 25, 16, u"wndMin.bmp");
  else
    m_skinMin.Set(0, 0, 0, 0, u"");
  const bool frame = LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, u"wndbg.bmp"), m_bmpFrame);
  const bool icon = LoadPoolBitmap(GetSiteIconPath(m_strSkinRoot, u"Icon.bmp"), m_bmpIcon);
  return frame && icon;
}

void CBaseDlg::OnSize(UINT, int, int) {
  Default();
  CRect client;
  GetClientRect(&client);
  const struct {
    CSkinButton* button;
    const ButtonSkin* skin;
  } buttons[] = {{&m_btnClose, &m_skinClose}, {&m_btnMin, &m_skinMin}};
  for (const auto& b : buttons) {
    // WM_SIZE can arrive while the dialog is being created, before OnInitDialog has made the
    // buttons.
    if (b.button->m_hWnd == nullptr) continue;
    // In a client area 400 wide, close spans 350 to 397 and minimise 325 to 350, edge to edge.
    b.button->MoveWindow(client.right - b.skin->x, client.top + b.skin->y, b.skin->width,
                         b.skin->height, TRUE);
  }
}

// Reporting the background as erased leaves the painting to OnPaint and avoids a flash of the
// class brush.
BOOL CBaseDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CBaseDlg::OnPaint() {
  // The desktop (window list, task bar) names the dialog as its painted caption does; a dialog
  // that paints no caption keeps whatever window text it set itself.
  if (!m_strCaption.IsEmpty()) {
    CString title;
    GetWindowText(title);
    // Setting the text only when it differs spares a WM_SETTEXT on each repaint.
    if (title != m_strCaption) SetWindowText(m_strCaption);
  }
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC skin(&dc, client);
  const FrameLook look{&m_bmpFrame, &m_skinFrame, &m_bmpIcon, &m_skinIcon,
                       Singleton<CFontCreator>::Instance()->GetFont(), &m_strCaption};
  PaintSkinFrame(&skin, client, look, m_hWnd, [this](CDC* surface) { DrawContent(surface); });
}

void CBaseDlg::OnLButtonDown(UINT, CPoint point) {
  // Windows takes a press reported on the caption as the start of a window move.
  PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
  Default();
}

void CBaseDlg::OnCloseButton() { PostMessage(WM_CLOSE); }

void CBaseDlg::OnMinimizeButton() { ShowWindow(SW_MINIMIZE); }

void CBaseDlg::OnDestroy() { Default(); }
