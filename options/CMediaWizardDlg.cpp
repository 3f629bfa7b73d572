/*
 * Runs a two-step device check: the microphone page records and judges the input level, the
 * speaker page plays a test sound. SwitchStep toggles m_nStep and swaps pages, captions and title,
 * while SetMeter starts and stops the recording. A device picked on either page goes to the wizard
 * as WM_PAGE_DEVICE and from there to its parent. Closing only hides the wizard and returns it to
 * the microphone step, so the same window can be shown again.
 */
#include "options/CMediaWizardDlg.h"

#include "client/OptionMessages.h"
#include "options/MediaPageDraw.h"
#include "platform/media/play_sound.h"
#include "platform/wnd/CWndDC.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "shell/Singleton.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/CSkinDC.h"
#include "ui/SkinPaths.h"

namespace {

constexpr COLORREF kPageFill = RGB(247, 250, 255);

// The banner's first 150 × 48 pixels, then its last column stretched to the right edge.
void DrawBanner(CDC* dc, const CBitmapEx& banner, const ButtonSkin& record, int client_width) {
  if (banner.GetSafeHandle() == nullptr) return;
  const auto bitmap = static_cast<HBITMAP>(banner.GetSafeHandle());
  StretchDrawBitmap(dc->m_hDC, record.x, record.y, record.width, record.height, bitmap, 0, 0,
                    record.width, record.height);
  // In a 396-pixel page the 150-pixel banner leaves 246 pixels, filled from source column 149.
  const int rest = client_width - record.x - record.width;
  if (rest > 0)
    StretchDrawBitmap(dc->m_hDC, record.x + record.width, record.y, rest, record.height, bitmap,
                      record.width - 1, 0, 1, record.height);
}

// Combo box of a wizard page: visible drop-down list with the arrow of 'record'.
void MakeCombo(CComBoxEx& box, CWnd* parent, UINT id, const CString& base,
               const ButtonSkin& record) {
  // Created without a size, as the page's OnSize places it. The drop-down list style allows no
  // typed text, so the selection index fully describes the choice.
  box.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, CRect(0, 0, 0, 0), parent, id);
  box.SetBitmap(GetSkinImagePath(base, record.image[0]).GetString(), GetTypeColor(14));
}

// A new selection different from the last reported one goes up as WM_PAGE_DEVICE.
void ReportSelection(CWnd* page, CComboBox& box, int* last, WPARAM side) {
  // *last is updated before the message is sent, so code that runs during SendMessage already sees
  // the new value. With *last at 0, picking entry 0 again sends nothing, while picking entry 2
  // stores 2 and reports it.
  const int sel = box.GetCurSel();
  if (sel == *last) return;
  *last = sel;
  if (CWnd* parent = page->GetParent()) parent->SendMessage(WM_PAGE_DEVICE, side, sel);
}

}  // namespace

// ---- Microphone step -------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMicWizardPage, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_CBN_SELCHANGE(CMicWizardPage::kComboId, OnSelChange)
END_MESSAGE_MAP()

CMicWizardPage::CMicWizardPage() = default;
CMicWizardPage::~CMicWizardPage() = default;

// Fills the records before the children are made from them. A failed default handler returns -1,
// which cancels the window's creation.
int CMicWizardPage::OnCreate(LPCREATESTRUCT) {
  if (Default() == -1) return -1;
  m_strBase = GetSkinRootFolder();
  m_skin[0].Set(0, 0, 150, 48, u"micbgtip.bmp");
  m_skin[1].Set(24, 78, 320, 100, u"Arrowhead.bmp");
  // Record 2 serves two purposes: image[0] holds the label text that OnPaint writes, image[2] the
  // picture for the level meter.
  m_skin[2].Set(24, 125, 195, 38, LoadResString(10099));
  m_skin[2].image[2] = u"testGress.bmp";
  m_skin[3].Set(24, 155, 14, 14, u"testOk.bmp");
  m_skin[3].image[2] = u"testError.bmp";
  LoadPoolBitmap(GetSkinImagePath(m_strBase, m_skin[0].image[0]), m_bmpBanner);
  LoadPoolBitmap(GetSkinImagePath(m_strBase, m_skin[3].image[0]), m_bmpOk);
  LoadPoolBitmap(GetSkinImagePath(m_strBase, m_skin[3].image[2]), m_bmpError);
  MakeCombo(m_comboDevice, this, kComboId, m_strBase, m_skin[1]);
  m_wndWaveform.Create(GetSkinImagePath(m_strBase, m_skin[2].image[2]), CRect(0, 0, 0, 0), this);
  return 0;
}

