/*
 * Draws and runs a strip of microphone and volume controls that works in two directions. Clicks,
 * slider moves and button commands change what the strip shows where needed and are posted to the
 * current room window. Values coming back through OnForwardMedia update the same checks and
 * sliders, and that handler posts nothing, so an echo does not circle. The m_skin records must be
 * filled before the pictures are loaded or the layout is done; painting and hit testing both take
 * the check positions from them.
 */
#include "room/chat/COptionWnd.h"

#include "client/HostMessages.h"
#include "client/OptionMessages.h"
#include "platform/wnd/CWndDC.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "shell/BitmapPool.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/CSkinDC.h"
#include "ui/SkinPaths.h"

namespace {

constexpr int kMaxVolume = 100;
constexpr int kOutlineColorIndex = 0;
// Audio line numbers shared with the media dialog.
constexpr WPARAM kSpeakerLine = 0;
constexpr WPARAM kRecordMicLine = 1;
constexpr WPARAM kPlaybackMicLine = 2;
// WM_ROOM_FORWARD_MEDIA kinds.
constexpr WPARAM kForwardMicMuted = 3;
constexpr WPARAM kForwardSpeakerMuted = 4;

bool HasRoomWindow() { return g_CurrentRoomWnd != nullptr && g_CurrentRoomWnd->m_hWnd != nullptr; }

}  // namespace

// Both slider messages share one handler, so the volume follows the thumb during a drag as well as
// at its end. The command ranges cover 1401 to 1405 and 1408, leaving out the slider ids 1406 and
// 1407.
BEGIN_MESSAGE_MAP(COptionWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_SLIDER_POS_CHANGING, OnSliderPos)
ON_MESSAGE(WM_SLIDER_POS_CHANGED, OnSliderPos)
ON_MESSAGE(WM_ROOM_FORWARD_MEDIA, OnForwardMedia)
ON_COMMAND_RANGE(COptionWnd::kMicButtonId, COptionWnd::kMediaDlgId, OnCommandRange)
ON_COMMAND_RANGE(COptionWnd::kPageTwoId, COptionWnd::kPageTwoId, OnCommandRange)
END_MESSAGE_MAP()

COptionWnd::COptionWnd() = default;
COptionWnd::~COptionWnd() = default;

BOOL COptionWnd::Create(CWnd* parent, UINT id) {
  return CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                  CRect(0, 0, 0, 0), parent, id);
}

// An id other than those of the two tested buttons yields the microphone button.
CSkinButton& COptionWnd::button(UINT id) {
  if (id == kPrivateMikeId) return m_btnPrivateMike;
  if (id == kPageTwoId) return m_btnPageTwo;
  return m_btnMic;
}

// The take and leave records supply only pictures; the button's place comes from kMicButton. The
// microphone slider has no pictures of its own and shares the speaker slider's. Check pictures
// hold two cells side by side, so a width of 40 is drawn as 20. The record for 1408 has no size,
// so that button takes up no room.
void COptionWnd::FillRecords() {
  m_skin[kBack].Set(0, 0, 4, 67, u"optionbg.bmp");
  m_skin[kMicButton].Set(10, 30, 88, 33, u"");
  m_skin[kTakeMike].Set(0, 0, 0, 0, u"btnOptionUpMike.bmp");
  m_skin[kLeaveMike].Set(0, 0, 0, 0, u"btnOptionDownMike.bmp");
  m_skin[kPrivateMike].Set(120, 30, 88, 33, u"btnOptionPersonMike.bmp");
  m_skin[kPageTwo].Set(0, 0, 0, 0, u"");
  m_skin[kSpeakerSlider].Set(35, 9, 64, 10, u"sliderBack.bmp");
  m_skin[kSpeakerSlider].image[1] = u"sliderBold.bmp";
  m_skin[kSpeakerSlider].image[2] = u"sliderFocus.bmp";
  m_skin[kMicSlider].Set(145, 9, 64, 10, u"");
  m_skin[kMicCheck].Set(121, 4, 40, 20, u"checkMic.bmp");
  m_skin[kSpeakerCheck].Set(10, 4, 40, 20, u"checkSound.bmp");
}

