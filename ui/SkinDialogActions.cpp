/*
 * Posts a client press as a caption press; both functions run default handling of the current
 * message, so call them inside its handler.
 */
#include "ui/SkinDialogActions.h"

#include "platform/wnd/CWnd.h"

void DragByCaption(CWnd* wnd, CPoint point) {
  if (wnd == nullptr || wnd->m_hWnd == nullptr) return;
  wnd->PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
  wnd->Default();
}

void SkinDialogDestroyed(CWnd* wnd) {
  if (wnd == nullptr) return;
  wnd->Default();
}
