/*
 * Hosts the three media pages and joins them to one CAudioConfig through m_lineTable. Page
 * messages enter at WindowProc, the table carries them out, and volumes the option strip shows are
 * then posted to the room window. OnInitDialog has a fixed order: skin records, child windows,
 * button skins, audio settings, first tab. ShowTab alone decides which page is visible, and OK,
 * Cancel and Close all end in it.
 */
#include "options/CMediaDlg.h"

#include "client/OptionMessages.h"
#include "shell/BitmapPool.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/SkinPaths.h"
#include "ui/SkinPlacement.h"

namespace {

// First argument of the CAudioConfig line calls: it selects the recording or the playback mixer.
constexpr int kRecording = 1;
constexpr int kPlayback = 2;
constexpr int kPlaybackMicKind = 1;
constexpr int kDestinationKind = 0;
// Audio lines whose volume the option strip shows, and the kinds the strip knows them by.
constexpr int kMasterLine = 0;
constexpr int kPlaybackMicLine = 2;

constexpr UINT kTabCaptions[] = {10437, 10438, 10439};
constexpr UINT kOkCaption = 10048;
constexpr UINT kCancelCaption = 10049;
constexpr UINT kDialogCaption = 10440;

}  // namespace

// The WM_PAGE messages have no entries here because WindowProc takes them before the map is
// searched.
BEGIN_MESSAGE_MAP(CMediaDlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_WM_CLOSE()
ON_COMMAND_RANGE(CMediaDlg::kMixerTabId, CMediaDlg::kVideoTabId, OnTab)
ON_COMMAND(CMediaDlg::kOkId, OnOkButton)
ON_COMMAND(CMediaDlg::kCancelId, OnCancelButton)
END_MESSAGE_MAP()

CMediaDlg::CMediaDlg()
    : CChatroomBaseDlg(nullptr, kWidth, kHeight),
      m_lineTable(&m_audioConfig, &m_audioPage, &m_soundPage) {}

// The mixers close with m_audioConfig.
CMediaDlg::~CMediaDlg() = default;

// The room window is stored before creation, so messages handled while the dialog is being created
// can already find it.
BOOL CMediaDlg::Create(CWnd* room) {
  m_pRoomWnd = room;
  return CDialog::Create(CKtvBaseDlg::kTemplateId, room);
}

// Each call makes a new dialog, and the returned pointer hands its ownership to the caller.
std::unique_ptr<IRoomMediaDialog> CreateMediaDlg() { return std::make_unique<CMediaDlg>(); }

void RegisterRoomMediaDialog() { SetRoomMediaDialogFactory(CreateMediaDlg); }

// The records tile the dialog: tabs follow each other at x = 4, 50 and 96, the top band ends at 32
// + 23 = 55 where the pages start, and the pages end at 55 + 303 = 358 where the bottom band
// starts. Records with an empty name only give a rectangle.
void CMediaDlg::FillRecords() {
  m_skin[kTab1].Set(4, 32, 46, 23, u"btnMediaTabNor.bmp");
  m_skin[kTab1].image[1] = u"btnMediaTabDown.bmp";
  m_skin[kTab1].image[2] = u"btnMediaTabFocus.bmp";
  m_skin[kTab2].Set(50, 32, 46, 23, u"");
  m_skin[kTab3].Set(96, 32, 46, 23, u"");
  m_skin[kOk].Set(245, 364, 70, 22, u"btnCom.bmp");
  m_skin[kCancel].Set(320, 364, 70, 22, u"");
  m_skin[kPages].Set(2, 55, 396, 303, u"");
  m_skin[kTopBand].Set(2, 32, 1, 23, u"mediatop.bmp");
  m_skin[kBottomBand].Set(2, 358, 1, 30, u"mediabottom.bmp");
}

CString CMediaDlg::SkinPicture(const CString& name) const {
  return GetSkinImagePath(m_strSkinRoot, name);
}

BOOL CMediaDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  FillRecords();
  LoadPoolBitmap(SkinPicture(m_skin[kTopBand].image[0]), m_bmpTop);
  LoadPoolBitmap(SkinPicture(m_skin[kBottomBand].image[0]), m_bmpBottom);

  // The children start with empty rectangles; OnSize gives them their places.
  const CRect none(0, 0, 0, 0);
  const DWORD style = WS_CHILD | WS_VISIBLE;
  for (UINT i = 0; i < 3; ++i) m_btnTab[i].Create(u"", style, none, this, kMixerTabId + i);
  m_btnOk.Create(u"", style, none, this, kOkId);
  m_btnCancel.Create(u"", style, none, this, kCancelId);
  m_soundPage.CreatePage(this, kMixerPageId);
  m_audioPage.CreatePage(this, kVoicePageId);
  m_videoPage.CreatePage(this, kVideoPageId);

  LoadButtonSkin(m_btnOk, m_skin[kOk]);
  // Cancel takes the picture of the OK record, since its own record names none.
  LoadButtonSkin(m_btnCancel, m_skin[kOk]);
  for (CSkinButton& tab : m_btnTab) {
    LoadButtonSkin(tab, m_skin[kTab1]);
    tab.SetPressed(&tab == &m_btnTab[0]);
  }
  for (int i = 0; i < 3; ++i) m_btnTab[i].SetWindowText(LoadResString(kTabCaptions[i]));
  m_btnOk.SetWindowText(LoadResString(kOkCaption));
  m_btnCancel.SetWindowText(LoadResString(kCancelCaption));
  m_strCaption = LoadResString(kDialogCaption);

  // Runs after the pages are created because the table works on the sound and audio pages it was
  // given in the constructor.
  m_lineTable.LoadAudioSettings();
  // m_nCurTab starts at 0, which is no tab, so the first call passes the unchanged-tab check in
  // ShowTab and really shows a page.
  if (m_nCurTab != 1) ShowTab(1);
  // Posted so that the children are laid out once initialisation has finished.
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

void CMediaDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  CRect client;
  GetClientRect(&client);
  // The three pages share one rectangle; ShowTab keeps two of them hidden.
  const struct {
    CWnd* window;
    Record record;
  } places[] = {{&m_btnTab[0], kTab1},  {&m_btnTab[1], kTab2},   {&m_btnTab[2], kTab3},
                {&m_btnOk, kOk},        {&m_btnCancel, kCancel}, {&m_soundPage, kPages},
                {&m_audioPage, kPages}, {&m_videoPage, kPages}};
  // WM_SIZE can arrive before OnInitDialog has made the children, so those without a window are
  // skipped.
  for (const auto& p : places)
    if (p.window->m_hWnd != nullptr) PlaceAtSkin(*p.window, client, m_skin[p.record]);
}

