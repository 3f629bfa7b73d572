// The profile page and its region tables.
#include <limits>

#include "options/RegionTables.h"
#include "shell/TextUtil.h"
#include "tests/options/OptionsFixture.h"

namespace options_test {
namespace {

CString Item(CComBoxEx& box, int index) {
  CString text;
  box.GetLBText(index, text);
  return text;
}

CString Selected(CComBoxEx& box) { return Item(box, box.GetCurSel()); }

// Setting the selection from code sends no notice to the parent, so CBN_SELCHANGE is sent by hand.
// Without it the page would not refill the lists that depend on this box.
void Choose(CProfilePage& page, UINT id, int index) {
  page.box(id).SetCurSel(index);
  page.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(page.box(id).m_hWnd));
}

TEST(RegionTables, ProvincesAndCities) {
  int total = 0;
  for (int n = 1; n <= kProvinceCount; ++n) {
    int count = -1;
    ASSERT_NE(GetCityTable(n, count), nullptr) << n;
    total += count;
  }
  EXPECT_EQ(total, 442);
  // The 7 is a marker: for a number outside the provinces the function returns null and must leave
  // the caller's count untouched.
  int count = 7;
  EXPECT_EQ(GetCityTable(0, count), nullptr);
  EXPECT_EQ(GetCityTable(35, count), nullptr);
  EXPECT_EQ(count, 7);
  // The two tables count differently. ProvinceTable starts at 0 and GetCityTable at 1, so index 4
  // and number 5 both mean "山西".
  EXPECT_EQ(CString(ProvinceTable[4]), CString(u"山西"));
  const char16_t* const* shanxi = GetCityTable(5, count);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(CString(shanxi[9]), CString(u"临汾吕梁"));
}

TEST(GroupNumber, ParsesLeadingDigitsAndSaturates) {
  // Leading blanks and one sign are accepted, and reading stops at the first character that is not
  // a digit. Text without digits gives 0, and twenty nines, which do not fit 64 bits, give the
  // largest value instead of wrapping round.
  const struct {
    const WCHAR* text;
    int64_t value;
  } cases[] = {
      {u"", 0},
      {u"abc", 0},
      {u"  12x", 12},
      {u"-42", -42},
      {u"+7 ", 7},
      {u"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {u"99999999999999999999", std::numeric_limits<int64_t>::max()},
      {u"-99999999999999999999", std::numeric_limits<int64_t>::min()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CProfilePage::ParseGroupNumber(c.text), c.value) << U8(c.text);
}

using ProfilePageTest = OptionsTest;

TEST_F(ProfilePageTest, RefreshShowsTheRecordAndApplyWritesItBack) {
  CProfilePage& page = dlg_.profile_page();
  EXPECT_EQ(Selected(page.box(CProfilePage::kSexId)), CString(u"男"));
  EXPECT_EQ(Selected(page.box(CProfilePage::kYearId)), CString(u"2000"));
  EXPECT_EQ(Selected(page.box(CProfilePage::kMonthId)), CString(u"2"));
  // 2000 is a leap year: the days run to 29 and the 29th is chosen.
  EXPECT_EQ(page.box(CProfilePage::kDayId).GetCount(), 1 + GetDaysInMonth(2000, 2));
  EXPECT_EQ(Selected(page.box(CProfilePage::kDayId)), CString(u"29"));
  EXPECT_EQ(Selected(page.box(CProfilePage::kProvinceId)), CString(u"山西"));
  // Ten cities and the "请选择" row at index 0 make 11. Index 3 chosen further down is therefore the
  // third city of its province.
  EXPECT_EQ(page.box(CProfilePage::kCityId).GetCount(), 11);
  EXPECT_EQ(Selected(page.box(CProfilePage::kCityId)), CString(u"临汾吕梁"));

  page.nickname().SetWindowText(u"新昵称");
  Choose(page, CProfilePage::kSexId, 2);
  // The province goes first because choosing it refills the city box; a city chosen earlier would
  // be lost.
  Choose(page, CProfilePage::kProvinceId, 1);
  Choose(page, CProfilePage::kCityId, 3);
  // Text after the digits brings up the note but does not block the apply, which stores the
  // leading 12.
  page.group_field().SetWindowText(u"12x");
  EXPECT_FALSE(page.group_note().IsEmpty());
  EXPECT_EQ(page.Apply(), 1);
  const OwnUser& user = dlg_.user_info();
  EXPECT_EQ(user.nick, CString(u"新昵称"));
  EXPECT_EQ(user.kind, 2);
  EXPECT_EQ(user.profileText1, CString(u"北京"));
  EXPECT_EQ(user.profileText2, CString(u"崇文区"));
  EXPECT_EQ(user.lobbyValue6, 12);
  EXPECT_EQ(user.idText, CString(u"2147483648"));
}

TEST_F(ProfilePageTest, AnUnknownSexOrProvinceLeavesTheBoxAsTheLastShowingLeftIt) {
  // The first showing chose "男" and "山西"; the site now sends what the boxes do not list.
  OwnUser user = MakeUser(3);
  user.kind = 9;
  user.profileText1 = u"火星";
  user.profileText2 = u"某城";
  Open(user);
  CProfilePage& page = dlg_.profile_page();
  EXPECT_EQ(Selected(page.box(CProfilePage::kSexId)), CString(u"男"));
  EXPECT_EQ(Selected(page.box(CProfilePage::kProvinceId)), CString(u"山西"));
  // The city list follows the record and not the province box: "火星" has no cities, so only the
  // placeholder is left although the box still shows "山西".
  EXPECT_EQ(page.box(CProfilePage::kCityId).GetCount(), 1);
  EXPECT_EQ(Selected(page.box(CProfilePage::kCityId)), CString(u"请选择"));
}

TEST_F(ProfilePageTest, DaysFollowYearAndMonthAndAnUntouchedApplyStoresThePlaceholders) {
  OwnUser user = MakeUser(3);
  user.lobbyValue2 = 0;
  user.lobbyValue3 = 0;
  user.lobbyValue4 = 0;
  user.profileText1.Empty();
  user.profileText2.Empty();
  Open(user);
  CProfilePage& page = dlg_.profile_page();
  EXPECT_EQ(page.box(CProfilePage::kDayId).GetCount(), 1);
  // Only a month: still no days.
  Choose(page, CProfilePage::kMonthId, 2);
  EXPECT_EQ(page.box(CProfilePage::kDayId).GetCount(), 1);
  // Puts the month back on its placeholder, so that the apply stores 0 for the year, the month and
  // the day.
  Choose(page, CProfilePage::kMonthId, 0);
  EXPECT_EQ(page.Apply(), 1);
  EXPECT_EQ(dlg_.user_info().lobbyValue2, 0);
  EXPECT_EQ(dlg_.user_info().lobbyValue3, 0);
  EXPECT_EQ(dlg_.user_info().lobbyValue4, 0);
  // An empty province is not a province: the box keeps the earlier showing's choice.
  EXPECT_EQ(dlg_.user_info().profileText1, CString(u"山西"));
  EXPECT_EQ(dlg_.user_info().profileText2, CString(u"请选择"));
}

TEST_F(ProfilePageTest, TheGroupNumberRowBelongsToLevelsFiveToTen) {
  const struct {
    int level;
    // Levels 4 and 5 and levels 10 and 11 sit on either side of the two limits, so a limit that is
    // off by one fails here.
    bool row;
  } cases[] = {{4, false}, {5, true}, {7, true}, {10, true}, {11, false}};
  for (const auto& c : cases) {
    OwnUser user = MakeUser(c.level);
    // Larger than 32 bits can hold, so the field also shows that the number is not cut on its way
    // to the text.
    user.lobbyValue6 = 123456789012;
    Open(user);
    harness_.RunUntilIdle();
    CProfilePage& page = dlg_.profile_page();
    EXPECT_EQ(page.group_field().IsWindowVisible() != FALSE, c.row) << c.level;
    EXPECT_EQ(page.shift(), c.row ? 20 : 0) << c.level;
    const RECT sex = dialog_test::ChildRect(page, CProfilePage::kSexId);
    // With the group number row shown, what lies below it moves down by 20: the sex box starts at
    // 200 instead of 180.
    EXPECT_EQ(sex.top, 180 + page.shift()) << c.level;
    if (c.row) {
      CString text;
      page.group_field().GetWindowText(text);
      EXPECT_EQ(text, CString(u"123456789012"));
    }
  }
}

TEST_F(ProfilePageTest, TheNicknameTakesAtMostSixtyFourCharacters) {
  CProfilePage& page = dlg_.profile_page();
  EXPECT_EQ(page.nickname().GetLimitText(), CProfilePage::kMaxNickname);
  CString long_name;
  // One character more than the limit, set from code rather than typed. The record must end up
  // with 64 of them.
  for (int i = 0; i < 65; ++i) long_name += u"名";
  page.nickname().SetWindowText(long_name);
  page.Apply();
  EXPECT_EQ(dlg_.user_info().nick.GetLength(), CProfilePage::kMaxNickname);
}

}  // namespace
}  // namespace options_test
