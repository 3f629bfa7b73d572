// COptionPage: the base of the options dialog's pages. The dialog creates every page as its
// child, hides them all, calls Refresh on the one it is about to show and Apply on each page
// that stores values when the user applies. A page reaches the dialog's copy of the user record,
// the lobby's settings and the lobby window through its parent; each of them is null when the
// page is not (yet) inside an options dialog, and the page then does nothing.
//
// A page draws its face in DrawPage, on a back buffer the size of the page that is already
// white. A page that has nothing to refresh or apply keeps the defaults. UI thread only.
#pragma once

#include "platform/gdi/CDC.h"
#include "platform/wnd/CWnd.h"

class COptionDlg;
struct LobbySettings;
struct OwnUser;

class COptionPage : public CWnd {
 public:
  COptionPage();
  ~COptionPage() override;

  // Creates the page as a visible child with an empty rectangle (the dialog places it).
  BOOL CreatePage(CWnd* parent, UINT id);

  // Reloads the page from the records before it is shown.
  virtual void Refresh() {}
  // Takes the page's values over: 1 when done (or nothing to do), 0 when not.
  virtual int Apply() { return 1; }

  // A line of explanation at the page's top right (empty: none), such as what the sliders of
  // a mixer page act on.
  void SetNote(const CString& note);
  const CString& note() const { return m_strNote; }
  // Where the note is drawn with `dc`'s font, in client coordinates: clear of the page's right
  // edge, which a dialog's frame may hide, by kNoteMargin.
  static constexpr int kNoteMargin = 16;
  CRect NoteRect(CDC& dc) const;

 protected:
  virtual void DrawPage(CDC& /*dc*/, const CRect& /*client*/) {}
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

  // Posts to the parent window, when there is one.
  void PostToParent(UINT message, WPARAM wparam, LPARAM lparam);
  COptionDlg* OptionDialog() const;
  OwnUser* UserRecord() const;
  LobbySettings* Settings() const;
  // The lobby window, or null when there is none.
  HWND LobbyWindow() const;

 private:
  CString m_strNote;
};