// The path starts from m_strBase, so this is usable only after OnCreate has set it.
CString COptionWnd::SkinPicture(Record record, int which) const {
  return GetSkinImagePath(m_strBase, m_skin[record].image[which]);
}

int COptionWnd::OnCreate(LPCREATESTRUCT) {
  if (Default() == -1) return -1;
  m_strBase = GetSkinRootFolder();
  FillRecords();
  LoadPoolBitmap(SkinPicture(kBack), m_bmpBack);
  LoadPoolBitmap(SkinPicture(kMicCheck), m_bmpMicCheck);
  LoadPoolBitmap(SkinPicture(kSpeakerCheck), m_bmpSoundCheck);

  // The children start with empty rectangles and get their real ones from the records in OnSize.
  const CRect none(0, 0, 0, 0);
  const DWORD style = WS_CHILD | WS_VISIBLE;
  m_btnMic.Create(u"", style, none, this, kMicButtonId);
  m_btnPrivateMike.Create(u"", style, none, this, kPrivateMikeId);
  m_btnPageTwo.Create(u"", style, none, this, kPageTwoId);
  m_sliderSound.Create(nullptr, nullptr, style, none, this, kSpeakerSliderId);
  m_sliderMic.Create(nullptr, nullptr, style, none, this, kMicSliderId);

  // The strip starts with the "take" picture, and the stored name has to agree with what the
  // button shows.
  m_strMicPicture = m_skin[kTakeMike].image[0];
  m_btnMic.SetBitmap(SkinPicture(kTakeMike));
  m_btnPrivateMike.SetBitmap(SkinPicture(kPrivateMike));
  // Button 1408 has no picture: it paints the plain face.
  const CString track = SkinPicture(kSpeakerSlider, 0);
  const CString thumb = SkinPicture(kSpeakerSlider, 1);
  const CString filled = SkinPicture(kSpeakerSlider, 2);
  // SetBitmaps is given track, filled, thumb, whereas the record stores track, thumb, filled; the
  // last two change places here.
  for (CSkinSlider* s : {&m_sliderSound, &m_sliderMic})
    s->SetBitmaps(track.GetString(), filled.GetString(), thumb.GetString());
  return 0;
}

void COptionWnd::PlaceSlider(CSkinSlider& s, Record record, int value) {
  if (s.m_hWnd == nullptr) return;
  const ButtonSkin& r = m_skin[record];
  s.MoveWindow(r.x, r.y, r.width, r.height);
  // The thumb is kept in pixels, so the value is set again for the new width.
  s.SetPos(value);
}

void COptionWnd::OnSize(UINT, int, int) {
  Default();
  const struct {
    CSkinButton* button;
    Record record;
  } buttons[] = {
      {&m_btnMic, kMicButton}, {&m_btnPrivateMike, kPrivateMike}, {&m_btnPageTwo, kPageTwo}};
  for (const auto& b : buttons) {
    if (b.button->m_hWnd == nullptr) continue;
    // The controls have fixed places whatever the client size; only the background adapts to the
    // width.
    const ButtonSkin& r = m_skin[b.record];
    b.button->MoveWindow(r.x, r.y, r.width, r.height);
  }
  PlaceSlider(m_sliderSound, kSpeakerSlider, m_nSoundVolume);
  PlaceSlider(m_sliderMic, kMicSlider, m_nMicVolume);
}

