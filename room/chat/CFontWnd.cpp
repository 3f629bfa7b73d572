/*
 * Runs a strip of font controls around one shared LOGFONTW, m_font. OnCreate fills the layout
 * records, then builds the buttons and lists from them, and OnSize places them from the same
 * records. A user action changes one field of m_font and sends the whole structure to the owner,
 * while a chosen colour is sent by itself and not kept. The click handlers leave the buttons' look
 * alone: the pushed state and the list selections are brought into line with a font in
 * SetFontInfo.
 */
#include "room/chat/CFontWnd.h"

#include <algorithm>

#include "platform/ctl/CColorDialog.h"
#include "platform/wnd/CWndDC.h"
#include "room/core/RoomMessages.h"
#include "shell/ShellValues.h"
#include "shell/TextUtil.h"
#include "ui/CSkinDC.h"
#include "ui/SkinPaths.h"

namespace {

constexpr int kBoldWeight = 700;
constexpr int kNormalWeight = 400;
// The close button spans from 22 to 4 pixels left of the right edge (22 - 18 = 4).
constexpr int kCloseFromRight = 22;
constexpr int kCloseTop = 5;
constexpr int kCloseSize = 18;
constexpr int kFillColorIndex = 13;
constexpr int kFrameColorIndex = 0;
constexpr int kArrowColorIndex = 14;
// The lists' closed face; their records give the dropped-down height.
constexpr int kListFaceHeight = 20;

// Gives a list its closed size and turns the dropped height into a row count: 100 / 20 shows 5
// entries, 120 / 20 shows 6. Width 0 also makes the height 0, which is how a list is hidden
// without destroying it.
void PlaceList(CComboBox& list, int x, int y, int width, int dropped_height) {
  if (list.m_hWnd == nullptr) return;
  list.MoveWindow(x, y, width, width > 0 ? kListFaceHeight : 0);
  list.SetMinVisibleItems(std::max(1, dropped_height / kListFaceHeight));
}

// Only outline families whose name starts beyond Latin (the Chinese faces) are offered.
int AddChineseFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM lparam) {
  auto* list = reinterpret_cast<CComboBox*>(lparam);
  if ((type & TRUETYPE_FONTTYPE) != 0 && font->lfFaceName[0] > 0x100)
    list->AddString(font->lfFaceName);
  // A non-zero result keeps the enumeration going; 0 would end it at this family.
  return 1;
}

CString ItemText(CComboBox& list, int index) {
  CString text;
  list.GetLBText(index, text);
  return text;
}

int ItemNumber(CComboBox& list, int index) {
  const CString text = ItemText(list, index);
  return ParseLeadingInt(std::u16string_view(text.GetString(), text.GetLength()));
}

}  // namespace

BEGIN_MESSAGE_MAP(CFontWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_BN_CLICKED(CFontWnd::kBoldId, OnBold)
ON_BN_CLICKED(CFontWnd::kItalicId, OnItalic)
ON_BN_CLICKED(CFontWnd::kUnderlineId, OnUnderline)
ON_BN_CLICKED(CFontWnd::kColorId, OnColor)
ON_BN_CLICKED(CFontWnd::kCloseId, OnClose)
ON_CBN_SELCHANGE(CFontWnd::kSizeListId, OnSizeChange)
ON_CBN_SELCHANGE(CFontWnd::kFaceListId, OnFaceChange)
END_MESSAGE_MAP()

CFontWnd::CFontWnd() = default;
CFontWnd::~CFontWnd() = default;

// An owner set earlier is kept. OnCreate runs inside CreateEx and reads m_nStyle, so the style has
// to be set before this call.
BOOL CFontWnd::Create(CWnd* parent, UINT id) {
  if (m_pOwner == nullptr) m_pOwner = parent;
  return CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                  CRect(0, 0, 0, 0), parent, id);
}

// An id outside the four named cases yields the close button, which has no window in style 0.
CSkinButton& CFontWnd::button(UINT id) {
  switch (id) {
    case kBoldId:
      return m_btnBold;
    case kItalicId:
      return m_btnItalic;
    case kUnderlineId:
      return m_btnUnderline;
    case kColorId:
      return m_btnColor;
    default:
      return m_btnClose;
  }
}

// Styles 1 and 2 sit 3 pixels lower than the compact bar. For the two lists the height is that of
// the dropped list, and the close record's x counts from the right edge.
void CFontWnd::FillRecords() {
  const int top = m_nStyle == 0 ? 3 : 6;
  const int list_top = m_nStyle == 0 ? 2 : 5;
  m_skin[kBold].Set(10, top, 20, 19, u"btnFontBold.bmp");
  m_skin[kItalic].Set(35, top, 20, 19, u"btnFontItalic.bmp");
  m_skin[kUnderline].Set(60, top, 20, 19, u"btnFontUnderline.bmp");
  m_skin[kColor].Set(85, top, 20, 19, u"btnFontColor.bmp");
  m_skin[kSizeList].Set(120, list_top, 50, 100, u"Arrowhead.bmp");
  m_skin[kFaceList].Set(190, list_top, 85, 120, u"Arrowhead.bmp");
  m_skin[kClose].Set(kCloseFromRight, kCloseTop, kCloseSize, kCloseSize, u"btnVideoClose.bmp");
}

