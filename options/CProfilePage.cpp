/*
 * Edits the profile fields of the dialog's user record in child edit and combo boxes, and paints
 * the labels, frames and level text around them. Layout fills m_skin with places and captions;
 * OnSize moves the controls by it and DrawPage draws by it, so both depend on Layout having run.
 * Refresh copies the record into the controls and Apply copies the controls back; in between,
 * edits live in the controls alone. The change handlers keep the day list in step with year and
 * month, and the city list with the province.
 */
#include "options/CProfilePage.h"

#include <ctime>
#include <limits>

#include "client/RoomUser.h"
#include "client/UserLevel.h"
#include "options/RegionTables.h"
#include "shell/BitmapPool.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "shell/TextUtil.h"
#include "ui/SkinPaths.h"

namespace {

// Indexes into m_skin, which has exactly 13 elements for these 13 values; another value needs a
// larger array.
enum Record {
  kNick,
  kUserNumber,
  kLevel,
  kSex,
  kYear,
  kMonth,
  kDay,
  kCountry,
  kProvince,
  kCity,
  kArrow,
  kBirth,
  kGroup
};

// The text of item 0 in the date, province and city boxes and in the short sex list, which shifts
// the real entries to start at item 1.
constexpr UINT kPlaceholder = 10113;  // "请选择"
constexpr int kYears = 60;
constexpr int kBoxFaceHeight = 22;

CString WindowText(const CWnd& wnd) {
  CString text;
  if (wnd.m_hWnd != nullptr) wnd.GetWindowText(text);
  return text;
}

CString Number(int value) {
  CString text;
  text.Format(u"%d", value);
  return text;
}

// The empty test comes first, so the last index handed on is never -1.
bool IsAllDigits(const CString& text) {
  return !text.IsEmpty() && IsDigitString(text, 0, text.GetLength() - 1);
}

int CurrentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900, so 124 means 2024.
  return local.tm_year + 1900;
}

}  // namespace

BEGIN_MESSAGE_MAP(CProfilePage, COptionPage)
ON_WM_CREATE()
ON_WM_SIZE()
ON_CBN_SELCHANGE(CProfilePage::kYearId, OnDateChanged)
ON_CBN_SELCHANGE(CProfilePage::kMonthId, OnDateChanged)
ON_CBN_SELCHANGE(CProfilePage::kProvinceId, OnProvinceChanged)
ON_EN_CHANGE(CProfilePage::kGroupId, OnGroupChanged)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CProfilePage::CProfilePage() = default;
CProfilePage::~CProfilePage() = default;

// An id that is not one of the six named here yields the city box, so callers must pass a combo
// box id.
CComBoxEx& CProfilePage::box(UINT id) {
  switch (id) {
    case kSexId:
      return m_boxSex;
    case kYearId:
      return m_boxYear;
    case kMonthId:
      return m_boxMonth;
    case kDayId:
      return m_boxDay;
    case kCountryId:
      return m_boxCountry;
    case kProvinceId:
      return m_boxProvince;
    default:
      return m_boxCity;
  }
}

// The mere presence of the text is the switch; its content does not matter. It decides both the
// items of the sex box and how Refresh and Apply translate them, so all three places must ask the
// same question.
bool CProfilePage::MultiSex() const { return !GetConfigText(u"IDS_CONFIG_MULTISEX").IsEmpty(); }

// Without a user record there is no group row, and Layout then uses the unshifted places.
bool CProfilePage::HasGroupRow() const {
  const OwnUser* user = UserRecord();
  return user != nullptr && user->level >= 5 && user->level <= 10;
}

// Only the records change here; the controls follow at the next OnSize. With the group row
// everything from the sex row down moves by 20, so the sex box goes from y 180 to 200 and the
// country box from 250 to 270.
void CProfilePage::Layout() {
  m_nShift = HasGroupRow() ? 20 : 0;
  const int d = m_nShift;
  m_skin[kNick].Set(20, 45, 145, 20, LoadResString(10117));
  m_skin[kUserNumber].Set(234, 45, 145, 20, LoadResString(10118));
  m_skin[kLevel].Set(20, 86, 0, 0, u"");
  m_skin[kSex].Set(20, 180 + d, 65, 100, LoadResString(10119));
  m_skin[kYear].Set(135, 180 + d, 65, 120, LoadResString(10120));
  m_skin[kMonth].Set(230, 180 + d, 65, 120, LoadResString(10121));
  m_skin[kDay].Set(325, 180 + d, 65, 120, LoadResString(10122));
  m_skin[kCountry].Set(20, 250 + d, 190, 120, LoadResString(10123));
  m_skin[kProvince].Set(230, 250 + d, 65, 150, LoadResString(10124));
  m_skin[kCity].Set(325, 250 + d, 65, 150, LoadResString(10125));
  // This record only carries the file name of the arrow picture for the combo boxes, so its
  // rectangle stays empty.
  m_skin[kArrow].Set(0, 0, 0, 0, u"Arrowhead.bmp");
  m_skin[kBirth].Set(168, 157 + d, 22, 17, u"birth.bmp");
  m_skin[kGroup].Set(20, 130, 135, 20, u"群号：");
  // image[0] is the caption above the group field, image[2] the hint that DrawPage puts to its
  // right.
  m_skin[kGroup].image[2] = u"注：达到上限人数时，请更换群号";
  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, m_skin[kBirth].image[0]), m_bmpBirth);
}

