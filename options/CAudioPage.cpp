/*
 * Lays out and draws the voice page, and turns clicks, slider moves and list picks into messages
 * posted to its parent. OnCreate fills the m_skin records first; OnSize, CheckRect and DrawPage
 * then take their positions from them. The setters change only what is shown here and, for
 * devices, in the wizard, so the parent can fill the page without hearing its own values back.
 * Setter sides count input as 0, while posted device messages count it as 1.
 */
#include "options/CAudioPage.h"

#include "client/OptionMessages.h"
#include "options/MediaPageDraw.h"
#include "shell/BitmapPool.h"
#include "shell/CTextConfig.h"
#include "shell/ShellValues.h"
#include "ui/SkinPaths.h"

// Both slider messages go to one handler, so the volume follows the thumb during a drag as well as
// at its end. WM_PAGE_DEVICE arrives here from the wizard.
BEGIN_MESSAGE_MAP(CAudioPage, COptionPage)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_CBN_SELCHANGE(CAudioPage::kInputId, OnInputChange)
ON_CBN_SELCHANGE(CAudioPage::kOutputId, OnOutputChange)
ON_BN_CLICKED(CAudioPage::kWizardId, OnWizard)
ON_MESSAGE(WM_SLIDER_POS_CHANGING, OnSliderPos)
ON_MESSAGE(WM_SLIDER_POS_CHANGED, OnSliderPos)
ON_MESSAGE(WM_PAGE_DEVICE, OnWizardDevice)
END_MESSAGE_MAP()

CAudioPage::CAudioPage() = default;
CAudioPage::~CAudioPage() = default;

int CAudioPage::OnCreate(LPCREATESTRUCT) {
  // Passing -1 on makes the window's creation fail before any child exists.
  if (Default() == -1) return -1;
  m_strBase = GetSkinRootFolder();
  // Records 0 and 1 place the input and output lists, 2 and 3 the speaker's check and slider, 4
  // and 5 the microphone's, 6 the wizard text and 7 its button. Records 1 and 5 name no picture
  // because their controls share those of records 0 and 3.
  m_skin[0].Set(46, 48, 350, 100, u"Arrowhead.bmp");
  m_skin[1].Set(46, 130, 350, 100, u"");
  // In records 2 and 6 image[0] holds a text that DrawPage prints, not a picture name.
  m_skin[2].Set(45, 215, 40, 20, LoadResString(10058));
  m_skin[2].image[2] = u"checkSound.bmp";
  m_skin[3].Set(70, 220, 112, 12, u"MediaSliderNor.bmp");
  m_skin[3].image[1] = u"MediaSliderFlod.bmp";
  m_skin[3].image[2] = u"MediaSliderDown.bmp";
  m_skin[4].Set(230, 215, 40, 20, u"");
  m_skin[4].image[2] = u"checkMic.bmp";
  m_skin[5].Set(255, 220, 112, 12, u"");
  m_skin[6].Set(45, 260, 0, 0, LoadResString(10059));
  m_skin[7].Set(130, 282, 82, 14, u"btnMediaWizard.bmp");
  LoadPoolBitmap(GetSkinImagePath(m_strBase, m_skin[2].image[2]), m_bmpSpeaker);
  LoadPoolBitmap(GetSkinImagePath(m_strBase, m_skin[4].image[2]), m_bmpMic);

  // The children start with an empty rectangle and get their place in OnSize.
  const CRect none(0, 0, 0, 0);
  const DWORD combo_style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST;
  m_comboInput.Create(combo_style, none, this, kInputId);
  m_comboOutput.Create(combo_style, none, this, kOutputId);
  m_sliderSpeaker.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, kSpeakerSliderId);
  m_sliderMic.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, kMicSliderId);
  m_btnWizard.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kWizardId);
  // Created along with the page, though shown only by OnWizard, so device names and selections can
  // be passed on to it before it is opened.
  m_dlgWizard.CreateWizard(this);

  const CString arrow = GetSkinImagePath(m_strBase, m_skin[0].image[0]);
  m_comboInput.SetBitmap(arrow.GetString(), GetTypeColor(14));
  m_comboOutput.SetBitmap(arrow.GetString(), GetTypeColor(14));
  const CString track = GetSkinImagePath(m_strBase, m_skin[3].image[0]);
  const CString filled = GetSkinImagePath(m_strBase, m_skin[3].image[2]);
  const CString thumb = GetSkinImagePath(m_strBase, m_skin[3].image[1]);
  for (CSkinSlider* slider : {&m_sliderSpeaker, &m_sliderMic})
    slider->SetBitmaps(track.GetString(), filled.GetString(), thumb.GetString());
  m_btnWizard.SetBitmap(GetSkinImagePath(m_strBase, m_skin[7].image[0]), 4);
  return 0;
}

