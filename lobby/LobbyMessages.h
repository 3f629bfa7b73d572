// Window messages between the lobby window and the dialogs it owns (login dialog, account
// combo, registration page). Numbers keep their historic values; 1135 is also a host message
// number with another meaning (see HostMessages.h): the receiving window decides.
#pragma once

#include "platform/base/win_types.h"

// Login dialog -> lobby window.
//   (0, 1): a login attempt starts; the lobby reads CLoginDlg::GetCredentials.
//   (the dialog's HWND, 0): the login dialog was closed (it is hidden, not destroyed).
constexpr UINT WM_LOBBY_LOGIN = 1135;
// Login dialog -> lobby window: (0, 2) a guest login.
constexpr UINT WM_LOBBY_GUEST_LOGIN = 1193;
// Login dialog -> lobby window: the "automatic login" box was ticked (wParam 1) or cleared (0).
constexpr UINT WM_LOBBY_AUTO_LOGIN = 1223;
// Registration page -> login dialog (sent): wParam the new account's number (64 bits), lParam a
// heap text of the password (HostText) that the sender frees after the call.
constexpr UINT WM_LOGIN_WITH_ACCOUNT = 1202;
// Account list page -> popup -> combo -> login dialog (posted).
//   wParam 1: an account was chosen or the typed text changed; wParam 0: delete an account.
//   lParam: a heap text of the account (NewHostText), freed by the window that handles the
//   message last (a window that passes it on hands the same text over).
constexpr UINT WM_ACCOUNT_LIST_NOTIFY = 1222;
