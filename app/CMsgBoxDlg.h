// CMsgBoxDlg: the client's skinned message box. A title, a text centred in the text area (on
// one line when it fits, else word-wrapped and centred vertically), one or two push buttons
// and, on request, the red underlined quick-upgrade link.
//
// Two uses:
// - modal, on the caller's stack for one DoModal: CMsgBoxDlg box(text, kind, topmost, parent,
//   280, 165); box.DoModal() returns kOk (OK button or the link) or kCancel (close button,
//   cancel button);
// - a modeless notice owned by a window (default constructor, Create with the owner as
//   parent): each ShowNotice shows it for eleven one-second ticks unless a button closes it
//   first; when it closes itself it posts its notify message (0, 0xFFFF) to the parent.
// Closing hides the modeless window; it lives until its owner destroys it. The box carries its
// title as its window text too, which the desktop shows. UI thread only.
#pragma once

#include "platform/base/CString.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/CSkinButton.h"

class CMsgBoxDlg : public CKtvBaseDlg {
 public:
  static constexpr UINT kCloseId = 2201;
  static constexpr UINT kOkId = 2202;
  static constexpr UINT kCancelId = 2203;
  static constexpr int kOneButton = 1;
  static constexpr int kTwoButtons = 2;
  static constexpr int kOk = 1;  // DoModal results
  static constexpr int kCancel = 2;
  static constexpr UINT_PTR kNoticeTimer = 30;
  static constexpr UINT kNoticeTickMs = 1000;
  static constexpr int kNoticeTicks = 10;  // the notice closes on the tick after these
  static constexpr LPARAM kNoticeClosedItself = 0xFFFF;

  // The fixed places of the box's elements, in client coordinates.
  static constexpr RECT kLinkRect = {100, 105, 180, 123};
  static constexpr int kButtonTop = 130;
  static constexpr int kButtonWidth = 70;
  static constexpr int kButtonHeight = 22;
  static constexpr int kOneButtonLeft = 105;
  static constexpr int kTwoButtonsOkLeft = 60;
  static constexpr int kTwoButtonsCancelLeft = 150;

  // The modeless notice: 300 x 165, one button, no text.
  CMsgBoxDlg();
  CMsgBoxDlg(const CString& text, int kind, BOOL topmost, CWnd* parent, int width, int height);
  ~CMsgBoxDlg() override;

  // Shows the modeless notice with `text`; `notify_message` goes to the parent when the notice
  // closes itself. Ignored for a null or empty text or while the window does not exist. A new
  // call restarts the eleven seconds.
  void ShowNotice(LPCWSTR text, UINT notify_message);
  // Shows the quick-upgrade link; set before DoModal.
  void SetLink(BOOL show) { m_bLink = show ? 1 : 0; }

  BOOL OnInitDialog() override;
  // Keys of a box: Enter presses the focused button (OK when the focus is on neither), Space
  // the same (a focused button takes it itself, pressed on the way down, clicked on the way
  // up), Escape closes it as Cancel does.
  BOOL PreTranslateMessage(MSG* msg) override;
  void DrawContent(CDC* dc) override;
  void OnTimerHook(UINT_PTR id) override;

  // Where a text of `text_height` rows of pixels goes when it is wrapped: centred vertically in
  // the text area (it may overflow the area evenly on both sides).
  static RECT WrappedTextRect(const RECT& area, int text_height);
  // The text area of a box of the given client rectangle.
  static RECT TextArea(const RECT& client);

  const CString& text() const { return m_strText; }
  int kind() const { return m_nKind; }
  int ticks() const { return m_nTicks; }
  bool link_hover() const { return m_bLinkHover != 0; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  afx_msg void OnOkButton();
  afx_msg void OnCancelButton();
  DECLARE_MESSAGE_MAP()

  void Close(int result);
  // The button that Enter presses: the focused OK or cancel button, else OK.
  UINT ChosenButton() const;
  void DrawMessage(CDC* dc, const RECT& client);
  void DrawLink(CDC* dc, const RECT& client);

  CString m_strText;
  int m_nKind = kOneButton;
  int m_bTopmost = 0;
  int m_bLink = 0;
  int m_bLinkHover = 0;
  UINT m_nNotifyMessage = 0;
  int m_nTicks = 0;

  CString m_strCaption;
  ButtonSkin m_skinFrame;
  ButtonSkin m_skinIcon;
  CBitmapEx m_bmpFrame;
  CBitmapEx m_bmpIcon;
  CSkinButton m_btnClose;
  CSkinButton m_btnOk;
  CSkinButton m_btnCancel;
};