// Expects a tab from 1 to 3, as it indexes pages with tab - 1. The buttons are refreshed even when
// the tab stays the same, so clicking the current tab leaves it pressed; the pages are touched
// only on a real change.
void CMediaDlg::ShowTab(int tab) {
  for (int i = 0; i < 3; ++i) {
    CSkinButton& button = m_btnTab[i];
    if (button.m_hWnd == nullptr) continue;
    button.SetPressed(i + 1 == tab);
    LoadButtonSkin(button, m_skin[kTab1]);
    button.Invalidate();
  }
  if (tab == m_nCurTab) return;
  m_nCurTab = tab;
  COptionPage* pages[] = {&m_soundPage, &m_audioPage, &m_videoPage};
  for (COptionPage* page : pages)
    if (page->m_hWnd != nullptr) page->ShowWindow(SW_HIDE);
  // The video page gets its preview context and reloads its device settings each time its tab is
  // switched to, before it becomes visible.
  if (tab == 3 && m_videoPage.m_hWnd != nullptr) {
    if (m_pRoomWnd != nullptr && m_pRoomWnd->m_hWnd != nullptr)
      m_videoPage.SetPreviewContext(m_pRoomWnd);
    m_videoPage.LoadDeviceConfig();
  }
  COptionPage* shown = pages[tab - 1];
  if (shown->m_hWnd != nullptr) shown->ShowWindow(SW_SHOW);
}

// Turns the command id into a tab counted from 1: 4103 - 4101 + 1 = 3, the video tab.
void CMediaDlg::OnTab(UINT id) { ShowTab(static_cast<int>(id - kMixerTabId) + 1); }

