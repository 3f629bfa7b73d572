/*
 * Keeps two lists of gifts, given and received, and shows one at a time in a grid with its total
 * below. AddGift only changes the stored entries, merging equal gifts through an index; the grid
 * and the total text are rebuilt from them by FillList, when the dialog is shown or a tab is
 * pressed. The current list number ties the parts together: it decides what is filled on showing
 * and which label DrawContent puts before the total.
 */
#include "room/gifts/CGiftDetailDlg.h"

#include <algorithm>
#include <climits>

#include "room/gifts/GiftItem.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/ShellValues.h"
#include "shell/Singleton.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/SkinPaths.h"

BEGIN_MESSAGE_MAP(CGiftDetailDlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_COMMAND(CGiftDetailDlg::kGivenTabId, OnGivenTab)
ON_COMMAND(CGiftDetailDlg::kReceivedTabId, OnReceivedTab)
END_MESSAGE_MAP()

namespace {

constexpr UINT kNameTitle = 10397;
constexpr UINT kReceiverTitle = 10398;
constexpr UINT kSenderTitle = 10399;
constexpr UINT kPriceTitle = 10400;
constexpr UINT kCountTitle = 10401;
constexpr UINT kGivenCaption = 10402;
constexpr UINT kReceivedCaption = 10403;
constexpr UINT kDialogCaption = 10404;
constexpr UINT kGivenTotalLabel = 10405;
constexpr UINT kReceivedTotalLabel = 10406;
constexpr WCHAR kTabStrip[] = u"btnMemberTab.bmp";
constexpr WCHAR kListHeader[] = u"ListTitle.bmp";

// The text cut to `max_chars` characters, never between the halves of a surrogate pair.
CString Cut(const CString& text, int max_chars) {
  const size_t n = GiftTextFit(text.GetString(), static_cast<size_t>(text.GetLength()),
                               static_cast<size_t>(max_chars) + 1);
  return text.Left(static_cast<int>(n));
}

int64_t SaturatingMul(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_mul_overflow(a, b, &out)) return out;
  // On overflow the sign of the true product picks the end of the range: INT64_MAX times 2 stays
  // INT64_MAX, times -2 becomes INT64_MIN.
  return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  // A sum can overflow only when both numbers have the same sign, so the sign of b alone tells
  // which end was passed.
  return b > 0 ? INT64_MAX : INT64_MIN;
}

}  // namespace

CGiftDetailDlg::CGiftDetailDlg() : CChatroomBaseDlg(nullptr, kWidth, kHeight) {}
CGiftDetailDlg::~CGiftDetailDlg() = default;

BOOL CGiftDetailDlg::Create(CWnd* parent) {
  return CDialog::Create(CKtvBaseDlg::kTemplateId, parent);
}

// Gifts with the same cut name, party id and value share one entry whose count grows; a different
// value makes a new row. The party's name is not part of the key, so a merged entry keeps the name
// it was first given. Returns 0 for an unknown list or a count below 1, otherwise 1.
int CGiftDetailDlg::AddGift(const CString& name, const CString& party, int64_t party_id,
                            int64_t value, int64_t count, int list) {
  if (list != kGiven && list != kReceived) return 0;
  if (count < 1) return 0;
  const CString cut_name = Cut(name, kNameChars);
  const size_t l = static_cast<size_t>(list);
  const Key key{std::u16string(cut_name.GetString()), party_id, value};
  // The index stores the position the new entry is about to get, so the push_back below must
  // follow whenever a key was added. Positions stay right because entries are appended here, never
  // inserted between others.
  auto [it, added] = m_index[l].try_emplace(key, m_entries[l].size());
  if (!added) {
    GiftDetailEntry& entry = m_entries[l][it->second];
    entry.count = SaturatingAdd(entry.count, count);
    return 1;
  }
  GiftDetailEntry entry;
  entry.name = cut_name;
  entry.party = Cut(party, kPartyChars);
  entry.partyId = party_id;
  entry.value = value;
  entry.count = count;
  m_entries[l].push_back(entry);
  return 1;
}