int CFontWnd::OnCreate(LPCREATESTRUCT) {
  // Returning -1 makes the window creation fail. After this, the records must be filled before the
  // loop below, which reads the picture names from them.
  if (Default() == -1) return -1;
  m_strBase = GetSkinRootFolder();
  FillRecords();
  const DWORD button_style = WS_CHILD | WS_VISIBLE;
  const struct {
    CSkinButton* button;
    UINT id;
    Record record;
  } buttons[] = {{&m_btnBold, kBoldId, kBold},
                 {&m_btnItalic, kItalicId, kItalic},
                 {&m_btnUnderline, kUnderlineId, kUnderline},
                 {&m_btnColor, kColorId, kColor},
                 {&m_btnClose, kCloseId, kClose}};
  for (const auto& b : buttons) {
    // The compact bar has no close button.
    if (b.record == kClose && m_nStyle == 0) continue;
    b.button->Create(u"", button_style, CRect(0, 0, 0, 0), this, b.id);
    b.button->SetBitmap(GetSkinImagePath(m_strBase, m_skin[b.record].image[0]), 4);
  }
  const DWORD list_style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST;
  const CString arrow = GetSkinImagePath(m_strBase, m_skin[kSizeList].image[0]);
  for (CComBoxEx* list : {&m_sizeList, &m_faceList}) {
    list->Create(list_style, CRect(0, 0, 0, 0), this,
                 list == &m_sizeList ? kSizeListId : kFaceListId);
    list->SetBitmap(arrow.GetString(), GetTypeColor(kArrowColorIndex));
  }
  for (int size = kSmallestSize; size <= kLargestSize; ++size) {
    CString text;
    text.Format(u"%d", size);
    m_sizeList.AddString(text);
  }
  // Selecting from code raises no CBN_SELCHANGE, so the box shows "9" without changing m_font or
  // telling the owner.
  m_sizeList.SetCurSel(0);
  FillFaceList();
  return 0;
}

void CFontWnd::FillFaceList() {
  LOGFONTW filter{};
  filter.lfCharSet = GB2312_CHARSET;
  EnumFontFamiliesEx(nullptr, &filter, AddChineseFace, reinterpret_cast<LPARAM>(&m_faceList), 0);
  // Drops a name equal to its next neighbour. Going backwards, a deletion moves only entries
  // already compared: in A, A, B the step at 1 keeps A and the step at 0 deletes the first A. With
  // fewer than two entries the loop does not run. The list is unsorted, so only adjacent
  // duplicates are caught.
  for (int i = m_faceList.GetCount() - 2; i >= 0; --i)
    if (ItemText(m_faceList, i) == ItemText(m_faceList, i + 1)) m_faceList.DeleteString(i);
  m_faceList.SetCurSel(0);
}

void CFontWnd::OnSize(UINT, int, int) {
  Default();
  CRect client;
  GetClientRect(&client);
  for (Record r : {kBold, kItalic, kUnderline, kColor}) {
    // This relies on the first four Record values (0 to 3) having the same order as the ids 1201
    // to 1204; reordering either one would place the wrong button.
    CSkinButton& b = button(kBoldId + r);
    if (b.m_hWnd != nullptr)
      b.MoveWindow(client.left + m_skin[r].x, client.top + m_skin[r].y, m_skin[r].width,
                   m_skin[r].height);
  }
  const ButtonSkin& size = m_skin[kSizeList];
  const ButtonSkin& face = m_skin[kFaceList];
  if (m_nSizeHidden == 0) {
    PlaceList(m_sizeList, client.left + size.x, client.top + size.y, size.width, size.height);
    PlaceList(m_faceList, client.left + face.x, client.top + face.y, face.width, face.height);
  } else {
    // The size list shrinks to nothing and the face list moves to its x, 120 instead of 190,
    // keeping its own width.
    PlaceList(m_sizeList, 0, 0, 0, size.height);
    PlaceList(m_faceList, client.left + size.x, client.top + size.y, face.width, face.height);
  }
  if (m_btnClose.m_hWnd != nullptr)
    m_btnClose.MoveWindow(client.right - kCloseFromRight, client.top + kCloseTop, kCloseSize,
                          kCloseSize);
}

// OnPaint fills the whole client area, so a separate erase would only add flicker.
BOOL CFontWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CFontWnd::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  CSkinDC dc(&paint, client);
  dc.FillSolidRect(&client, GetTypeColor(kFillColorIndex));
  if (m_nStyle == 1 || m_nStyle == 2) {
    CBrush frame(GetTypeColor(kFrameColorIndex));
    dc.FrameRect(&client, &frame);
  }
}

