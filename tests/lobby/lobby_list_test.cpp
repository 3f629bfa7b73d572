// The lobby's zone panel headless: the zone list from a list answer (repeated ids, icons and
// their fall-backs, rows without a count), the search box (Enter only there, never the hint),
// clicks on rows and below them, link clicks, and the ownership of what the panel posts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/HostText.h"
#include "lobby/CLobbyListWnd.h"
#include "lobby/LobbyListMessages.h"
#include "platform/base/path.h"
#include "platform/wnd/damage.h"
#include "platform/wnd/posted_records.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/dialog_fixture.h"
#include "ui/CSkinScrollWnd.h"
#include "ui/CTreeCtrlEx.h"
#include "ui/SkinPaths.h"

namespace {

using dialog_test::Posted;
using dialog_test::RecordingWindow;
namespace fs = std::filesystem;

gep_dir_branch Zone(uint32_t id, const char16_t* name, const char16_t* icon, uint32_t count,
                    const char16_t* desc = u"描述") {
  gep_dir_branch b;
  b.entry.id = id;
  b.entry.name = name;
  b.entry.icon = icon;
  b.entry.desc = desc;
  const std::string url = "http://127.0.0.1/zone.aspx?zoneid=" + std::to_string(id);
  b.entry.url = std::u16string(url.begin(), url.end());
  b.entry.value4 = count;
  return b;
}

gep_msg_39 Answer(std::vector<gep_dir_branch> branches) {
  gep_msg_39 answer;
  answer.directories.resize(1);
  answer.directories[0].branches = std::move(branches);
  return answer;
}

// What reached the lobby window: kind and a readable form of the payload (freed here).
struct LobbyPost {
  WPARAM kind;
  uint32_t id = 0;
  CString text;
  int link_kind = 0;
};

class LobbyListTest : public dialog_test::DialogTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_test::kEnvironment);
    ASSERT_TRUE(lobby_.Make());
    lobby_.MoveWindow(0, 0, 400, 600, FALSE);
    lobby_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(panel_.Create(&lobby_, 3002));
    panel_.MoveWindow(0, 0, 220, 500, TRUE);
    harness_.RunUntilIdle();
    lobby_.received.clear();
  }
  void TearDown() override {
    Take();
    if (panel_.m_hWnd != nullptr) panel_.DestroyWindow();
    if (lobby_.m_hWnd != nullptr) lobby_.DestroyWindow();
    dialog_test::DialogTest::TearDown();
  }
  std::vector<LobbyPost> Take() {
    std::vector<LobbyPost> out;
    for (const Posted& p : lobby_.received) {
      if (p.message != WM_LOBBY_LIST) continue;
      LobbyPost post{p.wparam, 0, CString(), 0};
      if (p.wparam == kLobbyListZone) {
        const auto* link = reinterpret_cast<const ZoneLink*>(p.lparam);
        post.id = link->id;
        post.text = link->address;
      } else if (p.wparam == kLobbyListSearch) {
        post.text = HostText(p.lparam);
      } else if (p.wparam == kLobbyListTreeLink) {
        const auto* item = reinterpret_cast<const TreeItemData*>(p.lparam);
        post.id = static_cast<uint32_t>(item->value);
        post.text = item->text3;
        post.link_kind = item->link_kind;
      }
      FreeLobbyListPayload(p.wparam, p.lparam);
      out.push_back(post);
    }
    lobby_.received.clear();
    return out;
  }
  void FocusSearchBoxWith(const CString& text) {
    panel_.search_box().SetFocus();
    harness_.RunUntilIdle();
    panel_.search_box().SetWindowText(text);
  }
  void ClickSearchButton() {
    dialog_test::ClickAt(panel_.m_hWnd,
                         dialog_test::ChildCentre(panel_.m_hWnd, CLobbyListWnd::kSearchButtonId));
    harness_.RunUntilIdle();
  }
  // A point of the list in the list's client coordinates, clicked.
  void ClickList(int x, int y) {
    dialog_test::ClickAt(panel_.list().m_hWnd, POINT{x, y});
    harness_.RunUntilIdle();
  }

  RecordingWindow lobby_;
  CLobbyListWnd panel_;
};

