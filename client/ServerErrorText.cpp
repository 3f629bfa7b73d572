/*
 * Looks a result code up in the table and falls back to a formatted string resource when that text
 * is empty.
 */
#include "client/ServerErrorText.h"

#include "client/CheckedFormat.h"
#include "platform/ctl/resource.h"
#include "shell/ResultCodeTable.h"

namespace {

CString StringResource(UINT id) {
  WCHAR buffer[512] = {};
  LoadStringW(nullptr, id, buffer, 512);
  return CString(buffer);
}

}  // namespace

CString LobbyErrorText(int32_t result) {
  const CString text = GetErrorText(static_cast<uint32_t>(result));
  if (!text.IsEmpty()) return text;
  // Going through uint32_t prevents sign extension: -1 is passed as 0xffffffff.
  return FormatChecked(StringResource(10052),
                       {static_cast<int64_t>(static_cast<uint32_t>(result))});
}
