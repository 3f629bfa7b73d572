// Keyed notifications, luck payouts, site-wide gifts and gift notices: what each does to the
// room's state and which lines it writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "kycom/kycom.h"
#include "platform/base/path.h"
#include "platform/ctl/html/html_url.h"
#include "shell/CEnvConfig.h"
#include "ui/SkinPaths.h"
#include "room/core/KeyedFields.h"
#include "tests/room/RoomNotifyFixture.h"

namespace {

using namespace room_notify_test;

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

TEST(KeyedFields, WholeNamesFirstOccurrenceAndClampedNumbers) {
  struct Case {
    const char16_t* text;
    const char16_t* name;
    const char16_t* value;
    int64_t number;
  } cases[] = {
      {u"realuid=5;uid=0;", u"uid", u"0", 0},
      {u"uid=3;realuid=5;", u"realuid", u"5", 5},
      {u"dstuid=9;", u"uid", u"", 0},
      {u"roomname=bigavatar;name=x;", u"name", u"x", 0},
      {u"name=a;name=b", u"name", u"a", 0},
      {u"coin=99999999999999999999999;", u"coin", u"99999999999999999999999",
       std::numeric_limits<int64_t>::max()},
      {u"coin=-99999999999999999999999", u"coin", u"-99999999999999999999999",
       std::numeric_limits<int64_t>::min()},
      {u"id=4294967301x;", u"id", u"4294967301x", 4294967301LL},
      {u"text=a=b;;junk;", u"text", u"a=b", 0},
      {u"junk;", u"junk", u"", 0},
      {u"", u"uid", u"", 0},
  };
  const std::u16string overlong = u"a=" + std::u16string(KeyedFields::kMaxValueLength + 1, u'1');
  EXPECT_TRUE(KeyedFields(CString(overlong)).Text(u"a").IsEmpty()) << "refused, not cut";
  for (const Case& c : cases) {
    const KeyedFields fields{CString(c.text)};
    EXPECT_EQ(fields.Text(c.name), CString(c.value)) << platform::Utf16ToUtf8(c.text);
    EXPECT_EQ(fields.Number(c.name), c.number) << platform::Utf16ToUtf8(c.text);
  }
}

std::u16string TaskValue(const std::string& url) {
  std::string out(url.size() * 2 + 8, '\0');
  const int n =
      kycom_base64_encode(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(url.data()),
                          static_cast<uint32_t>(url.size()), static_cast<uint32_t>(out.size()));
  out.resize(static_cast<size_t>(n));
  return u"abc" + std::u16string(out.begin(), out.end());
}

TEST(TaskUrl, DecodedIntoABufferSizedFromTheValueAndWebAddressesOnly) {
  const std::string long_url = "http://127.0.0.1/task?" + std::string(278, 'x');  // 300 bytes
  struct Case {
    const char* what;
    std::u16string value;
    std::u16string expected;
  } cases[] = {
      {"plain", TaskValue("https://127.0.0.1/t?a=1"), u"https://127.0.0.1/t?a=1"},
      {"300 decoded bytes are not cut", TaskValue(long_url),
       std::u16string(long_url.begin(), long_url.end())},
      {"two characters", u"ab", u""},
      {"prefix only", u"abc", u""},
      {"group cut short", u"abcaHR0cA", u""},
      {"not a byte", u"abc\u4e2d\u6587", u""},
      {"local file refused", TaskValue("file:///etc/passwd"), u""},
      {"script refused", TaskValue("javascript:alert(1)"), u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CChatRoomWnd::DecodeTaskUrl(CString(c.value)), CString(c.expected)) << c.what;
}

using KeyedTest = NotifyFixture;

TEST_F(KeyedTest, OwnBalanceCountsGainsAndSpendsOfThisVisit) {
  struct Step {
    const char* what;
    std::u16string text;
    int64_t user;
    int64_t coins, balance2, gained, spent;
  } steps[] = {
      {"gain past 32 bits", u"value=5000000100;score=7;", kOwnId, 5000000100LL, 7, 5000000000LL, 0},
      {"equal value adds 0", u"value=5000000100;", kOwnId, 5000000100LL, 7, 5000000000LL, 0},
      {"spend", u"value=100;", kOwnId, 100, 7, 5000000000LL, 5000000000LL},
      {"another user changes nothing", u"value=1;score=1;", kBobId, 100, 7, 5000000000LL,
       5000000000LL},
      {"no value leaves the balance", u"score=9;", kOwnId, 100, 9, 5000000000LL, 5000000000LL},
      {"a realvalue field is not the value", u"realvalue=1;", kOwnId, 100, 9, 5000000000LL,
       5000000000LL},
  };
  for (const Step& s : steps) {
    Keyed(u"uown", s.text, s.user);
    EXPECT_EQ(own_.coins, s.coins) << s.what;
    EXPECT_EQ(own_.balance2, s.balance2) << s.what;
    EXPECT_EQ(room_->visitCoinsGained, s.gained) << s.what;
    EXPECT_EQ(room_->visitCoinsSpent, s.spent) << s.what;
  }
}

TEST_F(KeyedTest, KeysAreExactAndSmallKeysChangeTheirState) {
  // A key in another letter case is ignored.
  Keyed(u"Luck", u"propid=800;uid=2147483648;rate=600;coin=1;");
  Keyed(u"UOWN", u"value=1;", kOwnId);
  EXPECT_EQ(own_.coins, 100);
  EXPECT_EQ(Lines(2), 0);

  // Manager arrivals: shown for others only, with the name escaped.
  Keyed(u"magr", u"name=manager;useridx=10001;username=me;level=1850;");
  Keyed(u"magr", u"name=boss;useridx=5;username=x;level=1850;");
  Keyed(u"magr", u"roomname=manager;name=x;useridx=5;username=x;");
  EXPECT_EQ(Lines(1), 0);
  Keyed(u"magr", u"name=manager;useridx=4294967301;username=<b>Al</b>;level=1850;");
  EXPECT_EQ(Lines(1), 1);
  EXPECT_TRUE(Has(ViewUtf8(kChatView1), "4294967301"));
  EXPECT_FALSE(Has(ViewUtf8(kChatView1), "<b>Al"));

  // Room flags: replaced as a whole; another name changes nothing.
  Keyed(u"rmfg", u"name=roomflag;flag=5888;");  // 0x1700
  EXPECT_EQ(room_->m_roomFlagActingMike, 1u);
  EXPECT_EQ(room_->m_roomFlagNoPrivateMike, 1u);
  EXPECT_EQ(room_->m_roomFlagNoPrivateChat, 1u);
  EXPECT_EQ(room_->m_roomFlagMikeQueue, 1u);
  Keyed(u"rmfg", u"name=other;flag=0;");
  EXPECT_EQ(room_->m_roomFlagMikeQueue, 1u);
  Keyed(u"rmfg", u"name=roomflag;flag=0;");
  EXPECT_EQ(room_->m_roomFlagActingMike + room_->m_roomFlagNoPrivateMike +
                room_->m_roomFlagNoPrivateChat + room_->m_roomFlagMikeQueue,
            0u);
  Keyed(u"rmfg", u"name=roomflag;flag=99999999999999999999;");  // no 32-bit word: no bits
  EXPECT_EQ(room_->m_roomFlagMikeQueue, 0u);

  // Task page: the web pane is shown even when the address is refused.
  room_->m_sidePaneMode = 1;
  Keyed(u"task", u"url=" + TaskValue("file:///etc/passwd") + u";");
  EXPECT_EQ(room_->m_sidePaneMode, 2);
  EXPECT_TRUE(room_->m_taskUrl.IsEmpty());
  Keyed(u"task", u"url=" + TaskValue("http://127.0.0.1/task") + u";");
  EXPECT_EQ(room_->m_taskUrl, CString(u"http://127.0.0.1/task"));

  // A gift credited to the own user in this room goes to the received list, once per notice.
  struct Disp {
    std::u16string text;
    size_t calls;
  } disps[] = {
      {u"propid=501;dstuid=10001;dstrid=77;coin=6000000000;", 1},
      {u"propid=501;dstuid=10001;dstrid=78;coin=1;", 1},
      {u"propid=501;dstuid=2147483648;dstrid=77;coin=1;", 1},
      {u"propid=999;dstuid=10001;dstrid=77;coin=1;", 1},
  };
  for (const Disp& d : disps) {
    Keyed(u"disp", d.text);
    EXPECT_EQ(room_->m_giftDetailDlg.entries(1).size(), d.calls);
  }
  const GiftDetailEntry& credited = room_->m_giftDetailDlg.entries(1).back();
  EXPECT_EQ(credited.name, CString(u"玫瑰"));
  EXPECT_EQ(credited.party, CString());
  EXPECT_EQ(credited.partyId, 10001);
  EXPECT_EQ(credited.value, 6000000000);
  EXPECT_EQ(credited.count, 1);
}

TEST_F(KeyedTest, LuckLinesByRateSenderAndOption) {
  struct Case {
    const char* what;
    std::u16string text;
    int hide_tips;
    int view0, view1, view2;
    const char* in_view0;
  } cases[] = {
      {"small payout", u"propid=800;uid=2147483648;srcnick=Bob;rate=100;coin=5000000000;", 0, 1, 1,
       0, "5000000000"},
      {"499 is small", u"propid=800;uid=2147483648;srcnick=Bob;rate=499;coin=1;", 0, 1, 1, 0,
       "499"},
      {"500 gives the box, sender present", u"propid=800;uid=2147483648;srcnick=Bob;rate=500;", 0,
       1, 1, 1, "500"},
      {"800 from an absent sender: the box only", u"propid=800;uid=777;srcnick=X;rate=800;", 0, 0,
       0, 1, nullptr},
      {"hidden sender", u"propid=800;uid=0;realuid=5;srcnick=X;rate=100;", 0, 1, 1, 0, "神秘嘉宾"},
      {"tips hidden", u"propid=800;uid=2147483648;rate=100;", 1, 0, 0, 0, nullptr},
      {"unknown gift: nothing", u"propid=999;uid=2147483648;rate=900;", 0, 0, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    const int before[3] = {Lines(0), Lines(1), Lines(2)};
    room_->m_hideLuckTips = c.hide_tips;
    Keyed(u"luck", c.text);
    EXPECT_EQ(Lines(0) - before[0], c.view0) << c.what;
    EXPECT_EQ(Lines(1) - before[1], c.view1) << c.what;
    EXPECT_EQ(Lines(2) - before[2], c.view2) << c.what;
    if (c.in_view0 != nullptr) {
      EXPECT_TRUE(Has(ViewUtf8(kChatView0), c.in_view0)) << c.what;
    }
  }
}

TEST_F(KeyedTest, LuckWindowEntriesForTheUsersConcerned) {
  const CLuckWnd& strip = room_->m_luckWnd;
  ASSERT_TRUE(strip.HasWindow());
  room_->m_hideLuckTips = 1;  // entries are made even then
  Keyed(u"luck", u"propid=800;uid=0;realuid=10001;rate=600;coin=9;propname=草;");
  Keyed(u"luck", u"propid=800;uid=0;realuid=5;dstuid=10001;rate=600;coin=9;propname=草;");
  Keyed(u"luck", u"propid=800;uid=2147483648;dstuid=5;rate=600;coin=9;propname=草;");
  ASSERT_EQ(strip.entry_count(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(strip.entry(i).who, CString(u"神秘嘉宾"));
    EXPECT_EQ(strip.entry(i).propName, CString(u"草"));
    EXPECT_EQ(strip.entry(i).rate, CString(u"600"));
    EXPECT_EQ(strip.entry(i).coin, CString(u"9"));
  }
  EXPECT_EQ(strip.entry(0).bigWin, 1);
  EXPECT_EQ(strip.entry(1).bigWin, 0);
}

TEST_F(KeyedTest, SiteWideGiftsCheckMarksAndPanes) {
  // A big gift to the own user leaves a line for the marquee, except gift 653.
  Keyed(u"mjor",
        u"name=bigavatar;avataridx=511;srcuid=2147483648;srcnick=Bob;detuid=10001;"
        u"realuid=2147483648;avatarnum=2;srcplat=0;");
  EXPECT_FALSE(room_->m_pendingGiftLine.IsEmpty());
  Keyed(u"mjor", u"name=bigavatar;avataridx=653;srcuid=2147483648;detuid=10001;srcplat=0;");
  EXPECT_TRUE(room_->m_pendingGiftLine.IsEmpty());
  EXPECT_EQ(room_->m_bannerUsed, 1) << "both went to the banner";

  // World props: 654 goes to view 3 only, 511 into view 1, others nowhere.
  Keyed(u"kpar", u"name=worldavatar;avataridx=654;srcuid=1;detuid=2;time=1700000000;");
  Keyed(u"kpar", u"name=worldavatar;avataridx=511;srcuid=1;detuid=2;time=-99999999999999999;");
  Keyed(u"kpar", u"name=worldavatar;avataridx=502;srcuid=1;detuid=2;");
  EXPECT_EQ(Lines(3), 1);
  EXPECT_EQ(Lines(1), 1);

  // A cheque from a hidden sender: everybody sees the guest in view 0; the receiver sees the
  // sender's nickname in view 1.
  Keyed(u"game", u"name=checkavatar;avataridx=411;srcuid=0;srcnick=Secret;detuid=10001;");
  EXPECT_TRUE(Has(ViewUtf8(kChatView0), "神秘嘉宾"));
  EXPECT_TRUE(Has(ViewUtf8(kChatView1), "Secret"));

  // Mayor and madam: marks move; a holder not in the room only clears the old one.
  Keyed(u"mjor", u"name=major;majoruid=2147483648;madamuid=4294967301;");
  EXPECT_EQ(User(kBobId)->titleMark, 2);
  EXPECT_EQ(User(kEveId)->titleMark, 4);
  Keyed(u"mjor", u"name=major;majoruid=777;madamuid=4294967301;");
  EXPECT_EQ(User(kBobId)->titleMark, 0);
  EXPECT_EQ(User(kEveId)->titleMark, 4);

  // The third pane needs 200 coins.
  own_.coins = 199;
  room_->m_sidePaneMode = 1;
  Keyed(u"mjor", u"name=mordal;");
  EXPECT_EQ(room_->m_sidePaneMode, 1);
  own_.coins = 200;
  Keyed(u"mjor", u"name=mordal;");
  EXPECT_EQ(room_->m_sidePaneMode, 3);

  // "vip" (and a name hidden in another field) does nothing but note the platform.
  Keyed(u"mjor", u"name=vip;srcplat=2001;roomname=bigavatar;");
  EXPECT_EQ(room_->m_lastBigGift[0], CString(u"2001平台"));
}

gep_msg_274 GiftNotice(int64_t from, int64_t to, uint32_t prop, uint32_t serial, uint32_t count,
                       uint32_t line_count, uint32_t flags = 1) {
  gep_msg_274 msg;
  msg.prop.value1 = 1700000000;
  msg.prop.user_id = from;
  msg.prop.target_id = to;
  msg.prop.prop_id = prop;
  msg.prop.serial = serial;
  msg.prop.count = count;
  msg.prop.total = line_count;
  msg.prop.value2 = count;
  msg.prop.value3 = count;
  msg.prop.value4 = flags;
  msg.prop.send_nick = u"Bob";
  msg.prop.message = u"你好";
  return msg;
}

TEST_F(KeyedTest, GiftDetailsOncePerSerialAnnouncementsEachTime) {
  CGiftDetailDlg& detail = room_->m_giftDetailDlg;
  room_->OnGiftNotify(GiftNotice(kBobId, kOwnId, 501, 9, 3, 3), record_);
  room_->OnGiftNotify(GiftNotice(kBobId, kOwnId, 501, 9, 3, 3), record_);
  ASSERT_EQ(detail.GetCount(1), 1);
  const GiftDetailEntry& rose = detail.entries(1).back();
  EXPECT_EQ(rose.name, CString(u"玫瑰"));
  EXPECT_EQ(rose.party, CString(u"Bob"));
  EXPECT_EQ(rose.partyId, kBobId);
  EXPECT_EQ(rose.value, 10);
  EXPECT_EQ(rose.count, 3);
  EXPECT_EQ(Lines(0), 2) << "announced twice";
  EXPECT_EQ(room_->m_giftFlashes, 2);

  // The own cheque is announced with count 1; what the own user gave is recorded from the
  // answer to the request, never from the notice.
  room_->OnGiftNotify(GiftNotice(kOwnId, kBobId, 411, 10, 5, 5), record_);
  EXPECT_TRUE(Has(ViewUtf8(kChatView0), "您 送给"));
  EXPECT_EQ(detail.GetCount(0), 0);
  // A cheque of 5 received is worth 50,000 and counts 1.
  room_->OnGiftNotify(GiftNotice(kBobId, kOwnId, 411, 14, 5, 5), record_);
  ASSERT_EQ(detail.GetCount(1), 2);
  const GiftDetailEntry& cheque = detail.entries(1).back();
  EXPECT_EQ(cheque.name, CString(u"支票"));
  EXPECT_EQ(cheque.partyId, kBobId);
  EXPECT_EQ(cheque.value, 50000);
  EXPECT_EQ(cheque.count, 1);

  // A world prop is recorded but neither announced nor queued.
  const int lines = Lines(0);
  room_->OnGiftNotify(GiftNotice(kBobId, kOwnId, 655, 11, 1, 1), record_);
  EXPECT_EQ(detail.GetCount(1), 3);
  EXPECT_EQ(Lines(0), lines);
  EXPECT_TRUE(room_->m_giftQueue.empty());

  // The own gift to somebody who left: no line, only the animation.
  room_->OnGiftNotify(GiftNotice(kOwnId, kAbsentId, 501, 12, 1, 1), record_);
  EXPECT_EQ(Lines(0), lines);
  EXPECT_EQ(room_->m_giftFlashes, 5);

  // A count of 0 is nothing at all.
  room_->OnGiftNotify(GiftNotice(kBobId, kOwnId, 501, 13, 0, 0), record_);
  EXPECT_EQ(detail.GetCount(0) + detail.GetCount(1), 3);
  EXPECT_EQ(detail.entries(1).front().count, 3);
}

TEST_F(KeyedTest, QueuedGiftsMerge) {
  // Gift 502 has no immediate line: it waits for the animation.
  room_->OnGiftNotify(GiftNotice(kBobId, kEveId, 502, 1, 2, 5), record_);
  room_->OnGiftNotify(GiftNotice(kBobId, kEveId, 502, 1, 3, 5), record_);  // same serial
  room_->OnGiftNotify(GiftNotice(kBobId, kEveId, 502, 2, 4, 4), record_);  // count == line count
  room_->OnGiftNotify(GiftNotice(kBobId, kEveId, 502, 3, 1, 6), record_);  // neither: new entry
  room_->OnGiftNotify(GiftNotice(kAbsentId, kEveId, 502, 4, 1, 1), record_);
  ASSERT_EQ(room_->m_giftQueue.size(), 3u);
  EXPECT_EQ(room_->m_giftQueue[0].count, 9u);
  EXPECT_EQ(room_->m_giftQueue[0].total, 9u);
  EXPECT_EQ(room_->m_giftQueue[1].serial, 3u);
  // The absent sender is named by the notice's nickname.
  ASSERT_EQ(room_->m_giftUsers.size(), 3u);
  EXPECT_EQ(room_->m_giftUsers[2].idText, CString(u"777"));
  EXPECT_EQ(room_->m_giftUsers[2].nick, CString(u"Bob"));
}

// A gift line shows the gift's picture from the local gift folder: the address in the line is
// one the chat view loads (a bare native path is not), and the picture is decoded when the
// line is laid out.
TEST_F(KeyedTest, AGiftLineShowsThePictureOfTheLocalGiftFolder) {
  const std::filesystem::path folder =
      platform::NativePath(GetSkinRootFolder() + GetSeriesName() + u"\\gift");
  std::filesystem::create_directories(folder);
  const std::filesystem::path picture = folder / "501.gif";
  {
    // A 1 x 1 GIF.
    static const unsigned char kGif[] = {
        'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C,
        0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    std::ofstream(picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(kGif), sizeof kGif);
  }
  platform::ctl::HtmlView* view = room_->m_html[kChatView1].GetHtmlDocument();
  ASSERT_NE(view, nullptr);
  const size_t bytes_before = view->image_bytes();

  room_->OnGiftNotify(GiftNotice(kBobId, kOwnId, 501, 9, 1, 1), record_);
  harness_.RunUntilIdle();
  const std::string line = ViewUtf8(kChatView1);
  const size_t at = line.find("gift/501.gif");
  ASSERT_NE(at, std::string::npos) << line;
  const size_t open = line.rfind("src=\"", at);
  ASSERT_NE(open, std::string::npos) << line;
  const size_t close = line.find('"', open + 5);
  const std::string src = line.substr(open + 5, close - open - 5);
  const std::string address =
      platform::ctl::html::ResolveUrl(platform::Utf16ToUtf8(view->url().view()), src);
  EXPECT_EQ(platform::ctl::html::LocalPathOf(address), picture.string()) << src;

  // Shown, as a person sees the line (a view no one sees lays nothing out and asks for nothing).
  host_.ShowWindow(SW_SHOW);
  ::UpdateWindow(view->hwnd());
  // The picture is read and decoded on the view's worker.
  harness_.RunUntil([&] { return view->pictures_pending() == 0; }, plinovo_test::PatientMs(10000));
  EXPECT_GT(view->image_bytes(), bytes_before) << "the picture was not loaded";
  std::filesystem::remove(picture);
}

TEST_F(KeyedTest, QueuedGiftsPlayOneStepPerTickInTurnAndTheQueueDrains) {
  // Bob gives Eve two cakes in two steps; Bob gives the own user one cake.
  room_->OnGiftNotify(GiftNotice(kBobId, kEveId, 502, 1, 2, 2), record_);
  room_->OnGiftNotify(GiftNotice(kBobId, kOwnId, 502, 2, 1, 1), record_);
  ASSERT_EQ(room_->m_giftQueue.size(), 2u);
  EXPECT_EQ(Lines(0), 0) << "nothing before the first tick";

  // Arrivals every 10 ms do not hold the 25 ms timer back.
  harness_.Advance(10);
  room_->OnGiftNotify(GiftNotice(kAbsentId, kEveId, 502, 3, 1, 1, 0), record_);
  harness_.Advance(15);
  ASSERT_EQ(Lines(0), 1) << "the first step 25 ms after the first arrival";
  std::string public_view = ViewUtf8(kChatView0);
  EXPECT_TRUE(Has(public_view, "Bob(2147483648)"));
  EXPECT_TRUE(Has(public_view, "Eve(4294967301)"));
  EXPECT_TRUE(Has(public_view, "蛋糕, 共 1 个 你好(")) << public_view;

  // Round robin: the own user's cake; a finished entry sends the turn back to the first, so
  // Bob's second step comes next and the hidden sender's cake last.
  harness_.Advance(25);
  EXPECT_EQ(Lines(0), 2);
  EXPECT_TRUE(Has(ViewUtf8(kChatView1), "【系统消息】:Bob(2147483648) 送给 您: 1 个 蛋糕"))
      << "the closing line of a gift to the own user, with its rebroadcast link";
  EXPECT_TRUE(Has(ViewUtf8(kChatView1), "?replay=1&Bob(2147483648)送给您:1个蛋糕&"))
      << ViewUtf8(kChatView1);
  harness_.Advance(25);
  EXPECT_TRUE(Has(ViewUtf8(kChatView0), "蛋糕, 共 2 个")) << "Bob's second step";
  harness_.Advance(25);
  public_view = ViewUtf8(kChatView0);
  EXPECT_TRUE(Has(public_view, "【提示】:神秘嘉宾 送给")) << "a sender not shown by name\n"
                                                      << public_view;
  EXPECT_EQ(Lines(0), 4);
  EXPECT_TRUE(room_->m_giftQueue.empty());

  // The empty queue stops the timer on the next tick; nothing more is written.
  harness_.Advance(100);
  EXPECT_FALSE(room_->m_giftTimerRunning);
  EXPECT_EQ(Lines(0), 4);
}

TEST_F(KeyedTest, QueuedGiftLinesFoldedMysteryAndMicQueueGifts) {
  GiftItem slipper = Gift(u"323", u"拖鞋");
  GiftItem tomato = Gift(u"322", u"西红柿");
  room_->m_toolWnd.m_gifts.push_back(slipper);
  room_->m_toolWnd.m_gifts.push_back(tomato);

  // A mystery gift between others: the receiver is hidden; to the own user it is not.
  room_->OnGiftNotify(GiftNotice(kBobId, kEveId, 502, 1, 1, 1, 0x81), record_);
  harness_.Advance(25);
  EXPECT_TRUE(Has(ViewUtf8(kChatView0), "<font color=\"0090FF\">神秘嘉宾:</font>"))
      << ViewUtf8(kChatView0);
  EXPECT_FALSE(Has(ViewUtf8(kChatView0), "Eve("));

  // Gift 322 to the own user: the mic-queue line closes it.
  room_->OnGiftNotify(GiftNotice(kBobId, kOwnId, 322, 2, 1, 1), record_);
  harness_.Advance(25);
  EXPECT_TRUE(Has(ViewUtf8(kChatView1), "您提前3位麦序"));

  // Gift 323 goes to both views, its receiver named by nick and id.
  const int private_lines = Lines(1);
  room_->OnGiftNotify(GiftNotice(kBobId, kEveId, 323, 3, 1, 1), record_);
  harness_.Advance(25);
  EXPECT_TRUE(
      Has(ViewUtf8(kChatView0), "Bob(2147483648) 送给 <font color=\"0090FF\">Eve(4294967301):"));
  EXPECT_GT(Lines(1), private_lines);
  EXPECT_TRUE(Has(ViewUtf8(kChatView1), "受赠者直接优先麦序第一"));

  // Prop lines folded away: one summary line for a gift of three steps between others, and
  // the own user's gift summed up in the private view.
  room_->m_viewState.tool = 1;
  const int public_lines = Lines(0);
  room_->OnGiftNotify(GiftNotice(kBobId, kEveId, 502, 4, 3, 3), record_);
  harness_.Advance(25 * 4);
  EXPECT_EQ(Lines(0), public_lines + 1);
  EXPECT_TRUE(Has(ViewUtf8(kChatView0), "Eve(4294967301)</a></font>: 3 个"));
  room_->OnGiftNotify(GiftNotice(kOwnId, kBobId, 502, 5, 2, 2), record_);
  harness_.Advance(25 * 3);
  EXPECT_TRUE(Has(ViewUtf8(kChatView1), "【提示】:您 送给 "));
  EXPECT_EQ(Lines(0), public_lines + 1);
  EXPECT_TRUE(room_->m_giftQueue.empty());

  // A gift that left the catalogue, or a receiver nobody knows, is dropped without a line.
  room_->m_viewState.tool = 0;
  room_->OnGiftNotify(GiftNotice(kBobId, kEveId, 999, 6, 1, 1), record_);
  harness_.Advance(25);
  EXPECT_TRUE(room_->m_giftQueue.empty());
  EXPECT_EQ(Lines(0), public_lines + 1);
}

// Steps that write nothing take no tick: a burst of thousands of pieces whose steps show nothing
// (prop lines folded away after the gift's summary; a gift with no line of its own) drains in a
// few ticks and stops the timer, with the lines such gifts do write (the summary, the closing
// line to the own user) written once each; a gift whose steps write lines still takes one tick a
// line.
TEST_F(KeyedTest, QueuedGiftStepsThatWriteNothingTakeNoTicks) {
  struct Case {
    const char* what;
    int folded;
    uint32_t prop;
    int64_t to;
    int public_lines, private_lines;  // written by the time the queue drained
  };
  const Case cases[] = {
      {"prop lines folded: each gift's summary alone", 1, 502, kEveId, 2, 0},
      {"a gift with no line of its own, to another", 0, 654, kEveId, 0, 0},
      {"a gift with no line of its own, to the own user: each gift's closing line", 0, 654, kOwnId,
       0, 2},
  };
  uint32_t serial = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    room_->m_viewState.tool = c.folded;
    const int public_before = Lines(0), private_before = Lines(1);
    // Ten notices of a thousand pieces from each of two senders: two gifts of 10,000 steps.
    for (int64_t sender : {kBobId, kAbsentId})
      for (int i = 0; i < 10; ++i)
        room_->OnGiftNotify(GiftNotice(sender, c.to, c.prop, ++serial, 1000, 1000), record_);
    ASSERT_FALSE(room_->m_giftQueue.empty());
    harness_.Advance(25 * 3);
    EXPECT_TRUE(room_->m_giftQueue.empty()) << room_->m_giftQueue.size() << " gifts still queued";
    harness_.Advance(25);
    EXPECT_FALSE(room_->m_giftTimerRunning) << "the timer still ticks";
    EXPECT_EQ(Lines(0) - public_before, c.public_lines);
    EXPECT_EQ(Lines(1) - private_before, c.private_lines);
  }

  // Lines shown step by step still take a tick each: three steps, three ticks.
  room_->m_viewState.tool = 0;
  const int public_before = Lines(0);
  room_->OnGiftNotify(GiftNotice(kBobId, kEveId, 502, ++serial, 3, 3), record_);
  harness_.Advance(25);
  EXPECT_EQ(Lines(0), public_before + 1);
  harness_.Advance(50);
  EXPECT_EQ(Lines(0), public_before + 3);
  EXPECT_TRUE(room_->m_giftQueue.empty());
}

TEST_F(KeyedTest, GiftFieldsAtTheEndsOfTheirRangeAreHeldThere) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (int64_t a : {kMax, kMin})
    for (int64_t b : {kMax, kMin}) {
      for (uint32_t prop : {501u, 502u, 411u}) {
        gep_msg_274 first = GiftNotice(kBobId, kOwnId, prop, 1, UINT32_MAX, UINT32_MAX);
        first.prop.value2 = a;
        first.prop.value3 = b;
        first.prop.value1 = UINT32_MAX;
        gep_msg_274 second = first;
        second.prop.serial = 2;  // merged by its count
        room_->OnGiftNotify(first, record_);
        room_->OnGiftNotify(second, record_);
        room_->OnGiftNotify(first, record_);  // merged by its serial
      }
      harness_.Advance(25 * 3);
      for (const gep_prop_record& entry : room_->m_giftQueue)
        EXPECT_TRUE(entry.value2 == kMax || entry.value2 == kMin || entry.value2 == a);
      room_->m_giftQueue.clear();
    }
}

TEST_F(KeyedTest, GiftQueueUsersAndSerialsStayBounded) {
  for (uint32_t i = 0; i < 5000; ++i)
    room_->OnGiftNotify(GiftNotice(100000 + i, 200000 + i, 502, i, 1, 2), record_);
  EXPECT_LE(room_->m_giftQueue.size(), CChatRoomWnd::kGiftQueueLimit);
  EXPECT_LE(room_->m_giftUsers.size(), CChatRoomWnd::kGiftUsersLimit);
  EXPECT_LE(room_->m_recentSerials.size(), CChatRoomWnd::kRecentSerialLimit);
}

}  // namespace
