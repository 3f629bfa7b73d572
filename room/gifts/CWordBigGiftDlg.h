// CWordBigGiftDlg: the world big-gift dialog. It shows the world props of the gift catalogue
// (items with flag bit 2) in its own gift grid, and spends the chosen one on a user of a
// platform of the network (511 with a count, 654, 655) or on a group of users in a room of a
// platform (653). The room opens it for a member with that member as the proposed target; it
// stays open after a send so the same prop can be sent again.
//
// The dialog holds copies of the world props and of the chosen prop, and sets the copy's count
// to what is sent, so the room's cost check and the cost line agree. Every target check forgets
// the previous verification and asks the room again (sent WM_ROOM_DIALOG_LOOKUP or
// WM_ROOM_ROOM_LOOKUP); an answer counts only while it is awaited for the id asked about, and a
// send goes to that verified id. Without a connection a send shows a failure note.
//
// Modeless on the skinned template, created hidden by the room, parent the room window. The
// room is reached through g_CurrentRoomWnd. UI thread only.
#pragma once

#include <array>
#include <vector>

#include "platform/ctl/CEdit.h"
#include "room/core/PlatformItem.h"
#include "room/gifts/CGiftPage.h"
#include "room/gifts/GiftItem.h"
#include "room/gifts/WorldTarget.h"
#include "ui/ButtonSkin.h"
#include "ui/CBitmapEx.h"
#include "ui/CChatroomBaseDlg.h"
#include "ui/CComBoxEx.h"
#include "ui/CSkinButton.h"

class CWordBigGiftDlg : public CChatroomBaseDlg {
 public:
  static constexpr int kWidth = 255;
  static constexpr int kHeight = 425;
  static constexpr UINT kGridId = 7401;
  static constexpr UINT kPlatformId = 7402;
  static constexpr UINT kCountId = 7403;
  static constexpr UINT kTargetId = 7405;
  static constexpr UINT kTextId = 7406;
  static constexpr UINT kSendId = 7407;
  static constexpr UINT kCancelId = 7408;
  static constexpr int kTextLimit = 20;
  static constexpr int kCountCap = 150;

  CWordBigGiftDlg();
  ~CWordBigGiftDlg() override;

  // Makes the dialog, hidden, on the skinned template with `parent` (the room window) as owner.
  BOOL Create(CWnd* parent);
  bool HasWindow() const { return m_hWnd != nullptr; }

  // Prepares the dialog for member `idText` (nickname `nick`) of room `room`: proposes the last
  // chosen prop (511 the first time). False, with a line in the chat, when there are no world
  // props; the room shows the dialog on true.
  bool CheckWorldProps(const CString& idText, const CString& nick, int64_t room);
  // The room's lookup answer: 0 found (text: the user's description, or the room's platform
  // code for a room), 1 not found. Ignored unless a lookup is awaited.
  void OnTargetCheck(int result, const CString& text);
  // Takes the world props of a freshly loaded catalogue (file order), replacing earlier ones.
  void SetWorldProps(const std::vector<GiftItem>& catalogue);
  void SetPlatforms(std::vector<PlatformItem> platforms);
  bool HasWorldProps() const { return !m_worldProps.empty(); }
  // The id of the target last asked about (decimal), empty when none; the room reads it.
  CString m_typedIdText;

  BOOL OnInitDialog() override;
  void DrawContent(CDC* dc) override;

  // State, for tests.
  const std::vector<GiftItem>& world_props() const { return m_worldProps; }
  const GiftItem& prop() const { return m_prop; }
  int chosen_id() const { return m_nChosenId; }
  const CString& note() const { return m_strNote; }
  // The note's colour: red for a refusal, green for a found target.
  COLORREF NoteColour() const;
  const WorldTarget& target() const { return m_target; }
  // The cost in units of 10,000 coins, and the spend the red cost line names.
  int64_t CostLine() const;
  CString CostText() const;
  CGiftPage& grid() { return m_grid; }
  CEdit& target_edit() { return m_targetEdit; }
  CEdit& text_edit() { return m_textEdit; }
  CComBoxEx& platform_box() { return m_platformCombo; }
  CComBoxEx& count_box() { return m_countCombo; }
  const CRect& option_rect(int k) const { return m_optionRects[static_cast<size_t>(k)]; }
  int group_option() const { return m_nOption; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg LRESULT OnUseItem(WPARAM wparam, LPARAM lparam);
  afx_msg void OnSend();
  afx_msg void OnCancelButton();
  afx_msg void OnTargetKillFocus();
  // Another platform chosen: its target is checked there at once, so the note names it.
  afx_msg void OnPlatformChange();
  afx_msg void OnCountChange();
  DECLARE_MESSAGE_MAP()

 private:
  int64_t CostCount() const;
  // A control's place: left and right margins from the client edges, top and bottom.
  struct Band {
    int left, top, right, bottom;
  };
  enum Place { kGrid, kPlatformBand, kTargetBand, kCountBand, kTextBand, kMissileTextBand };

  void ChooseProp();
  void CheckTarget();
  // The note of a lookup answer that counts.
  void ShowTargetAnswer(int result, const CString& text);
  void SetNote(const CString& note, bool error);
  CRect BandRect(const CRect& client, Place place) const;
  Place TargetPlace() const { return m_nChosenId == 653 ? kPlatformBand : kTargetBand; }
  Place TextPlace() const { return m_nChosenId == 511 ? kMissileTextBand : kTextBand; }

  std::vector<GiftItem> m_worldProps;
  CString m_strUserId;
  CString m_strRoomId;
  GiftItem m_prop;
  int m_nCount = 1;
  bool m_bErrorNote = false;
  int m_nOption = 0;
  std::array<CRect, 4> m_optionRects;
  std::array<Band, 6> m_bands{};
  ButtonSkin m_skinArrow;
  ButtonSkin m_skinButton;
  CGiftPage m_grid;
  CComBoxEx m_platformCombo;
  CComBoxEx m_countCombo;
  CEdit m_targetEdit;
  CEdit m_textEdit;
  CSkinButton m_btnSend;
  CSkinButton m_btnCancel;
  std::vector<PlatformItem> m_platforms;
  CBitmapEx m_bmpCheck;
  int m_nKind = 1;  // 0 a user, 1 a room
  WorldTarget m_target;
  CString m_strNote;
  // The note of the verified target, shown again once a send went out.
  CString m_strTargetNote;
  int m_nChosenId = -1;
};