TEST_F(LobbyListTest, ZoneListFromAListAnswer) {
  panel_.SetZones(
      Answer({Zone(1, u"热门", u"1.bmp", 5), Zone(2, u"音乐", u"missing.bmp", 0xFFFFFFFFu),
              Zone(1, u"重复", u"2.bmp", 40), Zone(3, u"地区", u"../../skin/scroll.bmp", 7),
              Zone(4, u"空", u"", 0)}));
  harness_.RunUntilIdle();
  const LobbyZones& zones = panel_.zones();
  ASSERT_EQ(zones.size(), 4);
  // A repeated id keeps the first record.
  EXPECT_EQ(zones.FindZone(1)->name, CString(u"热门"));
  EXPECT_EQ(zones.FindZone(1)->onlineCount, 5);
  EXPECT_EQ(zones.at(1)->id, CString(u"2"));
  EXPECT_EQ(zones.FindZone(2)->onlineCount, -1);
  // Only positive counts make the header's total.
  EXPECT_EQ(zones.TotalOnline(), 12);
  // Every zone has a picture: its own, or the site's default for a missing or unusable name.
  for (int i = 0; i < zones.size(); ++i) EXPECT_NE(zones.at(i)->icon, nullptr) << i;

  // Keep-alive counts change names and counts in place; unknown ids change nothing.
  gep_msg_29 alive;
  alive.groups.resize(1);
  alive.groups[0].nodes.push_back({2, u"新音乐", u"", u"", 9, 0, {}});
  alive.groups[0].nodes.push_back({99, u"none", u"", u"", 1, 0, {}});
  EXPECT_EQ(panel_.ApplyCounts(alive), 1);
  EXPECT_EQ(panel_.FindZone(2)->name, CString(u"新音乐"));
  EXPECT_EQ(zones.TotalOnline(), 21);

  panel_.ClearZones();
  EXPECT_EQ(zones.size(), 0);
  EXPECT_EQ(panel_.FindZone(1), nullptr);
}

// The login's first keep-alive is answered before the zone list: its names and counts show
// with the zones, not a heartbeat later; after the zones are cleared (a new login) they are
// forgotten.
TEST_F(LobbyListTest, CountsAnsweredBeforeTheZoneListApplyWhenItComes) {
  gep_msg_29 alive;
  alive.groups.resize(1);
  alive.groups[0].nodes.push_back({2, u"新音乐", u"", u"", 9, 0, {}});
  EXPECT_EQ(panel_.ApplyCounts(alive), 0) << "no zones yet";

  panel_.SetZones(Answer({Zone(1, u"热门", u"1.bmp", 5), Zone(2, u"音乐", u"1.bmp", 3)}));
  harness_.RunUntilIdle();
  EXPECT_EQ(panel_.FindZone(2)->name, CString(u"新音乐"));
  EXPECT_EQ(panel_.FindZone(2)->onlineCount, 9);
  EXPECT_EQ(panel_.zones().TotalOnline(), 14);

  panel_.ClearZones();
  panel_.SetZones(Answer({Zone(2, u"音乐", u"1.bmp", 3)}));
  EXPECT_EQ(panel_.FindZone(2)->onlineCount, 3);
}

TEST(ZoneIconNameTest, OnlyTheFileNamePartIsUsed) {
  const struct {
    const char16_t* name;
    const char16_t* file;
  } cases[] = {{u"1.bmp", u"1.bmp"},
               {u"../../x.bmp", u"x.bmp"},
               {u"a\\..\\..\\b.bmp", u"b.bmp"},
               {u"/etc/passwd", u"passwd"},
               {u"C:x.bmp", u"x.bmp"},
               {u"..", u""},
               {u"icons/..", u""},
               {u"", u""}};
  for (const auto& c : cases)
    EXPECT_EQ(ZoneIconFileName(c.name), CString(c.file)) << CStringA(CString(c.name)).GetString();
}

