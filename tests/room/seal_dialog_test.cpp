// The seal catalogue reader (hostile entries), the seal dialog (groups and tabs, the title,
// scroll positions kept per tab, a click passed on to the room) and the seal grid's tooltips.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "platform/base/codepage.h"
#include "platform/wnd/test_harness.h"
#include "room/core/RoomMessages.h"
#include "room/gifts/CSignDlg.h"
#include "room/gifts/SealCatalogue.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/room/RoomTestSupport.h"

namespace {

// Follows a seal from an XML catalogue to the room that receives it. The helpers write a catalogue
// into a fresh folder, ReadSealCatalogue or the dialog's LoadSeals parses it, the dialog sorts
// groups under their index key and shows one group in its grid, and a click sends
// WM_ROOM_SEAL_REQUEST with a pointer to the seal. SealRoom stands in for the room and copies what
// arrives; the last test sends the same message to a real room window instead. A catalogue has to
// be loaded before tabs, grid or clicks mean anything.
std::string PrivateFolder() {
  // A writable array is needed because mkdtemp replaces the trailing X characters in place.
  char pattern[] = PLINOVO_TEST_OUTPUT_DIR "/sealsXXXXXX";
  const char* made = mkdtemp(pattern);
  return made != nullptr ? made : "";
}

CString WriteCatalogue(const std::string& text) {
  const std::string dir = PrivateFolder();
  const std::string path = dir + "/seal.xml";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a reader opens the returned path.
  std::ofstream(path) << text;
  return CString(platform::Utf8ToUtf16(path).c_str());
}

GiftItem Seal(const char16_t* name, int price, const char16_t* type, const char16_t* tip = u"") {
  GiftItem seal;
  SetGiftText(seal.name, name);
  SetGiftText(seal.type, type);
  SetGiftText(seal.tip, tip);
  // Every seal gets the same id, so tests that care about ids build theirs through a catalogue.
  SetGiftText(seal.id, u"10001");
  seal.price = price;
  return seal;
}

// Of eight entries three survive: 10001, 10007 and 10009. A bad id or propid drops the whole
// entry, while a bad picture name costs just the picture, a price too large for 32 bits is held at
// INT32_MAX, and the 35-character name is cut to 31.
TEST(SealCatalogue, HostileEntriesAreSkippedOrCut) {
  const CString path = WriteCatalogue(R"(<?xml version="1.0" encoding="UTF-8"?>
<Seals>
  <Seal type="房间" index="0">
    <s id="10001" propid="10001" name="猪头" tip="好玩" pic="zhutou.bmp" value="1000" type="1"/>
    <s id="..\..\x" name="路径"/>
    <s id="../10003" name="路径二"/>
    <s id="10a" name="字母"/>
    <s id="1234567890123456" name="太长"/>
    <s id="10005" propid="1/2" name="斜线"/>
    <s id="10007" name="图片" pic="../../etc/passwd" value="99999999999"/>
    <s id="10009" name="一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五"/>
  </Seal>
</Seals>)");
  const auto groups = ReadSealCatalogue(path);
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(groups->size(), 1u);
  const std::vector<GiftItem>& seals = (*groups)[0].seals;
  ASSERT_EQ(seals.size(), 3u);
  EXPECT_EQ(CString(seals[0].id), CString(u"10001"));
  EXPECT_EQ(CString(seals[0].type), CString(u"1")) << "the seal's own type replaces the group's";
  EXPECT_EQ(CString(seals[0].picture), CString(u"zhutou.bmp"));
  EXPECT_EQ(seals[0].price, 1000);
  EXPECT_EQ(CString(seals[1].id), CString(u"10007"));
  EXPECT_EQ(CString(seals[1].picture), CString()) << "a picture name with a path is dropped";
  EXPECT_EQ(CString(seals[1].type), CString()) << "no type of its own: empty";
  EXPECT_EQ(seals[1].price, INT32_MAX);
  EXPECT_EQ(CString(seals[2].name).GetLength(), 31);

  // A file that cannot be read gives no value at all, which callers can tell apart from a
  // catalogue without groups.
  EXPECT_FALSE(ReadSealCatalogue(u"/nonexistent/seal.xml").has_value());
}

// Path separators, a drive colon, a leading dot, a control character and the empty name are
// refused; characters outside ASCII are allowed.
TEST(SealCatalogue, PlainFileNames) {
  struct Case {
    const char16_t* name;
    bool plain;
  } cases[] = {{u"a.bmp", true}, {u"", false},         {u"../a", false}, {u"..", false},
               {u"a\\b", false}, {u"/etc/x", false},   {u"c:x", false},  {u".hidden", false},
               {u"a\nb", false}, {u"一二三.bmp", true}};
  for (const Case& c : cases)
    EXPECT_EQ(IsPlainFileName(c.name), c.plain) << platform::Utf16ToUtf8(c.name);
}

// The type picks the word in brackets, 1 for 房间 and 0 for 平台, and type 2 gives no tooltip. A price
// of 0 shortens the text to the name, and so does the name 支票 even at a price of 100.
TEST(SealGrid, TooltipTexts) {
  CSignPage grid;
  struct Case {
    GiftItem seal;
    const char16_t* text;
  } cases[] = {
      {Seal(u"猪头", 0, u"1", u"好玩"), u"猪头"},
      {Seal(u"猪头", 100, u"1", u"好玩"), u"猪头(房间)，价格：100币，好玩"},
      {Seal(u"猪头", 100, u"0", u"好玩"), u"猪头(平台)，价格：100币，好玩"},
      {Seal(u"猪头", 100, u"2", u"好玩"), u""},
      {Seal(u"支票", 100, u"1", u"好玩"), u"支票"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(grid.TooltipText(c.seal), CString(c.text)) << platform::Utf16ToUtf8(c.text);
}

// The room side: keeps a copy of every seal the dialog passes on.
class SealRoom : public CWnd {
 public:
  std::vector<GiftItem> requests;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_ROOM_SEAL_REQUEST) {
      // Copied while the message is being handled, because the pointer belongs to the sender and
      // the test reads the seal later.
      if (lparam != 0) requests.push_back(*reinterpret_cast<const GiftItem*>(lparam));
      return 0;
    }
    return CWnd::WindowProc(message, wparam, lparam);
  }
};

// Ids go up in steps of two, 10001, 10003, 10005, and names count from 0, so seal i can be
// recognised by either. The index attribute becomes the key of the group in the dialog.
std::string Group(const char* type, const char* index, int seals, const char* first = "印") {
  std::string text = std::string("<Seal type=\"") + type + "\" index=\"" + index + "\">";
  for (int i = 0; i < seals; ++i)
    text += "<s id=\"" + std::to_string(10001 + 2 * i) + "\" name=\"" + first + std::to_string(i) +
            "\" value=\"100\" type=\"1\"/>";
  return text + "</Seal>";
}

class SealDialogTest : public ::testing::Test {
 protected:
  SealDialogTest() {
    EXPECT_TRUE(app_test::kEnvironment);
    room_.CreateEx(0, nullptr, u"room", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700), nullptr, 0);
    EXPECT_TRUE(dialog_.Create(&room_));
    harness_.RunUntilIdle();
  }
  std::vector<CString> TabCaptions() {
    std::vector<CString> out;
    for (int i = 0; i < CSignDlg::kTabCount; ++i) {
      CString text;
      // A tab without a window leaves an empty string, so positions in the result stay equal to
      // tab numbers.
      if (dialog_.tab(i).m_hWnd != nullptr) dialog_.tab(i).GetWindowText(text);
      out.push_back(text);
    }
    return out;
  }

