// Horn, temporary-bulletin and short-message lines: which template a line takes, where it goes,
// the world horn's site and address, the badge and seal, the bulletin switch, short messages to
// oneself; and hostile texts in every one of them, which must leave the templates' shape.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/UserLevel.h"
#include "platform/wnd/flash_window.h"
#include "shell/ChatText.h"
#include "tests/room/MarkupShape.h"
#include "tests/room/RoomNotifyFixture.h"

namespace {

using namespace room_notify_test;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::u16string Base64(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::u16string out;
  size_t i = 0;
  // Takes whole groups of three bytes. Adding to i rather than subtracting from the unsigned size
  // keeps inputs shorter than three bytes from wrapping around. The uint8_t casts stop bytes of
  // 0x80 and above from being sign-extended into their neighbours' bits.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v =
        (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int s : {18, 12, 6, 0}) out += char16_t(kAlphabet[(v >> s) & 63]);
  }
  // One byte left over gives two characters and "==", two bytes give three and "=". An exact
  // multiple of three, or empty input, takes neither branch.
  if (i + 1 == bytes.size()) {
    const uint32_t v = uint8_t(bytes[i]) << 16;
    out += char16_t(kAlphabet[(v >> 18) & 63]);
    out += char16_t(kAlphabet[(v >> 12) & 63]);
    out += u"==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    for (int s : {18, 12, 6}) out += char16_t(kAlphabet[(v >> s) & 63]);
    out += u"=";
  }
  return out;
}

// "src" of a world horn from another site whose address is `url` (3 filler characters first).
std::u16string OtherSite(const std::string& url, const std::u16string& name = u"OtherSite") {
  return u"id=other;name=" + name + u";url=abc" + Base64(url) + u";";
}

// Builds chat messages by hand and feeds them straight to the room's line methods. Line makes the
// bare message, HornLine adds what a horn carries, and Show picks the method and waits for the
// result, after which a test reads the views.
class HornTest : public NotifyFixture {
 protected:
  static gep_msg_272 Line(uint32_t kind, int64_t from, int64_t to, const std::u16string& text,
                          const std::u16string& nick = u"Bob") {
    gep_msg_272 chat;
    chat.message.user_id = from;
    chat.message.target_id = to;
    // The kind goes into both fields; Show below chooses by mode.
    chat.message.value1 = kind;
    chat.message.mode = kind;
    chat.message.srcnick = nick;
    LOGFONTW font{};
    font.lfHeight = 12;
    // The text is stored encoded together with its font, as chat text is. A test that needs raw
    // text has to overwrite this field afterwards, as the system horn cases do.
    chat.message.message = EncodeChatText(CString(text), font, 0).GetString();
    return chat;
  }
  static gep_msg_272 HornLine(uint32_t kind, int64_t from, const std::u16string& text,
                              const std::u16string& src = u"", int level = 3,
                              const std::u16string& nick = u"Bob") {
    // A horn has no addressee here: the target id holds the threshold of the wanted level, which
    // is how the badge cases set the sender's level.
    gep_msg_272 chat = Line(kind, from, UserLevel::Threshold(level), text, nick);
    chat.items.push_back({kRoomId, u"room", 0x3});
    // The order matters: the hostile-text test overwrites these by index, 0 for roomtype and 1 for
    // stampseal. Add new extensions after them.
    chat.extensions.push_back({u"roomtype", u"5"});
    chat.extensions.push_back({u"stampseal", u"10001"});
    // With an empty src the extension is absent altogether, rather than present with an empty
    // value.
    if (!src.empty()) chat.extensions.push_back({u"src", src});
    return chat;
  }
  // Fills the line context that the chat renderer would otherwise supply, then calls the method
  // for the kind: 3 is a bulletin, 6 a short message, and the horns (2, 4 and 5) take the default
  // branch.
  void Show(const gep_msg_272& chat) {
    ChatLineContext line;
    line.sender = User(chat.message.user_id);
    line.target = User(chat.message.target_id);
    // Both flags are true for a message to oneself, which is what makes it appear twice, as sent
    // and as received.
    line.ownIsSender = chat.message.user_id == kOwnId;
    line.ownIsTarget = chat.message.target_id == kOwnId;
    line.timeText = u"(12:34:56)";
    switch (chat.message.mode) {
      case 3:
        room_->ShowTempBulletinLine(chat, line);
        break;
      case 6:
        room_->ShowShortMessageLine(chat, line);
        break;
      default:
        room_->ShowHornLine(chat, line);
    }
    // Runs the pending work before returning, so callers can check the views and counters directly
    // after Show.
    harness_.RunUntilIdle();
  }
  // Has searches a view's whole text, so a match left by an earlier case would satisfy a later
  // one. Clear between cases that look for the same kind of text.
  void ClearViews() {
    for (int v : {kChatView1, kView2, kView3}) room_->m_html[v].Clear();
  }
};