int CProfilePage::OnCreate(LPCREATESTRUCT) {
  Default();
  m_strSkinRoot = GetSkinRootFolder();
  // Layout needs the skin root for the birthday picture, and the arrow's file name is read from
  // m_skin further down, so it has to run between the two.
  Layout();
  m_fontSmall.Attach(CreateUIFont(12, FW_NORMAL, 0, false));
  // The controls are created with an empty rectangle and get their places in OnSize.
  const CRect none(0, 0, 0, 0);
  m_editUser.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, none, this, kUserNumberId);
  m_editNick.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, none, this, kNicknameId);
  m_editGroup.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, none, this, kGroupId);
  // The profile request carries at most 64 characters of nickname.
  m_editNick.LimitText(kMaxNickname);
  const DWORD box_style =
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
  for (UINT id : {kSexId, kYearId, kMonthId, kDayId, kCountryId, kProvinceId, kCityId})
    box(id).Create(box_style, none, this, id);
  m_editGroup.ShowWindow(SW_HIDE);

  m_fontLarge.Attach(CreateUIFont(15, FW_NORMAL, 0, false));
  LOGFONTW large{};
  // When the font cannot be read, the two rich edit fields simply keep the font they have.
  if (::GetObjectW(m_fontLarge.GetSafeHandle(), sizeof(large), &large) != 0) {
    m_editUser.SetFontRecord(large);
    m_editNick.SetFontRecord(large);
  }
  // A control does not own a font it gets through WM_SETFONT, so the handle is kept in m_fontLarge
  // until OnDestroy.
  m_editGroup.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_fontLarge.GetSafeHandle()), TRUE);
  // The user number is for display only; Apply does not read this field.
  m_editUser.EnableWindow(FALSE);

  const CString arrow = GetSkinImagePath(m_strSkinRoot, m_skin[kArrow].image[0]);
  for (UINT id : {kSexId, kYearId, kMonthId, kDayId, kCountryId, kProvinceId, kCityId})
    box(id).SetBitmap(arrow.GetString(), GetTypeColor(14));

  // The item order carries meaning: Refresh and Apply translate between item index and stored
  // value, so an item must not be moved or inserted in between.
  if (MultiSex()) {
    for (UINT text : {31801u, 31796u, 31797u, 31798u, 31799u, 31800u})
      m_boxSex.AddString(LoadResString(text));
  } else {
    for (UINT text : {kPlaceholder, 10114u, 10115u}) m_boxSex.AddString(LoadResString(text));
  }
  m_boxSex.SetCurSel(0);
  m_boxYear.AddString(LoadResString(kPlaceholder));
  const int year = CurrentYear();
  // Newest year first: in 2024 the list runs from 2024 down to 1965, which is 60 entries.
  for (int y = year; y > year - kYears; --y) m_boxYear.AddString(Number(y));
  m_boxYear.SetCurSel(0);
  m_boxMonth.AddString(LoadResString(kPlaceholder));
  for (int m = 1; m <= 12; ++m) m_boxMonth.AddString(Number(m));
  m_boxMonth.SetCurSel(0);
  m_boxDay.AddString(LoadResString(kPlaceholder));
  m_boxDay.SetCurSel(0);
  m_boxCountry.AddString(LoadResString(10116));
  m_boxCountry.SetCurSel(0);
  m_boxProvince.AddString(LoadResString(kPlaceholder));
  // Table entry i becomes item i + 1 behind the placeholder, and FillCities takes that item
  // number.
  for (const char16_t* name : ProvinceTable) m_boxProvince.AddString(name);
  m_boxProvince.SetCurSel(0);
  m_boxCity.AddString(LoadResString(kPlaceholder));
  m_boxCity.SetCurSel(0);
  return 0;
}