int CGiftDetailDlg::GetCount(int list) const {
  if (list != kGiven && list != kReceived) return 0;
  return static_cast<int>(m_entries[static_cast<size_t>(list)].size());
}

int CGiftDetailDlg::GetEntry(int list, int index, int64_t* value, int64_t* count, WCHAR* name,
                             int size) const {
  if (list != kGiven && list != kReceived) return 0;
  if (name == nullptr || size <= 0) return 0;
  const auto& entries = m_entries[static_cast<size_t>(list)];
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return 0;
  const GiftDetailEntry& entry = entries[static_cast<size_t>(index)];
  // The name needs room for its terminator: 9 characters take a size of 10. When it does not fit,
  // the buffer is left as it was, while value and count are still handed out.
  if (entry.name.GetLength() < size) {
    std::copy_n(entry.name.GetString(), entry.name.GetLength(), name);
    name[entry.name.GetLength()] = 0;
  }
  if (value != nullptr) *value = entry.value;
  if (count != nullptr) *count = entry.count;
  return 1;
}

// A reference to the dialog's own vector: an AddGift that appends can move the entries, so do not
// hold on to elements across it.
const std::vector<GiftDetailEntry>& CGiftDetailDlg::entries(int list) const {
  return m_entries[list == kGiven ? 0 : 1];
}

// The sum of value times count, held at the ends of the range instead of wrapping. 500 x 3 and
// 20,000 x 1 give 21,500, which FormatTenThousands writes as 2.15.
int64_t CGiftDetailDlg::Total(int list) const {
  int64_t total = 0;
  for (const GiftDetailEntry& e : entries(list))
    total = SaturatingAdd(total, SaturatingMul(e.value, e.count));
  return total;
}

CString CGiftDetailDlg::FormatTenThousands(int64_t total) {
  // Whole and fraction apart, so large totals keep every digit.
  const bool negative = total < 0;
  // Negated as unsigned, because the smallest int64_t has no positive counterpart and negating it
  // as signed would overflow.
  const uint64_t magnitude =
      negative ? uint64_t{0} - static_cast<uint64_t>(total) : static_cast<uint64_t>(total);
  uint64_t fraction = magnitude % 10000;
  CString text;
  text.Format(u"%s%llu", negative ? u"-" : u"", static_cast<unsigned long long>(magnitude / 10000));
  if (fraction == 0) return text;
  int digits = 4;
  // Drops trailing zeros and counts the places left. A total of 10,050 leaves 50, which becomes 5
  // with 3 digits, and the padding below makes it .005, so the text is 1.005. The return for a
  // zero fraction above is what lets this loop end.
  while (fraction % 10 == 0) {
    fraction /= 10;
    --digits;
  }
  CString tail;
  tail.Format(u".%0*llu", digits, static_cast<unsigned long long>(fraction));
  return text + tail;
}

BOOL CGiftDetailDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  m_skinGivenTab.Set(16, 33, 55, 24, kTabStrip);
  m_skinReceivedTab.Set(71, 33, 55, 24, kTabStrip);
  m_skinList.Set(10, 57, 265, 145, u"");

  m_list.SetColumns(GetSkinImagePath(m_strSkinRoot, kListHeader).GetString(), 4, 18, 30, FALSE);
  m_list.SetItemText(0, 2, LoadResString(kNameTitle).GetString());
  m_list.SetItemText(1, 4, LoadResString(kSenderTitle).GetString());
  m_list.SetItemText(2, 2, LoadResString(kPriceTitle).GetString());
  m_list.SetItemText(3, 2, LoadResString(kCountTitle).GetString());

  const CRect none(0, 0, 0, 0);
  m_btnGiven.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kGivenTabId);
  m_btnReceived.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kReceivedTabId);
  m_list.Create(WS_CHILD | WS_VISIBLE, none, this, kListId);
  // Has to follow the creation of the buttons, since PressTab skips a button without a window.
  PressTab(kReceived);
  m_btnGiven.SetWindowText(LoadResString(kGivenCaption));
  m_btnReceived.SetWindowText(LoadResString(kReceivedCaption));
  m_strCaption = LoadResString(kDialogCaption);
  PostMessage(WM_SIZE, 0, 0);
  m_nCurList = kReceived;
  return TRUE;
}

void CGiftDetailDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  CRect client;
  GetClientRect(&client);
  const struct {
    CWnd* window;
    const ButtonSkin* skin;
  } places[] = {
      {&m_btnGiven, &m_skinGivenTab}, {&m_btnReceived, &m_skinReceivedTab}, {&m_list, &m_skinList}};
  // A size message can come before the controls are made, so each one is tested on its own.
  for (const auto& p : places)
    if (p.window->m_hWnd != nullptr)
      p.window->MoveWindow(client.left + p.skin->x, client.top + p.skin->y, p.skin->width,
                           p.skin->height, TRUE);
}

void CGiftDetailDlg::OnShowWindow(BOOL show, UINT status) {
  Default();
  // AddGift does not touch the grid, so gifts added while the dialog was hidden come into view
  // here.
  if (show) FillList(m_nCurList);
  (void)status;
}

void CGiftDetailDlg::OnGivenTab() { ShowList(kGiven); }
void CGiftDetailDlg::OnReceivedTab() { ShowList(kReceived); }

void CGiftDetailDlg::ShowList(int list) {
  PressTab(list);
  // Only the party column changes its title: it names the receiver of a gift given and the sender
  // of one received.
  if (m_list.m_hWnd != nullptr)
    m_list.SetColumnText(1,
                         LoadResString(list == kGiven ? kReceiverTitle : kSenderTitle).GetString());
  FillList(list);
  m_nCurList = list;
  if (m_hWnd != nullptr) {
    const CRect line = TotalLineRect();
    InvalidateRect(&line, FALSE);
  }
}

// Rebuilds all rows from the stored entries, so calling it again does not double them. The total
// text is set even when there is no grid yet.
void CGiftDetailDlg::FillList(int list) {
  if (m_list.m_hWnd != nullptr) m_list.ClearRows();
  for (const GiftDetailEntry& e : entries(list)) {
    CString party, value, count;
    party.Format(u"%s(%lld)", e.party.GetString(), static_cast<long long>(e.partyId));
    value.Format(u"%lld", static_cast<long long>(e.value));
    count.Format(u"%lld", static_cast<long long>(e.count));
    if (m_list.m_hWnd != nullptr) m_list.SetItems({e.name, party, value, count});
  }
  m_strTotal = FormatTenThousands(Total(list));
}

void CGiftDetailDlg::PressTab(int list) {
  for (CSkinButton* button : {&m_btnGiven, &m_btnReceived}) {
    if (button->m_hWnd == nullptr) continue;
    const bool pressed = button == &tab(list);
    button->SetPressed(pressed);
    // Both tabs have the same size and use the same picture strip, so one skin serves the two.
    LoadButtonSkin(*button, m_skinGivenTab);
    button->Invalidate();
  }
}

// Covers the line DrawContent writes the total on. The list ends at 57 + 145 = 202, so the strip
// runs from 217 to 237; a change to the 15 here must be made there too.
CRect CGiftDetailDlg::TotalLineRect() const {
  CRect client;
  GetClientRect(&client);
  const int bottom = m_skinList.y + m_skinList.height;
  return CRect(client.left, bottom + 15, client.right, bottom + 35);
}

void CGiftDetailDlg::DrawContent(CDC* dc) {
  const int x = m_skinList.x;
  const int y = m_skinList.y + m_skinList.height + 15;
  HGDIOBJ old_font = nullptr;
  if (HFONT font = Singleton<CFontCreator>::Instance()->GetFont())
    old_font = dc->SelectObject(font);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(255, 0, 0));
  dc->TextOut(x, y, LoadResString(m_nCurList == kGiven ? kGivenTotalLabel : kReceivedTotalLabel));
  dc->SetTextColor(RGB(0, 0, 0));
  dc->TextOut(x + 115, y, m_strTotal);
  if (old_font != nullptr) dc->SelectObject(old_font);
  const CRect frame(x - 1, m_skinList.y - 1, x + m_skinList.width,
                    m_skinList.y + m_skinList.height);
  dc->Draw3dRect(&frame, GetTypeColor(0), GetTypeColor(0));
}