BOOL COptionWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void COptionWnd::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client);
  // Covers the whole client area first, since the erase is skipped and the background picture
  // reaches only its own height of 67.
  dc.FillSolidRect(&client, GetTypeColor(kOutlineColorIndex));
  if (m_bmpBack.GetSafeHandle() != nullptr) {
    const auto back = static_cast<HBITMAP>(m_bmpBack.GetSafeHandle());
    const int w = m_skin[kBack].width;
    const int h = m_skin[kBack].height;
    // The background is drawn in three pieces so that its edges are not stretched. With w = 4, two
    // columns go to each side and the single column at x = 2 is stretched between them: a client
    // 230 wide gets a middle of 226, and the right edge starts at 228. At 4 pixels or less there
    // is no middle.
    const int half = w / 2;
    DrawBitmap(&dc, 0, 0, half, h, back, 0, 0);
    const int middle = client.Width() - w;
    if (middle > 0) StretchDrawBitmap(&dc, half, 0, middle, h, back, half, 0, 1, h);
    DrawBitmap(&dc, client.Width() - half, 0, half, h, back, w - half, 0);
  }
  const struct {
    const CBitmapEx* picture;
    Record record;
    int state;
  } checks[] = {{&m_bmpMicCheck, kMicCheck, m_nMicCheck},
                {&m_bmpSoundCheck, kSpeakerCheck, m_nSoundCheck}};
  for (const auto& c : checks) {
    if (c.picture->GetSafeHandle() == nullptr) continue;
    const ButtonSkin& r = m_skin[c.record];
    // State 1 takes the left cell of the picture, and any other state the right cell, 20 pixels
    // in.
    DrawBitmapTransparent(&dc, r.x, r.y, r.width / 2, r.height,
                          static_cast<HBITMAP>(c.picture->GetSafeHandle()),
                          c.state == 1 ? 0 : r.width / 2, 0, kSkinKeyColor);
  }
  CPen pen;
  pen.CreatePen(PS_SOLID, 1, GetTypeColor(kOutlineColorIndex));
  // The previous pen is kept so that it can be selected back before the new one is destroyed; GDI
  // does not delete a pen still selected into a device context.
  HGDIOBJ old = ::SelectObject(dc.m_hDC, pen.GetSafeHandle());
  DrawRectFrame(dc.m_hDC, CRect(0, 0, client.Width() - 1, client.Height() - 1));
  ::SelectObject(dc.m_hDC, old);
}

// Covers one cell, not the whole picture: the microphone check is (121, 4) to (141, 24). PtInRect
// leaves out the right and bottom edges, so x = 140 hits and x = 141 misses.
CRect COptionWnd::CheckRect(Record record) const {
  const ButtonSkin& r = m_skin[record];
  return CRect(r.x, r.y, r.x + r.width / 2, r.y + r.height);
}

CRect COptionWnd::MicCheckRect() const { return CheckRect(kMicCheck); }
CRect COptionWnd::SpeakerCheckRect() const { return CheckRect(kSpeakerCheck); }

// Posting returns before the room has handled the message, so callers cannot learn the outcome
// here.
void COptionWnd::PostToRoom(UINT message, WPARAM wparam, LPARAM lparam) {
  if (HasRoomWindow()) g_CurrentRoomWnd->PostMessage(message, wparam, lparam);
}

void COptionWnd::OnLButtonDown(UINT flags, CPoint point) {
  const CRect mic = MicCheckRect();
  const CRect speaker = SpeakerCheckRect();
  if (mic.PtInRect(point)) {
    m_nMicCheck = m_nMicCheck == 1 ? 0 : 1;
    // The check and the message have opposite senses: a check going from 1 to 0 posts muted = 1.
    // The check flips at once, without waiting for an answer from the room.
    const LPARAM muted = m_nMicCheck == 0 ? 1 : 0;
    // Both the playback mixer's and the recording mixer's microphone follow the check.
    PostToRoom(WM_PAGE_MUTE, kPlaybackMicLine, muted);
    PostToRoom(WM_PAGE_MUTE, kRecordMicLine, muted);
    InvalidateRect(&mic, FALSE);
  } else if (speaker.PtInRect(point)) {
    m_nSoundCheck = m_nSoundCheck == 1 ? 0 : 1;
    PostToRoom(WM_PAGE_MUTE, kSpeakerLine, m_nSoundCheck == 0 ? 1 : 0);
    InvalidateRect(&speaker, FALSE);
  }
  CWnd::OnLButtonDown(flags, point);
}

