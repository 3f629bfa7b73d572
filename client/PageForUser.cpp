/*
 * Hands the address to OpenWebPage and shows a modal box only when no browser was found; both
 * other results return without one.
 */
#include "client/PageForUser.h"

#include "client/HostMessageBox.h"
#include "client/LobbyWebAddress.h"
#include "platform/wnd/input.h"

namespace {
constexpr const char16_t* kNoWebBrowserText = u"没有找到网页浏览器，无法打开这个网页。";
constexpr int kOkBox = 1;
}  // namespace

void OpenPageForUser(const CString& address, HWND owner) {
  if (OpenWebPage(address) != platform::BrowserOpening::kNoBrowser) return;
  if (owner == nullptr) owner = ::GetActiveWindow();
  LobbyMessageBox(CString(kNoWebBrowserText), owner, kOkBox);
}
