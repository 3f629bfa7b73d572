/*
 * Applies a mike's flag word to the windows that show it and keeps their layout, hover state and
 * painting in step. ApplyState is the centre: it shows, hides or reparents the video source and
 * the level bar, then stores the new word. The toggles only change the stored word and post the
 * wanted state to the room, so the windows change when a new word arrives through ApplyState. The
 * video source belongs either to the host or to the pop-out. The level bar rides on the source
 * while that is on the host and returns to the host when the source is popped out or hidden.
 */
#include "room/media/CAvMikeParts.h"

#include <algorithm>

#include "platform/ctl/resource.h"
#include "platform/wnd/CDialog.h"
#include "platform/wnd/input.h"
#include "room/core/RoomMessages.h"
#include "room/media/AvMedia.h"
#include "room/media/CAVToolDlg.h"
#include "room/media/CAVWaveCtrl.h"
#include "room/media/CAvMikeCtrl.h"
#include "room/media/CAvPopMike.h"
#include "room/media/CAvVideoWnd.h"
#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "shell/DrawUtil.h"
#include "ui/SkinFrame.h"
#include "ui/SkinPaths.h"

void RegisterMikeDialogTemplates() {
  // The initialiser of a function-local static runs once per process, so callers such as the
  // pop-out's constructor can call this each time.
  static const bool registered = [] {
    DialogTemplate mike;
    mike.style = WS_POPUP | WS_SYSMENU;
    mike.cx = 163;
    mike.cy = 90;
    RegisterDialogTemplate(2000, mike);
    DialogTemplate toolbar = mike;
    toolbar.cx = 203;
    toolbar.cy = 46;
    RegisterDialogTemplate(CAVToolDlg::kTemplateId, toolbar);
    return true;
  }();
  (void)registered;
}

void PaintNinePartFrame(CDC* dc, HBITMAP frame, const RECT& client, bool keyed_corners) {
  if (!dc || !frame) return;
  BITMAP info{};
  if (!GetObjectW(frame, sizeof(info), &info) || info.bmWidth < 2 || info.bmHeight < 2) return;
  for (const FramePiece& piece : FramePieces(client, info.bmWidth, info.bmHeight)) {
    const int w = piece.dest.right - piece.dest.left;
    const int h = piece.dest.bottom - piece.dest.top;
    if (w <= 0 || h <= 0) continue;
    // Only the corners can be keyed; the stretched pieces are drawn without a key colour.
    if (piece.stretch)
      StretchDrawBitmap(dc, piece.dest.left, piece.dest.top, w, h, frame, piece.src_x, piece.src_y,
                        piece.src_width, piece.src_height);
    else if (keyed_corners)
      DrawBitmapTransparent(dc, piece.dest.left, piece.dest.top, w, h, frame, piece.src_x,
                            piece.src_y, kSkinKeyColor);
    else
      DrawBitmap(dc, piece.dest.left, piece.dest.top, w, h, frame, piece.src_x, piece.src_y);
  }
}

void PaintMikePhoto(CDC* dc, int kind, const RECT& area) {
  HBITMAP photo = AvMedia::photo(kind);
  if (!dc || !photo) return;
  BITMAP info{};
  if (!GetObjectW(photo, sizeof(info), &info)) return;
  StretchDrawBitmap(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, photo,
                    0, 0, info.bmWidth, info.bmHeight);
}

void ResizePreviewVideo() {
  if (AvMedia::encoder() != 0) kyenc_resize_video(AvMedia::encoder());
}

bool LoadMikeSkinBitmap(const WCHAR* name, CBitmap& bitmap) {
  return LoadPoolBitmap(GetSkinImagePath(GetSkinRootFolder(), name), bitmap);
}

CAvMikeParts::CAvMikeParts(int kind, CAvMikeCtrl* ctrl, CWnd* host)
    : m_nKind(kind), m_pCtrl(ctrl), m_pHost(host) {}

CAvMikeParts::~CAvMikeParts() { DestroyChildren(); }

void CAvMikeParts::CreateChildren() {
  m_pVideo = std::make_unique<CAvVideoWnd>(m_pHost);
  m_pVideo->Create(m_pHost, kChildId, true);
  m_pToolbar = std::make_unique<CAVToolDlg>(m_nKind, m_pHost);
  m_pToolbar->Create();
  m_pLevel = std::make_unique<CAVWaveCtrl>();
  m_pLevel->Create(m_pHost, kChildId, false);
  m_bmpButton.Attach(LoadBitmapW(nullptr, MAKEINTRESOURCEW(kButtonBitmapId)));
  CRect client;
  m_pHost->GetClientRect(&client);
  // The children exist only now, so they are placed here instead of waiting for the host's next
  // size change.
  Layout(client.Width(), client.Height());
}

