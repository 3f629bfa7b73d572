// CFontWnd: the strip with which a user chooses the font of the text being written: bold,
// italic and underline buttons (1201-1203), a colour button (1204), a size list (1205, "9" to
// "20", height = number + 5) and a face list (1206, the installed families with Chinese
// names), and in styles 1 and 2 a close button (1207) and a frame.
//
// Every change goes to the owner window (the parent unless set before Create) as
// WM_ROOM_FONT_CHANGED, SENT: wParam 0 with a pointer to the bar's LOGFONTW (valid for the
// call only), or wParam 1 with the COLORREF. Cancelling the colour dialog sends nothing.
// UI thread only.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/wnd/CWnd.h"
#include "ui/ButtonSkin.h"
#include "ui/CComBoxEx.h"
#include "ui/CSkinButton.h"

class CFontWnd : public CWnd {
 public:
  static constexpr UINT kBoldId = 1201;
  static constexpr UINT kItalicId = 1202;
  static constexpr UINT kUnderlineId = 1203;
  static constexpr UINT kColorId = 1204;
  static constexpr UINT kSizeListId = 1205;
  static constexpr UINT kFaceListId = 1206;
  static constexpr UINT kCloseId = 1207;
  static constexpr int kSmallestSize = 9;
  static constexpr int kLargestSize = 20;
  static constexpr int kHeightOverSize = 5;

  CFontWnd();
  ~CFontWnd() override;

  // Creates the bar as a child of `parent` with an empty rectangle.
  BOOL Create(CWnd* parent, UINT id);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // Takes the font: the pushed look of bold (weight 700), italic and underline, and the size
  // and face entries that match (none selected where nothing matches).
  void SetFontInfo(const LOGFONTW& font);
  // 1 hides the size list (the face list takes its place); posts WM_SIZE.
  void SetLayout(int size_hidden);

  // Set by the embedding window before Create: 0 compact, 1 and 2 with close button and frame.
  int m_nStyle = 0;
  // Set by the embedding window; receives the notifications (the parent when null).
  CWnd* m_pOwner = nullptr;

  const LOGFONTW& font() const { return m_font; }
  int size_hidden() const { return m_nSizeHidden; }
  CComBoxEx& size_list() { return m_sizeList; }
  CComBoxEx& face_list() { return m_faceList; }
  CSkinButton& button(UINT id);

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnBold();
  afx_msg void OnItalic();
  afx_msg void OnUnderline();
  afx_msg void OnColor();
  afx_msg void OnSizeChange();
  afx_msg void OnFaceChange();
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()

 private:
  enum Record { kBold, kItalic, kUnderline, kColor, kSizeList, kFaceList, kClose, kRecordCount };

  void FillRecords();
  void FillFaceList();
  void NotifyFont();
  void NotifyColor(COLORREF colour);
  void ShowPushed(CSkinButton& button, Record record, bool pushed);

  CString m_strBase;
  LOGFONTW m_font{};
  int m_nSizeHidden = 0;
  ButtonSkin m_skin[kRecordCount];
  CSkinButton m_btnBold;
  CSkinButton m_btnItalic;
  CSkinButton m_btnUnderline;
  CSkinButton m_btnColor;
  CSkinButton m_btnClose;
  CComBoxEx m_sizeList;
  CComBoxEx m_faceList;
};
