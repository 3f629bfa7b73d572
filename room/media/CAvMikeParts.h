// CAvMikeParts: what the three mike windows (CAvPubMike, CAvPriMike, CAvActMike) have in
// common, held by each of them: the video child the decoder draws into, the toolbar, the
// level bar, the pop-out (public and private), the stored mike flag word, the layout and the
// shared steps of painting, the state change, the toggles, the pop-out and timer 100. The
// window classes keep what is their own (close, collapse, the number) and forward to this.
//
// Ownership: created and owned by its mike window (`host`), whose window must exist before
// CreateChildren; the children are destroyed with it. The controller is the room's and
// outlives the mike window. UI thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/gdi/CGdiObject.h"
#include "platform/gdi/geometry.h"
#include "platform/wnd/CWnd.h"
#include "ui/CBitmapEx.h"

class CAvMikeCtrl;
class CAvPopMike;
class CAvVideoWnd;
class CAVToolDlg;
class CAVWaveCtrl;
class CDC;

// Dialog templates 2000 (mike windows and pop-out: an empty pop-up of 163 x 90 dialog units)
// and 2001 (the toolbar, 203 x 46); registering twice is harmless.
void RegisterMikeDialogTemplates();
// The frame picture drawn in nine parts over `client`: its four quarter-size corners copied
// (keyed on magenta when `keyed_corners`), the edges stretched from its middle row and column,
// the centre from its middle pixel.
void PaintNinePartFrame(CDC* dc, HBITMAP frame, const RECT& client, bool keyed_corners);
// The background photo of a mike kind (1 public, 2 private, 3 acting) stretched over `area`.
void PaintMikePhoto(CDC* dc, int kind, const RECT& area);
// The capture library's preview follows a move or new parent of the preview window (only
// while there is an encoder).
void ResizePreviewVideo();
// "/skin/<name>" of the current skin, loaded through the bitmap pool; false when missing.
bool LoadMikeSkinBitmap(const WCHAR* name, CBitmap& bitmap);
// The caption text's colour shared by the mike windows and the pop-out.
constexpr COLORREF kMikeCaptionColour = RGB(33, 92, 134);
constexpr COLORREF kMikeOutlineColour = RGB(200, 223, 240);

class CAvMikeParts {
 public:
  enum Kind { kPublic = 1, kPrivate = 2, kActing = 3 };
  static constexpr UINT kChildId = 1000;
  static constexpr UINT kHoverTimer = 100;
  static constexpr UINT kHoverTimerMs = 300;
  // Button 1's three equal cells: normal, hovered, pressed.
  static constexpr UINT kButtonBitmapId = 2005;

  CAvMikeParts(int kind, CAvMikeCtrl* ctrl, CWnd* host);
  ~CAvMikeParts();
  CAvMikeParts(const CAvMikeParts&) = delete;
  CAvMikeParts& operator=(const CAvMikeParts&) = delete;

  // Makes the video child, the toolbar, the level bar and loads button 1's cells.
  void CreateChildren();
  // Destroys the children (the video child is deleted; the pop-out gives its source back).
  void DestroyChildren();
  void Layout(int width, int height);

  // The state change of the mike flag word `flags` (-1: the slot became free). Private mikes
  // pass their visibility; the others 1.
  void ApplyState(int flags, int visible);
  // Toolbar commands 2..4 and the pop-out (1) with the closing message (0x467).
  void ToggleVideo();
  void ToggleAudio();
  void Snapshot();
  void PopOut();
  // Runs toolbar command 1..4 through the steps above; false for any other command, which
  // the window handles itself (close or collapse).
  bool RunToolCommand(WPARAM command);
  void OnPopOutClosed();
  // Takes the source away from the pop-out and hides it (no-op without a pop-out).
  void ReleasePopOut();
  // Timer 100: toolbar placement and visibility, name hover. Returns whether the private or
  // acting window should start a caption drag (left button down low in the video area).
  bool OnHoverTimer();
  // Left button down on button 1 / name / elsewhere: the button that was hit (1 button, 2
  // name, 0 neither), with WM_AV_MIKE_BUTTON posted for 1 and 2 as the kind's rules say.
  int OnButtonDown(POINT point);
  void OnButtonUp();
  void OnMouseMove(POINT point);
  // The private and acting windows are dragged by their whole body: left button down runs
  // OnButtonDown and starts a caption drag unless button 1 or the video area was hit; timer
  // 100 runs OnHoverTimer and starts the drag it asks for.
  void OnDraggableButtonDown(POINT point);
  void OnDraggableHoverTimer();
  // A caption drag of the host from where the cursor is.
  void StartHostDrag() const;
  // The host's new client size: the layout, and the whole window painted again.
  void OnHostSize(int width, int height);
  // Levels from the engine for the level bar (null clears).
  void SetLevels(const int* levels);