TEST_F(HornTest, SmallHornsBySenderRoomAndTitle) {
  struct Case {
    const char* what;
    int64_t from;
    bool with_room;
    const char16_t* mayor;
    const char16_t* madam;
    const char* expect;  // null: nothing shown
  } cases[] = {
      {"system horn, raw text in the box", 0, true, u"", u"", "<p>hello</p>"},
      {"system horn without a room", 0, false, u"", u"", "class=\"box-cir\""},
      {"sender without a room shows nothing", kBobId, false, u"", u"", nullptr},
      {"sender's link carries the whole ids", kBobId, true, u"", u"",
       "href=?broomid=77&roompwd=1&type=5&userid=2147483648&nick=Bob&world=0&"},
      {"the mayor's head", kBobId, true, u"2147483648", u"", "head\\Mayor.gif"},
      {"the wife's check wins", kBobId, true, u"2147483648", u"2147483648", "head\\MrsMayor.gif"},
  };
  for (const Case& c : cases) {
    ClearViews();
    // Both ids are set on each pass, since the room object is shared by all the cases. Bob's id,
    // 2147483648, is one more than a signed 32-bit integer holds, so a shortened id would fail to
    // match here and in the link.
    room_->m_mayorIdText = c.mayor;
    room_->m_madamIdText = c.madam;
    gep_msg_272 chat = HornLine(2, c.from, u"hello");
    if (c.from == 0) chat.message.message = u"hello";  // system horns carry plain text
    if (!c.with_room) chat.items.clear();
    const int before = Lines(2);
    // Starts from 1 so that the 0 expected below proves the small horn cleared the pin. That holds
    // even for the case that shows no line.
    room_->m_broadcastPin = 1;
    Show(chat);
    EXPECT_EQ(room_->m_broadcastPin, 0) << c.what;
    // Leaves before the text check: building a std::string from a null pointer is undefined.
    if (c.expect == nullptr) {
      EXPECT_EQ(Lines(2), before) << c.what;
      continue;
    }
    EXPECT_EQ(Lines(2), before + 1) << c.what;
    EXPECT_TRUE(Has(ViewUtf8(kView2), c.expect)) << c.what << "\n" << ViewUtf8(kView2);
  }
  // Kind 4 is shown as a small horn too.
  ClearViews();
  // The last case left Bob as both mayor and wife, so the ids are emptied before an ordinary horn
  // is shown.
  room_->m_mayorIdText.Empty();
  room_->m_madamIdText.Empty();
  Show(HornLine(4, kBobId, u"hello"));
  EXPECT_TRUE(Has(ViewUtf8(kView2), "broad.gif"));
}

// A world horn is scrolled into view and then holds the broadcast view; the small horns after it
// let the view scroll again only once ten minutes have passed.
TEST_F(HornTest, AWorldHornHoldsTheBroadcastViewForTenMinutes) {
  CHtmlCtrl& view = room_->m_html[kView2];
  view.m_bAutoScroll = 1;
  Show(HornLine(5, kBobId, u"world", u"id=Plinovo;name=Plinovo;"));
  EXPECT_EQ(view.m_bAutoScroll, 0);
  Show(HornLine(2, kBobId, u"small"));
  EXPECT_EQ(view.m_bAutoScroll, 0);
  // The clock counts milliseconds, so this is exactly ten minutes and the view is still held. The
  // single millisecond added below releases it, which pins the limit as "more than", not "at
  // least".
  harness_.Advance(600000);
  Show(HornLine(2, kBobId, u"small"));
  EXPECT_EQ(view.m_bAutoScroll, 0);
  harness_.Advance(1);
  Show(HornLine(2, kBobId, u"small"));
  EXPECT_EQ(view.m_bAutoScroll, 1);
}

TEST_F(HornTest, TheLevel21BadgeShowsOnSmallHornsOnly) {
  // Two badges, for levels 21 and 12. Level 11 is below both and gets none.
  room_->m_memberWnd.m_content.badges = {{0, 21, u"", u"/badges/b21.png", u""},
                                         {0, 12, u"", u"/badges/b12.png", u""}};
  struct Case {
    uint32_t kind;
    int level;
    bool badge;
  } cases[] = {{2, 21, true}, {5, 21, false}, {2, 12, true}, {5, 12, true}, {2, 11, false}};
  for (const Case& c : cases) {
    ClearViews();
    Show(HornLine(c.kind, kBobId, u"hi", u"id=Plinovo;name=Plinovo;", c.level));
    // The searched prefix matches either badge. A level 21 world horn must therefore show none at
    // all, not fall back to the level 12 one.
    EXPECT_EQ(Has(ViewUtf8(kView2), "/badges/b"), c.badge) << c.kind << " " << c.level;
  }
}