  // Members are destroyed in reverse order: the dialog goes before the room that is its parent,
  // and the harness goes last.
  platform::wnd::Harness harness_;
  SealRoom room_;
  CSignDlg dialog_;
};

// Five groups use four keys, since 乙 and 丙 both have index 1. Tabs follow file order, so both get
// one, yet the key holds 丙's seals.
TEST_F(SealDialogTest, GroupsTabsAndTitle) {
  EXPECT_EQ(dialog_.caption(), CString(u"用户信息"));
  const CString path = WriteCatalogue("<Seals>" + Group("甲", "0", 2) + Group("乙", "1", 1, "早") +
                                      Group("丙", "1", 3, "晚") + Group("丁", "3", 1) +
                                      Group("戊", "2", 2) + "</Seals>");
  ASSERT_TRUE(dialog_.LoadSeals(path));
  harness_.RunUntilIdle();
  EXPECT_EQ(TabCaptions(), (std::vector<CString>{u"甲", u"乙", u"丙", u"丁"}))
      << "the fifth group gets no tab";
  ASSERT_EQ(dialog_.groups().count(u"1"), 1u);
  EXPECT_EQ(CString(dialog_.groups().at(u"1").front().name), CString(u"晚0"))
      << "the later group of a key replaces the earlier";
  EXPECT_EQ(dialog_.groups().count(u"2"), 1u) << "stored without a tab";
  EXPECT_EQ(dialog_.current_key(), CString(u"0"));
  EXPECT_TRUE(dialog_.tab(0).IsPressed());
  EXPECT_EQ(dialog_.page().items().size(), 2u);

  // The second tab is captioned 乙 but opens key 1, hence the three seals of 丙.
  dialog_.SendMessage(WM_COMMAND, CSignDlg::kFirstTabId + 1, 0);
  EXPECT_EQ(dialog_.current_key(), CString(u"1"));
  EXPECT_EQ(dialog_.page().items().size(), 3u);
  EXPECT_TRUE(dialog_.tab(1).IsPressed());
  EXPECT_FALSE(dialog_.tab(0).IsPressed());

  dialog_.ShowForUser(u"2147483648", u"Bob");
  EXPECT_EQ(dialog_.caption(), CString(u"给 Bob(2147483648) 盖章"));
  EXPECT_EQ(dialog_.GetTargetIdText(), CString(u"2147483648"));
  dialog_.ShowForUser(u"77", u"");
  EXPECT_EQ(dialog_.caption(), CString(u"给 (77) 盖章"));

  // An unreadable file leaves the dialog as it was.
  EXPECT_FALSE(dialog_.LoadSeals(u"/nonexistent/seal.xml"));
  EXPECT_EQ(dialog_.groups().size(), 4u);
}

