/*
 * Carries out one installation report from a window of no size and closes it when the work is
 * over. OnInitDialog stores the introducer and setup name, starts the optional sibling download,
 * then builds the report address and hands it to a worker. The worker and the download callback
 * change none of the dialog's state; they post messages, and the handlers on the UI thread decide
 * when to close. m_bReporting, m_bDownloadPending and m_bCloseRequested carry that decision
 * between them.
 */
#include "app/CproxyDlg.h"

#include <utility>

#include "client/SiteHost.h"
#include "kyupdate/kyupdate.h"
#include "lobby/MacAddress.h"
#include "platform/base/codepage.h"
#include "platform/base/command_line.h"
#include "platform/base/curl_library.h"
#include "platform/base/file.h"
#include "platform/base/known_folders.h"
#include "platform/base/profile.h"
#include "platform/base/worker_threads.h"
#include "platform/wnd/message_loop.h"
#include "shell/CTextConfig.h"
#include "shell/FileUtil.h"
#include "shell/HttpUtil.h"
#include "shell/TextUtil.h"

namespace {

void RegisterProxyTemplate() {
  // The static local makes the registration happen once, however many dialogs are constructed.
  static const bool registered = [] {
    DialogTemplate tmpl;
    tmpl.style = WS_POPUP;
    tmpl.ex_style = WS_EX_TOOLWINDOW;
    tmpl.cx = 0;
    tmpl.cy = 0;
    RegisterDialogTemplate(CproxyDlg::kTemplateId, tmpl);
    return true;
  }();
  (void)registered;
}

// The value becomes UTF-8 before it is escaped, so a non-ASCII character is escaped byte by byte;
// the result is widened again to fit the UTF-16 address.
CString Encoded(const CString& value) {
  const CStringA utf8(platform::Utf16ToUtf8(value.view()));
  const CStringA encoded = UrlEncode(utf8);
  return CString(platform::Utf8ToUtf16(encoded.view()));
}

CString ConfigFilePath() {
  return GetUserDataDir(GetConfigText(u"IDS_VERSION_BACKUP_PATH")) + u"config.dat";
}

}  // namespace

CString IntroducerName(const CString& source) {
  const size_t dot = source.view().rfind(u'.');
  if (dot == std::u16string_view::npos) return source;
  return CString(source.view().substr(0, dot));
}

CString BuildInstallReportUrl(const CString& site_host, const CString& introducer,
                              const CString& mac, const CString* setup) {
  CString url = site_host;
  url += u"/zhuang.aspx?introducer=";
  url += Encoded(introducer);
  url += u"&mac_dz=";
  url += Encoded(mac);
  // Null leaves the parameter out, while an empty setup name still adds it.
  if (setup != nullptr) {
    url += u"&setup=";
    url += Encoded(*setup);
  }
  return url;
}

BEGIN_MESSAGE_MAP(CproxyDlg, CDialog)
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_MESSAGE(CproxyDlg::kReportDoneMessage, OnReportDone)
END_MESSAGE_MAP()

CproxyDlg::CproxyDlg(CWnd* parent) : CproxyDlg(CommandLineArgs(), parent) {}

CproxyDlg::CproxyDlg(std::vector<CString> args, CWnd* parent)
    : CDialog(kTemplateId, parent), m_args(std::move(args)) {
  RegisterProxyTemplate();
}

// Covers a dialog that goes without OnDestroy having run; after OnDestroy the handle is null and
// this does nothing.
CproxyDlg::~CproxyDlg() { ReleaseSibling(); }

BOOL CproxyDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Never shown: no taskbar entry, no size.
  ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
  SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);

  const CString mac = GetMacAddressText();
  const CString introducer = m_args.size() > 1 ? IntroducerName(m_args[1]) : CString();
  const CString config = ConfigFilePath();
  WritePrivateProfileStringW(u"Proxy", u"name", introducer.GetString(), config.GetString());

  if (m_args.size() > 3) StartSiblingDownload(m_args[3]);

  const CString site_host = BuildSiteHost(GetSiteHostLabel(), GetConfiguredNetInterface());
  const CString* setup = nullptr;
  if (m_args.size() > 2) {
    // Points into m_args, which stays unchanged while the address is built.
    setup = &m_args[2];
    WritePrivateProfileStringW(u"Proxy", u"setup", setup->GetString(), config.GetString());
  }
  m_strReportUrl = BuildInstallReportUrl(site_host, introducer, mac, setup);
  StartReport();
  return TRUE;
}

