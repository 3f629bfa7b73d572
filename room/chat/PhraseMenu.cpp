/*
 * Builds a popup menu from a phrase map, tracks it at the cursor and returns the pick as a command
 * id.
 */
#include "room/chat/PhraseMenu.h"

#include "platform/ctl/CMenu.h"
#include "platform/wnd/input.h"
#include "shell/CTextConfig.h"

namespace {
constexpr int kLabelLength = 13;
}  // namespace

CString PhraseMenuLabel(const CString& text) {
  if (text.GetLength() <= kLabelLength) return text;
  return text.Left(kLabelLength) + u"...";
}

UINT TrackPhraseMenu(const PhraseMap& phrases, CWnd* owner) {
  CMenu menu;
  if (!menu.CreatePopupMenu()) return 0;
  bool any = false;
  for (const auto& [index, text] : phrases) {
    // Index 0 would look like a dismissed menu, and 65534 or 65535 like the separator or the
    // editor item.
    if (index <= 0 || static_cast<UINT>(index) >= kPhraseSeparatorId) continue;
    menu.AppendMenu(MF_STRING, static_cast<UINT_PTR>(index), PhraseMenuLabel(text).GetString());
    any = true;
  }
  if (any) menu.AppendMenu(MF_SEPARATOR, kPhraseSeparatorId, nullptr);
  menu.AppendMenu(MF_STRING, kPhraseEditorId, LoadResString(10364).GetString());
  POINT cursor{};
  ::GetCursorPos(&cursor);
  // TPM_RETURNCMD makes the call return the id, which TPM_NONOTIFY keeps from also reaching the
  // owner as a message.
  const UINT chosen = static_cast<UINT>(menu.TrackPopupMenu(
      TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, cursor.x, cursor.y, owner));
  menu.DestroyMenu();
  return chosen;
}
