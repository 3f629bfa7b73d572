// The chat-room plug-in: its factory, how host messages reach the room, and the order in
// which the room goes away.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ClientPlugins.h"
#include "app/PluginRegistry.h"
#include "client/LobbySettings.h"
#include "platform/base/background_file_writer.h"
#include "platform/base/file.h"
#include "platform/base/path.h"
#include "platform/ctl/menu.h"
#include "platform/media/kydec/kydec_test_control.h"
#include "room/media/AvMedia.h"
#include "tests/room/RoomTestSupport.h"

namespace {

using room_test::RoomFixture;

// The bodies stay empty because the tests compare addresses only: which of the two
// g_RoomHostCallback holds tells whether a SetHostCallback call was taken or ignored.
void RecordingCallback(UINT, WPARAM, LPARAM) {}
void OtherCallback(UINT, WPARAM, LPARAM) {}

// The refused types include both neighbours of 1, the type the later tests ask the factory for, so
// an off-by-one or a range check in the factory would show.
TEST(ChatRoomPlugin, TheFactoryMakesOnlyTheChatRoom) {
  platform::wnd::Harness harness;
  CWnd host;
  host.CreateEx(0, nullptr, u"host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300), nullptr, 0);
  for (int type : {0, 2, -1, 100}) EXPECT_EQ(CreateChatRoomPlugin(type, &host), nullptr) << type;

  // With the factory list emptied first, the plug-in loaded below can only come from
  // RegisterRoomPlugin, not from what an earlier test registered.
  ClearPluginFactoriesForTests();
  RegisterRoomPlugin();
  PluginEntry* entry = nullptr;
  IplugIns* plugin = LoadHostedPlugin(&host, u"ChatRoom", kChatRoomPluginType, nullptr, &entry);
  ASSERT_NE(plugin, nullptr);
  ASSERT_NE(g_CurrentRoomWnd, nullptr);
  EXPECT_EQ(GetDlgItem(host.m_hWnd, CChatRoomWnd::kControlId), g_CurrentRoomWnd->m_hWnd);
  // The mask is WS_CHILD, WS_VISIBLE, WS_CLIPSIBLINGS and WS_CLIPCHILDREN (0x40, 0x10, 0x04 and
  // 0x02 in the top byte); other style bits may be set freely.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(g_CurrentRoomWnd->m_hWnd, GWL_STYLE)) & 0x56000000u,
            0x56000000u);
  // The entry filled in by the load goes back together with its plug-in, before the factories and
  // the registry are taken down.
  ReleaseHostedPlugin(entry, plugin);
  EXPECT_EQ(g_CurrentRoomWnd, nullptr) << "cleared with the window object";
  ClearPluginFactoriesForTests();
  DestroyPluginRegistry();
}

TEST(ChatRoomPlugin, LeaveIsSentEverythingElseIsPosted) {
  RoomFixture f;
  HWND room = f.room_->m_hWnd;
  // Emptying the queue first means that a message found by the peeks below was put there by
  // SendCommand and not by the room's creation.
  f.harness_.RunUntilIdle();
  EXPECT_EQ(f.plugin_->SendCommand(WM_ROOM_LEAVE, 0, 0), 0);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, room, WM_ROOM_LEAVE, WM_ROOM_LEAVE, PM_NOREMOVE))
      << "1204 is delivered at once, never queued";
  // 1224 relays the face catalogue (lParam a snapshot pointer; 0: none), so the test sends none.
  EXPECT_NE(f.plugin_->SendCommand(WM_HOST_ROOM_1224, 3, 0), 0);
  // PM_NOREMOVE leaves the message queued, so the idle run after it also takes the room through
  // handling a 1224 without a catalogue.
  ASSERT_TRUE(PeekMessageW(&msg, room, WM_HOST_ROOM_1224, WM_HOST_ROOM_1224, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  f.harness_.RunUntilIdle();
}

TEST(ChatRoomPlugin, AWindowThatWasNeverMadeIgnoresEveryOperation) {
  platform::wnd::Harness harness;
  // A known value is stored beforehand, so a SetHostCallback that wrote without a window would
  // replace it and be noticed.
  g_RoomHostCallback = OtherCallback;
  // A child window needs a parent: without one the creation fails.
  std::unique_ptr<IplugIns> plugin(CreateChatRoomPlugin(1, nullptr));
  ASSERT_NE(plugin, nullptr);
  plugin->SetHostCallback(RecordingCallback);
  EXPECT_EQ(g_RoomHostCallback, OtherCallback) << "stored only when the window exists";
  EXPECT_EQ(plugin->SendCommand(WM_HOST_ROOM_1224, 0, 0), 0);
  plugin->MoveWindow(CRect(0, 0, 10, 10), TRUE);
  plugin->ShowWindow(SW_HIDE);
  // Destroy is called twice because it has to be repeatable, here even with no window ever behind
  // it.
  plugin->Destroy();
  plugin->Destroy();
  // The callback is a global that outlives the test, so it is put back for the tests that follow.
  g_RoomHostCallback = nullptr;
}

TEST(ChatRoomPlugin, AfterDestroyNothingReachesTheRoom) {
  RoomFixture f;
  f.plugin_->SetHostCallback(RecordingCallback);
  EXPECT_EQ(g_RoomHostCallback, RecordingCallback);
  // 110 - 10 gives the width 100 and 220 - 20 the height 200. Only the size is compared, since
  // GetWindowRect answers in screen coordinates and the move is given in the parent's.
  f.plugin_->MoveWindow(CRect(10, 20, 110, 220), TRUE);
  CRect rect;
  f.room_->GetWindowRect(&rect);
  EXPECT_EQ(rect.Width(), 100);
  EXPECT_EQ(rect.Height(), 200);
  f.plugin_->Destroy();
  EXPECT_EQ(f.plugin_->window(), nullptr);
  EXPECT_EQ(g_CurrentRoomWnd, nullptr);
  EXPECT_EQ(f.plugin_->SendCommand(WM_HOST_ROOM_1224, 0, 0), 0);
  // The callback set before Destroy stays in the global: destroying does not clear it, and a later
  // SetHostCallback no longer replaces it.
  f.plugin_->SetHostCallback(OtherCallback);
  EXPECT_EQ(g_RoomHostCallback, RecordingCallback);
  f.plugin_->MoveWindow(CRect(0, 0, 1, 1), TRUE);
  f.plugin_->ShowWindow(SW_SHOW);
  g_RoomHostCallback = nullptr;
}

TEST(ChatRoomWindow, CreationMakesViewsMediaMikesAndTheHoverTimer) {
  RoomFixture f;
  CChatRoomWnd* room = f.room_;
  EXPECT_NE(AvMedia::decoder(), 0);
  EXPECT_TRUE(AvMedia::image_paths().pubNoVideo.Find(u"Pubnovideo.gif") >= 0);
  for (int i = 0; i < kHtmlViewCount; ++i) EXPECT_NE(room->m_html[i].m_hWnd, nullptr) << i;
  // Indexed by kind, so entry 0 stays unused. The 3, 10 and 1 expected below add up to 14 mikes,
  // the single one of kind 3 at the last index, 13.
  int kinds[4] = {};
  for (int i = 0; i < kMikeSlotCount; ++i) {
    ASSERT_NE(room->m_mikes[i], nullptr);
    kinds[room->m_mikes[i]->kind()]++;
    EXPECT_EQ(room->m_mikes[i]->shown(), room->m_mikes[i]->kind() == 1) << i;  // 2, 3 hidden
  }
  EXPECT_EQ(kinds[1], 3);
  EXPECT_EQ(kinds[2], 10);
  EXPECT_EQ(kinds[3], 1);
  EXPECT_EQ(room->m_mikes[13]->kind(), 3);
  EXPECT_EQ(room->m_reconnectAllowed, 1);
  EXPECT_EQ(room->session(), nullptr);
  EXPECT_TRUE(room->m_users.empty());
  EXPECT_TRUE(room->chat_queue().empty());
  EXPECT_LT(room->m_giftSerial, 100000u);
}

TEST(ChatRoomWindow, DestroyShutsMediaAndSessionBeforeTheWindowAndFreesQueuedRecords) {
  RoomFixture f;
  f.GiveSession();
  // Calls made while the room was created are dropped, so that the log's front can show how the
  // shutdown begins.
  kydec_test::ClearCallLog();
  // Records still waiting in the window's queue and in the room's chat queue.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(f.Post(0x110, room_test::ChatLine(0, u"waiting")));
  f.harness_.RunUntilIdle();
  ASSERT_EQ(f.room_->chat_queue().size(), 3u) << "no tick has come yet";
  // These five are posted without running the loop, so they are still in the window's queue when
  // Destroy comes, while the three above have already moved to the chat queue.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(f.Post(0x115, gep_msg_empty{}));
  // The handle is copied now because the room object is gone after Destroy.
  HWND window = f.room_->m_hWnd;
  f.plugin_->Destroy();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(AvMedia::decoder(), 0);
  const std::vector<std::string> media = kydec_test::CallLog();
  ASSERT_FALSE(media.empty());
  EXPECT_EQ(media.front().rfind("KYDEC_StopStream", 0), 0u) << "the decoder stops first";
  MSG msg;
  // A null window searches the whole thread's queue, so a record left behind by the destroyed
  // window would still be found.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_SESSION_BASE, kLastSessionMessage, PM_NOREMOVE));
}

}  // namespace

