// CRoomWelcomePage: the "迎宾" page of the room administration dialog: the room's welcome text
// with its font and colour, edited while the page's own check box "迎宾设置" is on, stored in
// the room window's welcome field in the chat text format. The check box starts off and keeps
// its state while the page lives. The font bar reports by SendMessage (WM_ROOM_FONT_CHANGED),
// so the font record it points to is read during the call. The page talks to the room window
// g_CurrentRoomWnd only while it exists. UI thread only.
#pragma once

#include <array>

#include "platform/gdi/CGdiObject.h"
#include "room/chat/CFontWnd.h"
#include "ui/ButtonSkin.h"
#include "ui/CBaseRoomAdminPage.h"
#include "ui/CBitmapEx.h"
#include "ui/CRichEditEx.h"
#include "ui/CSkinButton.h"

class CChatRoomWnd;

class CRoomWelcomePage : public CBaseRoomAdminPage {
 public:
  static constexpr UINT kFontButtonId = 2601;
  static constexpr UINT kSaveButtonId = 2602;
  static constexpr UINT kEditId = 2603;
  static constexpr UINT kFontBarId = 2604;

  CRoomWelcomePage();
  ~CRoomWelcomePage() override;

  // Shows the room window's stored welcome text, with its font and colour, in the editor. A
  // stored text that does not decode, or decodes to nothing, leaves the editor as it was.
  void LoadWelcome();
  // 0 when the check box is off (nothing stored). Otherwise stores the editor's text, encoded
  // with the page's font and colour, as the room window's welcome text (when it exists) and
  // returns 1; an empty text is stored too.
  int SaveWelcome();

  bool WelcomeEnabled() const { return m_nWelcomeEnabled != 0; }
  const LOGFONTW& font_record() const { return m_font; }
  COLORREF text_colour() const { return m_colour; }
  const CRect& check_rect() const { return m_checkRect; }
  CRichEditEx& editor() { return m_edit; }
  CFontWnd& font_bar() { return m_fontBar; }

  void DrawContent(CDC* dc) override;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnFontButton();
  afx_msg void OnSaveButton();
  afx_msg LRESULT OnFontChanged(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

  static CChatRoomWnd* Room();
  // The font record with the colour as the editor's default format; the caret to the end.
  void ApplyColourFormat();

  CSkinButton m_btnFont;
  CSkinButton m_btnSave;
  CRichEditEx m_edit;
  CFontWnd m_fontBar;
  LOGFONTW m_font{};
  COLORREF m_colour = RGB(0, 0, 0);  // black until the font bar or a stored text sets one
  CRect m_checkRect;
  int m_nWelcomeEnabled = 0;
  std::array<ButtonSkin, 6> m_skins;
  CBitmapEx m_bmpCheck;
};
