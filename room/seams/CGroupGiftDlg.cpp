/*
 * Logs how many gifts and members were handed over; neither list is kept, so the caller's vectors
 * need not outlive the call.
 */
#include "room/seams/CGroupGiftDlg.h"

#include <string>

CGroupGiftDlg::CGroupGiftDlg() = default;
CGroupGiftDlg::~CGroupGiftDlg() = default;

void CGroupGiftDlg::SetGiftList(const std::vector<GiftItem>& gifts) {
  LogCall("SetGiftList " + std::to_string(gifts.size()));
}

void CGroupGiftDlg::SetMembers(const std::vector<RoomUser>& users) {
  LogCall("SetMembers " + std::to_string(users.size()));
}
