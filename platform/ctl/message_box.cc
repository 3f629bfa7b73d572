/*
 * Answers message boxes without showing anything: both AfxMessageBox forms end in MessageBoxW,
 * which logs the request and then takes the answer from the hook or, without one, from the default
 * setting, all kept in one shared Boxes.
 */
#include "platform/ctl/message_box.h"

#include "platform/ctl/resource.h"

namespace {

struct Boxes {
  platform::ctl::MessageBoxHook hook;
  platform::ctl::MessageBoxDefault answer = platform::ctl::MessageBoxDefault::kAccept;
  CString title;
  std::vector<platform::ctl::MessageBoxRequest> log;
};

Boxes& B() {
  // Allocated once and not deleted, so a box asked for during static destruction still finds its
  // state.
  static auto* b = new Boxes;
  return *b;
}

int DefaultAnswer(UINT type) {
  const bool accept = B().answer == platform::ctl::MessageBoxDefault::kAccept;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return accept ? IDOK : IDCANCEL;
    case MB_ABORTRETRYIGNORE: return accept ? IDABORT : IDIGNORE;
    case MB_YESNOCANCEL: return accept ? IDYES : IDCANCEL;
    case MB_YESNO: return accept ? IDYES : IDNO;
    case MB_RETRYCANCEL: return accept ? IDRETRY : IDCANCEL;
  }
  return IDOK;
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  platform::ctl::MessageBoxRequest request{owner, CString(text), CString(caption ? caption : u"错误"), type};
  B().log.push_back(request);
  if (B().hook) {
    // The copy keeps the callable alive if the hook calls SetMessageBoxHook while it runs; request
    // is likewise separate from its log entry, which a nested box could move.
    auto hook = B().hook;
    return hook(request);
  }
  return DefaultAnswer(type);
}

int AfxMessageBox(LPCWSTR text, UINT type, UINT) {
  return MessageBoxW(GetActiveWindow(), text, B().title.GetString(), type);
}

int AfxMessageBox(UINT id, UINT type, UINT help_id) {
  WCHAR buffer[1024] = {};
  LoadStringW(nullptr, id, buffer, 1024);
  return AfxMessageBox(buffer, type, help_id);
}

namespace platform::ctl {
void SetMessageBoxHook(MessageBoxHook hook) { B().hook = std::move(hook); }
void SetMessageBoxDefault(MessageBoxDefault answer) { B().answer = answer; }
void SetAppTitle(const CString& title) { B().title = title; }
const std::vector<MessageBoxRequest>& MessageBoxLog() { return B().log; }
void ClearMessageBoxLog() { B().log.clear(); }
}  // namespace platform::ctl