void CMicWizardPage::OnSize(UINT, int, int) {
  Default();
  PlaceCombo(m_comboDevice, m_skin[1]);
  const ButtonSkin& meter = m_skin[2];
  // The meter takes half the record's height, 38 / 2 = 19, so it ends at y = 144, above the result
  // icon at 155.
  if (m_wndWaveform.m_hWnd)
    m_wndWaveform.MoveWindow(meter.x, meter.y, meter.width, meter.height / 2);
}

// Starts or stops the recording together with the timer that judges it. Stopping leaves the last
// result on display. Without a meter window nothing happens, so the wizard may call this before
// the page is created.
void CMicWizardPage::SetMeter(BOOL on) {
  if (m_wndWaveform.m_hWnd == nullptr) return;
  if (!on) {
    m_wndWaveform.Stop();
    KillTimer(kResultTimerId);
    return;
  }
  // A new recording proves itself again.
  if (m_wndWaveform.Start() == 1) {
    SetResult(kWaiting);
    // Recording has started but proves nothing yet; OnTimer watches the level from here on.
    SetTimer(kResultTimerId, kResultTimerMs, nullptr);
  } else {
    // A recording that cannot start counts as failed at once, without waiting for the timer.
    m_wndWaveform.Stop();
    SetResult(kFailed);
  }
}

// Repaints just on a real change, so repeated calls with the same result cost nothing.
void CMicWizardPage::SetResult(int result) {
  if (m_nResult == result) return;
  m_nResult = result;
  if (m_hWnd) Invalidate();
}

void CMicWizardPage::OnTimer(UINT_PTR id) {
  if (id != kResultTimerId) return;
  // One level above zero is enough to pass, and the timer then ends. While the input stays silent
  // the result remains kWaiting and the timer keeps polling.
  if (m_wndWaveform.current_level() > 0) {
    SetResult(kWorking);
    KillTimer(kResultTimerId);
  }
}

void CMicWizardPage::OnDestroy() {
  Default();
  // A parent receives WM_DESTROY before its children do, so the meter window still exists here and
  // can be stopped.
  SetMeter(FALSE);
}

// The microphone page reports as side 1, the speaker page as side 0.
void CMicWizardPage::OnSelChange() { ReportSelection(this, m_comboDevice, &m_nLastSel, 1); }

// OnPaint covers the whole client area, so the background needs no separate erasing.
BOOL CMicWizardPage::OnEraseBkgnd(CDC*) { return TRUE; }

void CMicWizardPage::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client);
  dc.FillSolidRect(&client, kPageFill);
  DrawBanner(&dc, m_bmpBanner, m_skin[0], client.Width());
  HGDIOBJ old_font = SelectPageFont(&dc);
  // Labels stand 15 pixels above their control: the combo box at y = 78 has its text at y = 63.
  dc.TextOut(m_skin[1].x, m_skin[1].y - 15, LoadResString(10100));
  dc.TextOut(m_skin[2].x, m_skin[2].y - 15, m_skin[2].image[0]);
  const ButtonSkin& r = m_skin[3];
  // While the result is kWaiting neither icon nor text appears.
  if (m_nResult == kWorking || m_nResult == kFailed) {
    const CBitmapEx& icon = m_nResult == kWorking ? m_bmpOk : m_bmpError;
    if (icon.GetSafeHandle() != nullptr)
      DrawBitmapTransparent(&dc, r.x, r.y, r.width, r.height,
                            static_cast<HBITMAP>(icon.GetSafeHandle()), 0, 0, kSkinKeyColor);
    // Changes the colour for the last text drawn, so no other label is affected.
    if (m_nResult == kFailed) dc.SetTextColor(RGB(150, 56, 75));
    dc.TextOut(r.x + r.width + 5, r.y + 1, LoadResString(m_nResult == kWorking ? 10101 : 10102));
  }
  // The page font is taken out of the device context before the context goes away.
  if (old_font != nullptr) ::SelectObject(dc.m_hDC, old_font);
}

// ---- Speaker step ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSoundWizardPage, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_CBN_SELCHANGE(CSoundWizardPage::kComboId, OnSelChange)
ON_BN_CLICKED(CSoundWizardPage::kPlayId, OnPlay)
END_MESSAGE_MAP()

