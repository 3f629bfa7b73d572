// The big-gift banner: the first broadcast after entering, the show of the next ones (avatar
// page, timers 205 and 206, the marquee page and the chat lines), the pages of the other gifts,
// the contribution text, and hostile texts in every page and line.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "room/core/RoomMessages.h"
#include "shell/CEnvConfig.h"
#include "shell/FileUtil.h"
#include "shell/Singleton.h"
#include "ui/SkinPaths.h"
#include "tests/room/MarkupShape.h"
#include "tests/room/RoomNotifyFixture.h"

namespace {

using namespace room_notify_test;

constexpr UINT kMarqueeEndMessage = 0x4BA;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Narrow(const char16_t* text) { return platform::Utf16ToUtf8(text); }

class BannerTest : public NotifyFixture {
 protected:
  BannerTest() {
    for (const char16_t* id : {u"1205", u"1206", u"323"})
      room_->m_toolWnd.m_gifts.push_back(Gift(id, u"礼物"));
    // The room's own platform arrives with the room login answer.
    gep_msg_261 login;
    login.ie_heart_time = {30};
    login.user_lists.emplace_back();
    for (const auto& [id, nick] :
         {std::pair{kOwnId, u"小明"}, {kBobId, u"Bob"}, {kEveId, u"Eve"}}) {
      gep_room_user user;
      user.id = id;
      user.nick = nick;
      login.user_lists[0].push_back(user);
    }
    gep_room_record room;
    room.room_id = kRoomId;
    login.rooms.push_back(room);
    gep_entry_record platform;
    platform.name = u"P1";
    login.entries.push_back(platform);
    // Called directly, not through the dispatch that keeps the answer for later slices: the
    // whole answer is applied in this call.
    room_->set_login_slice_budget(std::chrono::seconds(60));
    room_->OnRoomLoginAnswer(login, record_);
    harness_.RunUntilIdle();
    // Minutes of virtual time pass here with no server to answer the keep-alive watch.
    room_->KillTimer(ROOM_TIMER_WATCHDOG);
    // Only what the broadcasts write is counted below.
    room_->SendMessage(WM_ROOM_SHOW_BROADCASTS, 0, 2);
  }
  void Broadcast(const char16_t* id, int64_t count, const CString& dstPlat = u"P1",
                 int64_t srcId = kBobId, int64_t dstId = kEveId, int64_t type = 4) {
    room_->ShowBigGiftBroadcast(Gift(id, u"火箭"), u"Bob", srcId, u"Eve", dstId, 99, count,
                                u"words", 1700000000, u"P0", dstPlat, u"Hall", 88, type);
    harness_.RunUntilIdle();
  }
  std::string Banner() { return ViewUtf8(kMarqueeView); }
};

TEST_F(BannerTest, TheFirstBroadcastOnlyPutsItsPageOnTheBanner) {
  ASSERT_EQ(room_->m_bannerUsed, 0);
  Broadcast(u"511", 3);
  EXPECT_EQ(room_->m_bannerUsed, 1);
  EXPECT_TRUE(Has(Banner(), "发射3个火箭")) << Banner();
  EXPECT_FALSE(Has(Banner(), "511a.gif"));
  harness_.Advance(10000);
  EXPECT_EQ(Lines(0), 0);
  EXPECT_EQ(host_.Count(kMarqueeEndMessage), 0u);

  // The next one plays the show: avatar first, then the marquee page and the lines.
  Broadcast(u"511", 3);
  EXPECT_TRUE(Has(Banner(), "511a.gif")) << Banner();
  EXPECT_FALSE(Has(Banner(), "发射"));
  harness_.Advance(5000);
  EXPECT_TRUE(Has(Banner(), "发射3个火箭"));
  EXPECT_EQ(Lines(0), 3);
}

TEST_F(BannerTest, Gift511ShowsItsLastTwentyPiecesNumbered) {
  room_->m_bannerUsed = 1;
  Broadcast(u"511", 25);
  harness_.Advance(5000);
  EXPECT_EQ(Lines(0), 20);
  const std::string view = ViewUtf8(kChatView0);
  EXPECT_TRUE(Has(view, "火箭，第6个。")) << view.substr(0, 600);
  EXPECT_TRUE(Has(view, "火箭，第25个。"));
  EXPECT_FALSE(Has(view, "火箭，第5个。"));
  EXPECT_TRUE(Has(ViewUtf8(kChatView1), "火箭，第25个。")) << "each line also in the private view";
}

TEST_F(BannerTest, TimersByKindAndPlatform) {
  struct Case {
    const char16_t* id;
    const char16_t* dst_plat;
    uint64_t marquee_ms;
    bool end_signal;
  } cases[] = {
      {u"511", u"P1", 5000, true},   {u"511", u"P2", 5000, false}, {u"1205", u"P1", 5000, true},
      {u"1206", u"P1", 5000, true},  {u"653", u"P1", 5000, false}, {u"655", u"P1", 3000, false},
      {u"1206", u"P2", 5000, false},
  };
  room_->m_bannerUsed = 1;
  for (const Case& c : cases) {
    const size_t signals = host_.Count(kMarqueeEndMessage);
    const int lines = Lines(0);
    Broadcast(c.id, 1, c.dst_plat);
    harness_.Advance(c.marquee_ms - 1);
    EXPECT_EQ(Lines(0), lines) << Narrow(c.id) << ": not before " << c.marquee_ms;
    harness_.Advance(1);
    EXPECT_EQ(Lines(0), lines + 1) << Narrow(c.id);
    harness_.Advance(3000);
    EXPECT_EQ(host_.Count(kMarqueeEndMessage), signals + (c.end_signal ? 1 : 0)) << Narrow(c.id);
  }
}

TEST_F(BannerTest, SendersReceiversGroupsAndPictures) {
  room_->m_bannerUsed = 1;
  // A hidden sender is the mysterious guest, except for the receiver, who sees the real id.
  Broadcast(u"655", 1, u"P1", 0, kEveId);
  harness_.Advance(3000);
  EXPECT_TRUE(
      Has(ViewUtf8(kChatView0), "P0神秘嘉宾</font> 向 <font color=\"#0090ff\">P1Eve(4294967301)"));
  Broadcast(u"655", 1, u"P1", 0, kOwnId);
  harness_.Advance(3000);
  EXPECT_TRUE(Has(ViewUtf8(kChatView0), "P0Bob(99)</font> 向")) << ViewUtf8(kChatView0);

  // Gift 653 names the room and the group; an unknown group is empty.
  Broadcast(u"653", 2, u"P1", kBobId, kEveId, 4);
  harness_.Advance(5000);
  EXPECT_TRUE(Has(ViewUtf8(kChatView0), "P1 Hall(88)</font> 房间 所有主持 送出2个火箭"));
  Broadcast(u"653", 2, u"P1", kBobId, kEveId, 7);
  harness_.Advance(5000);
  EXPECT_TRUE(Has(ViewUtf8(kChatView0), "P1 Hall(88)</font> 房间  送出2个火箭"));

  // Gift 323 shows its "a" picture at once; any other gift its own picture.
  Broadcast(u"323", 4);
  EXPECT_TRUE(Has(Banner(), "323a.gif\"/>")) << Banner();
  EXPECT_TRUE(Has(Banner(), "Bob(2147483648) 送给 Eve(4294967301) 4个火箭"));
  Broadcast(u"502", 4);
  EXPECT_TRUE(Has(Banner(), "502.gif\"/>")) << Banner();
}

TEST_F(BannerTest, ContributionJudgedByThePreviousBroadcast) {
  auto big = [&](const char16_t* id, const char16_t* plat) {
    Keyed(u"mjor", u"name=bigavatar;avataridx=" + std::u16string(id) +
                       u";srcuid=2147483648;srcnick=Bob;detuid=5;detnick=Al;avatarnum=1;srcplat=" +
                       plat + u";detplat=X;time=1700000000;");
    harness_.Advance(5000);
  };
  big(u"511", u"A");  // the first one: banner only
  big(u"655", u"B");
  EXPECT_TRUE(
      Has(ViewUtf8(kChatView0),
          "把<font color=\"#0090ff\"> A Bob(2147483648)</font>的<font color=\"#0090ff\"> 火箭 "
          "</font>打出跑道，为<font color=\"#0090ff\"> B </font>环球风云荣誉战作出了贡献"))
      << ViewUtf8(kChatView0);
  big(u"1205", u"B");
  EXPECT_TRUE(Has(ViewUtf8(kChatView0), "为<font color=\"#0090ff\"> B </font>环球风云荣誉战"));
  big(u"1206", u"C");
  EXPECT_TRUE(Has(ViewUtf8(kChatView0), "把<font color=\"#0090ff\">  Bob(2147483648)</font>的"))
      << "after another gift than 511 the platform is left out";
}

// Every kind with harmless texts, then with hostile ones: the banner and chat views keep the
// same elements, attributes and link fields.
TEST_F(BannerTest, HostileTextsKeepThePagesShape) {
  const std::u16string hostile =
      u"<i id=\"pwn\">x</i>\"' onmouseover=\"alert(1)\"\tstyle=color:red&link=javascript:x&%`<"
      u"/style><script>y</script>";
  room_->m_toolWnd.m_gifts.push_back(Gift(u"502", u"蛋糕"));
  auto run = [&](const std::u16string& t) {
    for (int v : {kMarqueeView, kChatView0, kChatView1}) room_->m_html[v].Clear();
    room_->m_bannerUsed = 0;
    for (CString& last : room_->m_lastBigGift) last.Empty();
    std::vector<std::vector<std::string>> shapes;
    for (const char16_t* id : {u"511", u"653", u"655", u"1205", u"1206", u"323", u"502"}) {
      for (const char16_t* det : {u"4294967301", u"10001"}) {
        Keyed(u"mjor", u"name=bigavatar;avataridx=" + std::u16string(id) +
                           u";srcuid=2147483648;realuid=5;avatarnum=2;type=8;time=1700000000;"
                           u"srcnick=" +
                           t + u";detuid=" + det + u";detnick=" + t + u";text=" + t + u";srcplat=" +
                           t + u";detplat=" + t + u";roomname=" + t + u";roomid=3;");
        shapes.push_back(room_test::MarkupShape(Banner()));
        EXPECT_TRUE(room_test::ForeignLinks(Banner()).empty()) << Banner();
        harness_.Advance(5000);
        shapes.push_back(room_test::MarkupShape(Banner()));
      }
    }
    for (int v : {kChatView0, kChatView1}) {
      shapes.push_back(room_test::MarkupShape(ViewUtf8(v)));
      EXPECT_TRUE(room_test::ForeignLinks(ViewUtf8(v)).empty()) << ViewUtf8(v);
    }
    return shapes;
  };
  const auto harmless = run(u"Bob");
  const auto shapes = run(hostile);
  ASSERT_EQ(shapes.size(), harmless.size());
  for (size_t i = 0; i < shapes.size(); ++i) EXPECT_EQ(shapes[i], harmless[i]) << "step " << i;
  EXPECT_TRUE(Has(AllViews() + Banner(), "pwn")) << "the texts show, as text";
}

}  // namespace