void CMediaDlg::OnOK() {
  CChatroomBaseDlg::OnOK();
  ShowTab(1);
}

void CMediaDlg::OnCancel() {
  CChatroomBaseDlg::OnCancel();
  ShowTab(1);
}

// The buttons have ids of their own instead of IDOK and IDCANCEL, so they are led to the same
// handlers by hand.
void CMediaDlg::OnOkButton() { OnOK(); }
void CMediaDlg::OnCancelButton() { OnCancel(); }

void CMediaDlg::OnClose() {
  Default();
  ShowTab(1);
}

// Volume messages are split off first because the room window must hear of them after the table
// has acted. Everything the table does not handle goes to the base class.
LRESULT CMediaDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAGE_VOLUME) {
    const int line = static_cast<int>(wparam);
    const int position = static_cast<int>(lparam);
    // The pages follow first (the table does that); then the option strip hears of it.
    const LRESULT result = m_lineTable.OnVolume(line, position);
    // The forward is posted whatever code OnVolume returned, and the sender still receives that
    // code.
    if ((line == kMasterLine || line == kPlaybackMicLine) && m_pRoomWnd != nullptr &&
        m_pRoomWnd->m_hWnd != nullptr)
      m_pRoomWnd->PostMessage(WM_ROOM_FORWARD_MEDIA,
                              line == kMasterLine ? kForwardSpeakerVolume : kForwardMicVolume,
                              position);
    return result;
  }
  LRESULT result = 0;
  if (m_lineTable.Handle(message, wparam, lparam, &result)) {
    // The machine's mixer arrived: the option strip shows its volumes too.
    if (message == WM_PAGE_DEVICES_CHANGED && m_pRoomWnd != nullptr &&
        m_pRoomWnd->m_hWnd != nullptr) {
      // Kind 2 goes out as the speaker volume and kind 1 as the microphone volume, read from the
      // mixer instead of from the message.
      m_pRoomWnd->PostMessage(WM_ROOM_FORWARD_MEDIA, kForwardSpeakerVolume, GetVolume(2));
      m_pRoomWnd->PostMessage(WM_ROOM_FORWARD_MEDIA, kForwardMicVolume, GetVolume(1));
    }
    return result;
  }
  return CChatroomBaseDlg::WindowProc(message, wparam, lparam);
}

int CMediaDlg::GetVolume(int kind) {
  if (kind == 1) return m_audioConfig.GetLineVolume(kPlayback, kPlaybackMicKind);
  if (kind == 2) return m_audioConfig.GetLineVolume(kPlayback, kDestinationKind);
  return 0;
}

// An unknown kind is reported as muted, whereas GetVolume reports it as volume 0.
int CMediaDlg::GetMute(int kind) {
  if (kind == 1) return m_audioConfig.GetLineMute(kPlayback, kPlaybackMicKind);
  if (kind == 2) return m_audioConfig.GetLineMute(kPlayback, kDestinationKind);
  return 1;
}

// The same kind number selects the microphone line on both mixers. The return value is fixed and
// does not reflect the two calls.
int CMediaDlg::SetDeviceState(int muted) {
  m_audioConfig.SetLineMute(kPlayback, muted, kPlaybackMicKind);
  m_audioConfig.SetLineMute(kRecording, muted, kPlaybackMicKind);
  return 1;
}

void CMediaDlg::DrawBand(CDC* dc, const CBitmapEx& band, const ButtonSkin& r, int client_width) {
  if (band.GetSafeHandle() == nullptr) return;
  // The record's x serves as the margin on both sides: a 400-pixel client with x = 2 gives a band
  // of 396 pixels, stretched from a source one pixel wide.
  const int width = client_width - 2 * r.x;
  if (width <= 0) return;
  StretchDrawBitmap(dc, r.x, r.y, width, r.height, static_cast<HBITMAP>(band.GetSafeHandle()), 0, 0,
                    r.width, r.height);
}

void CMediaDlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  DrawBand(dc, m_bmpTop, m_skin[kTopBand], client.Width());
  DrawBand(dc, m_bmpBottom, m_skin[kBottomBand], client.Width());
}