// The icon folders of a private skin root: the zone's own icon, the site's default, or none.
TEST_F(LobbyListTest, IconFallsBackToTheDefaultThenToNone) {
  std::string root = std::string(PLINOVO_TEST_OUTPUT_DIR) + "/skins-XXXXXX";
  ASSERT_NE(mkdtemp(root.data()), nullptr);
  const std::string skin = platform::NativePath(Singleton<CEnvConfig>::Instance()->GetSkinPath());
  const std::string built_icons = platform::NativePath(GetSkinRootFolder()) + "/" + skin + "/icon";
  const fs::path icons = fs::path(root) / skin / "icon";
  fs::create_directories(icons);
  fs::copy_file(built_icons + "/2.bmp", icons / "2.bmp");
  const CString saved_series_root = GetSeriesRootDir();
  const std::string series = platform::NativePath(GetSeriesName());
  GetSeriesRootDir() = CString(platform::WindowsPath(root + "/" + series + "/").c_str());

  auto probe = [](const char16_t* name) {
    std::unique_ptr<CBitmap> icon = CLobbyList::LoadZoneIcon(name);
    return icon ? GetBitmapSize(icon.get()) : CSize(-1, -1);
  };
  EXPECT_EQ(probe(u"2.bmp"), CSize(40, 40));
  EXPECT_EQ(probe(u"missing.bmp"), CSize(-1, -1));  // no default in this skin
  fs::copy_file(built_icons + "/1.bmp", icons / "0.bmp");
  EXPECT_EQ(probe(u"missing.bmp"), CSize(40, 40));
  EXPECT_EQ(probe(u"../icon/2.bmp"), CSize(40, 40));

  GetSeriesRootDir() = saved_series_root;
  fs::remove_all(root);
}

// Rows as painted: the text beside the icon (or 10 pixels in without one); a row without a
// count shows the description alone, on the count's line.
TEST_F(LobbyListTest, RowsPlaceTheirTextsByIconAndCount) {
  panel_.SetZones(Answer({Zone(1, u"热门", u"1.bmp", 5), Zone(2, u"音乐", u"2.bmp", 0xFFFFFFFFu)}));
  panel_.FindZone(2)->icon.reset();
  harness_.RunUntilIdle();
  panel_.list().Invalidate();
  harness_.RunUntilIdle();
  dialog_test::SavedPicture panel_picture(harness_, panel_.m_hWnd, "lobby_list_panel");
  dialog_test::SavedPicture picture(harness_, panel_.list().m_hWnd, "lobby_list_rows");
  ASSERT_TRUE(panel_picture.ok());
  ASSERT_TRUE(picture.ok());
  // The online total in black at (10, 8) above the search box.
  const RECT total = panel_picture.InkBox(RECT{0, 0, 200, 24}, dialog_test::IsDark);
  EXPECT_GE(total.left, 10);
  EXPECT_LE(total.left, 12);
  EXPECT_GE(total.top, 8);
  auto is_name = [](COLORREF c) {
    return GetRValue(c) < 90 && GetGValue(c) < 130 && GetBValue(c) > 90;
  };
  auto is_info = [](COLORREF c) {
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    return r >= 110 && r <= 180 && std::abs(r - g) < 12 && std::abs(g - b) < 12;
  };
  const RECT first_name = picture.InkBox(RECT{45, 0, 200, 30}, is_name);
  EXPECT_GE(first_name.left, 4 * 40 / 3 + 10);
  EXPECT_LE(first_name.left, 4 * 40 / 3 + 12);
  EXPECT_EQ(picture.InkLineCount(RECT{60, 30, 200, 64}, is_info), 2);
  const RECT second_name = picture.InkBox(RECT{0, 64, 200, 128}, is_name);
  EXPECT_GE(second_name.left, 10);
  EXPECT_LE(second_name.left, 12);
  EXPECT_EQ(picture.InkLineCount(RECT{0, 64 + 45, 200, 128}, is_info), 1);
}

