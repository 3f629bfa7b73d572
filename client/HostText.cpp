/*
 * Makes, reads and frees the zero-terminated heap copies that messages carry as an LPARAM.
 */
#include "client/HostText.h"

#include <cstring>

LPARAM NewHostText(const CString& text) { return NewHostText(text.GetString(), text.GetLength()); }

LPARAM NewHostText(const WCHAR* text, int length) {
  if (text == nullptr || length < 0) length = 0;
  // One unit more for the terminator: a length of 3 allocates 4 units and sets unit 3 to zero.
  auto* copy = new WCHAR[static_cast<size_t>(length) + 1];
  if (length > 0) std::memcpy(copy, text, static_cast<size_t>(length) * sizeof(WCHAR));
  copy[length] = 0;
  return reinterpret_cast<LPARAM>(copy);
}

const WCHAR* HostText(LPARAM text) {
  const auto* chars = reinterpret_cast<const WCHAR*>(text);
  return chars != nullptr ? chars : u"";
}

void FreeHostText(LPARAM text) { delete[] reinterpret_cast<WCHAR*>(text); }

void FreeQueuedHostText(UINT, WPARAM, LPARAM text) { FreeHostText(text); }