LRESULT COptionWnd::OnSliderPos(WPARAM wparam, LPARAM lparam) {
  // A refused value is not stored, so the next layout sets the thumb back to the last accepted
  // volume.
  if (lparam < 0 || lparam > kMaxVolume || !HasRoomWindow()) return 1;
  const int value = static_cast<int>(lparam);
  if (wparam == kSpeakerSliderId) {
    m_nSoundVolume = value;
    PostToRoom(WM_PAGE_VOLUME, kSpeakerLine, value);
  } else if (wparam == kMicSliderId) {
    m_nMicVolume = value;
    // The microphone slider drives only the playback line, unlike the microphone check, which
    // mutes the recording line too.
    PostToRoom(WM_PAGE_VOLUME, kPlaybackMicLine, value);
  }
  return 0;
}

LRESULT COptionWnd::OnForwardMedia(WPARAM kind, LPARAM value) {
  // The 0 to 100 limit applies to the muted kinds as well as to the volumes.
  if (value < 0 || value > kMaxVolume) return 1;
  const int v = static_cast<int>(value);
  switch (kind) {
    case kForwardMicVolume:
      // The volume is stored even when the slider has no window, so a later layout can still show
      // it.
      m_nMicVolume = v;
      if (m_sliderMic.m_hWnd != nullptr) m_sliderMic.SetPos(v);
      break;
    case kForwardSpeakerVolume:
      m_nSoundVolume = v;
      if (m_sliderSound.m_hWnd != nullptr) m_sliderSound.SetPos(v);
      break;
    case kForwardMicMuted:
    case kForwardSpeakerMuted: {
      // The value is the mixer's muted state; the check shows "on" as 1, so equal values
      // mean the check disagrees with the mixer.
      const bool mic = kind == kForwardMicMuted;
      int& check = mic ? m_nMicCheck : m_nSoundCheck;
      // Muted 1 against check 1 turns the check to 0, and muted 0 against check 0 turns it to 1.
      // Differing values already agree, so nothing is repainted.
      if (v == check) {
        check = v == 0 ? 1 : 0;
        const CRect r = mic ? MicCheckRect() : SpeakerCheckRect();
        InvalidateRect(&r, FALSE);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

void COptionWnd::OnCommandRange(UINT id) {
  switch (id) {
    case kMicButtonId:
      PostToRoom(WM_ROOM_MIC_MENU, 0, 0);
      break;
    case kOwnerMenuId:
      PostToRoom(WM_ROOM_OWNER_MENU, 0, 0);
      break;
    case kPrivateMikeId:
      PostToRoom(WM_ROOM_SHOW_OPTION_DLG, 0, 0);
      break;
    case kPageOneId:
      // Both page commands post the same message; the page number travels in lParam, 1 here and 2
      // for kPageTwoId.
      PostToRoom(WM_ROOM_OPEN_PAGE, 0, 1);
      break;
    case kPageTwoId:
      PostToRoom(WM_ROOM_OPEN_PAGE, 0, 2);
      break;
    case kMediaDlgId:
      PostToRoom(WM_ROOM_SHOW_MEDIA_DLG, 0, 0);
      break;
    default:
      break;
  }
}

// Enables or greys a control and does not change its visibility. A call made before the strip has
// a window is dropped, not remembered.
void COptionWnd::ShowPart(int kind, bool enable) {
  if (m_hWnd == nullptr) return;
  const BOOL on = enable ? TRUE : FALSE;
  switch (kind) {
    case 0:
      if (m_btnMic.m_hWnd != nullptr) m_btnMic.EnableWindow(on);
      break;
    case 2:
      if (m_btnPrivateMike.m_hWnd != nullptr) m_btnPrivateMike.EnableWindow(on);
      break;
    case 4:
    case 5:
    case 6: {
      CSkinSlider& s = kind == 6 ? m_sliderMic : m_sliderSound;
      s.Enable(on);
      if (s.m_hWnd != nullptr) s.EnableWindow(on);
      break;
    }
    default:
      break;
  }
}

// Without a button window nothing changes, so the stored name stays in step with the picture
// shown. That name is the bare file name from the record, not the full path.
void COptionWnd::SetMicButton(int take) {
  if (m_btnMic.m_hWnd == nullptr) return;
  const Record record = take != 0 ? kTakeMike : kLeaveMike;
  m_strMicPicture = m_skin[record].image[0];
  m_btnMic.SetBitmap(SkinPicture(record));
  m_btnMic.Invalidate();
}
