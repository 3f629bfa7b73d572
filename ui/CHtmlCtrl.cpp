#include "ui/CHtmlCtrl.h"

#include <cstring>
#include <filesystem>
#include <iterator>

#include "platform/base/codepage.h"
#include "platform/ctl/html/html_url.h"

namespace {

// Indexes are the table positions; the empty slot 18 keeps "signid=" at 19.
constexpr const char16_t* kCommandWords[] = {
    u"roomid=", u"video=",  u"open=", u"photo=",     u"userid=",  u"close=",     u"url=",
    u"link=",   u"money=",  u"name=", u"worldchat=", u"broomid=", u"crossrank=", u"luckgift=",
    u"flash=",  u"replay=", u"bank=", u"privilege=", nullptr,     u"signid=",
};

const WCHAR kEmpty[] = u"";

bool IsWebAddress(const CString& address) {
  return address.Left(7).CompareNoCase(u"http://") == 0 ||
         address.Left(8).CompareNoCase(u"https://") == 0;
}

std::filesystem::path LocalPathOf(const CString& address) {
  return platform::ctl::html::LocalPathOf(platform::Utf16ToUtf8(address.view()));
}

// Whether `target` lies in `folder` or below it, after ".." and links are resolved: a page of
// the program's own files must not reach the rest of the disk through a relative or absolute
// link.
bool IsInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& target) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::weakly_canonical(folder, error);
  if (error || base.empty()) return false;
  const std::filesystem::path path = std::filesystem::weakly_canonical(target, error);
  if (error) return false;
  auto b = base.begin(), p = path.begin();
  for (; b != base.end() && !b->empty(); ++b, ++p)
    if (p == path.end() || *p != *b) return false;
  return true;
}

// Whether a clicked link may take the view from the page at `from` to `to`: a web page only to
// the web, a local page to the web and to the files of its own folder. A written document
// ("about:" with what the owner wrote) is left by no link at all.
bool LinkMayLeave(const CString& from, const CString& to) {
  if (IsWebAddress(from)) return IsWebAddress(to);
  const std::filesystem::path page = LocalPathOf(from);
  if (!page.empty()) {
    if (IsWebAddress(to)) return true;
    const std::filesystem::path target = LocalPathOf(to);
    return !target.empty() && IsInsideFolder(page.parent_path(), target);
  }
  return false;
}

}  // namespace

int HtmlCommandWord(const CString& text) {
  for (int i = 0; i < static_cast<int>(std::size(kCommandWords)); ++i) {
    const char16_t* word = kCommandWords[i];
    if (!word) continue;
    const int length = static_cast<int>(std::char_traits<char16_t>::length(word));
    if (text.Left(length).CompareNoCase(word) == 0) return i;
  }
  return -1;
}

CString CutHtmlCommandText(const CString& address) {
  const int question = address.Find(u'?');
  const int amp = address.ReverseFind(u'&');
  if (question < 0 || amp < 0 || amp < question) return CString();
  return address.Mid(question + 1, amp - question);
}

LPARAM NewHtmlMessageText(const CString& text) {
  const size_t length = static_cast<size_t>(text.GetLength());
  auto* copy = new WCHAR[length + 1];
  std::memcpy(copy, text.GetString(), length * sizeof(WCHAR));
  copy[length] = 0;
  return reinterpret_cast<LPARAM>(copy);
}

const WCHAR* HtmlMessageText(LPARAM lparam) {
  const auto* text = reinterpret_cast<const WCHAR*>(lparam);
  return text ? text : kEmpty;
}

void FreeHtmlMessageText(LPARAM lparam) { delete[] reinterpret_cast<WCHAR*>(lparam); }

void FreeQueuedHtmlMessageText(UINT, WPARAM, LPARAM lparam) { FreeHtmlMessageText(lparam); }

BEGIN_MESSAGE_MAP(CHtmlCtrl, CHtmlView)
ON_WM_SIZE()
ON_WM_MOUSEACTIVATE()
ON_WM_DESTROY()
ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
END_MESSAGE_MAP()

CHtmlCtrl::CHtmlCtrl() = default;

CHtmlCtrl::~CHtmlCtrl() {
  // The window goes before the object; this class's PostNcDestroy keeps the object alive.
  if (m_hWnd) DestroyWindow();
}

BOOL CHtmlCtrl::CreateControl(const RECT& rect, CWnd* parent, UINT id, DWORD style, void* context) {
  if (!Create(nullptr, nullptr, style, rect, parent, id, context)) return FALSE;
  m_bHideContextMenu = 1;
  // What owners write are chat lines and notices: what others typed, shown by every client.
  if (m_pBrowserApp)
    m_pBrowserApp->SetNewPictureRate(platform::ctl::HtmlView::kWrittenPicturesPerSecond);
  Navigate2(u"about:blank");
  return TRUE;
}

void CHtmlCtrl::WriteHtml(const CString& html) {
  if (!m_pBrowserApp) return;
  m_pBrowserApp->Write(html);
  if (m_bAutoScroll) ScrollToEnd();
  if (m_bHideScrollBar) HideScrollBar();
}

void CHtmlCtrl::WriteLine(const CString& html) {
  if (!m_pBrowserApp) return;
  m_pBrowserApp->WriteLine(html);
  if (m_bAutoScroll) ScrollToEnd();
  if (m_bHideScrollBar) HideScrollBar();
}

bool CHtmlCtrl::DropOldestLines(size_t count) {
  return m_pBrowserApp && m_pBrowserApp->DropOldestLines(count);
}

