#include "lobby/CSysMsgDlg.h"

#include "client/HostMessages.h"
#include "client/MainWindowHandle.h"
#include "client/PageForUser.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"

namespace {
constexpr int kUrlCommand = 6;  // "url=" (HtmlCommandWord)
}

BEGIN_MESSAGE_MAP(CSysMsgDlg, CWebPageDlg)
ON_MESSAGE(WM_HOST_SKIN_CHANGED, OnSkinChanged)
END_MESSAGE_MAP()

CSysMsgDlg::CSysMsgDlg(CWnd* parent)
    : CWebPageDlg(parent, kBrowserId, Element{5, 35, 10, 40}, LoadResString(10153)) {}

CSysMsgDlg::~CSysMsgDlg() = default;

void CSysMsgDlg::PlaceWindow() {
  // A notice: read and clicked, never typed into, so it never takes the keyboard from the
  // window the user works in.
  ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
  SetWindowPos(&CWnd::wndTopMost, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOACTIVATE);
}

void CSysMsgDlg::OnPageCommand(int index, const CString& text) {
  if (index != kUrlCommand) return;
  // The popup goes in any case; a box saying there is no web browser comes over the main
  // window, not over the popup that is going.
  PostMessage(WM_CLOSE);
  CString address;
  // The page's links are the site's: only web addresses reach the browser, never a local file
  // or program.
  if (CutPageValue(text, u"url=", address) && !address.IsEmpty())
    OpenPageForUser(address, MainWindowHandle());
}

LRESULT CSysMsgDlg::OnSkinChanged(WPARAM, LPARAM) {
  const CString path = m_strSkinRoot + Singleton<CEnvConfig>::Instance()->GetSkinPath() +
                       u"/common/" + GetSiteId() + u"_" + m_skinFrame.image[0];
  CBitmapEx fresh;
  if (LoadPoolBitmap(path, fresh)) {
    m_bmpFrame.Detach();
    m_bmpFrame.Attach(fresh.Detach());
    Invalidate();
  }
  return 0;
}