// BM_SETSTATE changes the look without a click, so showing a font does not run the toggle handlers
// or notify the owner.
void CFontWnd::ShowPushed(CSkinButton& b, Record record, bool pushed) {
  if (b.m_hWnd == nullptr) return;
  b.SendMessage(BM_SETSTATE, pushed ? TRUE : FALSE, 0);
  b.SetBitmap(GetSkinImagePath(m_strBase, m_skin[record].image[0]), 4);
  b.Invalidate();
}

// Sends nothing to the owner, so the owner may call it while handling WM_ROOM_FONT_CHANGED, even
// with the structure it was just handed. Only weight 700 counts as bold here.
void CFontWnd::SetFontInfo(const LOGFONTW& font) {
  m_font = font;
  ShowPushed(m_btnBold, kBold, m_font.lfWeight == kBoldWeight);
  ShowPushed(m_btnItalic, kItalic, m_font.lfItalic != 0);
  ShowPushed(m_btnUnderline, kUnderline, m_font.lfUnderline != 0);
  if (m_faceList.m_hWnd != nullptr) {
    const CString face(m_font.lfFaceName);
    int match = -1;
    for (int i = 0; i < m_faceList.GetCount() && match < 0; ++i)
      if (ItemText(m_faceList, i) == face) match = i;
    // A face the desktop lists under another name (the stock "宋体" is drawn by a substitute)
    // is still the one in use: the box names it rather than showing nothing.
    if (match < 0 && !face.IsEmpty()) match = m_faceList.InsertString(0, face.GetString());
    // With an empty face name match is still -1, which clears the selection. An inserted name is
    // found by the loop next time, so it is not added twice.
    m_faceList.SetCurSel(match);
  }
  if (m_sizeList.m_hWnd != nullptr) {
    int match = -1;
    // A height of 17 selects "12" (12 + 5). Heights outside 14 to 25, negative ones included,
    // leave the box without a selection.
    for (int i = 0; i < m_sizeList.GetCount() && match < 0; ++i)
      if (ItemNumber(m_sizeList, i) + kHeightOverSize == m_font.lfHeight) match = i;
    m_sizeList.SetCurSel(match);
  }
}

void CFontWnd::SetLayout(int size_hidden) {
  m_nSizeHidden = size_hidden;
  // The zero sizes do no harm because OnSize reads the client rectangle itself. The message is
  // posted, so the new layout appears only once it is dispatched.
  if (m_hWnd != nullptr) PostMessage(WM_SIZE, 0, 0);
}

// Without an owner window the notice is dropped, but the change stays in m_font.
void CFontWnd::NotifyFont() {
  if (m_pOwner != nullptr && m_pOwner->m_hWnd != nullptr)
    m_pOwner->SendMessage(WM_ROOM_FONT_CHANGED, 0, reinterpret_cast<LPARAM>(&m_font));
}

void CFontWnd::NotifyColor(COLORREF colour) {
  if (m_pOwner != nullptr && m_pOwner->m_hWnd != nullptr)
    m_pOwner->SendMessage(WM_ROOM_FONT_CHANGED, 1, static_cast<LPARAM>(colour));
}

void CFontWnd::OnBold() {
  // Any weight other than 700 turns into 700 first, so a weight of 0 goes to 700 and then to 400.
  m_font.lfWeight = m_font.lfWeight == kBoldWeight ? kNormalWeight : kBoldWeight;
  NotifyFont();
}

void CFontWnd::OnItalic() {
  m_font.lfItalic = m_font.lfItalic ? 0 : 1;
  NotifyFont();
}

void CFontWnd::OnUnderline() {
  m_font.lfUnderline = m_font.lfUnderline ? 0 : 1;
  NotifyFont();
}

void CFontWnd::OnColor() {
  CColorDialog dialog(0, 0, this);
  // Cancel keeps the colour the user has: nothing changes and nothing is sent.
  if (dialog.DoModal() != IDOK) return;
  NotifyColor(dialog.GetColor());
}

void CFontWnd::OnSizeChange() {
  const int sel = m_sizeList.GetCurSel();
  if (sel < 0) return;
  // The reverse of the match in SetFontInfo: "12" gives 17.
  m_font.lfHeight = ItemNumber(m_sizeList, sel) + kHeightOverSize;
  NotifyFont();
}

void CFontWnd::OnFaceChange() {
  const int sel = m_faceList.GetCurSel();
  if (sel < 0) return;
  // The field holds LF_FACESIZE characters including the final zero, so the name is cut to one
  // less. Clearing the field first supplies that zero and removes the tail of a longer earlier
  // name.
  const CString face = ItemText(m_faceList, sel).Left(LF_FACESIZE - 1);
  std::fill(std::begin(m_font.lfFaceName), std::end(m_font.lfFaceName), u'\0');
  std::copy_n(face.GetString(), face.GetLength(), m_font.lfFaceName);
  NotifyFont();
}

// Only hides the bar; its controls and m_font survive for the next time it is shown.
void CFontWnd::OnClose() { ShowWindow(SW_HIDE); }