void CProfilePage::OnDestroy() {
  Default();
  m_fontSmall.DeleteObject();
  m_fontLarge.DeleteObject();
}

// The arguments are ignored because the places are fixed, which lets Refresh post a WM_SIZE with
// zeros just to run this. Controls that do not exist yet are skipped.
void CProfilePage::OnSize(UINT, int, int) {
  Default();
  struct {
    CWnd* wnd;
    int record;
  } const places[] = {{&m_editNick, kNick},        {&m_editUser, kUserNumber},
                      {&m_boxSex, kSex},           {&m_editGroup, kGroup},
                      {&m_boxYear, kYear},         {&m_boxMonth, kMonth},
                      {&m_boxDay, kDay},           {&m_boxCountry, kCountry},
                      {&m_boxProvince, kProvince}, {&m_boxCity, kCity}};
  for (const auto& p : places) {
    if (p.wnd->m_hWnd == nullptr) continue;
    const ButtonSkin& r = m_skin[p.record];
    // A combo box record holds the dropped-down height; the box itself is its face, and its
    // list drops below it at the list's own height.
    const bool combo = dynamic_cast<CComboBox*>(p.wnd) != nullptr;
    // The sex record is 65 by 100, for example, but its box is made 65 by 22.
    p.wnd->MoveWindow(r.x, r.y, r.width, combo ? kBoxFaceHeight : r.height, TRUE);
  }
}

// Gives -1 when nothing is selected, otherwise the leading number of the selected item's text
// rather than its index. The const_cast is needed because box has no const form; the box is only
// read.
int CProfilePage::SelectedNumber(UINT id) const {
  CComBoxEx& combo = const_cast<CProfilePage*>(this)->box(id);
  const int selected = combo.GetCurSel();
  if (selected < 0) return -1;
  CString text;
  combo.GetLBText(selected, text);
  return ParseLeadingInt(text.view());
}

// A month of 0 or less leaves just the placeholder; a month of 30 days gives 31 items. The rebuilt
// list always stands on the placeholder, so a caller that wants a day must select it afterwards.
void CProfilePage::FillDays(int year, int month) {
  m_boxDay.ResetContent();
  m_boxDay.AddString(LoadResString(kPlaceholder));
  const int days = month > 0 ? GetDaysInMonth(year, month) : 0;
  for (int day = 1; day <= days; ++day) m_boxDay.AddString(Number(day));
  m_boxDay.SetCurSel(0);
}

// Takes the province box's item number, not the table index. When there is no city table for it,
// only the placeholder remains.
void CProfilePage::FillCities(int province) {
  m_boxCity.ResetContent();
  m_boxCity.AddString(LoadResString(kPlaceholder));
  int count = 0;
  if (const char16_t* const* cities = GetCityTable(province, count); cities != nullptr)
    for (int i = 0; i < count; ++i) m_boxCity.AddString(cities[i]);
  m_boxCity.SetCurSel(0);
}

void CProfilePage::Refresh() {
  OwnUser* user = UserRecord();
  if (user == nullptr) return;
  m_editUser.SetWindowText(user->idText);
  m_editNick.SetWindowText(user->nick);
  // A value the box cannot show leaves the box as it is (the site may know sexes and provinces
  // this program does not list).
  int sex = -1;
  if (MultiSex()) {
    // Item n stands for kind n + 2 from item 1 on: kind 5 selects item 3. With the six items of
    // this list the highest kind shown is 7, and kinds 0 to 2 leave the box alone.
    if (user->kind >= 3 && user->kind - 2 < m_boxSex.GetCount()) sex = user->kind - 2;
  } else if (user->kind <= 2) {  // a byte: never below 0
    sex = user->kind;
  }
  if (sex >= 0) m_boxSex.SetCurSel(sex);
  // Compares the number at the start of each item's text and takes the first match; a value that
  // is not listed selects item 0.
  auto select_number = [](CComBoxEx& combo, int value) {
    int found = 0;
    for (int i = 0; i < combo.GetCount(); ++i) {
      CString text;
      combo.GetLBText(i, text);
      if (ParseLeadingInt(text.view()) == value) {
        found = i;
        break;
      }
    }
    combo.SetCurSel(found);
  };
  select_number(m_boxYear, user->lobbyValue2);
  select_number(m_boxMonth, user->lobbyValue3);
  // Selecting from code sends no CBN_SELCHANGE, so the day list is rebuilt here, before the day is
  // looked up in it.
  FillDays(user->lobbyValue2, user->lobbyValue3);
  select_number(m_boxDay, user->lobbyValue4);

  int province = 0;
  // Ends with the box item number, one more than the table index, or 0 when the record's province
  // is not in the table.
  for (int i = 0; i < kProvinceCount; ++i) {
    if (user->profileText1 == ProvinceTable[i]) {
      province = i + 1;
      break;
    }
  }
  if (province > 0) m_boxProvince.SetCurSel(province);
  FillCities(province);
  int city = 0;
  // Starts behind the placeholder, and a found city ends the loop because its index is never 0.
  for (int i = 1; i < m_boxCity.GetCount() && city == 0; ++i) {
    CString name;
    m_boxCity.GetLBText(i, name);
    if (name == user->profileText2) city = i;
  }
  m_boxCity.SetCurSel(city);

  // The user's level decides whether the group row exists and may differ from the one at creation,
  // so the places are worked out again before the field is shown or hidden.
  Layout();
  if (HasGroupRow()) {
    CString group;
    // Zero leaves the text empty, and text the digit test rejects is emptied too, so the field
    // then shows nothing.
    if (user->lobbyValue6 != 0) group.Format(u"%lld", static_cast<long long>(user->lobbyValue6));
    if (!IsAllDigits(group)) group.Empty();
    m_editGroup.SetWindowText(group);
    m_editGroup.ShowWindow(SW_SHOW);
  } else {
    m_editGroup.ShowWindow(SW_HIDE);
  }
  // Posted, not sent: OnSize moves the controls to the new places once this call has returned.
  PostMessage(WM_SIZE, 0, 0);
  Invalidate();
}

