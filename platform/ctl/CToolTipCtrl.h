// CToolTipCtrl: the class-library wrapper of a tooltip control, and the record the control
// keeps (tools, texts, active flag, relayed messages) for tests and for code that asks whether
// a tip is up. UI thread only.
#pragma once

#include <vector>

#include "platform/ctl/controls.h"
#include "platform/wnd/CWnd.h"

namespace platform::ctl {

struct ToolTipRecord {
  struct ToolText {
    HWND hwnd;     // the tool's window (TTF_IDISHWND: the parent given at AddTool)
    UINT_PTR id;   // the tool id (TTF_IDISHWND: the tool window's handle)
    CString text;  // empty for LPSTR_TEXTCALLBACK
  };
  bool active = true;
  std::vector<ToolText> tools;
  int relayed = 0;             // TTM_RELAYEVENT count
  UINT last_relayed = 0;       // message of the last relayed MSG
  int updates = 0;             // TTM_UPDATE count
  HWND hot_tool = nullptr;     // the tool window the mouse was last relayed over while active
  int max_width = -1;
  struct {
    int initial = 500, autopop = 5000, reshow = 100;
  } delays;
  COLORREF back_colour = 0;
  COLORREF text_colour = 0;
  bool back_colour_set = false;  // else the usual pale tip colours
  bool text_colour_set = false;
  CString shown_text;  // the text of the tip shown on the desktop, empty while none shows
};

// The record of a tooltip window, or null when the window is not a tooltip.
const ToolTipRecord* GetToolTipRecord(HWND tooltip);

}  // namespace platform::ctl

class CToolTipCtrl : public CWnd {
 public:
  CToolTipCtrl() = default;
  ~CToolTipCtrl() override = default;

  // A hidden popup owned by the parent's top-level window.
  BOOL Create(CWnd* parent, DWORD style = 0);

  // A tool for the whole window (rect null and id 0: TTF_IDISHWND) or for a rectangle of it.
  BOOL AddTool(CWnd* wnd, LPCTSTR text = LPSTR_TEXTCALLBACKW, LPCRECT rect = nullptr, UINT_PTR id = 0);
  void DelTool(CWnd* wnd, UINT_PTR id = 0);
  void UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR id = 0);
  void GetText(CString& text, CWnd* wnd, UINT_PTR id = 0) const;
  int GetToolCount() const;
  void RelayEvent(LPMSG msg);
  void Activate(BOOL activate);
  void Update();
  void Pop();
  int SetMaxTipWidth(int width);
  void SetDelayTime(UINT delay);
  void SetDelayTime(DWORD which, int delay);
  int GetDelayTime(DWORD which) const;
  void SetTipBkColor(COLORREF colour);
  void SetTipTextColor(COLORREF colour);

 private:
  static void FillToolInfo(TOOLINFOW& ti, CWnd* wnd, UINT_PTR id);
};
