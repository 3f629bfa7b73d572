// CHyperlinkStatic: a static text shown as a link (underlined, blue) whose click hands its
// target to the parent window as WM_HYPERLINK_CLICK. While the target is empty it is plain
// text. The underlined font is derived from the base font the owner sets; before that nothing
// is measured, so the hand cursor and clicks do not work. UI thread only.
#pragma once

#include "platform/ctl/CStatic.h"
#include "platform/gdi/CGdiObject.h"

// Posted to the parent: wParam = the control's window, lParam = a copy of the target's
// characters that belongs to the message: the receiver reads it and frees it with
// TakeHyperlinkTarget (or ReleaseHyperlinkTarget), so the control may change or die meanwhile.
constexpr UINT WM_HYPERLINK_CLICK = WM_USER + 10;

// Returns the text of a WM_HYPERLINK_CLICK lParam and frees it. Null gives an empty string.
CString TakeHyperlinkTarget(LPARAM lparam);
void ReleaseHyperlinkTarget(LPARAM lparam);

class CHyperlinkStatic : public CStatic {
 public:
  CHyperlinkStatic();
  ~CHyperlinkStatic() override;

  void SetText(LPCTSTR text);
  void SetUrl(LPCTSTR target);
  // The font the link font is made from (not owned).
  void SetBaseFont(HFONT font) { m_hBaseFont = font; }
  const CString& GetText() const { return m_strText; }
  const CString& GetUrl() const { return m_strUrl; }
  CSize GetTextSize() const { return CSize(m_nTextWidth, m_nTextHeight); }

  COLORREF m_clrText = RGB(0, 0, 255);

  void PreSubclassWindow() override;

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg LRESULT OnMouseLeave(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

  void Measure();
  bool InText(CPoint point) const;

  CString m_strText;
  CString m_strUrl;
  HFONT m_hBaseFont = nullptr;
  CFont m_LinkFont;
  int m_nTextWidth = 0;
  int m_nTextHeight = 0;
  int m_bFontMade = 0;
  int m_bTracking = 0;
  int m_bMeasured = 0;
  HCURSOR m_hHand = nullptr;
  HCURSOR m_hArrow = nullptr;
};