CSoundWizardPage::CSoundWizardPage() = default;
CSoundWizardPage::~CSoundWizardPage() = default;

// Texts are loaded once here and kept in image[0] of records 3 to 7, from where OnPaint writes
// them.
int CSoundWizardPage::OnCreate(LPCREATESTRUCT) {
  if (Default() == -1) return -1;
  m_strBase = GetSkinRootFolder();
  m_skin[0].Set(0, 0, 150, 48, u"soundbgtip.bmp");
  m_skin[1].Set(24, 78, 320, 100, u"Arrowhead.bmp");
  m_skin[2].Set(24, 126, 77, 21, u"btnPlaySound.bmp");
  m_skin[3].Set(108, 128, 195, 38, LoadResString(10148));
  m_skin[4].Set(24, 158, 14, 14, LoadResString(10149));
  m_skin[4].image[2] = u"testError.bmp";
  // Records 5 to 7 have no size because only their position is used. Their x of 43 lines up with
  // the hint text beside the icon: 24 + 14 + 5.
  m_skin[5].Set(43, 176, 0, 0, LoadResString(10150));
  m_skin[6].Set(43, 194, 0, 0, LoadResString(10151));
  m_skin[7].Set(43, 212, 0, 0, LoadResString(10152));
  LoadPoolBitmap(GetSkinImagePath(m_strBase, m_skin[0].image[0]), m_bmpBanner);
  LoadPoolBitmap(GetSkinImagePath(m_strBase, m_skin[4].image[2]), m_bmpHint);
  MakeCombo(m_comboDevice, this, kComboId, m_strBase, m_skin[1]);
  m_btnPlay.Create(u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kPlayId);
  m_btnPlay.SetBitmap(GetSkinImagePath(m_strBase, m_skin[2].image[0]), 4);
  return 0;
}

void CSoundWizardPage::OnSize(UINT, int, int) {
  Default();
  PlaceCombo(m_comboDevice, m_skin[1]);
  const ButtonSkin& play = m_skin[2];
  if (m_btnPlay.m_hWnd) m_btnPlay.MoveWindow(play.x, play.y, play.width, play.height);
}

// Needs m_strBase, which OnCreate sets. The skin path is asked for on each call, so a later change
// of it is followed.
CString CSoundWizardPage::SoundPath() const {
  return m_strBase + Singleton<CEnvConfig>::Instance()->GetSkinPath() + u"/Sound/sound.wav";
}

void CSoundWizardPage::OnPlay() {
  // SND_ASYNC returns at once and lets the sound run on, which is why SwitchStep has to silence
  // it.
  PlaySound(SoundPath().GetString(), nullptr, SND_ASYNC | SND_FILENAME);
}

void CSoundWizardPage::OnSelChange() { ReportSelection(this, m_comboDevice, &m_nLastSel, 0); }

BOOL CSoundWizardPage::OnEraseBkgnd(CDC*) { return TRUE; }

void CSoundWizardPage::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client);
  dc.FillSolidRect(&client, kPageFill);
  DrawBanner(&dc, m_bmpBanner, m_skin[0], client.Width());
  HGDIOBJ old_font = SelectPageFont(&dc);
  dc.TextOut(m_skin[1].x, m_skin[1].y - 15, LoadResString(10147));
  dc.TextOut(m_skin[3].x, m_skin[3].y - 15, m_skin[3].image[0]);
  // The icon, its heading and the three hint lines appear together or not at all.
  if (m_bHint == 1) {
    const ButtonSkin& r = m_skin[4];
    if (m_bmpHint.GetSafeHandle() != nullptr)
      DrawBitmapTransparent(&dc, r.x, r.y, r.width, r.height,
                            static_cast<HBITMAP>(m_bmpHint.GetSafeHandle()), 0, 0, kSkinKeyColor);
    dc.TextOut(r.x + r.width + 5, r.y + 1, r.image[0]);
    for (int i = 5; i <= 7; ++i) dc.TextOut(m_skin[i].x, m_skin[i].y + 1, m_skin[i].image[0]);
  }
  if (old_font != nullptr) ::SelectObject(dc.m_hDC, old_font);
}

