/*
 * Logs tool bar calls without changing m_mode or m_hostedText; for target updates the user's id
 * text comes last.
 */
#include "room/seams/CToolBarWnd.h"

#include <string>

CToolBarWnd::CToolBarWnd() = default;
CToolBarWnd::~CToolBarWnd() = default;

void CToolBarWnd::HideToolButton5() { LogCall("HideToolButton5"); }

void CToolBarWnd::UpdateTargetList(const RoomUser& user, int add, int flag, int select) {
  LogCall("UpdateTargetList " + std::to_string(add) + " " + std::to_string(flag) + " " +
          std::to_string(select) + " " + Utf8(user.idText));
}