void CproxyDlg::StartSiblingDownload(const CString& url) {
  WCHAR temp[MAX_PATH] = {};
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  // GetTempPathW returns 0 on failure and the size it needs when the buffer is too small, so both
  // cases leave here.
  if (length == 0 || length >= MAX_PATH) return;  // no safe folder: report only, then close
  const CString folder = CString(temp) + u"zelmo\\";
  if (!PathExists(folder)) CreateDirectoryW(folder.GetString(), nullptr);
  m_strSiblingFile = folder + u"Ombrix_setup.exe";
  m_hNotify = m_hWnd;
  m_hSibling = kyupdate_download_heavy_new(url.GetString(), m_strSiblingFile.GetString(),
                                           &CproxyDlg::OnSiblingProgress, this);
  // On this and the earlier return m_bDownloadPending is still false, so the report's outcome
  // alone closes the dialog.
  if (m_hSibling == nullptr) return;
  m_bDownloadPending = true;
  kyupdate_download_heavy_action(m_hSibling, KYUPDATE_ACTION_START);
  SetTimer(kDownloadTimerId, kDownloadTimerMs, nullptr);
}

void CproxyDlg::StartReport() {
  const HWND hwnd = m_hWnd;
  const CString url = m_strReportUrl;
  platform::Curl();  // set up here: never on the worker (see shell/HttpUtil.h)
  // One of the program's workers: the program's end asks it to stop (its fetch gives up then)
  // and joins it within the end's bound. It holds nothing of the dialog's: a post to a window
  // that is gone goes nowhere.
  const bool started = platform::StartWorkerThread([hwnd, url] {
    int fetches = 0;
    bool accepted = false;
    while (!accepted && fetches < kMaxReportFetches && !platform::WorkerThreadsEnding()) {
      ++fetches;
      CString answer = HttpGetString(url, kReportTimeoutMs);
      AnsiToUtf8(answer);
      // Only an answer with the leading number 1 ends the loop early; any other number uses up a
      // try and the next fetch follows at once. The outcome is posted even when the loop stops
      // because the workers are ending.
      accepted = ParseLeadingInt(answer.view()) == 1;
    }
    PostMessageW(hwnd, kReportDoneMessage, accepted ? 1 : 0, fetches);
  });
  if (started) {
    // Setting this after the worker has started is still in time: the outcome is a posted message,
    // which this thread handles only once it is back in its message loop.
    m_bReporting = true;
  } else {
    // No thread for the report: it is given up as after five unanswered fetches.
    PostMessageW(m_hWnd, kReportDoneMessage, 0, 0);
  }
}

void CproxyDlg::OnSiblingProgress(HANDLE, void* user, int percent) {
  // Other progress values are ignored. The close is posted, not sent, so the download thread never
  // waits for the UI thread, which may itself be waiting for that thread in ReleaseSibling.
  if (user != nullptr && percent == KYUPDATE_HEAVY_FINISHED) {
    PostMessageW(static_cast<CproxyDlg*>(user)->m_hNotify, WM_CLOSE, 0, 0);
  }
}

LRESULT CproxyDlg::OnReportDone(WPARAM, LPARAM) {
  m_bReporting = false;
  // A close that was held back during the report is repeated here, even with the download pending.
  // Otherwise a pending download keeps the dialog open until its callback or timer posts the
  // close.
  if (!m_bDownloadPending || m_bCloseRequested) PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
  return 0;
}

void CproxyDlg::OnTimer(UINT_PTR id) {
  if (id == kCloseTimerId) {
    PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
  } else if (id == kDownloadTimerId && ++m_nDownloadTicks > kDownloadTimerTicks) {
    m_nDownloadTicks = 0;
    PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
  }
  Default();
}

void CproxyDlg::OnClose() {
  if (m_bReporting) {  // the report's outcome closes the dialog
    m_bCloseRequested = true;
    // Returning without Default() is what keeps the window open; the request is remembered for
    // OnReportDone.
    return;
  }
  Default();
}

void CproxyDlg::OnDestroy() {
  KillTimer(kDownloadTimerId);
  ReleaseSibling();
  m_bReporting = false;
  CDialog::OnDestroy();
}

void CproxyDlg::ReleaseSibling() {
  if (m_hSibling == nullptr) return;
  // The stop waits for the download's thread, so no callback can reach the dialog after this.
  // Clearing the handle then makes a repeated call harmless.
  kyupdate_download_heavy_action(m_hSibling, KYUPDATE_ACTION_STOP);
  m_hSibling = nullptr;
  m_bDownloadPending = false;
}