// ---- The wizard ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMediaWizardDlg, CBaseDlg)
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_WM_CLOSE()
ON_BN_CLICKED(CMediaWizardDlg::kStepId, OnStep)
ON_BN_CLICKED(CMediaWizardDlg::kEndId, OnEnd)
ON_MESSAGE(WM_PAGE_DEVICE, OnPageDevice)
END_MESSAGE_MAP()

CMediaWizardDlg::CMediaWizardDlg() : CBaseDlg(nullptr, 1) {}
CMediaWizardDlg::~CMediaWizardDlg() = default;

// The pages and their combo boxes are made in OnInitDialog, so device names belong after this
// call.
BOOL CMediaWizardDlg::CreateWizard(CWnd* parent) {
  return Create(CKtvBaseDlg::kTemplateId, parent);
}

BOOL CMediaWizardDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  m_strBase = GetSkinRootFolder();
  // The areas stack without gaps: the pages end at 30 + 238 = 268, where the bottom band starts.
  m_skin[0].Set(2, 30, 396, 238, u"");
  m_skin[1].Set(245, 274, 70, 22, u"btnCom.bmp");
  m_skin[2].Set(320, 274, 70, 22, u"");
  m_skin[3].Set(2, 268, 1, 30, u"mediabottom.bmp");
  LoadPoolBitmap(GetSkinImagePath(m_strBase, m_skin[3].image[0]), m_bmpBottom);

  const CRect none(0, 0, 0, 0);
  m_btnStep.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kStepId);
  m_btnEnd.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kEndId);
  // Both pages are created without WS_VISIBLE; SwitchStep decides which one is shown.
  m_pageMic.Create(nullptr, nullptr, WS_CHILD, none, this, kMicPageId);
  m_pageSound.Create(nullptr, nullptr, WS_CHILD, none, this, kSoundPageId);
  const CString strip = GetSkinImagePath(m_strBase, m_skin[1].image[0]);
  m_btnStep.SetBitmap(strip, 4);
  m_btnEnd.SetBitmap(strip, 4);
  m_strCaption = LoadResString(10095);
  SetWindowText(m_strCaption);

  // The microphone step first; the wizard is not visible yet, so its meter stays off.
  m_nStep = kSoundStep;
  SwitchStep();

  MoveWindow(0, 0, 400, 300);
  CenterWindow();
  // The posted message repeats the layout after initialisation is complete.
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

void CMediaWizardDlg::OnSize(UINT type, int cx, int cy) {
  CBaseDlg::OnSize(type, cx, cy);
  auto place = [](CWnd& wnd, const ButtonSkin& r) {
    if (wnd.m_hWnd) wnd.MoveWindow(r.x, r.y, r.width, r.height);
  };
  place(m_btnStep, m_skin[1]);
  place(m_btnEnd, m_skin[2]);
  // Both pages get the same rectangle, since one of them at most is visible.
  place(m_pageMic, m_skin[0]);
  place(m_pageSound, m_skin[0]);
}

// Toggles between the two steps and takes no target. To reach a certain step, set m_nStep to the
// other one first, as OnInitDialog and Finish do.
void CMediaWizardDlg::SwitchStep() {
  if (m_nStep == kSoundStep) {
    m_btnStep.SetWindowText(LoadResString(10094));
    m_btnEnd.SetWindowText(LoadResString(10049));
    m_nStep = kMicStep;
    m_strStepTitle = LoadResString(10093);
  } else {
    m_btnStep.SetWindowText(LoadResString(10096));
    m_btnEnd.SetWindowText(LoadResString(10098));
    m_nStep = kSoundStep;
    m_strStepTitle = LoadResString(10097);
  }
  // Both pages are hidden before one is shown, so they never overlap on screen.
  m_pageMic.ShowWindow(SW_HIDE);
  m_pageSound.ShowWindow(SW_HIDE);
  // A null sound name stops a test sound that is still playing.
  PlaySound(nullptr, nullptr, 0);
  if (m_nStep == kSoundStep) {
    m_pageSound.ShowWindow(SW_SHOW);
    // Leaving the microphone step ends the recording.
    m_pageMic.SetMeter(FALSE);
  } else {
    m_pageMic.ShowWindow(SW_SHOW);
    // Back on the microphone step: record again, but never while the wizard is hidden.
    if (IsWindowVisible()) m_pageMic.SetMeter(TRUE);
  }
  // The step title is painted by DrawContent inside the bottom band, so redrawing that strip is
  // enough to replace the old title.
  CRect client;
  GetClientRect(&client);
  const ButtonSkin& r = m_skin[3];
  const CRect band(r.x, r.y, client.Width() - r.x, r.y + r.height);
  InvalidateRect(&band);
}

