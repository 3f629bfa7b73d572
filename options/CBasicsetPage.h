// CBasicsetPage: page 3 of the options dialog ("系统设置"). Painted check and radio marks:
// start with the system (the user's Run value and its desktop autostart entry, at once), log in
// automatically (into the lobby's settings on apply), the stream type for sending and for
// receiving (posted to the lobby at once) and private mics by hand (posted at once; 2 means
// not offered: drawn off and not clickable).
//
// UI thread only; the lobby's settings record outlives the page.
#pragma once

#include "options/COptionPage.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"

class CBasicsetPage : public COptionPage {
 public:
  // The hit rectangles, in this order.
  enum Hit {
    kAutoLogin,
    kStartRun,
    kManualMic,
    kSendAuto,
    kSendUdp,
    kSendTcp,
    kRecvAuto,
    kRecvUdp,
    kRecvTcp,
    kHitCount
  };

  CBasicsetPage();
  ~CBasicsetPage() override;

  void Refresh() override;
  // The auto-login mark into the lobby's settings; 0 without them.
  int Apply() override;

  const CRect& hit_rect(Hit hit) const { return m_hit[hit]; }
  int auto_login() const { return m_bAutoLogin; }
  int start_run() const { return m_bStartRun; }
  int send_type() const { return m_nSendType; }
  int recv_type() const { return m_nRecvType; }
  int manual_mic() const { return m_nManualMic; }

  // The Run key and the name of the program's value in it.
  static const char16_t kRunKey[];
  static CString RunValueName();

 protected:
  void DrawPage(CDC& dc, const CRect& client) override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

  void SetStartRun(bool on);
  void DrawCell(CDC* dc, const CBitmapEx& strip, const CRect& where, bool on);

  CString m_strSkinRoot;
  int m_bAutoLogin = 0;
  int m_bStartRun = 0;
  int m_nSendType = 0;
  int m_nRecvType = 0;
  int m_nManualMic = 0;
  CRect m_hit[kHitCount];
  ButtonSkin m_skin[15];
  CBitmapEx m_bmpCheck;
  CBitmapEx m_bmpRadio;
};
