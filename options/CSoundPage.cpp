/*
 * Builds the sound page from a table of fifteen layout records and passes the user's changes on to
 * the parent. OnCreate fills the records first, because sizing, drawing and hit testing all take
 * their positions from them by number. The slider table links a control id to its layout record,
 * to the line it reports and to the index that callers use. User input runs from a control's
 * notification through a handler to a posted message, while the setters change only what the page
 * shows.
 */
#include "options/CSoundPage.h"

#include <iterator>

#include "client/OptionMessages.h"
#include "options/MediaPageDraw.h"
#include "shell/BitmapPool.h"
#include "shell/CTextConfig.h"
#include "shell/ShellValues.h"
#include "ui/CheckPicture.h"
#include "ui/SkinPaths.h"

namespace {

// Per slider 4101..4105: its layout record, the line it reports and its SetSliderPos index.
struct SliderRow {
  // Index into m_skin, which gives the slider its place and size.
  int record;
  // Sent as the WPARAM of WM_PAGE_VOLUME.
  int line;
  int index;
};
constexpr SliderRow kSliders[] = {{3, 0, 1}, {5, 4, 3}, {7, 2, 2}, {11, 3, 4}, {13, 1, 5}};

}  // namespace

BEGIN_MESSAGE_MAP(CSoundPage, COptionPage)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_CBN_SELCHANGE(CSoundPage::kSourceId, OnSourceChange)
ON_MESSAGE(WM_SLIDER_POS_CHANGING, OnSliderPos)
ON_MESSAGE(WM_SLIDER_POS_CHANGED, OnSliderPos)
END_MESSAGE_MAP()

CSoundPage::CSoundPage() = default;
CSoundPage::~CSoundPage() = default;

int CSoundPage::LineOfSlider(UINT id) {
  if (id < kFirstSliderId || id >= kFirstSliderId + std::size(kSliders)) return -1;
  return kSliders[id - kFirstSliderId].line;
}

int CSoundPage::OnCreate(LPCREATESTRUCT) {
  // A -1 from the default handling is passed on and ends window creation before the child controls
  // are made.
  if (Default() == -1) return -1;
  m_strBase = GetSkinRootFolder();
  struct Row {
    int x, y, width, height;
    UINT text;  // 0: none
    const char16_t* first;
    const char16_t* third;
  };
  // A row's position is its m_skin index, and the rest of the code uses those indexes as plain
  // numbers (8 is the boost check, 14 the combo box). A row inserted in the middle would shift
  // them all.
  static constexpr Row kRows[] = {
      {20, 18, 0, 0, 10139, nullptr, nullptr},
      {20, 95, 0, 0, 10140, nullptr, nullptr},
      {70, 125, 40, 20, 10141, nullptr, u"checkSound.bmp"},
      {136, 130, 112, 12, 0, u"MediaSliderNor.bmp", u"MediaSliderDown.bmp"},
      {70, 150, 40, 20, 10142, nullptr, u"checkMusic.bmp"},
      {136, 155, 112, 12, 0, nullptr, nullptr},
      {70, 175, 40, 20, 10143, nullptr, u"checkMic.bmp"},
      {136, 180, 112, 12, 0, nullptr, nullptr},
      {252, 175, 44, 22, 10144, nullptr, u"checkMulti.bmp"},
      // The recording rows end well above the page's bottom: the room's media dialog gives
      // its pages 303 pixels above its button strip.
      {20, 212, 0, 0, 10145, nullptr, nullptr},
      {70, 240, 40, 20, 10146, nullptr, u"checkSound.bmp"},
      {136, 245, 112, 12, 0, nullptr, nullptr},
      {70, 265, 40, 20, 10143, nullptr, u"checkMic.bmp"},
      {136, 270, 112, 12, 0, nullptr, nullptr},
      {45, 48, 350, 150, 0, u"Arrowhead.bmp", nullptr},
  };
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const Row& r = kRows[i];
    // The first image slot holds the label text when the row has a string id, otherwise a picture
    // name; DrawPage prints that slot for the labelled rows.
    m_skin[i].Set(r.x, r.y, r.width, r.height,
                  r.text != 0 ? LoadResString(r.text) : CString(r.first ? r.first : u""));
    if (r.third) m_skin[i].image[2] = r.third;
  }
  // Record 3 alone carries the track, thumb and filled pictures, and all five sliders are given
  // them below.
  m_skin[3].image[1] = u"MediaSliderFlod.bmp";
  LoadPoolBitmap(GetSkinImagePath(m_strBase, m_skin[8].image[2]), m_bmpBoost);
  LoadPoolBitmap(GetSkinImagePath(m_strBase, m_skin[2].image[2]), m_bmpSpeaker);
  LoadPoolBitmap(GetSkinImagePath(m_strBase, m_skin[4].image[2]), m_bmpMusic);
  LoadPoolBitmap(GetSkinImagePath(m_strBase, m_skin[6].image[2]), m_bmpMic);

  // The controls start with an empty rectangle; OnSize gives them their place.
  const CRect none(0, 0, 0, 0);
  const CString track = GetSkinImagePath(m_strBase, m_skin[3].image[0]);
  const CString filled = GetSkinImagePath(m_strBase, m_skin[3].image[2]);
  const CString thumb = GetSkinImagePath(m_strBase, m_skin[3].image[1]);
  for (UINT i = 0; i < std::size(m_slider); ++i) {
    m_slider[i].Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, kFirstSliderId + i);
    m_slider[i].SetBitmaps(track.GetString(), filled.GetString(), thumb.GetString());
  }
  m_comboSource.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, none, this,
                       kSourceId);
  m_comboSource.SetBitmap(GetSkinImagePath(m_strBase, m_skin[14].image[0]).GetString(),
                          GetTypeColor(14));
  return 0;
}