void CAvMikeParts::DestroyChildren() {
  // The preview window is the engine's: if it is on this mike (or its pop-out), it goes back
  // to the room hidden instead of dying with this window.
  CAvVideoWnd* preview = AvMedia::preview();
  if (preview && preview->GetSafeHwnd()) {
    CWnd* parent = preview->GetParent();
    const bool ours =
        parent == m_pHost || (m_pPopOut && m_pPopOut->GetSafeHwnd() && parent == m_pPopOut.get());
    if (ours) {
      preview->ShowWindow(SW_HIDE);
      preview->SetParent(CWnd::FromHandle(AvMedia::room_window()));
    }
  }
  // The pop-out forgets its source before it is destroyed. The level bar goes before the video
  // child because PlaceSource may have made it a child of that window.
  if (m_pPopOut) m_pPopOut->Attach(nullptr, nullptr);
  m_pPopOut.reset();
  m_pToolbar.reset();
  m_pLevel.reset();
  m_pVideo.reset();
}

// Places everything from the host's client size. At 200 x 150 the video area is {3, 3, 197, 128}
// and the button {180, 131, 195, 146}, which leaves a 22-pixel band at the bottom for the caption.
// The level bar gets the same coordinates whether its parent is the host or the video source.
void CAvMikeParts::Layout(int width, int height) {
  m_rcClient = RECT{0, 0, width, height};
  m_rcVideo = RECT{3, 3, width - 3, height - 22};
  m_rcButton = RECT{width - 20, height - 19, width - 5, height - 4};
  if (m_pLevel && m_pLevel->GetSafeHwnd()) {
    if (m_nKind == kPublic)
      m_pLevel->MoveWindow(10, height - 50, 26, 20);
    else
      m_pLevel->MoveWindow(10, height - 46, 26, 16);
  }
  // A popped-out source is left alone, since its parent is then the pop-out, whose Fit sizes it.
  if (m_bVideoShown && m_pVideo && m_pVideo->GetParent() == m_pHost)
    m_pVideo->MoveWindow(&m_rcVideo);
  CAvVideoWnd* preview = AvMedia::preview();
  if (own() && preview && preview->GetSafeHwnd() && preview->GetParent() == m_pHost) {
    preview->MoveWindow(&m_rcVideo);
    ResizePreviewVideo();
  }
}

bool CAvMikeParts::has_user() const { return m_pCtrl && !m_pCtrl->GetUserIdText().IsEmpty(); }
bool CAvMikeParts::own() const { return (m_nFlags & kMikeOwn) != 0; }

// The pop-out window is kept after its first use and only hidden, so its existence does not mean
// that the video is popped out; its visibility does.
bool CAvMikeParts::popout_visible() const {
  return m_pPopOut && m_pPopOut->GetSafeHwnd() && m_pPopOut->IsWindowVisible();
}

CWnd* CAvMikeParts::VideoSource() const {
  if (own()) return AvMedia::preview();
  return m_pVideo.get();
}

void CAvMikeParts::PostRoom(UINT message, WPARAM wparam, LPARAM lparam) const {
  if (HWND room = AvMedia::room_window()) ::PostMessageW(room, message, wparam, lparam);
}

// Goes through the controller rather than ShowHost, so that the controller's own rules, such as
// the one for a minimised room, still decide.
void CAvMikeParts::AskShow() const {
  if (m_pCtrl && m_nKind != kPublic) m_pCtrl->Show(true);
}

// Takes the level bar off the video source, because a child cannot be seen while its parent is
// hidden and the sound may still be on. Layout follows because a child's position is relative to
// its parent.
void CAvMikeParts::LevelBarHome() {
  if (!m_pLevel || !m_pLevel->GetSafeHwnd()) return;
  m_pLevel->SetParent(m_pHost);
  Layout(m_rcClient.right, m_rcClient.bottom);
}

