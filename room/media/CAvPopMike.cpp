/*
 * Shows a mike's video in a separate window that can be dragged and zoomed. The window only
 * borrows the source: Attach makes it a child and Fit sizes it between the title band and the
 * caption band. Closing is left to the owner, which gets kClosedMessage and takes the source back.
 * Without a source the window refuses to be shown, so Attach must come before ShowWindow.
 */
#include "room/media/CAvPopMike.h"

#include <algorithm>

#include "platform/ctl/resource.h"
#include "platform/wnd/CWndDC.h"
#include "room/media/CAvMikeCtrl.h"
#include "room/media/CAvMikeParts.h"
#include "shell/CFontCreator.h"
#include "shell/DrawUtil.h"
#include "ui/CSkinDC.h"

namespace {

// The strip has ten cells in a row, with the hovered versions 18 pixels further down.
constexpr int kStripCells = 10;
constexpr int kCellSize = 18;
constexpr int kTitleBand = 22;

const WCHAR* const kTipZoomIn = u"放大";
const WCHAR* const kTipZoomOut = u"缩小";
const WCHAR* const kTipClose = u"关闭";

RECT ZoomInRect() { return RECT{3, 3, 21, 22}; }
RECT ZoomOutRect() { return RECT{23, 3, 41, 22}; }
RECT CloseRect(int width) { return RECT{width - 21, 3, width - 3, 22}; }

}  // namespace

int CAvPopMike::s_nLastHover = CAvPopMike::kHoverNone;

BEGIN_MESSAGE_MAP(CAvPopMike, CDialog)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_WINDOWPOSCHANGING()
END_MESSAGE_MAP()

CAvPopMike::CAvPopMike(CAvMikeCtrl* ctrl) : CDialog(kTemplateId, nullptr), m_pCtrl(ctrl) {
  // The template must be registered before Create asks for it by id.
  RegisterMikeDialogTemplates();
}