namespace {

// Every picture the chat lines and boxes name from the skin folder is there, so none shows as
// a blank box.
TEST_F(BannerTest, ThePicturesOfTheLinesAreInTheSkin) {
  const CString skin = GetSkinRootFolder() + Singleton<CEnvConfig>::Instance()->GetSkinPath();
  for (const char16_t* name :
       {u"\\broad\\icon_fang.gif", u"\\broad\\t_l.gif", u"\\broad\\t_m.gif", u"\\broad\\t_r.gif",
        u"\\broad\\m_l.gif", u"\\broad\\m_m.gif", u"\\broad\\m_r.gif", u"\\broad\\b_l.gif",
        u"\\broad\\b_m.gif", u"\\broad\\b_r.gif", u"\\skin\\promote.gif", u"\\head\\Mayor.gif",
        u"\\head\\MrsMayor.gif"})
    EXPECT_TRUE(FileExists(skin + name)) << Narrow(name);
  // The mayor's mark in a user link is the local picture.
  room_->m_mayorIdText = FormatUserId(kBobId);
  const std::string link = platform::Utf16ToUtf8(
      room_->BuildUserLinkHtml(User(kBobId), u"#0090FF", u"blue", 0).GetString());
  const size_t from = link.find("file://"), to = link.find("Mayor.gif");
  ASSERT_NE(from, std::string::npos) << link;
  ASSERT_NE(to, std::string::npos) << link;
  EXPECT_TRUE(FileExists(CString(platform::Utf8ToUtf16(link.substr(from + 7, to + 9 - from - 7)))))
      << link;
}

}  // namespace