// A count changed in place shows at the list's next look, a fifth of a second later; unchanged
// rows paint nothing, and counts that come back as they were wake nothing, so an idle lobby
// sends nothing to the desktop.
TEST_F(LobbyListTest, TheRepaintTimerPaintsOnlyChangedRows) {
  panel_.SetZones(Answer({Zone(1, u"热门", u"1.bmp", 5), Zone(2, u"音乐", u"2.bmp", 7)}));
  harness_.Advance(CLobbyList::kRepaintMs);
  platform::wnd::TakeWindowDamage(lobby_.m_hWnd);

  harness_.Advance(5 * CLobbyList::kRepaintMs);
  EXPECT_TRUE(platform::wnd::TakeWindowDamage(lobby_.m_hWnd).empty());
  // Nothing waits to be painted, so nothing wakes the idle list.
  EXPECT_FALSE(panel_.list().repaint_pending());

  gep_msg_29 alive;
  alive.groups.resize(1);
  alive.groups[0].nodes.push_back({2, u"音乐", u"", u"", 8, 0, {}});
  ASSERT_EQ(panel_.list().ApplyCounts(alive), 1);
  EXPECT_TRUE(panel_.list().repaint_pending());
  harness_.Advance(CLobbyList::kRepaintMs);
  const std::vector<RECT> damage = platform::wnd::TakeWindowDamage(lobby_.m_hWnd);
  ASSERT_FALSE(damage.empty());
  CRect list, top;
  panel_.list().GetWindowRect(&list);
  lobby_.GetWindowRect(&top);
  list.OffsetRect(-top.left, -top.top);  // damage is in the top-level window's coordinates
  for (const RECT& r : damage) {
    EXPECT_GE(r.left, list.left);
    EXPECT_GE(r.top, list.top);
    EXPECT_LE(r.right, list.right);
    EXPECT_LE(r.bottom, list.bottom);
  }
  harness_.Advance(CLobbyList::kRepaintMs);
  EXPECT_TRUE(platform::wnd::TakeWindowDamage(lobby_.m_hWnd).empty());
  EXPECT_FALSE(panel_.list().repaint_pending());

  // The next keep-alive brings the same names and counts: nothing changed, nothing is timed
  // and nothing painted, the total above the list included.
  EXPECT_EQ(panel_.ApplyCounts(alive), 0);
  EXPECT_FALSE(panel_.list().repaint_pending());
  harness_.RunUntilIdle();
  EXPECT_TRUE(platform::wnd::TakeWindowDamage(lobby_.m_hWnd).empty());
}

TEST_F(LobbyListTest, EnterSearchesOnlyInTheSearchBox) {
  FocusSearchBoxWith(u"77");
  harness_.Key(VK_RETURN);
  std::vector<LobbyPost> posts = Take();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].kind, kLobbyListSearch);
  EXPECT_EQ(posts[0].text, CString(u"77"));

  panel_.list().SetFocus();
  harness_.RunUntilIdle();
  harness_.Key(VK_RETURN);
  panel_.SetFocus();
  harness_.RunUntilIdle();
  harness_.Key(VK_RETURN);
  EXPECT_TRUE(Take().empty());
}

TEST_F(LobbyListTest, TheHintIsNeverSearchedFor) {
  ASSERT_TRUE(panel_.hint_shown());
  ClickSearchButton();
  EXPECT_TRUE(Take().empty());

  // Focus clears the hint; leaving with only spaces brings it back.
  FocusSearchBoxWith(u"   ");
  EXPECT_FALSE(panel_.hint_shown());
  panel_.list().SetFocus();
  harness_.RunUntilIdle();
  EXPECT_TRUE(panel_.hint_shown());
  ClickSearchButton();
  EXPECT_TRUE(Take().empty());

  FocusSearchBoxWith(u"ab 1");
  ClickSearchButton();
  std::vector<LobbyPost> posts = Take();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].text, CString(u"ab 1"));
}

