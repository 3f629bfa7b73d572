// CHtmlCtrl: the HTML view used as an ordinary child control (chat views, notice and
// broadcast views, embedded site pages). Owners write HTML fragments into it and set its
// public flags; links whose address carries a command word after its "?" are reported to the
// parent instead of being followed.
//
// A clicked link never takes a written document (a chat log, a notice view) anywhere: the owner
// gets its command or nothing, and the log stays. A page the owner loaded keeps its links
// within the kinds of page it may show: from a web page to web pages, from a page of the
// program's own files to its files or to web pages; never from a web page to a local file.
// The owner's own Navigate2 calls are not limited.
//
// Messages posted to the parent (the window GetParent gives at the time):
//   WM_HTML_COMMAND (WM_USER+30): wParam = index of the command word (HtmlCommandWord),
//     lParam = the command text: the address after its "?" up to and including its last "&".
//   WM_ROOM_BROADCAST_LINK (WM_USER+31): a right click on a "userid=" (wParam 0) or
//     "broomid=" (wParam 1) link; lParam = the command text.
//   WM_COMMAND from OnPageCommand.
// The command text travels with the message: it is a heap copy made by NewHtmlMessageText
// and the receiver owns it, reads it (HtmlMessageText) and frees it (FreeHtmlMessageText) when
// it handles the message, so a text is never overwritten or freed before it is read.
//
// Ownership: the object is a member of its owner and outlives its window (PostNcDestroy does
// nothing); the command table is not owned. UI thread only.
#pragma once

#include "platform/ctl/html/CHtmlView.h"

constexpr UINT WM_HTML_COMMAND = WM_USER + 30;         // 0x41E
constexpr UINT WM_ROOM_BROADCAST_LINK = WM_USER + 31;  // 0x41F
constexpr UINT ID_EDIT_COPY = 0xE122;

struct HtmlCommandEntry {
  const WCHAR* name;  // null ends a table
  uint32_t id;
};

// The command words and their indexes (wParam of WM_HTML_COMMAND); index 18 is not used.
// The index of the word that starts `text` (letter case ignored), or -1.
int HtmlCommandWord(const CString& text);
// The command text of an address: after the first "?" up to and including the last "&";
// empty when either is missing or the last "&" stands before the "?".
CString CutHtmlCommandText(const CString& address);

// The lParam of a posted command text: a heap copy owned by the message.
LPARAM NewHtmlMessageText(const CString& text);
const WCHAR* HtmlMessageText(LPARAM lparam);  // the characters (never null)
void FreeHtmlMessageText(LPARAM lparam);
// The queue's freer of a posted message whose lParam is such a text
// (platform/wnd/posted_records.h).
void FreeQueuedHtmlMessageText(UINT message, WPARAM wparam, LPARAM lparam);

class CHtmlCtrl : public CHtmlView {
 public:
  CHtmlCtrl();
  ~CHtmlCtrl() override;

  // Creates the view (no class or window name) and shows "about:blank". The site's pictures that
  // written lines name are asked for at HtmlView::kWrittenPicturesPerSecond new addresses a second.
  BOOL CreateControl(const RECT& rect, CWnd* parent, UINT id,
                     DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                     void* context = nullptr);
  // Appends to the document; nothing at all while the browser is absent. Ends with
  // ScrollToEnd when m_bAutoScroll is set and HideScrollBar when m_bHideScrollBar is set.
  void WriteHtml(const CString& html);
  // The same for a line of a log: its first write, after which DropOldestLines can drop it.
  void WriteLine(const CString& html);
  // Drops the oldest `count` lines written with WriteLine in place (the rest are not parsed or
  // laid out again). False when the browser is absent or the lines cannot be cut off (an
  // element left open across them): nothing is dropped then.
  bool DropOldestLines(size_t count);
  // The lines written with WriteLine since the document was last emptied.
  size_t line_count() const { return m_pBrowserApp ? m_pBrowserApp->line_count() : 0; }
  // The HTML of line `line` (0 the oldest) as written, up to the next line; empty past the last
  // or while the browser is absent.
  CString LineHtml(size_t line) const {
    return m_pBrowserApp ? m_pBrowserApp->LineSource(line) : CString();
  }
  // The bytes of HTML (UTF-8) the lines from `line` (0 the oldest) to the last hold.
  size_t LinesBytes(size_t line) const {
    return m_pBrowserApp ? m_pBrowserApp->LinesBytes(line) : 0;
  }
  // The bytes of pixels of the pictures the view keeps decoded; 0 while the browser is absent.
  size_t ImageBytes() const { return m_pBrowserApp ? m_pBrowserApp->image_bytes() : 0; }
  // Whether every element written so far is closed.
  bool AllClosed() const { return m_pBrowserApp && m_pBrowserApp->all_closed(); }
  // A new empty document.
  void Clear();
  void ScrollToEnd();
  void HideScrollBar();
  // Posts WM_COMMAND (id, 0) to the parent for every table entry named `name` (case ignored).
  virtual void OnPageCommand(LPCTSTR name);

  BOOL PreTranslateMessage(MSG* msg) override;
  void PostNcDestroy() override;
  void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR target_frame, LPCTSTR headers,
                         BOOL* cancel) override;
  HRESULT OnShowContextMenu(DWORD kind, LPPOINT screen_point, void* command_target,
                            void* reserved) override;
  HRESULT OnGetHostInfo(void* info) override;
  void OnDocumentComplete(LPCTSTR url) override;

  int m_bHideContextMenu = 1;
  int m_bHideScrollBar = 0;
  int m_bAutoScroll = 0;
  const HtmlCommandEntry* m_pCommandTable = nullptr;
  CString m_strCommand;

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg int OnMouseActivate(CWnd* top, UINT hit, UINT message);
  afx_msg void OnDestroy();
  afx_msg void OnEditCopy();
  DECLARE_MESSAGE_MAP()

 private:
  // Posts `message` with a copy of m_strCommand; the copy is freed here when posting fails.
  void PostCommandText(UINT message, WPARAM wparam);
  // Cuts the command text of `address`, and posts WM_HTML_COMMAND when it starts with a
  // command word. True when posted (the navigation is then cancelled).
  bool ReportCommand(const CString& address);
};