void CAvMikeParts::PlaceSource(CWnd* source) {
  if (!source || !source->GetSafeHwnd()) return;
  source->SetParent(m_pHost);
  source->ShowWindow(SW_SHOWNOACTIVATE);
  // The source is moved here because Layout may skip it: when ApplyState calls this, m_bVideoShown
  // and the stored own bit can still be those of the previous state.
  source->MoveWindow(&m_rcVideo);
  if (m_pLevel && m_pLevel->GetSafeHwnd()) {
    m_pLevel->SetParent(source);
    Layout(m_rcClient.right, m_rcClient.bottom);
  }
}

// Forgets the source and hides the pop-out, but does not change the source's parent. PlaceSource
// or OnPopOutClosed puts the source back on the host.
void CAvMikeParts::ReleasePopOut() {
  if (!m_pPopOut || !m_pPopOut->GetSafeHwnd()) return;
  m_pPopOut->Attach(nullptr, nullptr);
  m_pPopOut->ShowWindow(SW_HIDE);
}

// Video and audio are handled in separate halves, each with four cases: own or another user's, on
// or off. The new word is stored last, so helpers that call own() meanwhile see the old one.
void CAvMikeParts::ApplyState(int flags, int visible) {
  const int before = m_nFlags;
  if (flags == kMikeSlotFree) {
    m_nFlags = 0;
    if (m_pToolbar && m_pToolbar->GetSafeHwnd()) m_pToolbar->ShowWindow(SW_HIDE);
    ReleasePopOut();
    return;
  }
  // The toolbar gets the word before the early return below. For a hidden private mike it is the
  // only place that holds the new word, as m_nFlags stays unchanged.
  if (m_pToolbar) m_pToolbar->SetFlags(flags);
  if (m_nKind == kPrivate) {
    m_nVisible = visible;
    if (visible == 0) return;
  }
  const bool is_own = (flags & kMikeOwn) != 0;
  CAvVideoWnd* preview = AvMedia::preview();
  const bool has_preview = preview && preview->GetSafeHwnd();

  // The skip bits are read from the stored word, not the new one. ToggleAudio leaves
  // kMikeSkipVideo there, so the next word that gets this far does not touch the video; storing
  // that word at the end replaces the mark.
  if (!(before & kMikeSkipVideo)) {
    const bool video_on = !(flags & kMikeVideoOff);
    if (is_own && video_on) {
      // SendMessage returns only after the room has handled the message, so this comes before the
      // preview is placed. The audio half posts its message instead.
      if (HWND room = AvMedia::room_window()) ::SendMessageW(room, WM_AV_PREVIEW_STATE, 0, 1);
      // A popped-out preview stays where the user put it.
      if (has_preview && !popout_visible()) {
        if (on_expand) on_expand();
        PlaceSource(preview);
        ResizePreviewVideo();
      }
      AskShow();
    } else if (is_own) {
      if (AvMedia::encoder() != 0) kyenc_stop_video(AvMedia::encoder());
      if (has_preview) preview->ShowWindow(SW_HIDE);
      LevelBarHome();
      ReleasePopOut();
    } else if (video_on) {
      if (popout_visible()) {
        LevelBarHome();
      } else if (m_pVideo && m_pVideo->GetSafeHwnd() && !m_bVideoShown) {
        // Expanding comes before PlaceSource, which uses the video area as it is at that moment.
        if (on_expand) on_expand();
        PlaceSource(m_pVideo.get());
        m_bVideoShown = true;
      }
      AskShow();
    } else {
      if (m_pVideo && m_pVideo->GetSafeHwnd()) m_pVideo->ShowWindow(SW_HIDE);
      m_bVideoShown = false;
      LevelBarHome();
      ReleasePopOut();
    }
  }

  if (!(before & kMikeSkipAudio)) {
    const bool audio_on = !(flags & kMikeAudioOff);
    const bool has_level = m_pLevel && m_pLevel->GetSafeHwnd();
    if (is_own && audio_on) {
      if (m_nKind != kActing || has_preview) {
        PostRoom(WM_AV_PREVIEW_STATE, 0, 2);
        if (has_level) m_pLevel->ShowWindow(SW_SHOWNOACTIVATE);
      }
    } else if (is_own) {
      if (AvMedia::encoder() != 0) kyenc_stop_audio(AvMedia::encoder());
      if (has_level) {
        // The levels are cleared before hiding, so the bar does not come back showing old sound.
        m_pLevel->SetLevels(nullptr);
        m_pLevel->ShowWindow(SW_HIDE);
      }
    } else if (audio_on) {
      if (has_level) m_pLevel->ShowWindow(SW_SHOWNOACTIVATE);
      // Sound alone brings up a private mike but not an acting one, which is shown only for video.
      if (m_nKind == kPrivate) AskShow();
    } else if (has_level) {
      m_pLevel->SetLevels(nullptr);
      m_pLevel->ShowWindow(SW_HIDE);
    }
  }

  // Runs even when a skip bit left out one of the halves, and passes the whole new word. The own
  // mike is excluded.
  if (!is_own && m_pCtrl) AvMedia::PlayPause(m_pCtrl->GetSlot(), flags);
  m_nFlags = flags;
}