TEST_F(HornTest, WorldHornSitesAndAddresses) {
  // This address has 6,019 bytes, which become 8,028 Base64 characters, or 8,031 with the filler.
  // That is just under the 8,192 of the case made of Q's (3 filler plus 8,189). The zero-byte case
  // passes its length, 15, because a plain literal would end at the zero.
  const std::string long_web = "http://example.com/" + std::string(6000, 'a');
  struct Case {
    const char* what;
    std::u16string src;
    std::string expect;
  } cases[] = {
      {"own site", u"id=Plinovo;name=Plinovo;url=abc" + Base64("http://x/") + u";",
       "href=?broomid=77&roompwd=1&type=5&userid=2147483648&nick=Bob&world=0&"},
      {"another site, its decoded address made safe for the link",
       OtherSite("http://example.com/r?a=1&b=2 \"x\""),
       "userid=2147483648&nick=&world=1&url=http://example.com/r?a=1%26b=2%20%22x%22&"},
      {"a script address is dropped", OtherSite("javascript:alert(1)"), "&world=1&url=&"},
      {"an address cut at its zero byte", OtherSite(std::string("http://ok/\0junk", 15)),
       "&url=http://ok/&"},
      {"8,192 characters that are no address", u"id=o;name=o;url=abc" + std::u16string(8189, u'Q'),
       "&world=1&url=&"},
      {"a long address is kept whole", OtherSite(long_web), "&url=" + long_web + "&"},
      {"a short value", u"id=o;name=o;url=ab;", "&world=1&url=&"},
  };
  for (const Case& c : cases) {
    ClearViews();
    // The reverse of the small horn test: the pin starts at 0, and a world horn must set it
    // whether or not its address was usable.
    room_->m_broadcastPin = 0;
    Show(HornLine(5, kBobId, u"hi", c.src));
    EXPECT_EQ(room_->m_broadcastPin, 1) << c.what;
    EXPECT_TRUE(Has(ViewUtf8(kView2), c.expect)) << c.what << "\n"
                                                 << ViewUtf8(kView2).substr(0, 900);
  }
}

TEST_F(HornTest, WorldHornIconFromThePlatformList) {
  struct Case {
    const char16_t* code;
    const char* expect;
  } cases[] = {{u"ot_1-A", "broad\\ot_1-A.gif"}, {u"..\\x", "skin\\globebroad.gif"}};
  for (const Case& c : cases) {
    ClearViews();
    // The first entry is a decoy: the site has to be found by its name, not by its position. A
    // code that would lead out of the picture folder, such as "..\\x", must give the default
    // globe.
    room_->m_platforms = {{u"zz", u"Elsewhere"}, {c.code, u"OtherSite"}};
    Show(HornLine(5, kBobId, u"hi", OtherSite("http://x/")));
    EXPECT_TRUE(Has(ViewUtf8(kView2), c.expect)) << ViewUtf8(kView2);
  }
  ClearViews();
  room_->m_platforms.clear();
  Show(HornLine(5, kBobId, u"hi", OtherSite("http://x/", u"")));
  EXPECT_TRUE(Has(ViewUtf8(kView2), "skin\\globebroad.gif"));
  EXPECT_TRUE(Has(ViewUtf8(kView2), "title=\"Plinovo 视频秀场世界喇叭 房间ID：77\""))
      << "an empty site name is the program's name";
}

TEST_F(HornTest, TemporaryBulletinsFollowTheSwitchExceptTheOwn) {
  const std::u16string text = u"欢迎{BCA7E800-1F9F-4E82-8703-8E22DFB811DF}";
  struct Case {
    int64_t from;
    int shown_flag;  // m_viewState.broad: 0 while "屏蔽临时公告" is on
    bool shown;
  } cases[] = {{kBobId, 1, true}, {kBobId, 0, false}, {kOwnId, 0, true}, {kAbsentId, 1, false}};
  // Bob's bulletin obeys the switch, one's own appears even with the flag at 0, and the absent
  // sender's does not appear even with it at 1.
  for (const Case& c : cases) {
    room_->m_viewState.broad = c.shown_flag;
    const int before = Lines(1);
    Show(Line(3, c.from, 0, text));
    EXPECT_EQ(Lines(1), before + (c.shown ? 1 : 0)) << c.from << " " << c.shown_flag;
  }
  // The view is not cleared between the cases, so these checks read Bob's bulletin and the own one
  // together.
  const std::string view = ViewUtf8(kChatView1);
  EXPECT_TRUE(Has(view, "O(∩_∩)O 谢谢")) << view;
  EXPECT_FALSE(Has(view, "BCA7E800"));
  EXPECT_TRUE(Has(view, "〖小明(10001)〗</font></font></dl></dt>")) << view;
  EXPECT_TRUE(Has(view, "icon_lin.gif"));
}

