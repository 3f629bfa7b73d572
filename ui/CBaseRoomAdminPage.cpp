/*
 * Gives a page a white surface and the shared font, then lets the page's DrawContent override draw
 * on it. The skin root is read once, while the window is created, so pages can build picture paths
 * afterwards.
 */
#include "ui/CBaseRoomAdminPage.h"

#include "platform/wnd/CWndDC.h"
#include "shell/CFontCreator.h"
#include "ui/CSkinDC.h"
#include "ui/SkinPaths.h"

BEGIN_MESSAGE_MAP(CBaseRoomAdminPage, CWnd)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CBaseRoomAdminPage::CBaseRoomAdminPage() = default;
CBaseRoomAdminPage::~CBaseRoomAdminPage() = default;

void CBaseRoomAdminPage::DrawContent(CDC*) {}

int CBaseRoomAdminPage::OnCreate(LPCREATESTRUCT) {
  if (Default() == -1) return -1;
  m_strSkinRoot = GetSkinRootFolder();
  return 0;
}

void CBaseRoomAdminPage::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC skin(&dc, client);
  skin.FillSolidRect(&client, RGB(255, 255, 255));
  HGDIOBJ old_font = skin.SelectObject(Singleton<CFontCreator>::Instance()->GetFont());
  skin.SetBkMode(TRANSPARENT);
  DrawContent(&skin);
  // The shared font must not stay selected when the DC goes away.
  skin.SelectObject(old_font);
}

void CBaseRoomAdminPage::OnDestroy() { Default(); }
