/*
 * Drives one mike slot: it creates the window for the slot's kind, passes state, levels and
 * visibility on to it, and tells the decoder which window to draw in. CreateWindows has to come
 * first, because it sets the kind and the m_hDrawWnd that StartDecode needs. StartDecode and
 * SetUser set the slot number that Snapshot later reads. SetState and SetLevels do nothing while
 * no mike window exists.
 */
#include "room/media/CAvMikeCtrl.h"

#include <algorithm>
#include <vector>

#include "platform/wnd/CWnd.h"
#include "platform/wnd/posted_records.h"
#include "room/core/RoomMessages.h"
#include "room/media/AvMedia.h"
#include "room/media/CAVToolDlg.h"
#include "room/media/CAvActMike.h"
#include "room/media/CAvPriMike.h"
#include "room/media/CAvPubMike.h"
#include "room/media/CAvVideoWnd.h"

namespace {

// These equal SW_SHOWNOACTIVATE and SW_HIDE, and are the values m_nShowCmd is given here.
constexpr int kShowNoActivate = 4;
constexpr int kHidden = 0;
// What a hidden private mike answers when its toolbar has no window: audio off.
constexpr int kHiddenPrivateState = kMikeAudioOff;

}  // namespace

CAvMikeCtrl::CAvMikeCtrl() = default;

// Unregistering comes first, so the controller is off AvMedia's list before its windows are torn
// down.
CAvMikeCtrl::~CAvMikeCtrl() {
  AvMedia::RemoveController(this);
  DestroyWindow();
}

// A second call with the same kind keeps the existing window. If a window cannot be created its
// pointer is reset, so GetMikeWindow does not return an object without a window; FALSE is returned
// for an unknown kind alone.
BOOL CAvMikeCtrl::CreateWindows(int kind, CWnd* parent) {
  m_nKind = kind;
  m_pParent = parent;
  AvMedia::AddController(this);
  AvMedia::CreatePreview(parent);
  CAvMikeParts* parts = nullptr;
  switch (kind) {
    case kMikeKindPublic:
      if (!m_pPubMike) {
        m_pPubMike = std::make_unique<CAvPubMike>(this);
        if (!m_pPubMike->Create(parent)) m_pPubMike.reset();
      }
      if (m_pPubMike) parts = &m_pPubMike->parts();
      break;
    case kMikeKindPrivate:
      if (!m_pPriMike) {
        m_pPriMike = std::make_unique<CAvPriMike>(this);
        if (!m_pPriMike->Create(parent)) m_pPriMike.reset();
      }
      if (m_pPriMike) parts = &m_pPriMike->parts();
      break;
    case kMikeKindActing:
      if (!m_pActMike) {
        m_pActMike = std::make_unique<CAvActMike>(this);
        if (!m_pActMike->Create(parent)) m_pActMike.reset();
      }
      if (m_pActMike) parts = &m_pActMike->parts();
      break;
    default:
      return FALSE;
  }
  if (parts != nullptr && parts->video() != nullptr) m_hDrawWnd = parts->video()->m_hWnd;
  // The show command is read from the window's real style, because the show rules may have kept it
  // hidden during creation.
  if (CWnd* window = GetMikeWindow(); window != nullptr && window->m_hWnd != nullptr)
    m_nShowCmd = (window->GetStyle() & WS_VISIBLE) != 0 ? kShowNoActivate : kHidden;
  return TRUE;
}

// Each window is destroyed before its object is deleted. Clearing m_hDrawWnd makes a later
// StartDecode return 0 instead of drawing into a dead handle, and the reset pointers let the
// destructor call this again after an earlier call.
void CAvMikeCtrl::DestroyWindow() {
  if (m_pPubMike) {
    if (m_pPubMike->m_hWnd != nullptr) m_pPubMike->DestroyWindow();
    m_pPubMike.reset();
  }
  if (m_pPriMike) {
    if (m_pPriMike->m_hWnd != nullptr) m_pPriMike->DestroyWindow();
    m_pPriMike.reset();
  }
  if (m_pActMike) {
    if (m_pActMike->m_hWnd != nullptr) m_pActMike->DestroyWindow();
    m_pActMike.reset();
  }
  m_hDrawWnd = nullptr;
  m_strUserId.Empty();
  m_strNick.Empty();
}

CWnd* CAvMikeCtrl::GetMikeWindow() const {
  if (m_pPubMike) return m_pPubMike.get();
  if (m_pPriMike) return m_pPriMike.get();
  if (m_pActMike) return m_pActMike.get();
  return nullptr;
}

// Returns 0 without reaching the library when there is no decoder or no draw window. Without a
// decoder the old slot and stream stay; without a window the new ones are already stored. A kind
// that is neither acting nor private gets the public pictures.
int CAvMikeCtrl::StartDecode(int streamId, int slot, bool playAudio) {
  const KYDEC_HANDLE decoder = AvMedia::decoder();
  if (decoder == 0) return 0;
  m_nSlot = slot;
  m_nStreamId = streamId;
  const AvImagePaths& paths = AvMedia::image_paths();
  const CString* loading = &paths.pubLoading;
  const CString* no_video = &paths.pubNoVideo;
  if (m_nKind == kMikeKindActing) {
    loading = &paths.actLoading;
    no_video = &paths.actNoVideo;
  } else if (m_nKind == kMikeKindPrivate) {
    loading = &paths.priLoading;
    no_video = &paths.priNoVideo;
  }
  if (m_hDrawWnd == nullptr) return 0;
  return KYDEC_StartDecode2(decoder, slot, static_cast<DWORD>(streamId), m_hDrawWnd,
                            playAudio ? 1 : 0, loading->GetString(), no_video->GetString());
}