// Positions are fixed, so the new size is ignored. The window checks cover a size message that
// comes before the children exist.
void CAudioPage::OnSize(UINT, int, int) {
  Default();
  PlaceCombo(m_comboInput, m_skin[0]);
  PlaceCombo(m_comboOutput, m_skin[1]);
  const struct {
    CWnd* wnd;
    int record;
  } places[] = {{&m_sliderSpeaker, 3}, {&m_sliderMic, 5}, {&m_btnWizard, 7}};
  for (const auto& p : places) {
    const ButtonSkin& r = m_skin[p.record];
    if (p.wnd->m_hWnd) p.wnd->MoveWindow(r.x, r.y, r.width, r.height, TRUE);
  }
}

void CAudioPage::SetDeviceSel(int side, int index) {
  // combo() and slider() take any side but 0 as the output, so without this check a wrong side
  // would change the speaker's controls.
  if (side != 0 && side != 1) return;
  CComboBox& box = combo(side);
  if (box.m_hWnd) box.SetCurSel(index);
  (side == 0 ? m_nLastInput : m_nLastOutput) = index;
  // The index was also stored as the last one known, so ReportSelection stays quiet if the user
  // picks the entry the parent has just set.
  if (m_dlgWizard.m_hWnd) m_dlgWizard.SetDeviceSel(side, index);
}

void CAudioPage::SetMuteCheck(int side, int muted) {
  if (side != 0 && side != 1) return;
  int& state = side == 0 ? m_nMicCheck : m_nSpeakerCheck;
  // The check has the opposite sense of mute: muted 1 stores 0, and 1 means the sound is on.
  const int checked = muted ? 0 : 1;
  if (state == checked) return;
  state = checked;
  if (m_hWnd) Invalidate();
}

void CAudioPage::SetVolumePos(int side, int position) {
  if (side != 0 && side != 1) return;
  CSkinSlider& s = slider(side);
  if (s.m_hWnd) s.SetPos(position);
}

void CAudioPage::AddDeviceName(int side, const CString& name) {
  if (side != 0 && side != 1) return;
  AddUniqueItem(combo(side), name);
  if (m_hWnd != nullptr) Invalidate(FALSE);  // the "no device" line goes
  if (m_dlgWizard.m_hWnd) m_dlgWizard.AddDeviceName(side, name);
}

void CAudioPage::ClearDeviceNames() {
  for (int side = 0; side < 2; ++side)
    if (combo(side).m_hWnd != nullptr) combo(side).ResetContent();
  // No index counts as known after emptying, so picking entry 0 of a refilled list is reported
  // even if 0 was selected before.
  m_nLastInput = -1;
  m_nLastOutput = -1;
  if (m_hWnd != nullptr) Invalidate(FALSE);
  if (m_dlgWizard.m_hWnd) m_dlgWizard.ClearDeviceNames();
}

// Compares with the last known index so that opening the list and choosing the same entry posts
// nothing; the parent would otherwise reopen the device.
void CAudioPage::ReportSelection(CComboBox& box, int* last, WPARAM side) {
  const int sel = box.GetCurSel();
  if (sel == *last) return;
  *last = sel;
  PostToParent(WM_PAGE_DEVICE, side, sel);
}

// Posts side 1 for input, unlike the setters' side 0: picking the third input device posts (1, 2).
void CAudioPage::OnInputChange() { ReportSelection(m_comboInput, &m_nLastInput, 1); }
void CAudioPage::OnOutputChange() { ReportSelection(m_comboOutput, &m_nLastOutput, 0); }

