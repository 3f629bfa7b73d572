// CAvPubMike: the window of one of the room's three public mike slots, a child window of the
// room. It frames the slot's video (drawn by the decoder into its video child), shows the
// public background photo while there is no video, names the user, shows the slot's public
// number, carries a level bar and a hover toolbar, and turns the mike flag word the room
// applies (SetState) into visible windows and play/pause requests; on the user's own mike it
// asks the room to start the camera and the microphone. Its video can be popped out.
//
// Ownership: created by the slot's controller (CAvMikeCtrl::CreateWindows), which deletes it;
// the controller outlives it. UI thread only.
#pragma once

#include <memory>

#include "platform/gdi/CGdiObject.h"
#include "platform/wnd/CWnd.h"
#include "room/media/CAvMikeParts.h"
#include "ui/CBitmapEx.h"

class CAvMikeCtrl;

class CAvPubMike : public CWnd {
 public:
  static constexpr int kMaxPublicValue = 9999;

  explicit CAvPubMike(CAvMikeCtrl* ctrl);
  ~CAvPubMike() override;

  // A visible child of `parent` with id 1000.
  BOOL Create(CWnd* parent);

  // The state change (flags -1: the slot became free); `visible` is not used.
  void SetState(int flags, int visible = 1);
  int GetState() const { return m_parts.flags(); }
  // The number in the bottom band; values above 9999 show (and are kept) as 9999.
  void SetPublicValue(int value);
  int GetPublicValue() const { return m_nPublicValue; }
  void SetLevels(const int* levels) { m_parts.SetLevels(levels); }

  CAvMikeParts& parts() { return m_parts; }
  const RECT& number_rect() const { return m_rcNumber; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg LRESULT OnToolCommand(WPARAM command, LPARAM toolbar);
  afx_msg LRESULT OnPopOutClosed(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  CAvMikeParts m_parts;
  int m_nPublicValue = 0;
  RECT m_rcNumber{};
  CBitmapEx m_bmpFrame;
  CBitmapEx m_bmpColor;
  CFont m_fontNumber;
};