// The id and nick are stored before the state change and repaint, since a mike's caption is built
// from them. An empty id frees the slot, a non-empty one leaves the flags alone, and slot -1 keeps
// the present number.
void CAvMikeCtrl::SetUser(const CString& idText, const CString& nick, int slot) {
  m_strUserId = idText;
  m_strNick = nick;
  if (slot != -1) m_nSlot = slot;
  if (idText.IsEmpty()) SetState(kMikeSlotFree, 1);
  if (CWnd* window = GetMikeWindow(); window != nullptr && window->m_hWnd != nullptr)
    window->Invalidate(FALSE);
}

void CAvMikeCtrl::SetState(int flags, int visible) {
  if (m_pPubMike)
    m_pPubMike->SetState(flags, visible);
  else if (m_pPriMike)
    m_pPriMike->SetState(flags, visible);
  else if (m_pActMike)
    m_pActMike->SetState(flags, visible);
}

int CAvMikeCtrl::GetState() const {
  if (m_pPubMike) return m_pPubMike->GetState();
  if (m_pActMike) return m_pActMike->GetState();
  if (m_pPriMike) {
    // A hidden private mike answers with its toolbar's copy of the flags. That copy can differ
    // from the word passed to SetState, as the toolbar may derive the two switch bits itself.
    if (m_pPriMike->visible() != 0) return m_pPriMike->GetState();
    const CAVToolDlg* toolbar = m_pPriMike->parts().toolbar();
    return toolbar != nullptr && toolbar->m_hWnd != nullptr ? toolbar->GetFlags()
                                                            : kHiddenPrivateState;
  }
  return 0;
}

void CAvMikeCtrl::Show(bool show) {
  // While the room's top-level window is minimised, a request for a private or acting mike is
  // dropped entirely: even m_nShowCmd keeps its old value.
  if (m_nKind != kMikeKindPublic && m_pParent != nullptr && m_pParent->m_hWnd != nullptr) {
    const CWnd* top = m_pParent->GetTopLevelParent();
    if (top != nullptr && top->IsIconic()) return;
  }
  // A public mike ignores the argument: Show(false) shows it too, without activating it.
  if (m_nKind == kMikeKindPublic) {
    m_nShowCmd = kShowNoActivate;
    if (m_pPubMike && m_pPubMike->m_hWnd != nullptr) m_pPubMike->ShowWindow(SW_SHOWNA);
    return;
  }
  m_nShowCmd = show ? kShowNoActivate : kHidden;
  if (m_pPriMike && m_pPriMike->m_hWnd != nullptr) m_pPriMike->ShowMike(m_nShowCmd);
  if (m_pActMike && m_pActMike->m_hWnd != nullptr) m_pActMike->ShowMike(m_nShowCmd);
}

void CAvMikeCtrl::Move(int x, int y, int width, int height, bool keepSize) {
  CWnd* window = GetMikeWindow();
  if (keepSize && window != nullptr && window->m_hWnd != nullptr) {
    CRect current;
    window->GetWindowRect(&current);
    width = current.Width();
    height = current.Height();
  }
  // For the acting mike x is the right edge, in line with how it collapses. With x = 1000 and
  // width 454, left is 546; with keepSize on the collapsed bar the width is 165 and left is 835.
  // The rectangle is remembered even when there is no window to move.
  const int left = m_nKind == kMikeKindActing ? x - width : x;
  m_rect = RECT{left, y, left + width, y + height};
  if (window != nullptr && window->m_hWnd != nullptr)
    window->SetWindowPos(nullptr, left, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAvMikeCtrl::SetPublicValue(int value) {
  if (m_pPubMike) m_pPubMike->SetPublicValue(value);
}

void CAvMikeCtrl::Snapshot() {
  const KYDEC_HANDLE decoder = AvMedia::decoder();
  if (decoder == 0) return;
  // The library fills a local buffer that is gone when this method returns, so what is posted has
  // to be a separate copy. A result of zero or less posts nothing.
  std::vector<BYTE> buffer(KYDEC_SNAPSHOT_BUFFER_BYTES, 0);
  const int bytes =
      KYDEC_SnapShot(decoder, m_nSlot, buffer.data(), static_cast<int>(buffer.size()));
  const HWND room = AvMedia::room_window();
  if (bytes <= 0 || room == nullptr) return;
  // Each picture travels in its own copy, so a second snapshot cannot overwrite the first
  // before the room has written it.
  platform::wnd::PostRecordMessage(
      room, WM_AV_SNAPSHOT, static_cast<WPARAM>(bytes),
      NewSnapshotBuffer(buffer.data(), std::min<size_t>(bytes, buffer.size())),
      &FreeQueuedSnapshot);
}

// The window gets a bare pointer into the caller's array, without a length.
void CAvMikeCtrl::SetLevels(const MikeLevels& levels) {
  if (m_pPubMike)
    m_pPubMike->SetLevels(levels.data());
  else if (m_pPriMike)
    m_pPriMike->SetLevels(levels.data());
  else if (m_pActMike)
    m_pActMike->SetLevels(levels.data());
}