void CMediaWizardDlg::OnStep() { SwitchStep(); }

// Hiding must come first: SwitchStep then finds the wizard invisible and does not start the meter
// again. Setting kSoundStep makes the toggle land on the microphone step, ready for the next
// showing.
void CMediaWizardDlg::Finish() {
  ShowWindow(SW_HIDE);
  m_pageMic.SetMeter(FALSE);
  m_nStep = kSoundStep;
  SwitchStep();
}

// The end button, the close box and Cancel share one way out, so none of them can leave a
// recording or a test sound running.
void CMediaWizardDlg::OnEnd() { Finish(); }
void CMediaWizardDlg::OnClose() { Finish(); }
void CMediaWizardDlg::OnCancel() { Finish(); }

void CMediaWizardDlg::OnShowWindow(BOOL show, UINT) {
  Default();
  // Stops the meter whenever the wizard is hidden or shown on the speaker step. Showing it on the
  // microphone step does not start the meter; StartMeterIfMicStep does that.
  if (!(show && m_nStep == kMicStep)) m_pageMic.SetMeter(FALSE);
}

LRESULT CMediaWizardDlg::OnPageDevice(WPARAM wparam, LPARAM lparam) {
  CWnd* parent = GetParent();
  // The parent's answer goes back to the page that sent the message, or 0 when there is no parent.
  return parent != nullptr ? parent->SendMessage(WM_PAGE_DEVICE, wparam, lparam) : 0;
}

// Side 0 is the microphone list here, whereas in WM_PAGE_DEVICE the microphone page reports side
// 1. Other sides are ignored.
void CMediaWizardDlg::AddDeviceName(int side, const CString& name) {
  if (side == 0) AddUniqueItem(m_pageMic.combo(), name);
  if (side == 1) AddUniqueItem(m_pageSound.combo(), name);
}

void CMediaWizardDlg::ClearDeviceNames() {
  for (CComboBox* box :
       {static_cast<CComboBox*>(&m_pageMic.combo()), static_cast<CComboBox*>(&m_pageSound.combo())})
    if (box->m_hWnd != nullptr) box->ResetContent();
  // -1 matches the empty selection of a cleared list, so the next pick is reported even if it is
  // entry 0.
  m_pageMic.SetLastSel(-1);
  m_pageSound.SetLastSel(-1);
}

// SetCurSel sends no change notification, so a selection set from code is not reported. Storing it
// as the last one also keeps the user's picking the same entry from being reported. An index
// outside the list changes nothing: with two devices, index 2 is ignored.
void CMediaWizardDlg::SetDeviceSel(int side, int index) {
  auto select = [index](CComboBox& box, auto setter) {
    if (box.m_hWnd == nullptr || index < 0 || index >= box.GetCount()) return;
    box.SetCurSel(index);
    setter(index);
  };
  if (side == 0) select(m_pageMic.combo(), [this](int i) { m_pageMic.SetLastSel(i); });
  if (side == 1) select(m_pageSound.combo(), [this](int i) { m_pageSound.SetLastSel(i); });
}

// Unlike SwitchStep this does not check visibility, so call it when the wizard is being shown, or
// it records while hidden.
void CMediaWizardDlg::StartMeterIfMicStep() {
  if (m_nStep == kMicStep) m_pageMic.SetMeter(TRUE);
}

void CMediaWizardDlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  // The band is a source one pixel wide stretched between equal margins, 400 - 2 * 2 = 396 pixels.
  // The title is written over it at (12, 278), so the band must be drawn first.
  const ButtonSkin& r = m_skin[3];
  if (m_bmpBottom.GetSafeHandle() != nullptr)
    StretchDrawBitmap(dc->m_hDC, r.x, r.y, client.Width() - 2 * r.x, 30,
                      static_cast<HBITMAP>(m_bmpBottom.GetSafeHandle()), 0, 0, 1, 30);
  HGDIOBJ old_font = SelectPageFont(dc);
  dc->SetTextColor(RGB(86, 103, 121));
  dc->TextOut(r.x + 10, r.y + 10, m_strStepTitle);
  if (old_font != nullptr) ::SelectObject(dc->m_hDC, old_font);
}
