// CLuckWnd: the luck strip, a slim popup (520 x 25 as the room places it) over the room window
// that shows one luck message at a time ("1. who 送出prop后行得到rate倍奖金共计coins币!") with up
// and down buttons (10021, 10022) to page through the messages of the visit. Each new message shows
// the strip without activating it and restarts the 30 s hide timer (101); a message marked
// `bigWin` shakes the strip through 28 offsets (timer 102: 20 ms, then 10 ms steps) back to
// where it was; a new one during a shake does not restart it.
//
// The strip draws the texts as plain text, so the room hands them over unescaped. It keeps the
// newest kMaxEntries messages (the index on show moves with them). The room creates it hidden
// with itself as parent and destroys it with itself. UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/base/CString.h"
#include "platform/ctl/CToolTipCtrl.h"
#include "ui/CBitmapEx.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CSkinButton.h"

// One lucky-gift payout for the strip. Texts are kept as received.
struct LuckMessage {
  CString who;            // "nick(id)" of the lucky user, or "神秘嘉宾"
  CString propName;       // the prop that was sent
  CString rate;           // the pay-out multiple, decimal text
  CString coin;           // the total pay-out in coins, decimal text
  int32_t bigWin = 0;     // 1: the strip shakes for this message
  CWnd* owner = nullptr;  // the room window that made it; not read by the strip
};

class CLuckWnd : public CChatroomBaseDlg {
 public:
  static constexpr int kWidth = 522;
  static constexpr int kHeight = 30;
  static constexpr UINT kUpId = 10021;
  static constexpr UINT kDownId = 10022;
  static constexpr UINT_PTR kHideTimer = 101;
  static constexpr UINT_PTR kShakeTimer = 102;
  static constexpr UINT kHideMs = 30000;
  static constexpr UINT kShakeStartMs = 20;
  static constexpr UINT kShakeStepMs = 10;
  static constexpr size_t kMaxEntries = 1000;

  CLuckWnd();
  ~CLuckWnd() override;

  // Makes the strip, hidden, on the empty skinned template with `parent` as owner.
  BOOL Create(CWnd* parent);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // Shows the new message (the strip appears without taking the focus) and keeps it up for
  // 30 s from now.
  void AddLuckMessage(LuckMessage message);
  // Hides the strip without messages; otherwise shows it when `allowed` (the room's host is
  // not minimised) and it has not hidden itself since its last message or click. 1.
  int ShowIfAny(int allowed);

  // The current message's two texts as drawn: "n. who" (who cut to 5 characters and "..."
  // from 6 on) and the pay-out sentence. Empty without messages.
  CString LeadText() const;
  CString BodyText() const;
  // The tooltip text for a mouse x over the strip: "who(" over the lead, else empty.
  CString TooltipTextAt(int x) const;

  int current_index() const { return m_nCurrent; }
  size_t entry_count() const { return m_entries.size(); }
  const LuckMessage& entry(size_t i) const { return m_entries[i]; }
  bool enabled() const { return m_bEnabled != 0; }
  int shake_step() const { return m_nShakeStep; }
  HWND tooltip_window() const { return m_toolTip.m_hWnd; }
  static const std::vector<POINT>& ShakeOffsets();

  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnDestroy();
  afx_msg void OnUp();
  afx_msg void OnDown();
  DECLARE_MESSAGE_MAP()

 private:
  void StartShake();
  void ShakeStep();
  void Relay(UINT message, UINT flags, CPoint point);
  void PageClicked();

  CBitmapEx m_bmpBack;
  CString m_strBaseDir;
  int m_nCurrent = 0;
  std::deque<LuckMessage> m_entries;
  POINT m_ptRest{0, 0};
  int m_nShakeStep = 0;
  RECT m_rcScreen{};
  CSkinButton m_btnUp;
  CSkinButton m_btnDown;
  CToolTipCtrl m_toolTip;
  HFONT m_hFont = nullptr;
  int m_bEnabled = 0;
};