void CSoundPage::OnSize(UINT, int, int) {
  Default();
  for (size_t i = 0; i < std::size(m_slider); ++i) {
    const ButtonSkin& r = m_skin[kSliders[i].record];
    // The handle test lets a size message pass that arrives before the slider exists.
    if (m_slider[i].m_hWnd) m_slider[i].MoveWindow(r.x, r.y, r.width, r.height, TRUE);
  }
  PlaceCombo(m_comboSource, m_skin[14]);
}

void CSoundPage::SetSliderPos(int index, int position) {
  // An index that is not in the table matches no slider, so the call has no effect.
  for (size_t i = 0; i < std::size(kSliders); ++i)
    if (kSliders[i].index == index && m_slider[i].m_hWnd) m_slider[i].SetPos(position);
}

int CSoundPage::AddRecordSource(const CString& name) {
  if (m_comboSource.m_hWnd == nullptr) return -1;
  return m_comboSource.AddString(name.GetString());
}

void CSoundPage::ClearRecordSources() {
  if (m_comboSource.m_hWnd != nullptr) m_comboSource.ResetContent();
  // Forgetting the last selection lets the first choice from a refilled list be reported even if
  // it has the same index as before.
  m_nLastSource = -1;
}

bool CSoundPage::SetRecordSourceSel(int index) {
  if (m_comboSource.m_hWnd == nullptr || index < 0 || index >= m_comboSource.GetCount())
    return false;
  m_comboSource.SetCurSel(index);
  return true;
}

int CSoundPage::GetRecordSourceSel() const {
  return m_comboSource.m_hWnd != nullptr ? m_comboSource.GetCurSel() : -1;
}

void CSoundPage::SetBoostCheck(int on, int repaint) {
  // An unchanged state returns before any repaint. With repaint other than 1 the new state is kept
  // but shows only at the next painting.
  if (on == m_nBoost) return;
  m_nBoost = on;
  if (repaint == 1 && m_hWnd) {
    const CRect r = BoostRect();
    InvalidateRect(&r);
  }
}

CRect CSoundPage::BoostRect() const {
  const ButtonSkin& r = m_skin[8];
  // Only the left half of the record is the check box; the label starts where it ends. Record 8 is
  // at x 252 and 44 wide, so clicks count from 252 up to 274.
  return CRect(r.x, r.y, r.x + r.width / 2, r.y + r.height);
}

void CSoundPage::OnSourceChange() {
  const int sel = m_comboSource.GetCurSel();
  // The combo box also notifies when the user picks the current entry again; that is not passed
  // on.
  if (sel == m_nLastSource) return;
  m_nLastSource = sel;
  PostToParent(WM_PAGE_RECORD_SOURCE, 1, sel);
}

LRESULT CSoundPage::OnSliderPos(WPARAM wparam, LPARAM lparam) {
  // Handles both the changing and the changed message, so the parent hears positions during a drag
  // as well as the last one.
  const int line = LineOfSlider(static_cast<UINT>(wparam));
  if (line >= 0) PostToParent(WM_PAGE_VOLUME, static_cast<WPARAM>(line), lparam);
  return 0;
}

void CSoundPage::OnLButtonDown(UINT, CPoint point) {
  const CRect r = BoostRect();
  if (r.PtInRect(point)) {
    m_nBoost = m_nBoost ? 0 : 1;
    InvalidateRect(&r);
    PostToParent(WM_PAGE_BOOST, 0, m_nBoost);
  }
  Default();
}

void CSoundPage::DrawPage(CDC& dc, const CRect&) {
  HGDIOBJ old_font = SelectPageFont(&dc);
  for (int i : {0, 1, 9}) dc.TextOut(m_skin[i].x, m_skin[i].y, m_skin[i].image[0]);
  for (int i : {2, 4, 6, 10, 12}) dc.TextOut(m_skin[i].x, m_skin[i].y + 4, m_skin[i].image[0]);
  dc.TextOut(m_skin[8].x + m_skin[8].width / 2, m_skin[8].y + kCheckLabelDrop, m_skin[8].image[0]);
  if (old_font != nullptr) ::SelectObject(dc.m_hDC, old_font);
  const struct {
    const CBitmapEx* icon;
    int record;
  } icons[] = {
      {&m_bmpSpeaker, 2}, {&m_bmpMusic, 4}, {&m_bmpMic, 6}, {&m_bmpSpeaker, 10}, {&m_bmpMic, 12}};
  for (const auto& icon : icons) {
    // The icon starts 40 pixels right of the label: for record 2 that is x 110, ahead of the
    // slider at 136.
    const ButtonSkin& r = m_skin[icon.record];
    DrawStripCell(&dc, *icon.icon, r.x + 40, r.y, r, false);
  }
  DrawCheckPicture(&dc, m_bmpBoost, m_skin[8].x, m_skin[8].y, m_nBoost == 1, m_skin[8].width / 2,
                   m_skin[8].height);
}