// Flips the video bits and marks audio to be skipped by the next ApplyState. From 0x4 (own, both
// on) the stored word becomes 0x48D: switch 0x8, off 0x1, closed 0x400 and skip audio 0x80 are
// added. The room is sent only the two off bits, here 0x1.
void CAvMikeParts::ToggleVideo() {
  int flags = m_nFlags | kMikeVideoSwitch;
  if (flags & kMikeVideoOff)
    flags &= ~(kMikeVideoOff | kMikeVideoClosed);
  else
    flags |= kMikeVideoOff | kMikeVideoClosed;
  flags = (flags & ~kMikeSkipVideo) | kMikeSkipAudio;
  m_nFlags = flags;
  PostRoom(WM_AV_MIKE_STATE, reinterpret_cast<WPARAM>(m_pCtrl),
           flags & (kMikeVideoOff | kMikeAudioOff));
}

// The mirror of ToggleVideo, with the video half skipped next time. From 0x1 (video off) the
// stored word becomes 0x853 and the room is sent 0x3.
void CAvMikeParts::ToggleAudio() {
  int flags = m_nFlags | kMikeAudioSwitch;
  if (flags & kMikeAudioOff)
    flags &= ~(kMikeAudioOff | kMikeAudioClosed);
  else
    flags |= kMikeAudioOff | kMikeAudioClosed;
  flags = (flags & ~kMikeSkipAudio) | kMikeSkipVideo;
  m_nFlags = flags;
  PostRoom(WM_AV_MIKE_STATE, reinterpret_cast<WPARAM>(m_pCtrl),
           flags & (kMikeVideoOff | kMikeAudioOff));
}

void CAvMikeParts::Snapshot() {
  if (own()) {
    if (CAvVideoWnd* preview = AvMedia::preview()) preview->RequestSnapshot();
  } else if (m_pCtrl) {
    m_pCtrl->Snapshot();
  }
}

void CAvMikeParts::ShowHost(int command) {
  // Any command but SW_HIDE is stored as SW_SHOWNOACTIVATE, so a mike never takes the focus when
  // the room shows it.
  m_nShowCommand = command == SW_HIDE ? SW_HIDE : SW_SHOWNOACTIVATE;
  if (m_pHost->GetSafeHwnd()) m_pHost->ShowWindow(m_nShowCommand);
}

bool CAvMikeParts::RunToolCommand(WPARAM command) {
  switch (command) {
    case CAVToolDlg::kPopOut:
      PopOut();
      return true;
    case CAVToolDlg::kVideo:
      ToggleVideo();
      return true;
    case CAVToolDlg::kAudio:
      ToggleAudio();
      return true;
    case CAVToolDlg::kSnapshot:
      Snapshot();
      return true;
    default:
      return false;
  }
}