void CHtmlCtrl::Clear() {
  if (m_pBrowserApp) m_pBrowserApp->Clear();
}

// The view follows its lines to the end as it lays them out (a long line over several of its
// messages): asking for the height now would lay out all of it at once.
void CHtmlCtrl::ScrollToEnd() {
  if (!m_pBrowserApp) return;
  RECT client{};
  GetClientRect(&client);
  if (client.bottom > client.top) m_pBrowserApp->ScrollToEnd();
}

void CHtmlCtrl::HideScrollBar() {
  if (m_pBrowserApp) m_pBrowserApp->SetScrollBarHidden(true);
}

void CHtmlCtrl::OnPageCommand(LPCTSTR name) {
  if (!m_pCommandTable || !name) return;
  CWnd* parent = GetParent();
  if (!parent) return;
  for (const HtmlCommandEntry* entry = m_pCommandTable; entry->name; ++entry) {
    if (CString(entry->name).CompareNoCase(name) == 0)
      parent->PostMessage(WM_COMMAND, entry->id, 0);
  }
}

void CHtmlCtrl::PostCommandText(UINT message, WPARAM wparam) {
  CWnd* parent = GetParent();
  if (!parent) return;
  platform::wnd::PostRecordMessage(parent->m_hWnd, message, wparam,
                                   NewHtmlMessageText(m_strCommand), &FreeQueuedHtmlMessageText);
}

bool CHtmlCtrl::ReportCommand(const CString& address) {
  if (!GetParent()) return false;
  if (address.Find(u'?') < 0 || address.ReverseFind(u'&') < 0) return false;
  m_strCommand = CutHtmlCommandText(address);
  if (m_strCommand.IsEmpty()) return false;
  const int word = HtmlCommandWord(m_strCommand);
  if (word < 0) return false;
  PostCommandText(WM_HTML_COMMAND, static_cast<WPARAM>(word));
  return true;
}

void CHtmlCtrl::OnBeforeNavigate2(LPCTSTR url, DWORD, LPCTSTR, LPCTSTR, BOOL* cancel) {
  const CString address(url);
  bool stay = ReportCommand(address);
  // A link without a command word: followed only where the view's page allows it.
  if (!stay && m_pBrowserApp && m_pBrowserApp->following_link())
    stay = !LinkMayLeave(GetLocationURL(), address);
  *cancel = stay ? TRUE : FALSE;
}

HRESULT CHtmlCtrl::OnShowContextMenu(DWORD kind, LPPOINT screen_point, void*, void*) {
  HRESULT result = S_FALSE;
  if (kind != platform::ctl::kHtmlMenuControl && kind != platform::ctl::kHtmlMenuTextSelection &&
      m_bHideContextMenu)
    result = S_OK;
  if (kind != platform::ctl::kHtmlMenuAnchor) return result;
  if (!m_pBrowserApp || !screen_point) return S_OK;
  POINT point = *screen_point;
  ::ScreenToClient(m_wndBrowser, &point);
  const CString address = m_pBrowserApp->LinkAt(point);
  if (address.Find(u'?') < 0 || address.ReverseFind(u'&') < 0) return S_OK;
  m_strCommand = CutHtmlCommandText(address);
  if (m_strCommand.IsEmpty() || !GetParent()) return S_OK;
  if (m_strCommand.Left(7).CompareNoCase(u"userid=") == 0)
    PostCommandText(WM_ROOM_BROADCAST_LINK, 0);
  else if (m_strCommand.Left(8).CompareNoCase(u"broomid=") == 0)
    PostCommandText(WM_ROOM_BROADCAST_LINK, 1);
  return S_OK;
}

HRESULT CHtmlCtrl::OnGetHostInfo(void*) { return E_NOTIMPL; }

void CHtmlCtrl::OnDocumentComplete(LPCTSTR) {}

BOOL CHtmlCtrl::PreTranslateMessage(MSG* msg) {
  // Backspace would take the browser back a page; it is kept only for the field that has the
  // keyboard focus.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_BACK && m_pBrowserApp) {
    const platform::ctl::html::HtmlNode* focused = m_pBrowserApp->FocusedElement();
    if (focused) {
      CString tag(platform::Utf8ToUtf16(focused->tag));
      tag.MakeUpper();
      if (tag != u"INPUT" && tag != u"IFRAME" && tag != u"TEXTAREA") return TRUE;
    }
  }
  return CHtmlView::PreTranslateMessage(msg);
}

void CHtmlCtrl::PostNcDestroy() {}

void CHtmlCtrl::OnSize(UINT type, int cx, int cy) {
  CHtmlView::OnSize(type, cx, cy);
  if (::IsWindow(m_wndBrowser)) {
    RECT r{0, 0, cx, cy};
    ::AdjustWindowRectEx(&r, GetStyle(), FALSE, WS_EX_CLIENTEDGE);
    ::SetWindowPos(m_wndBrowser, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOACTIVATE | SWP_NOZORDER);
  }
  if (m_bAutoScroll) ScrollToEnd();
}

int CHtmlCtrl::OnMouseActivate(CWnd* top, UINT hit, UINT message) {
  return CWnd::OnMouseActivate(top, hit, message);
}

void CHtmlCtrl::OnDestroy() { CHtmlView::OnDestroy(); }

void CHtmlCtrl::OnEditCopy() { ExecWB(OLECMDID_COPY, OLECMDEXECOPT_DONTPROMPTUSER); }