TEST_F(LobbyListTest, ClicksOnRowsAndBelowThem) {
  panel_.SetZones(Answer({Zone(7, u"a", u"1.bmp", 1), Zone(8, u"b", u"2.bmp", 2)}));
  harness_.RunUntilIdle();
  ClickList(30, 64 + 20);
  std::vector<LobbyPost> posts = Take();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].kind, kLobbyListZone);
  EXPECT_EQ(posts[0].id, 8u);
  EXPECT_EQ(posts[0].text, CString(u"http://127.0.0.1/zone.aspx?zoneid=8"));
  EXPECT_EQ(panel_.list().clicked_row(), 1);

  ClickList(30, 3 * 64);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(panel_.list().clicked_row(), -1);

  // Removing the zones leaves nothing a queued click could reach: the link is a copy.
  ClickList(30, 10);
  panel_.ClearZones();
  posts = Take();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].id, 7u);
}

TEST_F(LobbyListTest, LinkClicksReachTheLobbyAsCopies) {
  auto* item = new TreeItemData;
  item->value = 12;
  item->text3 = u"http://127.0.0.1/links/12";
  item->link_kind = 3;
  ASSERT_TRUE(panel_.PostMessage(WM_TREE_ITEM_CLICK, 0, reinterpret_cast<LPARAM>(item)));
  harness_.RunUntilIdle();
  std::vector<LobbyPost> posts = Take();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].kind, kLobbyListTreeLink);
  EXPECT_EQ(posts[0].id, 12u);
  EXPECT_EQ(posts[0].text, CString(u"http://127.0.0.1/links/12"));
  EXPECT_EQ(posts[0].link_kind, 3);
}

// Payloads still queued when their window goes are freed by the queue (LeakSanitizer shows a
// leak otherwise), each through the freer it was posted with.
TEST_F(LobbyListTest, QueuedPayloadsAreFreedWhenTheWindowsGo) {
  panel_.SetZones(Answer({Zone(7, u"a", u"1.bmp", 1)}));
  harness_.RunUntilIdle();
  // A click the panel has not passed on yet, a link click, and messages waiting for the lobby.
  panel_.list().SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(30, 10));
  ASSERT_TRUE(platform::wnd::PostRecordMessage(panel_.m_hWnd, WM_TREE_ITEM_CLICK, 0,
                                               reinterpret_cast<LPARAM>(new TreeItemData),
                                               &FreeQueuedTreeItemClick));
  const auto post = [&](WPARAM kind, LPARAM payload) {
    return platform::wnd::PostRecordMessage(lobby_.m_hWnd, WM_LOBBY_LIST, kind, payload,
                                            &FreeQueuedLobbyList);
  };
  ASSERT_TRUE(post(kLobbyListZone, reinterpret_cast<LPARAM>(
                                       new ZoneLink{7, u"http://127.0.0.1/zone.aspx?zoneid=7"})));
  ASSERT_TRUE(post(kLobbyListSearch, NewHostText(CString(u"77"))));
  ASSERT_TRUE(post(kLobbyListTreeLink, reinterpret_cast<LPARAM>(new TreeItemData)));
  ASSERT_TRUE(post(kLobbyListLobbyPage, 0));
  panel_.DestroyWindow();
  lobby_.DestroyWindow();
  harness_.RunUntilIdle();
  EXPECT_TRUE(lobby_.received.empty());
}

// The zone list's scroll bars draw the skin's scroll picture from the pool, the one decoded
// copy every skinned list shares; the panel's window going leaves it to the pool.
TEST_F(LobbyListTest, TheScrollBarsDrawThePooledScrollPicture) {
  HBITMAP pooled = nullptr;
  ASSERT_TRUE(Singleton<BitmapPool>::Instance()->GetBitmap(
      GetSkinImagePath(GetSkinRootFolder(), u"scroll.bmp"), pooled));
  const HWND limit = ::GetParent(panel_.list().m_hWnd);
  auto* frame = dynamic_cast<CSkinScrollWnd*>(CWnd::FromHandlePermanent(::GetParent(limit)));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->m_sbVert.Skin(), pooled);
  EXPECT_EQ(frame->m_sbHorz.Skin(), pooled);
  panel_.DestroyWindow();
  harness_.RunUntilIdle();
  EXPECT_EQ(::GetObjectType(pooled), static_cast<DWORD>(OBJ_BITMAP));
}

}  // namespace