void CAudioPage::OnWizard() {
  if (m_dlgWizard.m_hWnd == nullptr) return;
  m_dlgWizard.ShowWindow(SW_SHOW);
  // Posted rather than sent, so the wizard handles it from the message loop, after this handler
  // has returned.
  m_dlgWizard.PostMessage(WM_SIZE, 0, 0);
  m_dlgWizard.StartMeterIfMicStep();
}

LRESULT CAudioPage::OnSliderPos(WPARAM wparam, LPARAM lparam) {
  if (wparam == kSpeakerSliderId) PostToParent(WM_PAGE_VOLUME, 0, lparam);
  if (wparam == kMicSliderId) PostToParent(WM_PAGE_VOLUME, 2, lparam);
  return 0;
}

// The wizard already uses the posted numbering, so its values are passed on unchanged.
LRESULT CAudioPage::OnWizardDevice(WPARAM wparam, LPARAM lparam) {
  PostToParent(WM_PAGE_DEVICE, wparam, lparam);
  return 0;
}

// Only half of the record's width takes clicks: the speaker check covers x 45 to 65 and y 215 to
// 235. The full 40 would reach x 85, over the slider that starts at 70.
CRect CAudioPage::CheckRect(int side) const {
  const ButtonSkin& r = m_skin[side == 0 ? 4 : 2];
  return CRect(r.x, r.y, r.x + r.width / 2, r.y + r.height);
}

void CAudioPage::OnLButtonDown(UINT, CPoint point) {
  const CRect speaker = CheckRect(1);
  if (speaker.PtInRect(point)) {
    m_nSpeakerCheck = m_nSpeakerCheck ? 0 : 1;
    InvalidateRect(&speaker);
    PostToParent(WM_PAGE_MUTE, 0, m_nSpeakerCheck == 0 ? 1 : 0);
  }
  const CRect mic = CheckRect(0);
  if (mic.PtInRect(point)) {
    m_nMicCheck = m_nMicCheck ? 0 : 1;
    InvalidateRect(&mic);
    PostToParent(WM_PAGE_MUTE, 2, m_nMicCheck == 0 ? 1 : 0);
  }
  Default();
}

void CAudioPage::DrawPage(CDC& dc, const CRect&) {
  HGDIOBJ old_font = SelectPageFont(&dc);
  // An empty list says why it is empty, beside its heading.
  static constexpr const WCHAR* kNoDevice[] = {kNoInputDeviceText, kNoOutputDeviceText};
  static constexpr UINT kHeadings[] = {10060, 10061};
  for (int side = 0; side < 2; ++side) {
    const CString heading = LoadResString(kHeadings[side]);
    // Headings stand 30 to the left of and 32 above their list, so the input heading of the list
    // at (46, 48) is at (16, 16).
    const int x = m_skin[side].x - 30, y = m_skin[side].y - 32;
    dc.TextOut(x, y, heading);
    CComboBox& box = combo(side);
    if (box.m_hWnd != nullptr && box.GetCount() == 0) {
      // The old colour is put back after the notice, or the texts drawn after it would come out in
      // the notice's colour.
      const COLORREF old_colour = dc.SetTextColor(kNoDeviceColour);
      dc.TextOut(x + dc.GetTextExtent(heading).cx + 8, y, kNoDevice[side]);
      dc.SetTextColor(old_colour);
    }
  }
  dc.TextOut(m_skin[2].x - 30, m_skin[2].y - 32, m_skin[2].image[0]);
  dc.TextOut(m_skin[6].x, m_skin[6].y, m_skin[6].image[0]);
  dc.TextOut(m_skin[7].x - 50, m_skin[7].y, LoadResString(10062));
  // The page font is taken out of the device context again once the last text is drawn; a null
  // result means there is nothing to restore.
  if (old_font != nullptr) ::SelectObject(dc.m_hDC, old_font);
  // The last argument is true for the muted state, so the strip's "on" cell is the muted picture.
  DrawStripCell(&dc, m_bmpSpeaker, m_skin[2].x, m_skin[2].y, m_skin[2], m_nSpeakerCheck == 0);
  DrawStripCell(&dc, m_bmpMic, m_skin[4].x, m_skin[4].y, m_skin[4], m_nMicCheck == 0);
}