TEST_F(HornTest, ShortMessagesWithWholeIds) {
  // The checks below compare absolute flash counts, so counting has to begin at zero.
  platform::wnd::ForgetFlashesForTests();
  // Eve's id, 4294967301, is 2^32 + 5. Cut to 32 bits it would read 5, so finding it whole in the
  // links shows that no step shortened it.
  room_->m_worldChatDlg.m_typedIdText = u"4294967301";
  room_->m_worldChatDlg.m_targetNick = u"Eve's<b>";

  // To oneself: once as sent and once as received.
  Show(Line(6, kOwnId, kOwnId, u"me"));
  EXPECT_EQ(Lines(3), 2);
  // Two lines but one flash: the received copy flashes the window, the sent copy does not.
  EXPECT_EQ(platform::wnd::FlashCountForTests(host_.m_hWnd), 1);

  // Sent to the dialog's target: its nickname; to anybody else: the id alone.
  ClearViews();
  Show(Line(6, kOwnId, kEveId, u"hi"));
  Show(Line(6, kOwnId, kBobId, u"hi"));
  const std::string sent = ViewUtf8(kView3);
  EXPECT_TRUE(Has(sent, "href=?worldchat=4294967301& class=\"blue\"> Eve·s&lt;b&gt;(4294967301)"))
      << sent;
  EXPECT_TRUE(Has(sent, "href=?worldchat=2147483648& class=\"blue\"> (2147483648)")) << sent;

  // Received: the sender's whole id in both links; a system message as plain text.
  ClearViews();
  Show(Line(6, kEveId, kOwnId, u"yo", u"Eve"));
  Show(Line(6, 0, kOwnId, u"<b>x</b>", u"系统"));
  const std::string got = ViewUtf8(kView3);
  EXPECT_TRUE(Has(got, "href=?worldchat=4294967301& class=\"blue\">Eve(4294967301)")) << got;
  EXPECT_TRUE(Has(got, "href=?worldchat=4294967301& class=\"red1\">点击回复")) << got;
  EXPECT_TRUE(Has(got, "&lt;b&gt;x&lt;/b&gt;")) << got;
  // One flash from the message to oneself plus one each for Eve's and the system's. The two
  // messages sent in between added none.
  EXPECT_EQ(platform::wnd::FlashCountForTests(host_.m_hWnd), 3);
  // Neither own id: nothing.
  const int before = Lines(3);
  Show(Line(6, kBobId, kEveId, u"not ours"));
  EXPECT_EQ(Lines(3), before);
}

// The chat renderer hands each kind to its line with the sender and target it found.
TEST_F(HornTest, TheChatRendererRoutesEachKind) {
  struct Case {
    gep_msg_272 chat;
    int view;
  } cases[] = {
      {HornLine(2, kBobId, u"small"), 2},   {HornLine(4, kBobId, u"small"), 2},
      {HornLine(5, kBobId, u"world"), 2},   {Line(3, kBobId, 0, u"bulletin"), 1},
      {Line(6, kEveId, kOwnId, u"sms"), 3},
  };
  for (const Case& c : cases) {
    const int before = Lines(c.view);
    // Goes through the renderer instead of Show, so the room's own choice of line method is what
    // is tested. Bob and Eve are users the fixture knows; the bulletin needs a sender that can be
    // found.
    room_->OnChatText(c.chat);
    harness_.RunUntilIdle();
    EXPECT_EQ(Lines(c.view), before + 1) << c.chat.message.mode;
  }
}