// Reading stops at the first character that is not a digit, so "12a3" gives 12, and a lone sign
// gives 0. The magnitude is built unsigned and the sign applied at the end.
int64_t CProfilePage::ParseGroupNumber(const CString& text) {
  std::u16string_view v = text.view();
  while (!v.empty() && (v.front() == u' ' || v.front() == u'\t')) v.remove_prefix(1);
  bool negative = false;
  if (!v.empty() && (v.front() == u'+' || v.front() == u'-')) {
    negative = v.front() == u'-';
    v.remove_prefix(1);
  }
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // The negative side reaches one further: 9223372036854775808 against 9223372036854775807.
  const uint64_t limit = negative ? kMax + 1 : kMax;
  uint64_t value = 0;
  for (char16_t c : v) {
    if (c < u'0' || c > u'9') break;
    const uint64_t digit = static_cast<uint64_t>(c - u'0');
    // Tested before multiplying, so value * 10 + digit can neither pass the limit nor wrap. With
    // the positive limit and value 922337203685477580, a digit 7 gives a bound of
    // 922337203685477580 and is accepted, while 8 gives a bound ending in 579 and saturates.
    if (value > (limit - digit) / 10) {
      value = limit;
      break;
    }
    value = value * 10 + digit;
  }
  // A magnitude of kMax + 1 does not fit into int64_t, so it cannot be converted and then negated;
  // the minimum is returned directly.
  if (negative)
    return value == kMax + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(value);
  return static_cast<int64_t>(value);
}

// Returns 0 only when there is no user record; field contents do not make it fail.
int CProfilePage::Apply() {
  OwnUser* user = UserRecord();
  if (user == nullptr) return 0;
  user->nick = WindowText(m_editNick).Left(kMaxNickname);
  const int sex = m_boxSex.GetCurSel();
  // The reverse of Refresh: in the longer list item 3 is stored as 5, while item 0 stays 0 in both
  // lists.
  if (sex >= 0) user->kind = sex + (MultiSex() && sex > 0 ? 2 : 0);
  user->lobbyValue6 = ParseGroupNumber(WindowText(m_editGroup));
  // A box without a selection gives -1 and leaves its field of the record as it was.
  if (const int year = SelectedNumber(kYearId); year >= 0) user->lobbyValue2 = year;
  if (const int month = SelectedNumber(kMonthId); month >= 0) user->lobbyValue3 = month;
  if (const int day = SelectedNumber(kDayId); day >= 0) user->lobbyValue4 = day;
  auto selected_text = [](CComBoxEx& combo, CString& out) {
    const int selected = combo.GetCurSel();
    if (selected >= 0) combo.GetLBText(selected, out);
  };
  selected_text(m_boxProvince, user->profileText1);
  selected_text(m_boxCity, user->profileText2);
  return 1;
}

// Days are listed only once both a year and a month are chosen. The chosen day is dropped on each
// change, even if the new month has it too.
void CProfilePage::OnDateChanged() {
  const int year_item = m_boxYear.GetCurSel();
  const int month_item = m_boxMonth.GetCurSel();
  m_boxDay.ResetContent();
  m_boxDay.AddString(LoadResString(kPlaceholder));
  if (year_item > 0 && month_item > 0) {
    const int days = GetDaysInMonth(SelectedNumber(kYearId), SelectedNumber(kMonthId));
    for (int day = 1; day <= days; ++day) m_boxDay.AddString(Number(day));
  }
  m_boxDay.SetCurSel(0);
}