// Destroying a window destroys its child windows too, so a source that must survive has to be
// given another parent first, as CAvMikeParts::DestroyChildren does with the preview.
CAvPopMike::~CAvPopMike() {
  if (m_tooltip.GetSafeHwnd()) m_tooltip.DestroyWindow();
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CAvPopMike::Create(CWnd* owner) {
  m_pOwner = owner;
  return CDialog::Create(kTemplateId, owner);
}

// Each level adds 56 x 44. Less the borders of 6 and 44, the video area is 56 x 44 times (level +
// 4), so its proportions stay the same at every level; level 1, if within the limits, gives a 286
// x 264 window with 280 x 220 of video.
SIZE CAvPopMike::SizeForZoom(int level) {
  level = std::clamp(level, kMinZoom, kMaxZoom);
  return SIZE{230 + 56 * level, 220 + 44 * level};
}

// Leaves 3 pixels at each side and 22 above and below; a client smaller than that gives an empty
// area, not a negative one.
RECT CAvPopMike::SourceArea(int width, int height) {
  return RECT{3, 22, 3 + std::max(width - 6, 0), 22 + std::max(height - 44, 0)};
}

BOOL CAvPopMike::OnInitDialog() {
  CDialog::OnInitDialog();
  LoadMikeSkinBitmap(u"avvideobg.bmp", m_bmpFrame);
  m_bmpStrip.Attach(LoadBitmapW(nullptr, MAKEINTRESOURCEW(2007)));
  const SIZE size = SizeForZoom(m_nZoom);
  SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (m_tooltip.Create(this)) {
    // One tool covers the whole window and starts with no text; OnMouseMove changes the text to
    // suit the button under the cursor.
    m_tooltip.AddTool(this, u"");
    m_tooltip.Activate(TRUE);
    m_tooltip.SetMaxTipWidth(200);
  }
  return TRUE;
}

void CAvPopMike::Attach(CWnd* source, CWnd* owner) {
  m_pSource = source;
  // A null source is only forgotten: its window keeps its present parent and m_pOwner stays set,
  // so the caller has to move the window.
  if (!source) return;
  m_pOwner = owner;
  if (source->GetSafeHwnd() && GetSafeHwnd()) source->SetParent(this);
  Fit();
}

void CAvPopMike::Fit() {
  if (!m_pSource || !m_pSource->GetSafeHwnd() || !GetSafeHwnd()) return;
  CRect client;
  GetClientRect(&client);
  const RECT area = SourceArea(client.Width(), client.Height());
  m_pSource->MoveWindow(&area);
  // Called for any source; it has no effect without an encoder.
  ResizePreviewVideo();
}

int CAvPopMike::HoverAt(POINT point) const {
  CRect client;
  GetClientRect(&client);
  const RECT zoom_in = ZoomInRect(), zoom_out = ZoomOutRect(), close = CloseRect(client.Width());
  if (PtInRect(&zoom_in, point)) return kHoverZoomIn;
  if (PtInRect(&zoom_out, point)) return kHoverZoomOut;
  if (PtInRect(&close, point)) return kHoverClose;
  return kHoverNone;
}

void CAvPopMike::Zoom(int step) {
  const int level = std::clamp(m_nZoom + step, kMinZoom, kMaxZoom);
  // At either limit nothing is resized or repainted.
  if (level == m_nZoom) return;
  m_nZoom = level;
  const SIZE size = SizeForZoom(level);
  SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Attaching the same source again fits it to the new client size.
  Attach(m_pSource, m_pOwner);
  Invalidate(FALSE);
}

void CAvPopMike::OnLButtonDown(UINT, CPoint point) {
  // The drag starts first so that the window follows the mouse while the button stays down.
  POINT screen = point;
  ClientToScreen(&screen);
  // SendMessage returns only when the move loop ends, so the button acts on release, judged by the
  // client point where the press began.
  SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
  // The move loop dispatches other messages, so the window may have been destroyed by now.
  if (!GetSafeHwnd()) return;
  switch (HoverAt(point)) {
    case kHoverZoomIn:
      Zoom(+1);
      break;
    case kHoverZoomOut:
      Zoom(-1);
      break;
    case kHoverClose:
      // The window does not hide itself; the owner does that when it takes the source back.
      if (m_pOwner && m_pOwner->GetSafeHwnd()) m_pOwner->PostMessage(kClosedMessage, 0, 0);
      break;
  }
}

void CAvPopMike::OnMouseMove(UINT flags, CPoint point) {
  const int hover = HoverAt(point);
  const WCHAR* tip = hover == kHoverZoomIn    ? kTipZoomIn
                     : hover == kHoverZoomOut ? kTipZoomOut
                     : hover == kHoverClose   ? kTipClose
                                              : u"";
  // The tooltip is updated only when the text changes, not on every move.
  if (m_tooltip.GetSafeHwnd() && m_strTip != tip) {
    if (const MSG* current = GetCurrentMessage()) {
      MSG relayed = *current;
      m_tooltip.Update();
      m_tooltip.RelayEvent(&relayed);
    }
    m_tooltip.UpdateTipText(tip, this);
    m_strTip = tip;
  }
  // Set before the repaint is requested, because OnPaint picks the button row from it.
  m_nHover = hover;
  if (hover != s_nLastHover) {
    s_nLastHover = hover;
    CRect band;
    GetClientRect(&band);
    band.bottom = kTitleBand;
    InvalidateRect(&band, FALSE);
  }
  CDialog::OnMouseMove(flags, point);
}

void CAvPopMike::OnWindowPosChanging(WINDOWPOS* pos) {
  // Without a source there is nothing to show: the window stays hidden.
  if (pos && (pos->flags & SWP_SHOWWINDOW) && !m_pSource) pos->flags &= ~SWP_SHOWWINDOW;
  CDialog::OnWindowPosChanging(pos);
}

// OnPaint fills the whole client area, so erasing first would only cause flicker.
BOOL CAvPopMike::OnEraseBkgnd(CDC*) { return TRUE; }

void CAvPopMike::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client);
  const int w = client.Width(), h = client.Height();
  dc.FillSolidRect(&client, RGB(255, 255, 255));
  PaintNinePartFrame(&dc, static_cast<HBITMAP>(m_bmpFrame.GetSafeHandle()), client, true);
  CPen pen(PS_SOLID, 1, kMikeOutlineColour);
  CPen* old_pen = dc.SelectObject(&pen);
  // Starts one pixel left of and above the source area, so the source window does not cover those
  // edges.
  DrawRectFrame(&dc, RECT{2, 21, w - 3, h - 22});
  dc.SelectObject(old_pen);
  if (HBITMAP strip = static_cast<HBITMAP>(m_bmpStrip.GetSafeHandle())) {
    const int cell_width = GetBitmapSize(&m_bmpStrip).cx / kStripCells;
    const struct {
      RECT rect;
      int cell;
      int hover;
    } buttons[] = {{ZoomInRect(), 6, kHoverZoomIn},
                   {ZoomOutRect(), 7, kHoverZoomOut},
                   {CloseRect(w), 9, kHoverClose}};
    for (const auto& button : buttons)
      DrawBitmapTransparent(&dc, button.rect.left, button.rect.top, kCellSize, kCellSize, strip,
                            button.cell * cell_width, m_nHover == button.hover ? kCellSize : 0,
                            kSkinKeyColor);
  }
  // The photo lies under the source window and shows where that does not cover it.
  PaintMikePhoto(&dc, CAvMikeParts::kPublic, SourceArea(w, h));
  if (m_pCtrl) {
    CString caption;
    caption.Format(u"%s(%s)", m_pCtrl->GetNick().GetString(), m_pCtrl->GetUserIdText().GetString());
    RECT band{3, h - 22, w, h};
    CFont* old_font =
        dc.SelectObject(CFont::FromHandle(Singleton<CFontCreator>::Instance()->GetFont()));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kMikeCaptionColour);
    dc.DrawText(caption, &band,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_WORD_ELLIPSIS);
    dc.SelectObject(old_font);
  }
}