  // Painting steps over the client area: the frame image in nine parts (magenta corners kept
  // transparent unless `opaque_corners`), the background photo, button 1 and the video
  // outline, the caption.
  void PaintFrame(CDC* dc, HBITMAP frame, bool opaque_corners) const;
  void PaintBackground(CDC* dc) const;
  void PaintButton(CDC* dc, int cell) const;
  void PaintVideoOutline(CDC* dc) const;
  // Measures and places the caption (kept for hover and clicks) and draws it.
  void PaintCaption(CDC* dc, const CString& text, COLORREF colour, int limit_margin);
  // The public and private windows' paint up to their own parts: white, the frame with its
  // corners keyed, the background, button 1 and the video outline, then button 1's state when
  // the slot has a user. Returns the controller in that case (the window adds its caption),
  // else null.
  CAvMikeCtrl* PaintSlotBody(CDC* dc, HBITMAP frame);

  // Acting mikes expand before showing video; called from ApplyState.
  std::function<void()> on_expand;

  int kind() const { return m_nKind; }
  CAvMikeCtrl* ctrl() const { return m_pCtrl; }
  int flags() const { return m_nFlags; }
  void set_flags(int flags) { m_nFlags = flags; }
  bool video_shown() const { return m_bVideoShown; }
  // Private mikes: the visibility given with the last state change.
  int visible() const { return m_nVisible; }
  bool has_user() const;
  bool own() const;
  // Show command 4 (show without activating) or 0 (hide) from the room: kept for the show
  // rules and applied to the host once its window exists.
  void ShowHost(int command);
  int show_command() const { return m_nShowCommand; }
  // A free slot, or one the room hid, stays hidden.
  bool HiddenByRules() const { return !has_user() || m_nShowCommand == SW_HIDE; }
  CAvVideoWnd* video() const { return m_pVideo.get(); }
  CAVToolDlg* toolbar() const { return m_pToolbar.get(); }
  CAVWaveCtrl* level_bar() const { return m_pLevel.get(); }
  CAvPopMike* popout() const { return m_pPopOut.get(); }
  bool popout_visible() const;
  // The window that shows this mike's video now: the preview window on the own mike, else the
  // video child.
  CWnd* VideoSource() const;
  const RECT& video_area() const { return m_rcVideo; }
  const RECT& button_rect() const { return m_rcButton; }
  const RECT& name_rect() const { return m_rcName; }
  int button_state() const { return m_nButtonState; }
  bool name_hover() const { return m_bNameHover; }
  // The host's back buffer, kept between paints: the level bar's shape changes with every
  // level, and each change repaints the part of the host it uncovers.
  CBitmap& paint_buffer() { return m_paintBuffer; }

 private:
  // Puts `source` on this window's video area with the level bar on it.
  void PlaceSource(CWnd* source);
  void LevelBarHome();
  void PostRoom(UINT message, WPARAM wparam, LPARAM lparam) const;
  void AskShow() const;

  int m_nKind;
  CAvMikeCtrl* m_pCtrl;
  CWnd* m_pHost;
  int m_nFlags = 0;
  int m_nVisible = 1;
  int m_nShowCommand = 0;
  bool m_bVideoShown = false;
  int m_nButtonState = 0;  // 0 normal, 1 hovered, 2 pressed
  bool m_bNameHover = false;
  std::unique_ptr<CAvVideoWnd> m_pVideo;
  std::unique_ptr<CAVToolDlg> m_pToolbar;
  std::unique_ptr<CAVWaveCtrl> m_pLevel;
  std::unique_ptr<CAvPopMike> m_pPopOut;
  CBitmap m_bmpButton;
  CBitmap m_paintBuffer;
  RECT m_rcVideo{};
  RECT m_rcButton{};
  RECT m_rcName{};
  RECT m_rcClient{};
};
