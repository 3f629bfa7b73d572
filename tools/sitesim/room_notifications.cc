/*
 * Builds sample room notifications: a list of keyed text notices and a single gift record. Both
 * builders take a flag that selects either well-formed content or content with oversized, missing,
 * malformed and out-of-range fields, for exercising whatever reads them. The notice texts are
 * chains of "key=value;" fields assembled from the ids passed in, the current time and, for task
 * addresses, TaskValue's encoding. Nothing is sent or stored here; the results go back to the
 * caller by value.
 */
#include "tools/sitesim/room_notifications.h"

#include <ctime>

#include "kycom/kycom.h"
#include "tools/sitesim/room_population.h"
#include "tools/sitesim/room_world.h"
#include "tools/sitesim/text.h"

namespace sitesim {

namespace {

// Three characters, then the base64 of `url`, as the room reads a task address.
std::string TaskValue(const std::string& url) {
  // Base64 turns 3 bytes into 4 characters, so twice the length leaves room to spare, and the
  // extra 8 cover very short input.
  std::string out(url.size() * 2 + 8, '\0');
  const int n =
      kycom_base64_encode(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(url.data()),
                          static_cast<uint32_t>(url.size()), static_cast<uint32_t>(out.size()));
  // Cuts the buffer to the length the encoder reports. A result of zero or less leaves it empty,
  // and the value is then just the three-character prefix.
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return "tsk" + out;
}

}  // namespace

// Returns one of two separate lists, never a mixture. In both, "own" is mostly the receiving side
// of a notice and "other" the giving side; "room" is used only by the well-formed list.
std::vector<KeyedNotice> BuildKeyedNotices(const SiteData& data, bool hostile, int64_t own,
                                           int64_t other, int64_t room) {
  const std::string ours = PlatformName(data, OwnPlatformCode());
  const std::string theirs = PlatformName(data, "2002");
  const std::string me = std::to_string(own);
  const std::string him = std::to_string(other);
  // Read once, so all notices of a batch that carry a current time carry the same one.
  const std::string now = std::to_string(static_cast<int64_t>(time(nullptr)));
  if (!hostile) {
    return {
        {"uown", "value=5000000000;score=12;", own},
        {"magr", "name=manager;useridx=" + him + ";username=巡管;level=1850;"},
        {"rmfg", "name=roomflag;flag=4096;"},
        {"task", "url=" + TaskValue("http://127.0.0.1/game.html") + ";"},
        {"disp", "propid=501;dstuid=" + me + ";dstrid=" + std::to_string(room) + ";coin=100;"},
        {"luck",
         "uid=" + him + ";realuid=" + him + ";dstuid=" + me +
             ";propid=800;rate=500;coin=50000;srclevel=1850;propname=幸运草;srcnick=幸运儿;"},
        {"mjor", "name=bigavatar;srcuid=" + him + ";realuid=" + him + ";srcnick=大方;detuid=" + me +
                     ";detnick=我;avataridx=511;avatarnum=1;time=" + now + ";text=祝好;"},
        // The other big gifts of the banner's show, from other platforms and to a room.
        {"mjor", "name=bigavatar;srcuid=" + him + ";realuid=" + him + ";srcnick=大方;srcplat=" +
                     ours + ";detuid=" + me + ";detnick=我;detplat=" + theirs +
                     ";avataridx=655;avatarnum=1;time=" + now + ";text=流星雨;"},
        {"mjor", "name=bigavatar;srcuid=" + him + ";realuid=" + him + ";srcnick=大方;srcplat=" +
                     ours + ";avataridx=653;avatarnum=1;roomid=" + std::to_string(room) +
                     ";roomname=大厅;type=4;time=" + now + ";text=全场;"},
        {"mjor", "name=bigavatar;srcuid=0;realuid=" + him + ";srcnick=大方;srcplat=" + theirs +
                     ";detuid=" + him + ";detnick=她;detplat=" + ours +
                     ";avataridx=1205;avatarnum=2;time=" + now + ";text=;"},
        {"kpar", "name=worldavatar;srcuid=" + him + ";srcnick=大方;detuid=" + me +
                     ";detnick=我;avataridx=654;avatarnum=3;time=" + now + ";text=烟花;"},
        {"game", "name=checkavatar;srcuid=0;srcnick=匿名;detuid=" + me +
                     ";detnick=我;avataridx=411;avatarnum=5;time=" + now + ";"},
        {"mjor", "name=major;majoruid=" + him + ";madamuid=" + me + ";"},
        {"majorActivity", "name=majorActivity;text=市长;time=" + now + ";"},
    };
  }
  // Joins the two hostile strings into one value that is then reused for names, texts and also for
  // fields where a number belongs.
  const std::string h = std::string(kHostileNick) + kHostileText;
  // Over 5000 characters, to test fields that a reader might copy into a fixed-size buffer.
  const std::string big = std::string(5000, 'x') + h;
  // Too large for 64 bits, so a numeric parse of it overflows whatever integer type is used.
  const std::string huge = "99999999999999999999999";
  // This is 2^32 + 5: it fits in 64 bits, but cut down to 32 bits it turns into 5, a different and
  // plausible user id.
  const std::string past32 = "4294967301";
  // Each entry spoils something different: numbers that overflow, expected fields left out, a key
  // in other capitals ("Luck"), an unknown key. Among the task addresses, "abc%%%%" has no valid
  // base64 after its three characters, "ab" is shorter than that prefix, and the encoded ones
  // carry a file address and a very long path.
  std::vector<KeyedNotice> out = {
      {"uown", "value=" + huge + ";score=-" + huge + ";", own},
      {"uown", "realvalue=1;", own},
      {"magr", "name=manager;useridx=" + h + ";username=" + big + ";level=" + huge + ";"},
      {"magr", "roomname=manager;name=x;useridx=" + past32 + ";username=" + h + ";"},
      {"rmfg", "name=roomflag;flag=" + huge + ";"},
      {"task", "url=abc%%%%;"},
      {"task", "url=ab;"},
      {"task", "url=" + TaskValue("file:///etc/passwd") + ";"},
      {"task", "url=" + TaskValue("http://127.0.0.1/" + std::string(2000, 'a')) + ";"},
      {"disp", "propid=" + h + ";dstuid=" + me + ";dstrid=" + huge + ";coin=" + huge + ";"},
      {"luck", "uid=" + past32 + ";realuid=" + h + ";dstuid=" + me + ";propid=800;rate=" + huge +
                   ";coin=" + huge + ";srclevel=" + huge + ";propname=" + h + ";srcnick=" + big +
                   ";"},
      {"luck", "uid=" + him + ";propid=800;rate=100;propname=" + h + ";srcnick=" + h + ";"},
      {"Luck", "uid=1;propid=800;rate=900;"},
      {"unknown", h},
  };
  // Common tail for the loop below. It starts with a semicolon because it is appended directly
  // after the avataridx value.
  const std::string fields = ";srcuid=" + h + ";realuid=" + h + ";srcnick=" + h + ";detuid=" + me +
                             ";detnick=" + h + ";avatarnum=" + h + ";time=" + huge + ";text=" + h +
                             ";srcplat=" + h + ";detplat=" + h + ";roomid=" + h + ";roomname=" + h +
                             ";type=" + huge + ";";
  // Crosses three names with nine ids, giving 27 notices, so that each id is tried under each
  // name; the last id is not a number at all.
  for (const char* name : {"bigavatar", "worldavatar", "checkavatar"})
    for (const char* id : {"511", "653", "654", "655", "1205", "1206", "323", "411", "<b>1</b>"})
      out.push_back({"mjor", std::string("name=") + name + ";avataridx=" + id + fields});
  out.push_back({"mjor", "name=major;majoruid=" + h + ";madamuid=" + past32 + ";"});
  out.push_back({"majorActivity", "name=majorActivity;text=" + big + ";time=" + huge + ";"});
  // "name=" first occurs inside "roomname=", so a reader that searches for the bare substring
  // finds "mordal" instead of "vip".
  out.push_back({"mjor", "roomname=mordal;name=vip;"});
  return out;
}

// Fills a complete notification for one piece, the first of its series. When hostile is set,
// from_nick is ignored and only the nick and greeting change; ids, prop and counts stay well
// formed.
gep_msg_274 BuildGiftNotice(bool hostile, int64_t from, const std::u16string& from_nick, int64_t to,
                            uint32_t prop, uint32_t serial) {
  gep_msg_274 gift;
  gift.prop.value1 = static_cast<uint32_t>(time(nullptr));
  gift.prop.user_id = from;
  gift.prop.target_id = to;
  gift.prop.prop_id = prop;
  gift.prop.serial = serial;
  gift.prop.count = 1;
  gift.prop.total = 1;
  // These three match what StampGiftNotice produces for a first gift of one piece: count reached
  // 1, tally 1 and bit 0 set. A larger count needs the first two raised with it.
  gift.prop.value2 = 1;
  gift.prop.value3 = 1;
  gift.prop.value4 = 1;
  gift.prop.send_nick = hostile ? Wide(kHostileNick) : from_nick;
  // The 200 extra characters lengthen the greeting beyond the hostile text itself.
  gift.prop.message =
      hostile ? Wide(std::string(kHostileText) + std::string(200, 'x')) : Wide("送你一朵花");
  return gift;
}

}  // namespace sitesim
