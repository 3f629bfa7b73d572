/*
 * Passes a finished registration from the page to the parent window. OnPageCommand lets
 * ParseRegistration check the link before the dialog hides, so a malformed link leaves the page on
 * screen.
 */
#include "lobby/CRegDlg.h"

#include "client/HostText.h"
#include "lobby/LobbyMessages.h"

namespace {
constexpr int kNameCommand = 9;  // "name=" (HtmlCommandWord)
}

CRegDlg::CRegDlg(CWnd* parent) : CWebPageDlg(parent, kBrowserId, Element{2, 28, 4, 30}, u"注册") {}

CRegDlg::~CRegDlg() = default;

void CRegDlg::PlaceWindow() { CentreOnParent(kWidth, kHeight); }

bool CRegDlg::ParseRegistration(const CString& text, uint64_t& number, CString& password) {
  CString digits;
  // `password` may already be filled when the number is rejected; `number` changes only on
  // success. An empty password is accepted.
  if (!CutPageValue(text, u"name=", digits) || !CutPageValue(text, u"pwd=", password)) return false;
  if (digits.IsEmpty() || digits.GetLength() > 20) return false;
  uint64_t value = 0;
  for (int i = 0; i < digits.GetLength(); ++i) {
    const char16_t c = digits[i];
    if (c < u'0' || c > u'9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - u'0');
    // Tests before multiplying, because unsigned overflow would wrap silently: after
    // 1844674407370955161 a last digit 5 gives exactly UINT64_MAX and passes, while 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  number = value;
  return true;
}

void CRegDlg::OnPageCommand(int index, const CString& text) {
  if (index != kNameCommand) return;
  uint64_t number = 0;
  CString password;
  if (!ParseRegistration(text, number, password)) return;
  ShowWindow(SW_HIDE);
  HWND parent = ::GetParent(m_hWnd);
  if (parent == nullptr && m_pParentWnd != nullptr) parent = m_pParentWnd->m_hWnd;
  if (parent == nullptr) return;
  // A copy of our own for the call: the page may change while the parent logs in.
  const LPARAM text_copy = NewHostText(password);
  ::SendMessageW(parent, WM_LOGIN_WITH_ACCOUNT, static_cast<WPARAM>(number), text_copy);
  // SendMessageW returns after the parent has handled the message, so the text can go now.
  FreeHostText(text_copy);
}
