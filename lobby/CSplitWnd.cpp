/*
 * Paints a splitter bar and runs the button that collapses the panel beside it. OnCreate prepares
 * pictures and button, OnSize keeps the button centred, and OnToggle switches picture and
 * dragging, then informs the parent. The bar hides nothing itself: the parent acts on the posted
 * message. The toggle state is a file-level variable, so it is shared by all instances and
 * outlives them.
 */
#include "lobby/CSplitWnd.h"

#include "client/LobbyWndMessages.h"
#include "shell/BitmapPool.h"
#include "shell/DrawUtil.h"
#include "ui/CSkinDC.h"
#include "ui/SkinPaths.h"

namespace {

constexpr char16_t kPanelShownImage[] = u"btnspliterleft.bmp";
constexpr char16_t kPanelHiddenImage[] = u"btnspliterright.bmp";
constexpr char16_t kBarImage[] = u"lobbysplitebg.bmp";
constexpr int kBarSourceWidth = 1;
constexpr int kBarSourceHeight = 12;
constexpr int kToggleX = 1;

int g_toggleState = 0;

}  // namespace

BEGIN_MESSAGE_MAP(CSplitWnd, CSplitterControl)
ON_WM_CREATE()
ON_WM_SIZE()
ON_COMMAND(CSplitWnd::kToggleId, OnToggle)
END_MESSAGE_MAP()

CSplitWnd::CSplitWnd() = default;
CSplitWnd::~CSplitWnd() = default;

int CSplitWnd::toggle_state() { return g_toggleState; }

int CSplitWnd::OnCreate(LPCREATESTRUCT create) {
  if (CSplitterControl::OnCreate(create) == -1) return -1;
  // Must be set before the first picture is loaded, since both image paths start from it.
  m_skinRoot = GetSkinRootFolder();
  LoadPoolBitmap(GetSkinImagePath(m_skinRoot, kBarImage), m_bmpBack);
  m_btnToggle.Create(u"", WS_CHILD | WS_VISIBLE,
                     CRect(kToggleX, 0, kToggleX + kToggleWidth, kToggleHeight), this, kToggleId);
  SetToggleImage(kPanelShownImage);
  return 0;
}

void CSplitWnd::OnSize(UINT type, int cx, int cy) {
  CSplitterControl::OnSize(type, cx, cy);
  if (m_btnToggle.m_hWnd == nullptr) return;
  CRect rc;
  GetClientRect(&rc);
  // Centred vertically: a bar 400 high puts the 60-high button at (400 - 60) / 2 = 170.
  m_btnToggle.MoveWindow(rc.left + kToggleX, rc.top + (rc.Height() - kToggleHeight) / 2,
                         kToggleWidth, kToggleHeight, TRUE);
}

void CSplitWnd::DrawBar(CDC* dc) {
  CRect rc;
  GetClientRect(&rc);
  CSkinDC skin(dc, rc);
  if (m_bmpBack.m_hObject != nullptr) {
    DrawBitmapEx(&m_bmpBack, &skin, rc.left, rc.top, rc.Width(), rc.Height(), 0, 0, kBarSourceWidth,
                 kBarSourceHeight);
  } else {
    // Without the picture the bar is still painted, in the base's plain colour.
    skin.FillSolidRect(&rc, m_clrBar);
  }
}

// From state 0 a click shows the hidden-panel picture, disables dragging, posts 0 and stores 1;
// the next click does the reverse. The message is posted, so the parent handles it after this
// function has moved the state on, and `state` keeps the value that was sent.
void CSplitWnd::OnToggle() {
  const int state = g_toggleState;
  SetToggleImage(state == 1 ? kPanelShownImage : kPanelHiddenImage);
  EnableSplitter(state);
  m_btnToggle.Invalidate();
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_LOBBY_LEFT_PANEL, 0, state);
  g_toggleState = state == 0 ? 1 : 0;
}

void CSplitWnd::SetToggleImage(const CString& name) {
  m_toggleImage = name;
  m_btnToggle.SetBitmap(GetSkinImagePath(m_skinRoot, name), 4);
}
