#include "lobby/LobbyListMessages.h"

#include "client/HostText.h"
#include "platform/wnd/posted_records.h"
#include "ui/CTreeCtrlEx.h"
#include "ui/TreeItemData.h"

void FreeLobbyListPayload(WPARAM kind, LPARAM payload) {
  if (payload == 0) return;
  switch (kind) {
    case kLobbyListZone:
      delete reinterpret_cast<ZoneLink*>(payload);
      break;
    case kLobbyListSearch:
      FreeHostText(payload);
      break;
    case kLobbyListTreeLink:
      delete reinterpret_cast<TreeItemData*>(payload);
      break;
    default:
      break;
  }
}

void RegisterLobbyListFreer() {
  static const bool registered = [] {
    platform::wnd::RegisterPostedRecordFreer(
        WM_LOBBY_LIST, WM_LOBBY_LIST,
        [](UINT, WPARAM kind, LPARAM payload) { FreeLobbyListPayload(kind, payload); });
    // The panel's link tree posts heap copies of its items to the panel: those still queued
    // when the panel goes are freed too.
    platform::wnd::RegisterPostedRecordFreer(
        WM_TREE_ITEM_CLICK, WM_TREE_ITEM_CLICK,
        [](UINT, WPARAM, LPARAM item) { TakeTreeItemClick(item); });
    return true;
  }();
  (void)registered;
}
