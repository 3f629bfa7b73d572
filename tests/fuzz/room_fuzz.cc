// Fuzz target over what the chat room reads from outside: the links of its chat views (chat
// lines hold other users' text) and the skin's data files it reads when it is made. The first
// byte picks the reader, the rest is its input:
//   0  a link clicked in a chat view: the address is cut to its command text and word as the
//      view does, and the command reaches the room as the view posts it;
//   1  a link right-clicked (the name and broadcast link menus; the menu is dismissed);
//   2  the special enter lines file ("enterroomtip.xml");
//   3  the colour words as text and 4 as their enciphered file ("colorword.xml").
// One room (a host window with the plug-in, an own user among three members, no server) serves
// every input; confirmation boxes answer yes, popup menus are dismissed, pages open through a
// stand-in desktop opener. Built as a libFuzzer target with clang, and with any compiler as the
// replay program of the seed corpus.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "client/UserId.h"
#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "platform/ctl/menu.h"
#include "room/core/RoomMessages.h"
#include "shell/CCryptIniFile.h"
#include "shell/CXmlParse.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tests/room/RoomTestSupport.h"
#include "ui/CHtmlCtrl.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kOwnId = (int64_t{1} << 32) + 5;

const fs::path& Folder() { return plinovo_fuzz::TargetFolder("room"); }

CString Win(const fs::path& native) {
  return CString(platform::WindowsPath(native.string()).c_str());
}

RoomUser Member(int64_t id, const char16_t* nick, int level) {
  RoomUser u = room_test::ChatMember(id, nick);
  u.level = u.rank = level;
  u.coins = 10'000'000;
  return u;
}

// The one room of the process, made on first use and kept to the end.
struct Room {
  Room() {
    own = OwnUser(Member(kOwnId, u"me", 17));
    own.seal = 49999;
    fixture.room_->m_pOwnUser = &own;
    fixture.room_->m_users = {own, Member(int64_t{1} << 31, u"other", 12), Member(77, u"v", 3)};
    fixture.room_->m_confirmBox = [](const CString&, HWND) { return 1; };
    platform::ctl::SetPopupMenuHook([](const platform::ctl::PopupRequest&) -> UINT { return 0; });
    fixture.harness_.RunUntilIdle();
  }
  room_test::RoomFixture fixture;
  OwnUser own;
};

Room& TheRoom() {
  static Room* room = new Room;
  return *room;
}

CString WriteInput(std::string_view bytes, const char* name) {
  const fs::path path = Folder() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return Win(path);
}

void ClickLink(CChatRoomWnd& room, const CString& address) {
  if (address.Find(u'?') < 0 || address.ReverseFind(u'&') < 0) return;
  const CString command = CutHtmlCommandText(address);
  if (command.IsEmpty()) return;
  const int word = HtmlCommandWord(command);
  if (word < 0) return;
  platform::wnd::PostRecordMessage(room.m_hWnd, WM_HTML_COMMAND, static_cast<WPARAM>(word),
                                   NewHtmlMessageText(command), &FreeQueuedHtmlMessageText);
}

void ColourWordFile(CChatRoomWnd& room, std::string_view plain) {
  const std::optional<std::string> stored = CCryptIniFile::Encrypt(plain);
  if (!stored) return;
  (void)room.LoadColorWordFile(WriteInput(*stored, "colorword.xml"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Room& fixture = TheRoom();
  CChatRoomWnd& room = *fixture.fixture.room_;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const CString text(platform::Utf8ToUtf16(bytes).c_str());
  switch (data[0] % 5) {
    case 0:
      ClickLink(room, text);
      break;
    case 1:
      platform::wnd::PostRecordMessage(room.m_hWnd, WM_ROOM_BROADCAST_LINK, (data[0] / 5) % 2,
                                       NewHtmlMessageText(text), &FreeQueuedHtmlMessageText);
      break;
    case 2:
      (void)room.LoadEnterRoomTips(WriteInput(bytes, "enterroomtip.xml"));
      break;
    case 3:
      (void)room.LoadColorWords(text, CXmlParse::kParseText);
      break;
    default:
      ColourWordFile(room, bytes);
      break;
  }
  fixture.fixture.harness_.RunUntilIdle();
  // The own record stays what the room was given, whatever a link asked.
  fixture.own.seal = 49999;
  return 0;
}
