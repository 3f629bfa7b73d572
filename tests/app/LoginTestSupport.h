// Pieces shared by the login dialog and account combo tests: the private user folders, the
// application's registry key and a remembered-account file written through the real format.
#pragma once

#include <cstring>
#include <vector>

#include "lobby/AccountList.h"
#include "client/HostText.h"
#include "shell/CRegisterKey.h"
#include "shell/CTextConfig.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/dialog_fixture.h"

namespace login_test {

inline AccountRecord Account(const CString& account, const CString& password, int remember,
                             int head = 1) {
  AccountRecord r;
  SetAccountField(r.account, account);
  SetAccountField(r.nickname, CString(u"昵称") + account);
  SetAccountField(r.password, password);
  r.headImage = head;
  r.rememberPassword = remember;
  return r;
}

// Sets (or with a negative value removes) a DWORD of the application's registry key.
inline void SetAppValue(const CString& name, long value) {
  CRegisterKey key;
  key.Create(HKEY_CURRENT_USER, GetConfigText(u"IDS_CONFIG_APPROOT"), KEY_ALL_ACCESS);
  if (value < 0)
    key.DeleteValue(name);
  else
    key.WriteDword(name, static_cast<DWORD>(value));
}

inline long GetAppValue(const CString& name) {
  CRegisterKey key;
  key.Create(HKEY_CURRENT_USER, GetConfigText(u"IDS_CONFIG_APPROOT"), KEY_ALL_ACCESS);
  DWORD value = 0;
  return key.ReadDword(name, value) == 0 ? static_cast<long>(value) : -1;
}

// Texts of the WM_HOST_MESSAGE_TEXT messages a recording window received; the heap texts are
// freed here, so call it once per window.
inline std::vector<CString> TakeHostTexts(dialog_test::RecordingWindow& window, UINT message) {
  std::vector<CString> texts;
  for (const dialog_test::Posted& p : window.received)
    if (p.message == message) {
      texts.push_back(HostText(p.lparam));
      FreeHostText(p.lparam);
    }
  std::erase_if(window.received,
                [message](const dialog_test::Posted& p) { return p.message == message; });
  return texts;
}

}  // namespace login_test
