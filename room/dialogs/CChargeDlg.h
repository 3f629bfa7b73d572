// CChargeDlg: the points exchange dialog "兑换" (294 x 200, template 22007). It shows the own
// points and the site's exchange rate text, takes the amount to exchange, checks that it is a
// whole number of at least 1000 and hands it, as typed, to the host window
// (WM_LOBBY_CHANGE_SCORE with a heap text the lobby frees); the site performs the exchange and
// decides whether the points suffice. A refused amount leaves the dialog open with a note.
//
// The room window creates it hidden and refreshes it with SetPoints on every opening. UI
// thread only.
#pragma once

#include <cstdint>

#include "platform/ctl/CEdit.h"
#include "ui/ButtonSkin.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CSkinButton.h"

class CChargeDlg : public CChatroomBaseDlg {
 public:
  static constexpr int kWidth = 294;
  static constexpr int kHeight = 200;
  static constexpr UINT kAmountId = 2401;
  static constexpr UINT kExchangeId = 2402;
  static constexpr UINT kCancelId = 2403;

  CChargeDlg();
  ~CChargeDlg() override;

  // Makes the dialog, hidden, with `parent` (the room window) as owner.
  BOOL Create(CWnd* parent);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // The own points (shown as the amount) and the window the exchange goes to; resets the note.
  void SetPoints(int64_t points, HWND host);

  const CString& Note() const { return m_strNote; }
  const CString& RateText() const { return m_strRate; }
  CEdit& amount_field() { return m_editAmount; }

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnExchange();
  afx_msg void OnCancelButton();
  DECLARE_MESSAGE_MAP()

 private:
  enum Record { kAmount, kExchange, kCancel, kRecordCount };

  void SetNote(UINT text_id);
  // Where the note is drawn, for repainting it alone.
  CRect NoteRect() const;

  CString m_strRate;
  CString m_strNote;
  int64_t m_nPoints = 0;
  HWND m_hHost = nullptr;
  ButtonSkin m_skin[kRecordCount];
  CEdit m_editAmount;
  CSkinButton m_btnExchange;
  CSkinButton m_btnCancel;
};
