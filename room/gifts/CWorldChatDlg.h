// CWorldChatDlg: the paid short message ("短信") to one user of any platform of the network,
// written with its own font, colour and emoticons. Leaving the target edit (or opening it for
// a fixed user) asks the room to look the user up (sent WM_ROOM_WORLD_LOOKUP, the platform
// code valid for the call); the answer, which counts only while it is awaited for the id asked
// about, tells whether the user is online. A send hands the encoded text to the room's short
// message sender for the verified id; the dialog empties and hides only when the sender took
// it, and without a connection it shows a failure note and keeps the text.
//
// Modeless on the skinned template, created hidden by the room, parent the room window; it owns
// its font bar and emoticon picker. WM_FACE_MAP (sent) is passed on to the picker. The room is
// reached through g_CurrentRoomWnd. UI thread only.
#pragma once

#include <array>
#include <vector>

#include "platform/ctl/CEdit.h"
#include "platform/gdi/gdi.h"
#include "room/chat/CFontWnd.h"
#include "room/chat/CToolFaceDlg.h"
#include "room/core/PlatformItem.h"
#include "room/gifts/WorldTarget.h"
#include "ui/ButtonSkin.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CComBoxEx.h"
#include "ui/CRichEditEx.h"
#include "ui/CSkinButton.h"

class CWorldChatDlg : public CChatroomBaseDlg {
 public:
  static constexpr int kWidth = 250;
  static constexpr int kHeight = 280;
  static constexpr UINT kPlatformId = 7101;
  static constexpr UINT kFontBarId = 7102;
  static constexpr UINT kTargetId = 7103;
  static constexpr UINT kEditorId = 7104;
  static constexpr UINT kFaceButtonId = 7105;
  static constexpr UINT kFontButtonId = 7106;
  static constexpr UINT kSendId = 7107;
  // The cost shown when the site names none.
  static constexpr int64_t kDefaultCost = 1000;

  CWorldChatDlg();
  ~CWorldChatDlg() override;

  // Makes the dialog, hidden, on the skinned template with `parent` (the room window) as owner.
  BOOL Create(CWnd* parent);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // Opens for user `idText`: editable non-zero lets the user change the target and platform;
  // zero fixes them and asks the room at once.
  void SetTargetUser(const CString& idText, int editable);
  void SetPlatforms(std::vector<PlatformItem> platforms);
  // The room's answer: 0 found (the user's nickname and whether online), 1 not found. Ignored
  // unless a lookup is awaited.
  void OnOnlineCheck(int result, const CString& nick, int online);
  // The id of the user last asked about (decimal), empty when none; the room reads it.
  CString m_typedIdText;
  // The nickname of the last online answer, plain text.
  CString m_targetNick;

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;

  // State, for tests.
  const CString& note() const { return m_strNote; }
  COLORREF note_colour() const;
  const WorldTarget& target() const { return m_target; }
  const LOGFONTW& chat_font() const { return m_chatFont; }
  COLORREF text_colour() const { return m_crText; }
  int64_t Cost() const;
  CEdit& target_edit() { return m_targetEdit; }
  CRichEditEx& editor() { return m_editor; }
  CComBoxEx& platform_box() { return m_platformCombo; }
  CFontWnd& font_bar() { return m_fontBar; }
  CToolFaceDlg& picker() { return m_faceDlg; }

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg LRESULT OnItemChosen(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnFaceMap(WPARAM wparam, LPARAM lparam);
  afx_msg void OnFaceButton();
  afx_msg void OnFontButton();
  afx_msg void OnSend();
  afx_msg void OnTargetKillFocus();
  // Another platform chosen: its target is checked there at once, so the note names it.
  afx_msg void OnPlatformChange();
  DECLARE_MESSAGE_MAP()

 private:
  enum Record { kPlatform, kTarget, kEditor, kFace, kFont, kSend, kArrow, kFontBar, kRecordCount };

  void CheckTarget();
  // Asks the room about `id` on the platform the box names; a note when it names none.
  void AskRoom(int64_t id);
  // A refusal is drawn apart from a confirmation (NoteColour).
  void SetNote(const CString& note, bool refusal);
  void ApplyColour();

  std::vector<PlatformItem> m_platforms;
  LOGFONTW m_chatFont{};
  WorldTarget m_target;
  CString m_strNote;
  bool m_bRefusalNote = false;
  COLORREF m_crText = 0;
  std::array<ButtonSkin, kRecordCount> m_skin;
  CComBoxEx m_platformCombo;
  CFontWnd m_fontBar;
  CEdit m_targetEdit;
  CRichEditEx m_editor;
  CSkinButton m_btnFace;
  CSkinButton m_btnFont;
  CSkinButton m_btnSend;
  CToolFaceDlg m_faceDlg;
};