// The first entry of a name wins: 10001 stays, 10003 is left out and 10005 has a name of its own.
TEST_F(SealDialogTest, DuplicateNamesShowOnce) {
  const CString path = WriteCatalogue(
      R"(<Seals><Seal type="a" index="0"><s id="10001" name="同"/><s id="10003" name="同"/>)"
      R"(<s id="10005" name="异"/></Seal></Seals>)");
  ASSERT_TRUE(dialog_.LoadSeals(path));
  ASSERT_EQ(dialog_.page().items().size(), 2u);
  EXPECT_EQ(CString(dialog_.page().items()[0].id), CString(u"10001"));
}

TEST_F(SealDialogTest, EachTabKeepsItsScrollPosition) {
  const CString path =
      WriteCatalogue("<Seals>" + Group("甲", "0", 40) + Group("乙", "1", 40, "乙") + "</Seals>");
  // Forty seals per group give the grid enough rows to scroll.
  ASSERT_TRUE(dialog_.LoadSeals(path));
  dialog_.ShowWindow(SW_SHOW);
  harness_.RunUntilIdle();
  CSignPage& grid = dialog_.page();
  EXPECT_EQ(grid.m_nColumnWidth, 70);
  EXPECT_EQ(grid.m_nRowHeight, 50);
  grid.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 100), 0);
  // Stops here if the scroll did not take, as the restored 100 at the end would then prove
  // nothing.
  ASSERT_EQ(grid.m_nVertPos, 100);
  dialog_.SendMessage(WM_COMMAND, CSignDlg::kFirstTabId + 1, 0);
  harness_.RunUntilIdle();
  EXPECT_EQ(grid.m_nVertPos, 0);
  dialog_.SendMessage(WM_COMMAND, CSignDlg::kFirstTabId, 0);
  harness_.RunUntilIdle();
  EXPECT_EQ(grid.m_nVertPos, 100);
}

TEST_F(SealDialogTest, AClickedSealGoesToTheRoom) {
  const CString path = WriteCatalogue("<Seals>" + Group("甲", "0", 3) + "</Seals>");
  ASSERT_TRUE(dialog_.LoadSeals(path));
  dialog_.ShowWindow(SW_SHOW);
  harness_.RunUntilIdle();
  CRect cell = dialog_.page().GetItemRect(1);
  // The cell is in the grid's client coordinates, while the harness clicks at screen positions.
  dialog_.page().ClientToScreen(&cell);
  harness_.Click(cell.CenterPoint().x, cell.CenterPoint().y);
  harness_.RunUntilIdle();
  ASSERT_EQ(room_.requests.size(), 1u);
  EXPECT_EQ(CString(room_.requests[0].id), CString(u"10003"));
  EXPECT_EQ(CString(room_.requests[0].name), CString(u"印1"));
}

TEST(SealRequest, WithoutAConnectionItIsReportedNotSent) {
  room_test::RoomFixture f;
  CChatRoomWnd& room = *f.room_;
  OwnUser own;
  RoomUser other;
  own.idText = u"10001";
  // More than the price of 1000, so too few coins cannot be the reason for the refusal.
  own.coins = 5000;
  other.idText = u"2147483648";
  other.nick = u"Bob";
  room.m_pOwnUser = &own;
  room.m_users = {own, other};
  ASSERT_TRUE(room.m_signDlg.HasWindow());
  // The message carries just the seal, so the recipient has to be chosen in the dialog beforehand.
  room.m_signDlg.ShowForUser(other.idText, other.nick);
  GiftItem seal = Seal(u"猪头", 1000, u"1");
  EXPECT_EQ(room.SendMessage(WM_ROOM_SEAL_REQUEST, 0, reinterpret_cast<LPARAM>(&seal)), -1);
  EXPECT_NE(f.ViewSource(kChatView1).Find(u"印章没有送出"), -1);
  // The own user is declared after the fixture and dies before it, so the room must let go of the
  // pointer before its teardown.
  room.m_pOwnUser = nullptr;
}

}  // namespace
