/*
 * Writes each gift as one log line, fields in parameter order: id 5, price 10, count 3, received
 * ends in "5 10 3 1".
 */
#include "room/seams/CGiftDetailDlg.h"

#include <string>

CGiftDetailDlg::CGiftDetailDlg() = default;
CGiftDetailDlg::~CGiftDetailDlg() = default;

void CGiftDetailDlg::AddGift(const CString& name, const CString& nick, int64_t id, int64_t price,
                             int count, int list) {
  LogCall("AddGift " + Utf8(name) + " " + Utf8(nick) + " " + std::to_string(id) + " " +
          std::to_string(price) + " " + std::to_string(count) + " " + std::to_string(list));
}