namespace {

TEST(ChatRoomWindow, DestroySavesTheOwnUsersViewOptions) {
  OwnUser own;
  own.idText = u"9001";
  {
    RoomFixture f;
    // The room keeps a bare pointer, so the user is declared outside the block and outlives the
    // fixture.
    f.room_->m_pOwnUser = &own;
    f.room_->m_viewState.scroll = 1;
    f.room_->m_viewState.magic = 0;
    f.room_->m_roomSettings.lfHeight = 20;
    f.room_->m_roomSettings.lfFaceName = u"宋体";
    f.plugin_->Destroy();
  }
  // The save may still be with the file writer; waiting for it makes the loads below independent
  // of its timing.
  ASSERT_TRUE(platform::FlushFileWrites(std::chrono::milliseconds(plinovo_test::PatientMs(10000))));
  // No window is created for this room: loading needs only the user's id, and the values must come
  // from what Destroy saved.
  CChatRoomWnd other;
  EXPECT_EQ(other.LoadSaveRoomSettings(u"9002", 1), 0) << "no file for that user";
  EXPECT_EQ(other.LoadSaveRoomSettings(u"", 0), 0);
  ASSERT_EQ(other.LoadSaveRoomSettings(u"9001", 1), 1);
  EXPECT_EQ(other.m_roomSettings.bChatScroll, 1);
  EXPECT_EQ(other.m_roomSettings.bChatMagic, 0);
  EXPECT_EQ(other.m_roomSettings.lfHeight, 20);
  EXPECT_EQ(other.m_roomSettings.lfFaceName, CString(u"宋体"));
}

}  // namespace

