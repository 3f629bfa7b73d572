/*
 * Records what the greeting-gift dialog was asked to do; only the gift count and the two texts
 * reach the log.
 */
#include "room/seams/CToolTextDlg.h"

#include <string>

CToolTextDlg::CToolTextDlg() = default;
CToolTextDlg::~CToolTextDlg() = default;

void CToolTextDlg::SetGifts(const std::vector<GiftItem>& gifts) {
  LogCall("SetGifts " + std::to_string(gifts.size()));
}

void CToolTextDlg::SetTexts(const CString& idText, const CString& nick) {
  LogCall("SetTexts " + Utf8(idText) + " " + Utf8(nick));
}
