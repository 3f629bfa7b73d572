// CproxyDlg: the invisible dialog the program runs instead of its main window when its setup
// starts it with arguments. It records who introduced the installation (and the setup's name)
// in config.dat, reports the installation to the site together with this computer's MAC
// address, optionally fetches the setup of a sibling product, and closes.
//
// Arguments, argv[0] included: [1] the introducer source (its text before the last "." is the
// introducer name), [2] the setup name, [3] the address of the sibling product's setup. The
// sibling setup is only downloaded, into the per-user temporary folder; nothing runs it.
//
// The dialog closes when the report is done and no sibling download is pending, when the
// sibling download has finished, or after about 100 seconds of waiting for it (51 ticks of
// timer 101); a close asked for while the report still runs waits for the report.
//
// Threads: the report (at most five fetches of at most 10 seconds each) runs on one of the
// program's workers (platform/base/worker_threads.h), which holds nothing of the dialog's and
// only posts its outcome to the dialog's handle; the dialog never waits for it, and the
// program's end stops it in its fetch and joins it within the end's bound. The sibling
// download's callback runs on the update library's download thread and only posts WM_CLOSE;
// the download is released (action 2, which waits for its thread) when the window is destroyed,
// so it does not outlive the object. Everything else: UI thread only.
#pragma once

#include <vector>

#include "platform/base/CString.h"
#include "platform/base/kernel_object.h"
#include "platform/base/win_handles.h"
#include "platform/wnd/CDialog.h"

// The introducer name of an introducer source: the text before its last ".", or the whole
// text when it has none ("x.y.exe" -> "x.y").
CString IntroducerName(const CString& source);

// site host + "/zhuang.aspx?introducer=<name>&mac_dz=<mac>[&setup=<setup>]", every value
// percent-encoded as UTF-8; the setup part only when `setup` is given.
CString BuildInstallReportUrl(const CString& site_host, const CString& introducer,
                              const CString& mac, const CString* setup);

class CproxyDlg : public CDialog {
 public:
  static constexpr UINT kTemplateId = 10102;
  // Posted by the report worker: wParam 1 when the site answered "1", lParam the fetch count.
  static constexpr UINT kReportDoneMessage = WM_APP + 0x126;
  static constexpr UINT_PTR kCloseTimerId = 100;
  static constexpr UINT_PTR kDownloadTimerId = 101;
  static constexpr UINT kDownloadTimerMs = 2000;
  static constexpr int kDownloadTimerTicks = 50;  // closes on the tick after this many
  static constexpr int kMaxReportFetches = 5;
  static constexpr long kReportTimeoutMs = 10000;

  // With the process's own arguments.
  explicit CproxyDlg(CWnd* parent = nullptr);
  CproxyDlg(std::vector<CString> args, CWnd* parent = nullptr);
  ~CproxyDlg() override;

  BOOL OnInitDialog() override;

  const CString& report_url() const { return m_strReportUrl; }
  // The file the sibling setup is downloaded into; empty when there is none.
  const CString& sibling_file() const { return m_strSiblingFile; }

 protected:
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg LRESULT OnReportDone(WPARAM accepted, LPARAM fetches);
  DECLARE_MESSAGE_MAP()

 private:
  static void OnSiblingProgress(HANDLE download, void* user, int percent);
  void StartSiblingDownload(const CString& url);
  void StartReport();
  void ReleaseSibling();

  std::vector<CString> m_args;
  CString m_strReportUrl;
  CString m_strSiblingFile;
  bool m_bDownloadPending = false;
  HANDLE m_hSibling = nullptr;
  HWND m_hNotify = nullptr;  // set before the sibling download starts, never changed after
  int m_nDownloadTicks = 0;
  bool m_bReporting = false;
  bool m_bCloseRequested = false;
};