void CProfilePage::OnProvinceChanged() { FillCities(m_boxProvince.GetCurSel()); }

void CProfilePage::OnGroupChanged() {
  CString text = WindowText(m_editGroup);
  text.Trim();
  if (text.IsEmpty()) return;
  // This is the page's own m_strNote, which hides the private one of the base class. The base
  // therefore does not paint it at the top right; DrawPage does, beside the group caption.
  m_strNote.Empty();
  if (!IsAllDigits(text)) m_strNote = u"(注：非法字符，请检查您输入的内容）";
  const ButtonSkin& r = m_skin[kGroup];
  CRect client;
  GetClientRect(&client);
  // Repaints just the band of 20 pixels above the field, y 110 to 130, where DrawPage puts the
  // caption and the note.
  const CRect strip(r.x, r.y - 20, client.right, r.y);
  InvalidateRect(&strip);
}

void CProfilePage::DrawPage(CDC& dc, const CRect& client) {
  const ButtonSkin& birth = m_skin[kBirth];
  if (m_bmpBirth.GetSafeHandle() != nullptr)
    DrawBitmap(&dc, birth.x, birth.y, birth.width, birth.height,
               static_cast<HBITMAP>(m_bmpBirth.GetSafeHandle()), 0, 0);
  HGDIOBJ old_font = m_fontSmall.GetSafeHandle() != nullptr
                         ? ::SelectObject(dc.m_hDC, m_fontSmall.GetSafeHandle())
                         : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  // Captions stand 20 pixels above their control, which is the gap the y values in Layout leave
  // room for.
  auto label = [&dc, this](int record) {
    dc.TextOut(m_skin[record].x, m_skin[record].y - 20, m_skin[record].image[0]);
  };
  label(kUserNumber);
  label(kNick);
  const OwnUser* user = UserRecord();
  if (user != nullptr) {
    CString name = UserLevel::Name(user->level);
    if (name.IsEmpty()) name = LoadResString(10045);
    dc.TextOut(m_skin[kLevel].x, m_skin[kLevel].y, LoadResString(10035) + name);
  }
  label(kSex);
  dc.TextOut(m_skin[kYear].x, m_skin[kYear].y - 20, LoadResString(10126));
  // These three captions are units and go to the right of their boxes, not above them; one shared
  // caption stands above the year box.
  for (int r : {kYear, kMonth, kDay})
    dc.TextOut(m_skin[r].x + m_skin[r].width + 3, m_skin[r].y + 3, m_skin[r].image[0]);
  label(kCountry);
  label(kProvince);
  dc.TextOut(m_skin[kCity].x - 60, m_skin[kCity].y - 20, m_skin[kCity].image[0]);
  const bool group_row = HasGroupRow();
  const ButtonSkin& group = m_skin[kGroup];
  if (group_row) {
    label(kGroup);
    dc.SetTextColor(RGB(255, 0, 0));
    dc.TextOut(group.x + 35, group.y - 20, m_strNote);
    dc.SetTextColor(RGB(128, 128, 128));
    dc.TextOut(group.x + group.width + 5, group.y + 2, group.image[2]);
  }
  if (old_font != nullptr) ::SelectObject(dc.m_hDC, old_font);
  CPen pen(PS_SOLID, 1, GetTypeColor(14));
  CPen* old_pen = dc.SelectObject(&pen);
  // The separator must clear the group field, which covers y 130 to 150, so it drops from 128 to
  // 163 when that row is present.
  const int line_y = m_nShift == 20 ? 163 : 128;
  dc.MoveTo(15, line_y);
  dc.LineTo(client.Width() - 15, line_y);
  std::initializer_list<int> framed = {kUserNumber, kNick};
  for (int r : framed) {
    const ButtonSkin& s = m_skin[r];
    // The frame starts one pixel outside the field, because the page clips its children and could
    // not draw over the field itself.
    const RECT frame{s.x - 1, s.y - 1, s.x + s.width, s.y + s.height};
    DrawRectFrame(&dc, frame);
  }
  if (group_row) {
    const RECT frame{group.x - 1, group.y - 1, group.x + group.width, group.y + group.height};
    DrawRectFrame(&dc, frame);
  }
  // The old pen goes back before the local one is destroyed, since GDI does not delete a pen that
  // is still selected into a device context.
  dc.SelectObject(old_pen);
}