// Every line with harmless texts, then with hostile ones: the documents keep the same elements,
// attributes and link fields, and links stay the view's own commands or web addresses.
TEST_F(HornTest, HostileTextsKeepTheTemplatesShape) {
  const std::u16string hostile =
      u"<i id=\"pwn\">x</i>\"' onmouseover=\"alert(1)\"\tstyle=color:red&link=javascript:x&%`"
      u"\r\n<script>y</script>";
  struct Case {
    const char* what;
    std::function<void(const std::u16string& text)> show;
  } cases[] = {
      {"small horn",
       [&](const std::u16string& t) {
         gep_msg_272 chat = HornLine(2, kBobId, u"a" + t + u"\r\n", u"", 12, t);
         chat.extensions[0].value = t;  // roomtype
         chat.extensions[1].value = t;  // stampseal
         Show(chat);
       }},
      {"mayor's small horn",
       [&](const std::u16string& t) {
         room_->m_mayorIdText = FormatUserId(kBobId);
         Show(HornLine(2, kBobId, u"a" + t + u"\r\n", u"", 12, t));
         // Emptied again so the cases that follow show Bob as an ordinary sender.
         room_->m_mayorIdText.Empty();
       }},
      {"system horns",
       [&](const std::u16string& t) {
         Show(HornLine(2, 0, u"a" + t + u"\r\n", u"", 3, t));
         Show(HornLine(5, 0, u"a" + t + u"\r\n", u"", 3, t));
       }},
      {"world horn, own site",
       [&](const std::u16string& t) {
         // The name is cut to 40 characters. substr accepts a shorter string, so the
         // five-character harmless text passes through whole.
         gep_msg_272 chat = HornLine(5, kBobId, u"a" + t + u"\r\n",
                                     u"id=Plinovo;name=" + t.substr(0, 40) + u";", 12, t);
         chat.extensions[0].value = t;
         Show(chat);
       }},
      {"world horn, another site",
       [&](const std::u16string& t) {
         // The address is not built from t, so the length tells the runs apart: the harmless text
         // has 5 characters, the hostile one far more.
         const std::string url =
             t.size() > 10 ? "http://e.com/\"><i id=pwn>&link=x&` <" : "http://e.com/";
         // The list entry has the same name as the site in the first horn below, so that one finds
         // its platform. The second horn's name lacks the leading "S" and matches no entry, which
         // covers the default icon too.
         room_->m_platforms = {{u"code", u"S" + t.substr(0, 3)}};
         Show(
             HornLine(5, kBobId, u"a" + t + u"\r\n", OtherSite(url, u"S" + t.substr(0, 3)), 12, t));
         Show(HornLine(5, kBobId, u"a" + t + u"\r\n", OtherSite(url, t.substr(0, 30)), 12, t));
       }},
      {"temporary bulletin",
       [&](const std::u16string& t) {
         // A bulletin names its sender from the room's user record, not from the message, so the
         // hostile nickname has to be put there. It is restored afterwards because the record
         // outlives the case.
         User(kBobId)->nick = t;
         User(kBobId)->idText = FormatUserId(kBobId);
         Show(Line(3, kBobId, 0, u"a" + t + u"\r\n"));
         User(kBobId)->nick = u"Bob";
       }},
      {"short messages",
       [&](const std::u16string& t) {
         // Makes Eve the dialog's target, so the line for the sent message uses the nickname set
         // below.
         room_->m_worldChatDlg.m_typedIdText = FormatUserId(kEveId);
         room_->m_worldChatDlg.m_targetNick = t;
         Show(Line(6, kOwnId, kEveId, u"a" + t + u"\r\n", t));
         Show(Line(6, kEveId, kOwnId, u"a" + t + u"\r\n", t));
         Show(Line(6, 0, kOwnId, u"a" + t + u"\r\n", t));
       }},
  };
  // Each case runs twice and its harmless run is its own reference, so a deliberate change to a
  // template needs no change here. All three views are compared, which also catches text landing
  // in the wrong one.
  for (const Case& c : cases) {
    std::vector<std::string> harmless[3];
    const int views[3] = {kChatView1, kView2, kView3};
    ClearViews();
    c.show(u"Bo\r\nb");  // line breaks as in the hostile text
    for (int i = 0; i < 3; ++i) harmless[i] = room_test::MarkupShape(ViewUtf8(views[i]));
    ClearViews();
    c.show(hostile);
    bool arrived = false;
    for (int i = 0; i < 3; ++i) {
      const std::string source = ViewUtf8(views[i]);
      EXPECT_EQ(room_test::MarkupShape(source), harmless[i]) << c.what << "\n" << source;
      EXPECT_TRUE(room_test::ForeignLinks(source).empty()) << c.what << "\n" << source;
      arrived = arrived || Has(source, "pwn");
    }
    // Without this, a line that was dropped in both runs would pass, because two empty views have
    // equal shapes.
    EXPECT_TRUE(arrived) << c.what << ": the text shows, as text";
  }
}

}  // namespace