namespace {

// The threads that waited for the disk for a file whose path contains "room.dat".
std::mutex g_flushMutex;
// Filled from whichever thread flushes, hence under g_flushMutex.
std::vector<std::thread::id> g_roomDatFlushes;
void RecordRoomDatFlush(const std::string& native) {
  if (native.find("room.dat") == std::string::npos) return;
  std::lock_guard<std::mutex> lock(g_flushMutex);
  g_roomDatFlushes.push_back(std::this_thread::get_id());
}

// The program hands its settings saves to the file writer; the room's view options, changed
// from its settings menu, are then waited for on the writer's thread, never on the window
// thread (the program's end waits for the writer, not the room's close).
TEST(ChatRoomWindow, SavingTheViewOptionsWaitsForTheDiskOffTheWindowThread) {
  // Puts the global switches back even when an ASSERT leaves the test early. Being declared before
  // the fixture, it is destroyed after it, so the room still closes with background saving on.
  struct Restore {
    Restore() {
      platform::SaveSettingsInBackground(true);
      platform::SetDiskFlushWatchForTests(&RecordRoomDatFlush);
    }
    ~Restore() {
      platform::SetDiskFlushWatchForTests(nullptr);
      platform::SaveSettingsInBackground(false);
    }
  } restore;
  g_roomDatFlushes.clear();
  OwnUser own;
  own.idText = u"9004";
  const std::string file = platform::NativePath(GetRoomDatPath(own.idText));
  {
    RoomFixture f;
    f.room_->m_pOwnUser = &own;
    ASSERT_EQ(f.room_->m_hideLuckTips, 0);
    platform::ctl::SetPopupMenuHook(
        [](const platform::ctl::PopupRequest&) -> UINT { return 22939; });
    f.room_->OnToolAction(1);  // the settings menu: hide the lucky-gift tips
    platform::ctl::SetPopupMenuHook({});
    ASSERT_EQ(f.room_->m_hideLuckTips, 1);
    // Read before the writer is waited for: a save must be visible to the program at once, whether
    // or not it has reached the disk.
    CChatRoomWnd reader;
    ASSERT_EQ(reader.LoadSaveRoomSettings(own.idText, 1), 1) << "the program reads what it saved";
    EXPECT_EQ(reader.m_roomSettings.bLuckGiftTip, 1);
    f.plugin_->Destroy();
  }
  ASSERT_TRUE(platform::FlushFileWrites(std::chrono::milliseconds(plinovo_test::PatientMs(10000))));
  std::ifstream on_disk(file);
  const std::string text((std::istreambuf_iterator<char>(on_disk)), {});
  EXPECT_NE(text.find("bLuckGiftTip=1"), std::string::npos) << "on disk once the room closed:\n"
                                                            << text;
  std::lock_guard<std::mutex> lock(g_flushMutex);
  // Without this check the loop below would pass with no flush recorded at all.
  EXPECT_FALSE(g_roomDatFlushes.empty());
  for (const std::thread::id& id : g_roomDatFlushes)
    EXPECT_NE(id, std::this_thread::get_id()) << "the window thread waited for the disk";
}

}  // namespace
