/*
 * Builds a skinned dialog of the size given to the constructor. OnInitDialog loads the skin
 * records, creates the close button, asks the derived class for its caption font and only then
 * sizes and centres the window; the WM_SIZE that follows puts the button in place. OnPaint passes
 * frame, icon, font and caption to PaintSkinFrame and lets DrawContent fill in the rest.
 */
#include "ui/CChatroomBaseDlg.h"

#include "platform/wnd/CWndDC.h"
#include "platform/wnd/dialog.h"
#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/CSkinDC.h"
#include "ui/SkinDialogActions.h"
#include "ui/SkinFrame.h"
#include "ui/SkinPaths.h"

BEGIN_MESSAGE_MAP(CSkinFrameDialog, CDialog)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_COMMAND(CSkinFrameDialog::kCloseId, OnCloseButton)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CSkinFrameDialog::CSkinFrameDialog(CWnd* parent, int width, int height)
    : CDialog(CKtvBaseDlg::kTemplateId, parent), m_nWidth(width), m_nHeight(height) {
  RegisterSkinDialogTemplate();
}

CSkinFrameDialog::~CSkinFrameDialog() = default;

BOOL CSkinFrameDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // LoadFrameSkin builds its paths from this root, so it has to be set first.
  m_strSkinRoot = GetSkinRootFolder();
  LoadFrameSkin();
  m_btnClose.Create(u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kCloseId);
  LoadButtonSkin(m_btnClose, m_skinClose);
  // Asked for here and not in the constructor, where the virtual call would not reach the derived
  // class.
  m_hCaptionFont = CaptionFont();
  ModifyStyle(0, WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
  // Comes after the button exists, since OnSize skips a missing button and would leave it at zero
  // size.
  MoveWindow(0, 0, m_nWidth, m_nHeight, TRUE);
  CenterWindow();
  return TRUE;
}

BOOL CSkinFrameDialog::PreTranslateMessage(MSG* msg) {
  // Esc never closes a room dialog; an open list inside it still takes it to close itself.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE &&
      !platform::wnd::ControlWantsKey(*msg))
    return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

void CSkinFrameDialog::DrawContent(CDC*) {}

BOOL CSkinFrameDialog::LoadFrameSkin() {
  m_skinFrame.Set(0, 0, 6, 62, u"wndbg.bmp");
  m_skinClose.Set(52, 2, 47, 16, u"wndClose.bmp");
  m_skinIcon.Set(5, 5, 20, 20, u"Icon.bmp");
  const bool frame = LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, u"wndbg.bmp"), m_bmpFrame);
  const bool icon = LoadPoolBitmap(GetSiteIconPath(m_strSkinRoot, u"Icon.bmp"), m_bmpIcon);
  return frame && icon;
}

void CSkinFrameDialog::LoadButtonSkin(CSkinButton& button, const ButtonSkin& skin) {
  button.SetBitmap(GetSkinImagePath(m_strSkinRoot, skin.image[0]), 4);
}

void CSkinFrameDialog::OnSize(UINT, int, int) {
  Default();
  if (m_btnClose.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  // In a client area 400 wide the close button spans 348 to 395.
  m_btnClose.MoveWindow(client.right - m_skinClose.x, client.top + m_skinClose.y,
                        m_skinClose.width, m_skinClose.height, TRUE);
}

BOOL CSkinFrameDialog::OnEraseBkgnd(CDC*) { return TRUE; }

void CSkinFrameDialog::OnPaint() {
  // Derived dialogs choose their caption during initialisation; the window text follows it so
  // the desktop (task bar, window list) names the dialog as its painted caption does.
  CString title;
  GetWindowText(title);
  // An empty caption clears the window text too, unlike in CBaseDlg, which then leaves it alone.
  if (title != m_strCaption) SetWindowText(m_strCaption);
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC skin(&dc, client);
  const FrameLook look{&m_bmpFrame, &m_skinFrame, &m_bmpIcon, &m_skinIcon, m_hCaptionFont,
                       &m_strCaption};
  PaintSkinFrame(&skin, client, look, m_hWnd, [this](CDC* surface) { DrawContent(surface); });
}

void CSkinFrameDialog::OnLButtonDown(UINT, CPoint point) { DragByCaption(this, point); }

// Posted, so the click handler returns before the dialog handles the close.
void CSkinFrameDialog::OnCloseButton() { PostMessage(WM_CLOSE); }

void CSkinFrameDialog::OnDestroy() { SkinDialogDestroyed(this); }

CChatroomBaseDlg::CChatroomBaseDlg(CWnd* parent, int width, int height)
    : CSkinFrameDialog(parent, width, height) {}

// OnInitDialog stores this font for painting; CBaseSignDlg answers with a skin font instead.
HFONT CChatroomBaseDlg::CaptionFont() const {
  return Singleton<CFontCreator>::Instance()->GetFont();
}
