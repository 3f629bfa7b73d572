// Message boxes without a screen: MessageBoxW asks a hook that tests set for the answer;
// without a hook the answer follows a setting (accept: the box's first button, IDOK / IDYES /
// IDABORT / IDRETRY; decline: IDCANCEL, or IDNO / IDOK where the box has no Cancel). Every box
// is recorded so that a test can check what the user would have read. UI thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/base/CString.h"
#include "platform/wnd/wnd.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON1 = 0x0;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_APPLMODAL = 0x0;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// The class library's form: owner = the active window, caption = the application title.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT help_id = 0);
// The text is the string resource `id` (LoadStringW).
int AfxMessageBox(UINT id, UINT type = MB_OK, UINT help_id = 0);

namespace platform::ctl {

struct MessageBoxRequest {
  HWND owner;
  CString text;
  CString caption;
  UINT type;
};
using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxHook(MessageBoxHook hook);  // an empty function removes it
enum class MessageBoxDefault { kAccept, kDecline };
void SetMessageBoxDefault(MessageBoxDefault answer);  // kAccept unless set
// The caption AfxMessageBox uses.
void SetAppTitle(const CString& title);
// Every box shown since the last ClearMessageBoxLog, oldest first.
const std::vector<MessageBoxRequest>& MessageBoxLog();
void ClearMessageBoxLog();

}  // namespace platform::ctl
