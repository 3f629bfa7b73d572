// CICBMdlg: one world-prop dialog. The room window keeps one per world prop (its mode is the
// prop's id, set by the room before the window is made): 511, 513, 654, 655, 1205 and 1206
// spend the prop on a user of a platform of the network, 653 on a group of users in a room of a
// platform, 2001 on a user of this room given by id.
//
// The dialog keeps its own copy of the prop it was given (never a pointer into the gift panel)
// and sets that copy's count to what is sent, so the room's cost check and the cost line agree.
// Leaving the target edit checks the id locally and asks the room (sent WM_ROOM_DIALOG_LOOKUP or
// WM_ROOM_ROOM_LOOKUP, the platform code valid for the call) to look it up; the answer comes
// back through OnTargetCheck and counts only while it is awaited for the id asked about. A
// send hands the prop to the room's gift senders and hides the dialog; without a connection it
// shows a failure note and keeps what the user typed.
//
// Modeless on the skinned template, created hidden by the room, parent the room window. The
// room is reached through g_CurrentRoomWnd. UI thread only.
#pragma once

#include <array>
#include <vector>

#include "platform/ctl/CEdit.h"
#include "room/core/PlatformItem.h"
#include "room/gifts/GiftItem.h"
#include "room/gifts/WorldTarget.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CComBoxEx.h"
#include "ui/CSkinButton.h"

class CChatRoomWnd;

class CICBMdlg : public CChatroomBaseDlg {
 public:
  static constexpr int kWidth = 250;
  static constexpr int kHeight = 280;
  static constexpr int kShortHeight = 198;  // mode 2001
  static constexpr UINT kSendId = 7001;
  static constexpr UINT kCancelId = 7002;
  static constexpr UINT kPlatformId = 7003;
  static constexpr UINT kTargetId = 7004;
  static constexpr UINT kTextId = 7005;
  static constexpr UINT kCountId = 3502;
  // Greetings are announced as at most 20 characters.
  static constexpr int kTextLimit = 20;
  // The count cap handed to the room's sender with the record's own count.
  static constexpr int kCountCap = 150;

  CICBMdlg();
  ~CICBMdlg() override;

  // Makes the dialog, hidden, on the skinned template with `parent` (the room window) as owner.
  BOOL Create(CWnd* parent);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // The prop id this dialog spends (511, 653, 654, 2001, 655, 1205, 1206, 513).
  int m_nPropId = 0;
  // Takes a copy of the prop about to be spent; the room shows the dialog afterwards.
  void SetProp(const GiftItem& item, int id);
  // The room's lookup answer: 0 found (text: the user's description, or the room's platform
  // code in mode 653), 1 not found. Ignored unless a lookup is awaited.
  void OnTargetCheck(int result, const CString& text);
  // Replaces the platform list and the platform box's entries; selects the first.
  void SetPlatforms(std::vector<PlatformItem> platforms);
  // The id of the target last asked about (decimal), empty when none; the room reads it to
  // build the lookup and to match its answer.
  CString m_typedIdText;

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;

  // State, for the room and tests.
  const GiftItem& prop() const { return m_prop; }
  const CString& note() const { return m_strNote; }
  COLORREF note_colour() const;
  const WorldTarget& target() const { return m_target; }
  int group_option() const { return m_nGroupOption; }
  // The cost in units of 10,000 coins, and the spend the red cost line names.
  int64_t CostLine() const;
  CString CostText() const;
  CEdit& target_edit() { return m_targetEdit; }
  CEdit& text_edit() { return m_textEdit; }
  CComBoxEx& platform_box() { return m_platformCombo; }
  CComBoxEx& count_box() { return m_countCombo; }
  const CRect& option_rect(int k) const { return m_optionRects[static_cast<size_t>(k)]; }

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnClose();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnSend();
  afx_msg void OnCancelButton();
  afx_msg void OnTargetKillFocus();
  // Another platform chosen: its target is checked there at once, so the note names it.
  afx_msg void OnPlatformChange();
  afx_msg void OnCountChange();
  DECLARE_MESSAGE_MAP()

 private:
  int64_t CostCount() const;
  enum Record {
    kPlatform,
    kTarget,
    kText,
    kCount,
    kSend,
    kCancel,
    kArrow,
    kCheck,
    kOption1,
    kRecordCount = kOption1 + 4
  };

  bool IsPlatformUserMode() const;
  void FillRecords();
  void CheckTarget();
  void ShowTargetAnswer(int result, bool named, const CString& text);
  // A refusal is drawn apart from a confirmation (NoteColour).
  void SetNote(const CString& note, bool refusal);
  void EmptyEdits();
  CString ComboText(CComBoxEx& combo) const;
  CString EditText(CEdit& edit) const;

  GiftItem m_prop;
  WorldTarget m_target;
  CString m_strNote;
  bool m_bRefusalNote = false;
  int m_nGroupOption = 1;
  std::vector<PlatformItem> m_platforms;
  std::array<CRect, 4> m_optionRects;
  std::array<ButtonSkin, kRecordCount> m_skin;
  CSkinButton m_btnSend;
  CSkinButton m_btnCancel;
  CComBoxEx m_platformCombo;
  CEdit m_targetEdit;
  CEdit m_textEdit;
  CComBoxEx m_countCombo;
  CBitmapEx m_bmpCheck;
};