void CAvMikeParts::PopOut() {
  if (m_nKind == kActing) return;
  if (!m_pPopOut || !m_pPopOut->GetSafeHwnd()) {
    m_pPopOut = std::make_unique<CAvPopMike>(m_pCtrl);
    if (!m_pPopOut->Create(m_pHost)) return;
    // The position is set only when the window is created, so a pop-out the user has moved
    // reappears where it was left.
    POINT corner{23, 23};
    m_pHost->ClientToScreen(&corner);
    m_pPopOut->SetWindowPos(nullptr, corner.x, corner.y, 0, 0,
                            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (!has_user()) return;
  if (m_nFlags & kMikeVideoOff) {
    ReleasePopOut();
  } else if (popout_visible()) {
    // A second press takes the same way back as the pop-out's own close button.
    m_pHost->PostMessage(CAvPopMike::kClosedMessage, 0, 0);
  } else {
    // Attach has to come before ShowWindow: without a source the pop-out refuses to become
    // visible.
    m_pPopOut->Attach(VideoSource(), m_pHost);
    m_pPopOut->ShowWindow(SW_SHOW);
    LevelBarHome();
  }
}

// Brings the source home. The parent is changed before the move because the video area is in the
// host's client coordinates.
void CAvMikeParts::OnPopOutClosed() {
  ReleasePopOut();
  CWnd* source = VideoSource();
  if (!source || !source->GetSafeHwnd()) return;
  source->SetParent(m_pHost);
  source->MoveWindow(&m_rcVideo);
  if (own()) ResizePreviewVideo();
  if (m_pLevel && m_pLevel->GetSafeHwnd()) {
    m_pLevel->SetParent(source);
    Layout(m_rcClient.right, m_rcClient.bottom);
  }
}

// Reads the cursor on each tick, because mouse messages over the video go to the window under the
// cursor and not to the host. False when the host is hidden, the slot is free or there is no
// toolbar.
bool CAvMikeParts::OnHoverTimer() {
  if (!m_pHost->IsWindowVisible() || !has_user() || !m_pToolbar || !m_pToolbar->GetSafeHwnd())
    return false;
  POINT cursor{};
  GetCursorPos(&cursor);
  const HWND under = ::WindowFromPoint(cursor);
  const HWND under_parent = under ? ::GetParent(under) : nullptr;
  bool inside = under == m_pHost->GetSafeHwnd() || under == m_pToolbar->GetSafeHwnd();
  // While the video is popped out, its window lies outside the host and does not count. For the
  // preview, a direct child window counts as well.
  if (!popout_visible()) {
    const HWND video = m_pVideo ? m_pVideo->GetSafeHwnd() : nullptr;
    CAvVideoWnd* preview = AvMedia::preview();
    const HWND preview_hwnd = preview ? preview->GetSafeHwnd() : nullptr;
    inside = inside || (video && under == video) ||
             (preview_hwnd && (under == preview_hwnd || under_parent == preview_hwnd));
  }
  POINT origin{3, 3};
  m_pHost->ClientToScreen(&origin);
  // The toolbar is a pop-up placed in screen coordinates, so it is moved on each tick to follow
  // the host.
  m_pToolbar->SetWindowPos(nullptr, origin.x, origin.y, m_rcClient.right - 6, 18,
                           SWP_NOZORDER | SWP_NOACTIVATE);
  POINT local = cursor;
  m_pHost->ScreenToClient(&local);
  const RECT area{3, 3, m_rcClient.right - 3, m_rcClient.bottom - 22};
  const bool in_area = inside && PtInRect(&area, local);
  m_pToolbar->ShowWindow(in_area ? SW_SHOWNOACTIVATE : SW_HIDE);
  bool drag = false;
  // GetAsyncKeyState is negative while the button is down. The drag starts only below the 18-pixel
  // toolbar strip: in a 200 x 150 host, from y 22 to 127.
  if (m_nKind != kPublic && in_area && GetAsyncKeyState(VK_LBUTTON) < 0 &&
      local.y > area.top + 18) {
    m_pToolbar->ShowWindow(SW_HIDE);
    drag = true;
  }
  const bool name_hover = under == m_pHost->GetSafeHwnd() && PtInRect(&m_rcName, local);
  if (name_hover != m_bNameHover) {
    m_bNameHover = name_hover;
    m_pHost->InvalidateRect(&m_rcName, FALSE);
  }
  return drag;
}

int CAvMikeParts::OnButtonDown(POINT point) {
  if (PtInRect(&m_rcButton, point)) {
    // Private and acting mikes take a press only if a mouse move has already marked the button as
    // hovered.
    if (m_nKind != kPublic && m_nButtonState != 1) return 0;
    m_nButtonState = 2;
    m_pHost->InvalidateRect(&m_rcButton, FALSE);
    PostRoom(WM_AV_MIKE_BUTTON, 1, reinterpret_cast<LPARAM>(m_pCtrl));
    return 1;
  }
  if (PtInRect(&m_rcName, point)) {
    PostRoom(WM_AV_MIKE_BUTTON, 2, reinterpret_cast<LPARAM>(m_pCtrl));
    return 2;
  }
  return 0;
}

void CAvMikeParts::OnButtonUp() {
  if (m_nButtonState != 2) return;
  m_nButtonState = 0;
  m_pHost->InvalidateRect(&m_rcButton, FALSE);
}

// A pressed button stays pressed while the cursor moves within it and drops to normal once it
// leaves. Repainting happens only on a change.
void CAvMikeParts::OnMouseMove(POINT point) {
  int state = 0;
  if (PtInRect(&m_rcButton, point)) state = m_nButtonState == 2 ? 2 : 1;
  if (state != m_nButtonState) {
    m_nButtonState = state;
    m_pHost->InvalidateRect(&m_rcButton, FALSE);
  }
}

void CAvMikeParts::SetLevels(const int* levels) {
  if (m_pLevel && m_pLevel->GetSafeHwnd()) m_pLevel->SetLevels(levels);
}

void CAvMikeParts::PaintFrame(CDC* dc, HBITMAP frame, bool opaque_corners) const {
  PaintNinePartFrame(dc, frame, m_rcClient, !opaque_corners);
}

void CAvMikeParts::PaintBackground(CDC* dc) const { PaintMikePhoto(dc, m_nKind, m_rcVideo); }

void CAvMikeParts::PaintButton(CDC* dc, int cell) const {
  HBITMAP strip = static_cast<HBITMAP>(m_bmpButton.GetSafeHandle());
  if (!strip) return;
  // The strip holds three cells side by side; if it is 45 pixels wide, cell 2 starts at x 30.
  const int cell_width = GetBitmapSize(&m_bmpButton).cx / 3;
  DrawBitmapTransparent(dc, m_rcButton.left, m_rcButton.top, m_rcButton.right - m_rcButton.left,
                        m_rcButton.bottom - m_rcButton.top, strip, cell * cell_width, 0,
                        kSkinKeyColor);
}

void CAvMikeParts::PaintVideoOutline(CDC* dc) const {
  CPen pen(PS_SOLID, 1, kMikeOutlineColour);
  CPen* old = dc->SelectObject(&pen);
  DrawRectFrame(dc, RECT{m_rcVideo.left - 1, m_rcVideo.top - 1, m_rcVideo.right, m_rcVideo.bottom});
  dc->SelectObject(old);
}

// Centres the text within the client width less the margin, then shifts it by 3. With a 200-pixel
// client and a margin of 30 the limit is 170, so a 100-pixel text starts at 38, while a 300-pixel
// one is cut to 170 and starts at 3. Until the first call m_rcName is empty and nothing hits it.
void CAvMikeParts::PaintCaption(CDC* dc, const CString& text, COLORREF colour, int limit_margin) {
  HFONT shared = Singleton<CFontCreator>::Instance()->GetFont();
  HGDIOBJ old = dc->SelectObject(shared);
  const int limit = std::max(m_rcClient.right - limit_margin, 0);
  const int width = std::min(static_cast<int>(dc->GetTextExtent(text).cx), limit);
  const int left = (limit - width) / 2 + 3;
  m_rcName = RECT{left, m_rcClient.bottom - 22, left + width, m_rcClient.bottom};
  // The hover font is chosen after measuring, so the name's rectangle does not change under the
  // cursor.
  if (m_bNameHover && AvMedia::font()) dc->SelectObject(AvMedia::font());
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(colour);
  RECT place = m_rcName;
  dc->DrawText(text, &place,
               DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_WORD_ELLIPSIS);
  dc->SelectObject(old);
}

// A hit on the name posts its message and also starts a drag; only the button and the video area
// hold the window still.
void CAvMikeParts::OnDraggableButtonDown(POINT point) {
  const int hit = OnButtonDown(point);
  if (hit != 1 && !PtInRect(&m_rcVideo, point)) StartHostDrag();
}

void CAvMikeParts::OnDraggableHoverTimer() {
  if (OnHoverTimer()) StartHostDrag();
}

void CAvMikeParts::StartHostDrag() const {
  POINT cursor{};
  GetCursorPos(&cursor);
  // Posted, so the current handler returns before the system's move loop starts.
  m_pHost->PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
}

void CAvMikeParts::OnHostSize(int width, int height) {
  Layout(width, height);
  m_pHost->Invalidate(FALSE);
}

CAvMikeCtrl* CAvMikeParts::PaintSlotBody(CDC* dc, HBITMAP frame) {
  CRect client;
  m_pHost->GetClientRect(&client);
  // The white fill shows through the frame's keyed corners, so it has to come first.
  dc->FillSolidRect(&client, RGB(255, 255, 255));
  PaintFrame(dc, frame, false);
  PaintBackground(dc);
  PaintButton(dc, 0);
  PaintVideoOutline(dc);
  if (!has_user() || !m_pCtrl) return nullptr;
  PaintButton(dc, m_nButtonState);
  return m_pCtrl;
}
