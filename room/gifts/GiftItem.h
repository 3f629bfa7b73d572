// GiftItem: one gift, prop or seal of the room's catalogues. A plain record of fixed-size
// fields, copied as a whole; every field is zero in a new record and every text is a
// zero-terminated UTF-16 array. Senders hand the room a pointer that stays valid for the call
// (the messages that carry one are sent, not posted); the room copies what it needs before any
// modal box. `bitmap` belongs to the grid that loaded it; a copy only borrows it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/CString.h"
#include "platform/base/win_handles.h"

// The cheque: its count is its amount in units of kChequeCoinUnit coins.
constexpr int64_t kChequeGiftNumber = 411;
constexpr int64_t kChequeCoinUnit = 10000;

struct GiftItem {
  WCHAR type[32] = {};
  int32_t index = 0;  // 5: a luxury prop a hidden user may still send
  int32_t flag = 0;   // 1: group gift, 2: world prop, 4: read by the gift notifications
  WCHAR name[32] = {};
  WCHAR picture[32] = {};
  WCHAR unit[32] = {};
  WCHAR tip[256] = {};
  WCHAR flash[256] = {};
  WCHAR id[16] = {};      // catalogue id, a decimal number
  WCHAR propid[16] = {};  // the number the server knows the item by
  WCHAR greeting[48] = {};
  int32_t price = 0;
  HBITMAP bitmap = nullptr;  // not owned
  int32_t count = 0;
  HWND owner = nullptr;  // owner of the cost confirmation; null: the room window
};

// How many units of `text` fit a field of `capacity` units with its terminator, never ending
// between the two halves of a surrogate pair.
inline size_t GiftTextFit(const WCHAR* text, size_t length, size_t capacity) {
  size_t n = length < capacity - 1 ? length : capacity - 1;
  if (n > 0 && n < length && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  return n;
}

// Copies `text` into a GiftItem text field, cut to fit and terminated.
template <size_t N>
void SetGiftText(WCHAR (&field)[N], const CString& text) {
  const size_t n = GiftTextFit(text.GetString(), static_cast<size_t>(text.GetLength()), N);
  for (size_t i = 0; i < n; ++i) field[i] = text.GetString()[i];
  field[n] = 0;
}
