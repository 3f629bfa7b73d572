// A sweep of every window a person can open: each is opened through the control that opens it
// (a button clicked, a menu item chosen in its menu), against the test site with the real skin,
// headless, and its layout is checked (tests/app/WindowLayoutCheck.h) and pictured in the test
// output folder ("sweep-<name>.png"); each drop-down list it shows is tried with its keys, and
// its last item is reached with the mouse. The walk is a table: adding a window is one line.
// One process per scenario (see LobbyScenarioFixture.h).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/CChatRoomDlg.h"
#include "app/CExitDlg.h"
#include "app/CLobbyDlg.h"
#include "app/CMsgBoxDlg.h"
#include "app/PluginRegistry.h"
#include "client/HostText.h"
#include "lobby/AccountList.h"
#include "lobby/CBankDlg.h"
#include "lobby/CComListDlg.h"
#include "lobby/CComboxList.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/CLoginDlg.h"
#include "lobby/CRegDlg.h"
#include "lobby/CRoomPwdDlg.h"
#include "lobby/CSysMsgDlg.h"
#include "lobby/LobbyLayout.h"
#include "options/CMediaDlg.h"
#include "options/COptionDlg.h"
#include "options/COptionList.h"
#include "platform/base/codepage.h"
#include "platform/ctl/CComboBox.h"
#include "platform/ctl/file_chooser.h"
#include "platform/ctl/html/HtmlView.h"
#include "platform/ctl/menu.h"
#include "platform/ctl/popup_menu_window.h"
#include "platform/gdi/picture_budget.h"
#include "platform/media/machine_audio.h"
#include "platform/media/mixer_model.h"
#include "platform/media/v4l2_cameras.h"
#include "platform/media/video_devices.h"
#include "platform/wnd/CWndDC.h"
#include "room/admin/CRoomAdminDlg.h"
#include "room/chat/CBulletinList.h"
#include "room/chat/CChatWnd.h"
#include "room/chat/CEditChatDlg.h"
#include "room/chat/CFontWnd.h"
#include "room/chat/COptionWnd.h"
#include "room/chat/CToolBarWnd.h"
#include "room/chat/PhraseMenu.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/dialogs/CBroadOptionDlg.h"
#include "room/gifts/CGiftStatDlg.h"
#include "room/gifts/CGroupGiftDlg.h"
#include "room/gifts/CSignDlg.h"
#include "room/gifts/CToolWnd.h"
#include "room/gifts/CWordBigGiftDlg.h"
#include "room/gifts/GiftCatalogue.h"
#include "room/media/CAvMikeCtrl.h"
#include "room/media/CAvPubMike.h"
#include "room/members/CMemberPage.h"
#include "room/members/CMemberWnd.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/app/WindowLayoutCheck.h"
#include "tests/media/one_camera_v4l2.h"
#include "tests/media/private_sound_server.h"
#include "tests/test_output.h"
#include "ui/CSkinScrollWnd.h"

namespace app_test {
namespace {

// The one list of designed overlaps and texts that may be cut: each says why.
const std::vector<LayoutAllowance> kAllowances = {
    {"*", LayoutAllowance::kOutside, "PlinovoHtmlView#59648", "*",
     "a web view hides its own 2-pixel border under its frame's edge"},
    {"COptionDlg", LayoutAllowance::kCut, "/Plinovo/", "",
     "the save folder's path scrolls inside its edit box"},
};

// 10001 may spend, is a member of the room's site and owns the room (its administration dialog
// opens); the room has scripted members. The gifts hold every world prop and the cheque, whose
// clicks open dialogs.
constexpr char kSweepSite[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<site name="场景站" heartbeat="30" randstr="k7Qz" lobby_servers="2" version="1.4.0.11">
  <accounts>
    <account name="10001" password="pass1" id="10001" nick="小明" level="300" head="3" coins="120000"/>
  </accounts>
  <zones><zone id="1" name="热门"/></zones>
  <rooms>
    <room id="77" zone="1" name="大厅" owners="10001"/>
    <room id="88" zone="1" name="包厢" password="r88"/>
  </rooms>
  <gifts>
    <gift id="501" name="生日快乐" price="200"/>
    <gift id="411" name="支票" price="100"/>
    <gift id="511" name="许愿" price="500"/>
    <gift id="653" name="烟花" price="2000"/>
    <gift id="654" name="流星雨" price="3000"/>
    <gift id="655" name="彩虹" price="4000"/>
    <gift id="2001" name="贺卡" price="100"/>
    <gift id="1205" name="跑车" price="50000"/>
    <gift id="1206" name="飞机" price="80000"/>
    <gift id="513" name="世界喇叭" price="1000"/>
  </gifts>
</site>
)";
constexpr int64_t kFirstMember = 6000000;  // the scenario's first scripted member

// The shown modal dialog: a top-level window whose owner it has disabled.
HWND ShownModal() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        HWND owner = GetWindow(hwnd, GW_OWNER);
        if (!IsWindowVisible(hwnd) || owner == nullptr || IsWindowEnabled(owner)) return TRUE;
        *reinterpret_cast<HWND*>(param) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

class WindowSweep : public LobbyScenarioTest {
 public:
  CLobbyWnd* Lobby() const { return lobby(); }
  platform::wnd::Harness& harness() { return harness_; }
  void Settle(uint64_t ms) { AdvanceWithNetwork(ms, 100); }
  using LobbyScenarioTest::LogIn;
  using LobbyScenarioTest::main_;
  using LobbyScenarioTest::TypeAndLogin;
  using LobbyScenarioTest::WaitFor;
  struct Entry {
    const char* name;                        // the picture's name and the trace
    std::function<void(WindowSweep&)> open;  // what a person does to open it
    // The window that must then be shown; none for a menu, which is checked while it shows.
    std::function<HWND(WindowSweep&)> window;
    // Opened with DoModal: `open` returns only when its loop ends, so the window is checked
    // from inside that loop, the first time it waits with the window shown, and then cancelled.
    bool modal = false;
  };

  void EnterRoom(const std::string& scenario = R"({"room": {"id": 77, "members": 12}})",
                 const std::string& site = kSweepSite) {
    StartSite(scenario, site);
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(LogInAndEnterRoom77("10001", "pass1"));
    ASSERT_TRUE(WaitFor([] {
      CMemberPage* page = Room()->m_memberWnd.Page(3);
      return !Room()->m_toolWnd.m_gifts.empty() && Room()->m_platforms.size() == 3 &&
             page != nullptr && page->GetMemberCount() >= 12;
    }));
  }
  static CChatRoomWnd* Room() { return g_CurrentRoomWnd; }

  // Clicks the middle of a shown control as a person would.
  void Click(HWND control) {
    ASSERT_TRUE(control != nullptr && IsWindowVisible(control)) << "no shown control to click";
    RECT r{};
    GetWindowRect(control, &r);
    harness_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  void Click(CWnd& parent, UINT id) { Click(::GetDlgItem(parent.m_hWnd, static_cast<int>(id))); }
  void Click(CWnd& control) { Click(control.m_hWnd); }
  // Right-clicks the member's row in the member panel's member tab.
  void RightClickMember(int64_t id) {
    CMemberWnd& panel = Room()->m_memberWnd;
    panel.ShowTab(3);
    harness_.RunUntilIdle();
    CMemberPage* page = panel.Page(3);
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < page->m_nItemCount; ++i) {
      const MemberItem* item = page->GetItemAt(i);
      if (item == nullptr || item->idText != CString(std::to_string(id).c_str())) continue;
      panel.LocateUser(id);
      harness_.RunUntilIdle();
      // The layer's input has no right button: the press goes to the row as the page gets it.
      const CRect row = page->GetItemRect(i);
      page->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON,
                        MAKELPARAM(row.left + 20, (row.top + row.bottom) / 2));
      harness_.RunUntilIdle();
      return;
    }
    FAIL() << "member " << id << " is not in the member tab";
  }
  // Clicks the gift's cell in the gift panel, on the tab that holds it.
  void ClickGift(int64_t id) {
    CToolWnd& panel = Room()->m_toolWnd;
    for (const auto& [index, items] : panel.groups()) {
      bool held = false;
      for (const GiftItem& item : items) held = held || GiftNumber64(CString(item.id)) == id;
      const int k = static_cast<int>(GiftNumber64(index));
      if (!held || k < 0 || k >= CToolWnd::kTabCount) continue;
      Click(panel.tab(k));
      CGiftPage& grid = panel.grid();
      for (size_t i = 0; i < grid.items().size(); ++i) {
        if (GiftNumber64(CString(grid.items()[i].id)) != id) continue;
        const CRect cell = grid.GetItemRect(static_cast<int>(i));
        POINT at{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        grid.ClientToScreen(&at);
        harness_.Click(at.x, at.y);
        return;
      }
    }
    FAIL() << "gift " << id << " is on no tab of the gift panel";
  }
  // Clicks the link whose text is `text` in the web view inside `window`, scrolled into sight.
  void ClickLink(HWND window, const CString& text) {
    platform::ctl::HtmlView* view = platform::ctl::HtmlView::FromHandle(window);
    for (HWND c = GetWindow(window, GW_CHILD); view == nullptr && c != nullptr;
         c = GetWindow(c, GW_HWNDNEXT))
      view = platform::ctl::HtmlView::FromHandle(c);
    ASSERT_NE(view, nullptr) << "no web view";
    ASSERT_TRUE(WaitFor([view] { return !view->loading(); })) << "the page did not come";
    for (int pass = 0; pass < 2; ++pass) {
      for (const platform::ctl::HtmlLink& link : view->Links()) {
        if (link.text != text) continue;
        RECT client{};
        GetClientRect(view->hwnd(), &client);
        if (link.rect.top < 0 || link.rect.bottom > client.bottom) {
          view->ScrollTo(view->ScrollY() + link.rect.top);
          harness_.RunUntilIdle();
          break;  // the rectangles moved: look again
        }
        POINT at{(link.rect.left + link.rect.right) / 2, (link.rect.top + link.rect.bottom) / 2};
        ClientToScreen(view->hwnd(), &at);
        harness_.Click(at.x, at.y);
        harness_.RunUntilIdle();
        return;
      }
    }
    FAIL() << "no link " << platform::Utf16ToUtf8(text.view()) << " in sight";
  }
  // The room window's header button that opens the owner's menu.
  static void OwnerCommand(WindowSweep& s) {
    CWnd* host = Room()->GetParent();
    ASSERT_NE(host, nullptr);
    s.Click(*host, CChatRoomDlg::kAdminId);
  }
  // Right-clicks the first link of the web view inside `window` whose address holds `part`.
  void RightClickLink(HWND window, const CString& part) {
    platform::ctl::HtmlView* view = platform::ctl::HtmlView::FromHandle(window);
    for (HWND c = GetWindow(window, GW_CHILD); view == nullptr && c != nullptr;
         c = GetWindow(c, GW_HWNDNEXT))
      view = platform::ctl::HtmlView::FromHandle(c);
    ASSERT_NE(view, nullptr) << "no web view";
    for (const platform::ctl::HtmlLink& link : view->Links()) {
      if (link.href.Find(part) < 0) continue;
      POINT at{(link.rect.left + link.rect.right) / 2, (link.rect.top + link.rect.bottom) / 2};
      POINT screen = at;
      ClientToScreen(view->hwnd(), &screen);
      harness_.MouseMove(screen.x, screen.y);
      // The layer's input has no right button: the release goes to the view as it gets it.
      SendMessageW(view->hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
      harness_.RunUntilIdle();
      return;
    }
    FAIL() << "no link to " << platform::Utf16ToUtf8(part.view());
  }
  // Clicks a client point of a window.
  void ClickAt(HWND window, POINT at) {
    ClientToScreen(window, &at);
    harness_.Click(at.x, at.y);
  }
  // Shows the next menu that is opened, checks and pictures it, and chooses nothing.
  void LookAtNextMenu(const std::string& name) {
    platform::ctl::SetPopupMenuHook([this, name](const platform::ctl::PopupRequest& r) {
      harness_.OnIdle([this, name] {
        HWND menu = FindWindowW(u"#PopupMenuWindow", nullptr);
        if (menu == nullptr) return;
        ++menus_shown_;
        Inspect(name, menu);
        PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
      });
      platform::ctl::ShowPopupMenuWindow(r);
      platform::ctl::SetPopupMenuHook({});
      return 0u;
    });
  }
  // Chooses `item` in the next menu, without looking at it.
  static void AnswerNextMenu(UINT item) {
    platform::ctl::SetPopupMenuHook([item](const platform::ctl::PopupRequest&) { return item; });
  }
  // Chooses `item` in the next menu that is opened, once it is shown, checked and pictured.
  void ChooseInNextMenu(const std::string& name, UINT item) {
    platform::ctl::SetPopupMenuHook([this, name, item](const platform::ctl::PopupRequest& r) {
      harness_.OnIdle([this, name] {
        HWND menu = FindWindowW(u"#PopupMenuWindow", nullptr);
        if (menu != nullptr) ++menus_shown_;
        if (menu != nullptr) Inspect(name, menu);
        if (menu != nullptr) PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
      });
      platform::ctl::ShowPopupMenuWindow(r);
      platform::ctl::SetPopupMenuHook({});
      const UINT state = GetMenuState(r.menu, item, MF_BYCOMMAND);
      if (state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED)) != 0) {
        ADD_FAILURE() << name << " offers no enabled item " << item;
        return 0u;
      }
      return item;
    });
  }

  void Inspect(const std::string& name, HWND window) {
    SCOPED_TRACE(name);
    for (const std::string& fault : CheckWindowLayout(window, kAllowances))
      ADD_FAILURE() << name << ": " << fault;
    EXPECT_TRUE(harness_.SavePng(window, plinovo_test::TestOutputPath("sweep-" + name + ".png")));
  }

  // The keys of every drop-down list in a shown window, as a person uses them: the list opened
  // by a click on its arrow, Down and Escape close it without a choice, Down and Enter choose
  // the next item, and the mouse reaches the last item; the window stays shown throughout. The
  // first choice is put back afterwards,
  // so the walk goes on with the window as it was.
  void CheckListKeys(const std::string& name, HWND window) {
    std::vector<HWND> boxes;
    std::function<void(HWND)> collect = [&](HWND parent) {
      for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c)) continue;
        WCHAR kind[32] = {};
        GetClassNameW(c, kind, 32);
        if (CString(kind) == CString(WC_COMBOBOXW))
          boxes.push_back(c);
        else
          collect(c);
      }
    };
    collect(window);
    // A person sees a list only where every window around it leaves its arrow in sight (a
    // closed panel keeps its children visible in a zero-sized frame).
    const auto arrow_in_sight = [window](HWND box, POINT arrow) {
      for (HWND h = GetParent(box); h != nullptr; h = h == window ? nullptr : GetParent(h)) {
        RECT client{};
        GetClientRect(h, &client);
        MapWindowPoints(h, nullptr, reinterpret_cast<POINT*>(&client), 2);
        if (!PtInRect(&client, arrow)) return false;
      }
      return true;
    };
    POINT pointer{};
    GetCursorPos(&pointer);
    for (HWND box : boxes) {
      const int count = static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0));
      RECT face{};
      GetWindowRect(box, &face);
      const POINT arrow{face.right - 5, face.top + 6};  // at the field's right end
      if (!IsWindowEnabled(box) || count < 2 || !arrow_in_sight(box, arrow)) continue;
      SCOPED_TRACE(name + " list " + std::to_string(GetDlgCtrlID(box)));
      const int before = static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0));
      const auto open = [&] {
        harness_.Click(arrow.x, arrow.y);
        return SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0) != 0;
      };
      const auto closed_by = [&](UINT key) {
        harness_.Key(VK_DOWN);
        harness_.Key(key);
        EXPECT_EQ(SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0), 0) << key << " left the list open";
        EXPECT_TRUE(IsWindowVisible(window)) << key << " in the list closed the window";
      };
      if (!open()) {
        ADD_FAILURE() << "a click on the arrow did not open the list";
        continue;
      }
      closed_by(VK_ESCAPE);
      EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), before) << "Escape chose an item";
      if (!open()) {
        ADD_FAILURE() << "the list did not open again";
        continue;
      }
      closed_by(VK_RETURN);
      if (before + 1 < count) {
        EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), before + 1) << "Enter chose nothing";
      }
      // The mouse alone reaches the last item: the list's lower right corner (the scroll bar's
      // lower arrow where the list has one, else its last row) until the list closes or has
      // been scrolled through, then its last row.
      if (!open()) {
        ADD_FAILURE() << "the list did not open a third time";
        continue;
      }
      RECT list{};
      ::GetWindowRect(platform::ctl::ComboDropList(box), &list);
      const int corner = GetSystemMetrics(SM_CXVSCROLL) / 3;
      for (int i = 0; i < count && SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0) != 0; ++i)
        harness_.Click(list.right - 1 - corner, list.bottom - 1 - corner);
      if (SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0) != 0) {
        const int h = static_cast<int>(SendMessageW(box, CB_GETITEMHEIGHT, 0, 0));
        harness_.Click(list.left + 5, list.bottom - 1 - h / 2);
      }
      EXPECT_EQ(SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0), 0) << "the last row left it open";
      EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), count - 1)
          << "the mouse did not reach the last of " << count << " items";
      EXPECT_TRUE(IsWindowVisible(window)) << "choosing the last item closed the window";
      // The pointer goes back where it was before the lists were tried: left over whatever
      // lay under a list or a box, it would hover there (a chat view shows its buttons) for
      // the checks that follow.
      harness_.MouseMove(pointer.x, pointer.y);
      AdvanceWithNetwork(600, 100);  // a hover pass sees the pointer back
      lists_keyed_.insert(name + " " + std::to_string(GetDlgCtrlID(box)));
      if (static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0)) != before) {
        SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(before), 0);
        SendMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(box));
        harness_.RunUntilIdle();
      }
    }
  }

  // Checks the modal window `find` names the first time a nested loop waits with it shown, then
  // ends its loop as Cancel; runs `open` (which returns when that loop has ended). False when the
  // window never showed.
  bool RunModal(const std::string& name, const std::function<void()>& open,
                const std::function<HWND()>& find) {
    auto armed = std::make_shared<bool>(true);
    auto seen = std::make_shared<bool>(false);
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, name, find, armed, seen, step] {
      if (!*armed) return;
      HWND window = find();
      if (window == nullptr || !IsWindowVisible(window)) {
        harness_.OnIdle(*step);  // not yet: an earlier loop, or the window is still coming up
        return;
      }
      *armed = false;
      *seen = true;
      modal_seen_ = true;
      Inspect(name, window);
      CheckListKeys(name, window);
      // Through the object: its loop watches the object's own end flag.
      if (auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(window)))
        dialog->EndDialog(IDCANCEL);
      else
        EndDialog(window, IDCANCEL);
    };
    harness_.OnIdle(*step);
    modal_seen_ = false;
    open();
    *armed = false;  // a step left over does nothing in a later loop
    *step = nullptr;
    return *seen;
  }

  void Walk(const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
      SCOPED_TRACE(e.name);
      menus_shown_ = 0;
      if (e.modal) {
        if (!RunModal(
                e.name, [&] { e.open(*this); }, [&] { return e.window(*this); }))
          ADD_FAILURE() << e.name << " did not open";
        platform::ctl::SetPopupMenuHook({});
        harness_.RunUntilIdle();
        continue;
      }
      e.open(*this);
      platform::ctl::SetPopupMenuHook({});
      if (!e.window) {
        EXPECT_EQ(menus_shown_, 1) << e.name << " did not show";
        continue;
      }
      harness_.RunUntilIdle();
      AdvanceWithNetwork(200, 100);  // posted sizes and timers
      // Some windows open on the site's answer: waited for, as long as the machine needs.
      HWND window = nullptr;
      WaitFor([&] {
        window = e.window(*this);
        return window != nullptr && IsWindowVisible(window);
      });
      if (window == nullptr || !IsWindowVisible(window)) {
        ADD_FAILURE() << e.name << " did not open";
        continue;
      }
      const std::string name = std::string(e.name) +
                               (++opened_[e.name] > 1 ? "-" + std::to_string(opened_[e.name]) : "");
      Inspect(name, window);
      CheckListKeys(name, window);
      // The next page opens in the same window; a panel of the room stays as it is.
      if (std::string(e.name).starts_with("options-") || std::string(e.name) == "room-admin" ||
          std::string(e.name) == "login" || std::string(e.name) == "account-list-keys" ||
          std::string(e.name) == "phrase-editor-closed" || std::string(e.name) == "seal-tab" ||
          (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0)
        continue;
      ShowWindow(window, SW_HIDE);
      harness_.RunUntilIdle();
    }
  }
  int menus_shown_ = 0;
  std::set<std::string> lists_keyed_;  // "<entry> <control id>" of the lists keys were tried in
  bool modal_seen_ = false;            // the last modal step found its window
  std::map<std::string, int> opened_;
};

// An entry's window: the shown top-level window whose object is a T, or null.
template <typename T>
HWND Shown(WindowSweep&) {
  T* window = FindShownWindow<T>();
  return window != nullptr ? window->m_hWnd : nullptr;
}

TEST_F(WindowSweep, RoomWindows) {
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  {
    // The lobby and the room with the default skin keep every picture they show (skins, lists,
    // members, gifts, and the file cache's copies) within a third of the budget of decoded
    // pictures, leaving the rest to pages, pickers and animations, and none is refused.
    harness_.RunUntilIdle();
    const platform::gdi::PictureBudget& budget = platform::gdi::Pictures();
    std::printf(
        "decoded pictures kept by the lobby and the room: %zu KB in %zu pictures, of %zu KB\n",
        budget.charged() >> 10, budget.pictures(), budget.limit() >> 10);
    EXPECT_LT(budget.charged(), budget.limit() / 3);  // 6.3 MiB in 244 pictures when written
    EXPECT_EQ(budget.refusals(), 0u);
  }
  std::vector<Entry> entries = {
      // The member menu (a right click on a member's row) and what it opens.
      {"member-menu",
       [](WindowSweep& s) {
         s.ChooseInNextMenu("member-menu", 22874);
         s.RightClickMember(kFirstMember);
       },
       nullptr},
      {"greeting-gift",
       [](WindowSweep& s) {
         platform::ctl::SetPopupMenuHook([](const platform::ctl::PopupRequest&) { return 22874u; });
         s.RightClickMember(kFirstMember);
       },
       [](WindowSweep&) { return Room()->m_toolTextDlg.m_hWnd; }},
      {"world-gift",
       [](WindowSweep& s) {
         platform::ctl::SetPopupMenuHook([](const platform::ctl::PopupRequest&) { return 22945u; });
         s.RightClickMember(kFirstMember);
       },
       [](WindowSweep&) { return Room()->m_wordBigGiftDlg.m_hWnd; }},
      // The member panel's gift button.
      {"group-gift", [](WindowSweep& s) { s.Click(Room()->m_memberWnd, CMemberWnd::kGroupGiftId); },
       [](WindowSweep&) { return Room()->m_groupGiftDlg.m_hWnd; }},
      // The chat tool bar.
      {"settings-menu",
       [](WindowSweep& s) {
         s.ChooseInNextMenu("settings-menu", 22806);
         s.Click(Room()->m_toolBar, CToolBarWnd::kSettingsId);
       },
       nullptr},
      // The option strip: the mike menu and its media settings.
      // The mike menu, the private mike chosen in it.
      {"mike-menu",
       [](WindowSweep& s) {
         s.ChooseInNextMenu("mike-menu", COptionWnd::kMediaDlgId);
         s.Click(Room()->m_optionWnd, COptionWnd::kMicButtonId);
       },
       nullptr},
      {"media",
       [](WindowSweep& s) {
         platform::ctl::SetPopupMenuHook(
             [](const platform::ctl::PopupRequest&) { return COptionWnd::kMediaDlgId; });
         s.Click(Room()->m_optionWnd, COptionWnd::kMicButtonId);
       },
       [](WindowSweep&) { return Room()->m_mediaDlg->Window().m_hWnd; }},
      // Its video tab, with the camera list.
      {"media-video",
       [](WindowSweep& s) {
         platform::ctl::SetPopupMenuHook(
             [](const platform::ctl::PopupRequest&) { return COptionWnd::kMediaDlgId; });
         s.Click(Room()->m_optionWnd, COptionWnd::kMicButtonId);
         s.harness().RunUntilIdle();
         s.Click(Room()->m_mediaDlg->Window(), CMediaDlg::kVideoTabId);
       },
       [](WindowSweep&) { return Room()->m_mediaDlg->Window().m_hWnd; }},
      // The room frame's buttons under the gift panel.
      {"gift-detail", [](WindowSweep& s) { s.Click(*Room(), kDetailButtonId); },
       [](WindowSweep&) { return Room()->m_giftDetailDlg.m_hWnd; }},
      {"charge", [](WindowSweep& s) { s.Click(*Room(), kChargeButtonId); },
       [](WindowSweep&) { return Room()->m_chargeDlg.m_hWnd; }},
      // The room itself: its panels, the gift grid with its shortened names, the header.
      {"room", [](WindowSweep&) {}, [](WindowSweep&) { return Room()->m_hWnd; }},
      {"seal",
       [](WindowSweep& s) {
         AnswerNextMenu(31794);
         s.RightClickMember(kFirstMember);
       },
       [](WindowSweep&) { return Room()->m_signDlg.m_hWnd; }},
      {"user-info",
       [](WindowSweep& s) {
         AnswerNextMenu(22875);
         s.RightClickMember(kFirstMember);
       },
       [](WindowSweep&) { return Room()->m_userInfoDlg.m_hWnd; }},
      // The gift panel's cells that open a dialog: the cheque and the world props.
      {"cheque", [](WindowSweep& s) { s.ClickGift(411); },
       [](WindowSweep&) { return Room()->m_checkToolDlg.m_hWnd; }},
      // The owner's menu with the administration, from the room window's header button.
      {"owner-menu",
       [](WindowSweep& s) {
         s.ChooseInNextMenu("owner-menu", 22828);
         OwnerCommand(s);
       },
       nullptr},
      // The chat tool bar's buttons.
      {"broadcast-options",
       [](WindowSweep& s) { s.Click(Room()->m_toolBar, CToolBarWnd::kHornId); },
       [](WindowSweep&) { return Room()->m_broadOptionDlg.m_hWnd; }},
      {"advice", [](WindowSweep& s) { s.Click(Room()->m_toolBar, CToolBarWnd::kBulletinId); },
       [](WindowSweep&) { return Room()->m_adviceDlg.m_hWnd; }},
      {"face-picker", [](WindowSweep& s) { s.Click(Room()->m_toolBar, CToolBarWnd::kFaceId); },
       [](WindowSweep&) { return Room()->m_toolBar.picker().m_hWnd; }},
      {"reply",
       [](WindowSweep& s) {
         AnswerNextMenu(CToolBarWnd::kQuickReplyEditItem);
         const CRect r = Room()->m_toolBar.quick_reply_rect();
         POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
         Room()->m_toolBar.ClientToScreen(&at);
         s.harness().Click(at.x, at.y);
       },
       [](WindowSweep&) { return Room()->m_toolBar.reply_dialog().m_hWnd; }},
      // The font bar's colour button runs the colour chooser.
      {"font-bar", [](WindowSweep& s) { s.Click(Room()->m_toolBar, CToolBarWnd::kFontId); },
       [](WindowSweep&) { return Room()->m_fontWnd.m_hWnd; }},
      {"colour",
       [](WindowSweep& s) {
         if (!Room()->m_fontWnd.IsWindowVisible()) s.Click(Room()->m_toolBar, CToolBarWnd::kFontId);
         s.Click(Room()->m_fontWnd, CFontWnd::kColorId);
       },
       [](WindowSweep&) { return ShownModal(); }, true},
      // Send with nothing typed offers the phrases, whose last item opens their editor; its Add
      // runs the line editor.
      {"phrase-editor",
       [](WindowSweep& s) {
         AnswerNextMenu(kPhraseEditorId);
         s.Click(Room()->m_chatWnd, CChatWnd::kSendId);
       },
       [](WindowSweep&) { return Room()->m_chatWnd.phrase_editor().m_hWnd; }},
      {"phrase-line-editor",
       [](WindowSweep& s) {
         CEditChatDlg& editor = Room()->m_chatWnd.phrase_editor();
         if (!editor.IsWindowVisible()) {
           AnswerNextMenu(kPhraseEditorId);
           s.Click(Room()->m_chatWnd, CChatWnd::kSendId);
         }
         s.Click(editor, CEditChatDlg::kAddId);
       },
       [](WindowSweep&) { return ShownModal(); }, true},
      // The phrase editor, left open above the room, is closed from its title bar.
      {"phrase-editor-closed",
       [](WindowSweep& s) {
         Room()->m_chatWnd.phrase_editor().SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
         s.harness().RunUntilIdle();
       },
       [](WindowSweep&) { return Room()->m_hWnd; }},
  };
  // The gift panel tab by tab: names cut to three characters drawn whole in their cells.
  for (int tab = 0; tab < CToolWnd::kTabCount; ++tab)
    entries.push_back({"gift-tab", [tab](WindowSweep& s) { s.Click(Room()->m_toolWnd.tab(tab)); },
                       [](WindowSweep&) { return Room()->m_toolWnd.m_hWnd; }});
  // Each world prop the panel offers (the site sells only those the rooms announce).
  for (size_t i = 0; i < std::size(kWorldPropIds); ++i)
    if (Room()->m_toolWnd.FindGift(kWorldPropIds[i], 1) != nullptr)
      entries.push_back({"world-prop", [i](WindowSweep& s) { s.ClickGift(kWorldPropIds[i]); },
                         [i](WindowSweep&) { return Room()->m_icbmDlg[i].m_hWnd; }});
  // The administration dialog from the owner's menu, tab by tab, and the bulletin and key
  // word pages' line editors.
  const auto open_admin = [](WindowSweep& s) {
    if (Room()->m_roomAdminDlg.IsWindowVisible()) return;
    AnswerNextMenu(22828);
    OwnerCommand(s);
  };
  const auto admin = [](WindowSweep&) { return Room()->m_roomAdminDlg.m_hWnd; };
  for (UINT tab : {CRoomAdminDlg::kWelcomeTabId, CRoomAdminDlg::kBulletinTabId,
                   CRoomAdminDlg::kSetupTabId, CRoomAdminDlg::kKeyWordTabId})
    entries.push_back({"room-admin",
                       [open_admin, tab](WindowSweep& s) {
                         open_admin(s);
                         s.Click(Room()->m_roomAdminDlg, tab);
                       },
                       admin});
  entries.push_back({"bulletin-line-editor",
                     [open_admin](WindowSweep& s) {
                       open_admin(s);
                       s.Click(Room()->m_roomAdminDlg, CRoomAdminDlg::kBulletinTabId);
                       s.Settle(300);  // the page fills from the room's answer
                       s.Click(Room()->m_roomAdminDlg.bulletin_page(), CRoomBulletinPage::kAddId);
                     },
                     [](WindowSweep&) { return ShownModal(); }, true});
  entries.push_back({"keyword-line-editor",
                     [open_admin](WindowSweep& s) {
                       open_admin(s);
                       s.Click(Room()->m_roomAdminDlg, CRoomAdminDlg::kKeyWordTabId);
                       s.Settle(300);  // the page fills from the room's answer
                       s.Click(Room()->m_roomAdminDlg.keyword_page(), CRoomKeyWordPage::kAddId);
                     },
                     [](WindowSweep&) { return ShownModal(); }, true});
  // The setup page's picture button opens the upload window with the site's upload page; its
  // "选择图片..." runs the file chooser.
  const auto open_upload = [open_admin](WindowSweep& s) {
    if (Room()->m_roomAdminDlg.setup_page().upload_dialog().IsWindowVisible()) return;
    open_admin(s);
    s.Click(Room()->m_roomAdminDlg, CRoomAdminDlg::kSetupTabId);
    s.Settle(300);
    s.Click(Room()->m_roomAdminDlg.setup_page(), CRoomSetupPage::kPictureButtonId);
    s.Settle(300);
    // The window opens on the site's upload address.
    EXPECT_TRUE(s.WaitFor(
        [] { return Room()->m_roomAdminDlg.setup_page().upload_dialog().IsWindowVisible(); }));
  };
  entries.push_back({"upload-room-picture", open_upload, [](WindowSweep&) {
                       return Room()->m_roomAdminDlg.setup_page().upload_dialog().m_hWnd;
                     }});
  entries.push_back({"file-chooser",
                     [open_upload](WindowSweep& s) {
                       open_upload(s);
                       s.Click(Room()->m_roomAdminDlg.setup_page().upload_dialog(),
                               CUploadRoomPicDlg::kChooseId);
                     },
                     [](WindowSweep&) { return platform::ctl::RunningFileChooser(); }, true});
  // The seal dialog tab by tab.
  for (int tab = 0; tab < CSignDlg::kTabCount; ++tab)
    entries.push_back({"seal-tab",
                       [tab](WindowSweep& s) {
                         if (!Room()->m_signDlg.IsWindowVisible()) {
                           AnswerNextMenu(31794);
                           s.RightClickMember(kFirstMember);
                         }
                         s.Click(Room()->m_signDlg.tab(tab));
                       },
                       [](WindowSweep&) { return Room()->m_signDlg.m_hWnd; }});
  Walk(entries);
  // Among them the gift panel's 数量, 许愿's 平台 and 群刷道具's 数量 lists.
  for (const auto& [entry, id] : {std::pair{"room", CToolWnd::kCountId},
                                  std::pair{"world-gift", CWordBigGiftDlg::kPlatformId},
                                  std::pair{"group-gift", CGroupGiftDlg::kCountId}}) {
    const std::string list = std::string(entry) + " " + std::to_string(id);
    EXPECT_TRUE(lists_keyed_.contains(list)) << "no keys were tried in " << list;
  }
}

// The room's small menus, each opened as a person opens it, shown, pictured and left without a
// choice, and the luck strip: a performer on the first public mike, a member's chat line with his
// name link, a horn of the own user with its room link, a bulletin line, and a lucky payout.
TEST_F(WindowSweep, RoomMenus) {
  // The own state can be changed from level 1600 (财主) up.
  std::string site = kSweepSite;
  const std::string level = R"(level="300")";
  site.replace(site.find(level), level.size(), R"(level="1600")");
  ASSERT_NO_FATAL_FAILURE(EnterRoom(R"({"room": {"id": 77, "members": 12,
      "mikes": [{"slot": 0, "user": 6000001}], "bulletins": [{"kind": 3, "text": "公告一"}]},
    "pushes": [{"server": "room", "at": 3, "type": 272, "kind": 0, "text": "大家好",
                "from": 6000000, "target": 0},
               {"server": "room", "at": 0.5, "type": 296, "key": "luck",
                "value": "propid=501;uid=10001;realuid=10001;rate=6;coin=1200;propname=生日快乐;srcnick=小明;"}]})",
                                    site));
  // Chat lines leave the room's chat queue on its timer: the clock moves while it waits.
  const auto link_shown = [this](int view, const char16_t* part) {
    return WaitFor([this, view, part] {
      AdvanceWithNetwork(20, 10);
      HWND pane = Room()->m_html[view].m_hWnd;
      platform::ctl::HtmlView* shown = platform::ctl::HtmlView::FromHandle(pane);
      for (HWND c = GetWindow(pane, GW_CHILD); shown == nullptr && c != nullptr;
           c = GetWindow(c, GW_HWNDNEXT))
        shown = platform::ctl::HtmlView::FromHandle(c);
      if (shown == nullptr) return false;
      for (const platform::ctl::HtmlLink& link : shown->Links())
        if (link.href.Find(part) >= 0) return true;
      return false;
    });
  };
  ASSERT_TRUE(link_shown(kChatView0, u"userid=6000000")) << "the member's chat line did not come";
  ASSERT_TRUE(WaitFor([this] {
    AdvanceWithNetwork(20, 10);
    const auto& mike = Room()->m_mikes[0];
    return mike != nullptr && mike->GetUserIdText() == CString(u"6000001") &&
           mike->GetPubMike() != nullptr && mike->GetPubMike()->IsWindowVisible();
  })) << "the performer is not on the first mike";
  // A small horn of the own user comes back to the broadcast view with its room link.
  Click(Room()->m_toolBar, CToolBarWnd::kHornId);
  CBroadOptionDlg& horn = Room()->m_broadOptionDlg;
  ASSERT_TRUE(horn.IsWindowVisible());
  horn.editor().SetWindowText(u"小喇叭");
  Click(horn, CBroadOptionDlg::kSendId);
  ASSERT_TRUE(link_shown(kView2, u"broomid=")) << "the horn did not come back";
  if (horn.IsWindowVisible()) horn.ShowWindow(SW_HIDE);

  const std::vector<Entry> entries = {
      // A performer's mike window: its button.
      {"mike-window-menu",
       [](WindowSweep& s) {
         s.LookAtNextMenu("mike-window-menu");
         CAvPubMike* mike = Room()->m_mikes[0]->GetPubMike();
         const RECT& button = mike->parts().button_rect();
         s.ClickAt(mike->m_hWnd,
                   POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
       },
       nullptr},
      // A right click on a member's name in the public chat, and on a horn's room link.
      {"name-link-menu",
       [](WindowSweep& s) {
         s.LookAtNextMenu("name-link-menu");
         s.RightClickLink(Room()->m_html[kChatView0].m_hWnd, u"userid=6000000");
       },
       nullptr},
      {"broadcast-menu",
       [](WindowSweep& s) {
         s.LookAtNextMenu("broadcast-menu");
         s.RightClickLink(Room()->m_html[kView2].m_hWnd, u"broomid=");
       },
       nullptr},
      // The own state in the room window's header.
      {"presence-menu",
       [](WindowSweep& s) {
         s.LookAtNextMenu("presence-menu");
         CWnd* host = Room()->GetParent();
         CRect client;
         host->GetClientRect(&client);
         s.ClickAt(host->m_hWnd, POINT{client.right - 60, 52});
       },
       nullptr},
      // A right click in the chat input offers copy and paste.
      {"chat-input-menu",
       [](WindowSweep& s) {
         s.LookAtNextMenu("chat-input-menu");
         CRichEditEx& input = Room()->m_chatWnd.input();
         CRect r;
         input.GetClientRect(&r);
         POINT at = r.CenterPoint();
         input.ClientToScreen(&at);
         s.harness().MouseMove(at.x, at.y);
         input.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
         s.harness().RunUntilIdle();
       },
       nullptr},
      // Send with nothing typed offers the phrases; the tool bar's arrow the quick replies.
      {"phrase-menu",
       [](WindowSweep& s) {
         Room()->m_chatWnd.input().SetWindowText(u"");
         s.LookAtNextMenu("phrase-menu");
         s.Click(Room()->m_chatWnd, CChatWnd::kSendId);
       },
       nullptr},
      {"quick-reply-menu",
       [](WindowSweep& s) {
         s.LookAtNextMenu("quick-reply-menu");
         const CRect r = Room()->m_toolBar.quick_reply_rect();
         s.ClickAt(Room()->m_toolBar.m_hWnd, r.CenterPoint());
       },
       nullptr},
      // The administration's bulletin page: a right click on a line offers to mark it.
      {"bulletin-mark-menu",
       [](WindowSweep& s) {
         AnswerNextMenu(22828);
         OwnerCommand(s);
         s.Click(Room()->m_roomAdminDlg, CRoomAdminDlg::kBulletinTabId);
         CBulletinList& list = Room()->m_roomAdminDlg.bulletin_page().list();
         ASSERT_TRUE(s.WaitFor([&] { return list.m_nItemCount > 0; }))
             << "the bulletin page lists no line";  // it fills from the room's answer
         s.LookAtNextMenu("bulletin-mark-menu");
         const CRect row = list.GetItemRect(0);
         list.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON,
                          MAKELPARAM(row.left + 20, row.CenterPoint().y));
         s.harness().RunUntilIdle();
         Room()->m_roomAdminDlg.ShowWindow(SW_HIDE);
       },
       nullptr},
      // A lucky payout to the own user shows the luck strip over the room.
      {"luck-strip",
       [](WindowSweep& s) {
         EXPECT_TRUE(s.WaitFor([] { return Room()->m_luckWnd.entry_count() > 0; }))
             << "no luck message came";
       },
       [](WindowSweep&) { return Room()->m_luckWnd.m_hWnd; }},
  };
  Walk(entries);
}

// A gift sent in the room, then the room left through its close button: the main window runs
// the visit's gift statistics.
TEST_F(WindowSweep, GiftStatistics) {
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  CMemberWnd& panel = Room()->m_memberWnd;
  panel.ShowTab(3);
  harness().RunUntilIdle();
  panel.LocateUser(kFirstMember);
  harness().RunUntilIdle();
  CMemberPage* page = panel.Page(3);
  ASSERT_NE(page, nullptr);
  for (int i = 0; i < page->m_nItemCount; ++i) {
    const MemberItem* item = page->GetItemAt(i);
    if (item == nullptr || item->idText != CString(std::to_string(kFirstMember).c_str())) continue;
    const CRect row = page->GetItemRect(i);
    POINT at{row.left + 20, (row.top + row.bottom) / 2};
    page->ClientToScreen(&at);
    // A double click makes the member the gift's receiver.
    harness().Click(at.x, at.y);
    harness().Click(at.x, at.y);
    harness().RunUntilIdle();
  }
  ASSERT_GE(Room()->m_toolWnd.targets().GetCurSel(), 0) << "no receiver chosen";
  ClickGift(501);
  ASSERT_TRUE(WaitFor([] { return Room()->m_giftDetailDlg.GetCount(0) == 1; }))
      << "the gift was not sent";
  ASSERT_TRUE(WaitFor([] { return Room()->visitCoinsSpent > 0; }));
  CWnd* host = Room()->GetParent();
  ASSERT_NE(host, nullptr);
  const std::vector<Entry> entries = {
      {"gift-statistics",
       [host](WindowSweep& s) {
         s.Click(*host, CChatRoomDlg::kCloseId);
         EXPECT_TRUE(s.WaitFor([&s] { return s.modal_seen_; })) << "no summary came";
       },
       Shown<CGiftStatDlg>, true},
  };
  Walk(entries);
}

// The private-mike viewers dialog: the own private mike taken through the mike menu, as a person
// takes it, enables the option strip's private-mike button, whose click shows the dialog.
TEST_F(WindowSweep, PersonalMikeDialog) {
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  const std::vector<Entry> entries = {
      // The mike menu, the private mike chosen in it.
      {"mike-menu",
       [](WindowSweep& s) {
         s.ChooseInNextMenu("mike-menu", 22778);
         s.Click(Room()->m_optionWnd, COptionWnd::kMicButtonId);
       },
       nullptr},
      // The menu's private-mike item was chosen above: once the site starts the mike, the
      // strip's button answers.
      {"personal-mike",
       [](WindowSweep& s) {
         ASSERT_TRUE(s.WaitFor([] {
           return Room()->m_optionWnd.button(COptionWnd::kPrivateMikeId).IsWindowEnabled();
         })) << "the own private mike did not start";
         s.Click(Room()->m_optionWnd, COptionWnd::kPrivateMikeId);
       },
       [](WindowSweep&) { return Room()->m_personalMicDlg.m_hWnd; }},
      // On the own mike with the camera on, the tool bar's lucky button offers the groups of
      // users to pick from; a group chosen there shows the lucky-user picker.
      {"lucky-menu",
       [](WindowSweep& s) {
         ASSERT_TRUE(s.WaitFor([] { return Room()->m_ownCameraRunning != 0; }))
             << "the own camera did not start";
         s.LookAtNextMenu("lucky-menu");
         s.Click(Room()->m_toolBar, CToolBarWnd::kLuckyId);
       },
       nullptr},
      {"lucky-picker",
       [](WindowSweep& s) {
         s.ChooseInNextMenu("lucky-menu", 22927);
         s.Click(Room()->m_toolBar, CToolBarWnd::kLuckyId);
       },
       [](WindowSweep&) { return Room()->m_checkWnd.m_hWnd; }},
  };
  Walk(entries);
}

// World chat as the answer to another user's short message: the message comes to the notice
// side pane with a "点击回复" link, whose click opens the short-message dialog for its sender.
TEST_F(WindowSweep, ShortMessageReply) {
  StartSite(R"({"room": {"id": 77, "members": 12},
                "pushes": [{"server": "room", "at": 1, "type": 272, "kind": 6, "text": "你好",
                            "from": 6000000, "target": 0}]})",
            kSweepSite);
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogInAndEnterRoom77("10001", "pass1"));
  ASSERT_GE(Room()->m_pOwnUser->rank, 2) << "the owner may not answer short messages";
  HWND pane = Room()->m_html[kView3].m_hWnd;
  const auto reply_shown = [pane] {
    platform::ctl::HtmlView* view = platform::ctl::HtmlView::FromHandle(pane);
    for (HWND c = GetWindow(pane, GW_CHILD); view == nullptr && c != nullptr;
         c = GetWindow(c, GW_HWNDNEXT))
      view = platform::ctl::HtmlView::FromHandle(c);
    if (view == nullptr) return false;
    for (const platform::ctl::HtmlLink& link : view->Links())
      if (link.text == CString(u"点击回复")) return true;
    return false;
  };
  // The short message waits in the room's chat queue for a tick of the virtual clock.
  bool shown = false;
  for (int step = 0; step < 150 && !(shown = reply_shown()); ++step) AdvanceWithNetwork(100, 10);
  ASSERT_TRUE(shown) << "the short message did not come";
  const std::vector<Entry> entries = {
      {"world-chat-reply", [pane](WindowSweep& s) { s.ClickLink(pane, CString(u"点击回复")); },
       [](WindowSweep&) { return Room()->m_worldChatDlg.m_hWnd; }},
  };
  Walk(entries);
}

// Before the login: the login dialog and the box a wrong
// password brings; then, logged in, the exit question of the main window's close button and
// the password of a room that has one, asked as its link in the lobby's room page is followed.
TEST_F(WindowSweep, LoginWindows) {
  StartSite("{}", kSweepSite);
  // Accounts remembered by earlier logins, saved as the login dialog saves them: more than the
  // list shows at once, so that it scrolls, and a long nickname.
  std::vector<AccountRecord> saved;
  for (const auto& [account, nick] :
       {std::pair{u"10001", u"小明"}, std::pair{u"20002", u"小红"},
        std::pair{u"300000003", u"一个很长很长的昵称名字"}, std::pair{u"40004", u"阿四"}}) {
    AccountRecord record;
    SetAccountField(record.account, CString(account));
    SetAccountField(record.nickname, CString(nick));
    record.headImage = 3;
    saved.push_back(record);
  }
  ASSERT_TRUE(SaveAccountList(saved));
  ASSERT_NO_FATAL_FAILURE(StartClient());
  // A modal window that comes with the site's answer: its step ends the loop it runs in.
  const auto answered = [](WindowSweep& s) {
    EXPECT_TRUE(s.WaitFor([&s] { return s.modal_seen_; })) << "no answer opened it";
  };
  const std::vector<Entry> entries = {
      {"login", [](WindowSweep&) {}, Shown<CLoginDlg>},
      // The account field's drop button opens the remembered accounts under it.
      {"account-list",
       [](WindowSweep& s) {
         CLoginDlg* dialog = FindShownWindow<CLoginDlg>();
         ASSERT_NE(dialog, nullptr);
         ASSERT_EQ(dialog->combo().GetCount(), 4);
         s.Click(dialog->combo(), CComboxList::kDropButtonId);
       },
       [](WindowSweep&) -> HWND {
         CLoginDlg* dialog = FindShownWindow<CLoginDlg>();
         if (dialog == nullptr) return nullptr;
         // More rows than it shows: its bar says so.
         CSkinScrollWnd* frame = dialog->combo().popup().scroll_frame();
         EXPECT_TRUE(frame != nullptr && frame->m_sbVert.IsWindowVisible())
             << "the account list shows no scroll bar";
         return dialog->combo().popup().m_hWnd;
       }},
      // The account list from the keyboard: Down and Escape close it without a choice, Down
      // and Enter choose the next account; the dialog stays.
      {"account-list-keys",
       [](WindowSweep& s) {
         CLoginDlg* dialog = FindShownWindow<CLoginDlg>();
         ASSERT_NE(dialog, nullptr);
         CComboxList& combo = dialog->combo();
         const CString before = combo.GetText();
         for (UINT key : {VK_ESCAPE, VK_RETURN}) {
           SCOPED_TRACE(key);
           s.Click(combo, CComboxList::kDropButtonId);
           ASSERT_TRUE(combo.popup().IsWindowVisible()) << "the drop button opened no list";
           s.harness().Key(VK_DOWN);
           s.harness().Key(key);
           EXPECT_FALSE(combo.popup().IsWindowVisible()) << key << " left the list open";
           EXPECT_TRUE(dialog->IsWindowVisible());
           if (key == VK_ESCAPE)
             EXPECT_EQ(combo.GetText(), before) << "Escape chose an account";
           else
             EXPECT_NE(combo.GetText(), before) << "Enter chose no account";
         }
       },
       Shown<CLoginDlg>},
      // The register link under the password opens the registration page.
      {"register",
       [](WindowSweep& s) {
         CLoginDlg* dialog = FindShownWindow<CLoginDlg>();
         ASSERT_NE(dialog, nullptr);
         POINT at{323, 165};  // the link's middle
         dialog->ClientToScreen(&at);
         s.harness().Click(at.x, at.y);
       },
       Shown<CRegDlg>},
      {"wrong-password-box",
       [answered](WindowSweep& s) {
         s.TypeAndLogin("10001", "wrong");
         answered(s);
       },
       Shown<CMsgBoxDlg>, true},
  };
  Walk(entries);
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "pass1"));
  const std::vector<Entry> logged_in = {
      {"exit",
       // The title bar's close, as the window manager sends it.
       [](WindowSweep& s) { ::SendMessageW(s.main_, WM_SYSCOMMAND, SC_CLOSE, 0); }, Shown<CExitDlg>,
       true},
      // The room link of a room with a password, in the lobby's room page.
      {"room-password",
       [answered](WindowSweep& s) {
         s.ClickLink(s.Lobby()->main_page().m_hWnd, CString(u"包厢"));
         answered(s);
       },
       Shown<CRoomPwdDlg>, true},
  };
  Walk(logged_in);
}

// The options dialog's page `page` (0-based) as its page list is clicked; the dialog opens from
// the lobby menu when it is not shown.
WindowSweep::Entry OptionsPage(int page) {
  return {"options-page",
          [page](WindowSweep& s) {
            if (FindShownWindow<COptionDlg>() == nullptr) {
              platform::ctl::SetPopupMenuHook(
                  [](const platform::ctl::PopupRequest&) { return 31793u; });
              s.Click(*s.Lobby(), kLobbyMenuButtonId);
            }
            COptionDlg* dialog = FindShownWindow<COptionDlg>();
            ASSERT_NE(dialog, nullptr);
            COptionList& list = dialog->option_list();
            ASSERT_LT(page, list.m_nItemCount);
            CRect row = list.GetItemRect(page);
            POINT at{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
            list.ClientToScreen(&at);
            s.harness().Click(at.x, at.y);
          },
          Shown<COptionDlg>};
}

void ShowLobby(WindowSweep& s) {
  ASSERT_NO_FATAL_FAILURE(s.LogIn("10001", "pass1"));
  ASSERT_TRUE(s.WaitFor([&s] {
    HWND button = ::GetDlgItem(s.Lobby()->m_hWnd, static_cast<int>(kLobbyMenuButtonId));
    return button != nullptr && IsWindowVisible(button);
  })) << "the logged-in lobby is not shown";
}

// The logged-in lobby: its menu and the options dialog it opens, page by page as the dialog's
// page list is clicked.
TEST_F(WindowSweep, LobbyWindows) {
  StartSite("{}", kSweepSite);
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(ShowLobby(*this));
  std::vector<Entry> entries = {
      {"lobby-menu",
       [](WindowSweep& s) {
         s.ChooseInNextMenu("lobby-menu", 31793);
         s.Click(*s.Lobby(), kLobbyMenuButtonId);
       },
       nullptr},
  };
  // The day's system message comes up by itself a few seconds after the login.
  entries.push_back({"system-message", [](WindowSweep& s) { s.Settle(6000); }, Shown<CSysMsgDlg>});
  // The lobby page's bank and privilege links.
  for (const char16_t* link : {u"银行中心", u"特权"})
    entries.push_back(
        {"bank",
         [link](WindowSweep& s) { s.ClickLink(s.Lobby()->main_page().m_hWnd, CString(link)); },
         Shown<CBankDlg>});
  for (int page = 0; page < COptionDlg::kPageCount; ++page) entries.push_back(OptionsPage(page));
  const auto options = [](WindowSweep&) -> COptionDlg& {
    COptionDlg* dialog = FindShownWindow<COptionDlg>();
    EXPECT_NE(dialog, nullptr) << "the options dialog is not shown";
    return *dialog;
  };
  const auto show_page = [](WindowSweep& s, int row) { OptionsPage(row).open(s); };
  // The options dialog's avatar button, the voice page's test wizard and the file page's
  // folder chooser (its browse button answers once the own folder is chosen).
  entries.push_back({"avatar-picker",
                     [options](WindowSweep& s) { s.Click(options(s).avatar_button()); },
                     [options](WindowSweep& s) { return options(s).header_dlg().m_hWnd; }});
  entries.push_back({"media-wizard",
                     [options, show_page](WindowSweep& s) {
                       show_page(s, 4);
                       s.Click(*options(s).PageWindow(5), CAudioPage::kWizardId);
                     },
                     [options](WindowSweep& s) {
                       auto* page = dynamic_cast<CAudioPage*>(options(s).PageWindow(5));
                       return page != nullptr ? page->wizard().m_hWnd : nullptr;
                     }});
  entries.push_back({"folder-chooser",
                     [options, show_page](WindowSweep& s) {
                       show_page(s, 1);
                       CFileMangerPage& page = options(s).file_page();
                       const CRect own = page.choice_rect(CFileMangerPage::kOwnFolder);
                       POINT at{(own.left + own.right) / 2, (own.top + own.bottom) / 2};
                       page.ClientToScreen(&at);
                       s.harness().Click(at.x, at.y);
                       s.harness().RunUntilIdle();
                       s.Click(page, CFileMangerPage::kBrowseId);
                     },
                     [](WindowSweep&) { return ShownModal(); }, true});
  Walk(entries);
}

// The video page's quality button over a machine camera chosen in its camera list opens the
// camera's own settings. The machine has no camera: a fake Video4Linux2 layer gives it one,
// listed after a generated camera so that choosing it is a real choice.
TEST_F(WindowSweep, CameraControls) {
  platform::media::InstallV4l2Backend(std::make_shared<plinovo_test::OneCameraV4l2>());
  platform::media::InstallVideoDevices(
      {{u"Test Camera"}, {u"USB Cam", false, false, "/dev/video0"}});
  StartSite("{}", kSweepSite);
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(ShowLobby(*this));
  constexpr int kVideoRow = 5;  // the video page's row in the page list
  const std::vector<Entry> entries = {
      {"camera-controls",
       [](WindowSweep& s) {
         OptionsPage(kVideoRow).open(s);
         COptionDlg* dialog = FindShownWindow<COptionDlg>();
         ASSERT_NE(dialog, nullptr);
         auto* page = dynamic_cast<CVideoPage*>(dialog->PageWindow(kVideoRow + 1));
         ASSERT_TRUE(page != nullptr && page->IsWindowVisible()) << "the video page is not shown";
         CComBoxEx& combo = page->combo();
         int machine = -1;
         for (int i = 0; i < combo.GetCount(); ++i) {
           CString text;
           combo.GetLBText(i, text);
           if (text == CString(u"USB Cam")) machine = i;
         }
         ASSERT_GE(machine, 0) << "the machine camera is not listed";
         // The camera is chosen by hand: the automatic choice is ticked off, which enables
         // the list; the list is dropped by a click on its face and the camera's row clicked.
         if (page->auto_mode() != 0) {
           const CRect check = page->ManualRect();
           POINT tick{(check.left + check.right) / 2, (check.top + check.bottom) / 2};
           page->ClientToScreen(&tick);
           s.harness().Click(tick.x, tick.y);
           s.harness().RunUntilIdle();
         }
         ASSERT_EQ(page->auto_mode(), 0) << "the automatic choice was not ticked off";
         s.Click(combo);
         ASSERT_TRUE(combo.GetDroppedState()) << "the camera list did not drop";
         HWND drop = platform::ctl::ComboDropList(combo.m_hWnd);
         ASSERT_NE(drop, nullptr);
         const int h = combo.GetItemHeight(0);
         POINT at{5, 1 + machine * h + h / 2};
         ClientToScreen(drop, &at);
         s.harness().MouseMove(at.x, at.y);
         s.harness().Click(at.x, at.y);
         s.harness().RunUntilIdle();
         ASSERT_EQ(combo.GetCurSel(), machine) << "the machine camera was not chosen";
         s.Click(*page, CVideoPage::kQualityId);
       },
       [](WindowSweep&) { return FindWindowW(nullptr, u"画质调节 - USB Cam"); }, true},
  };
  Walk(entries);
  platform::media::InstallV4l2Backend(nullptr);
  platform::media::ResetVideoDevices();
}

// The status popup that says a room is being entered, as a room's link in the lobby's room page
// is clicked.
TEST_F(WindowSweep, RoomEntryStatusPopup) {
  StartSite("{}", kSweepSite);
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(ShowLobby(*this));
  const std::vector<Entry> entries = {
      {"room-entry-status",
       [](WindowSweep& s) { s.ClickLink(s.Lobby()->main_page().m_hWnd, CString(u"大厅")); },
       [](WindowSweep& s) -> HWND {
         auto* main = dynamic_cast<CLobbyDlg*>(CWnd::FromHandlePermanent(s.main_));
         return main != nullptr ? main->status_popup().m_hWnd : nullptr;
       }},
  };
  Walk(entries);
}

// The mixer and voice pages, as their rows of the options dialog's page list are clicked, show
// `note`: drawn whole, and no control of the page covers it.
void CheckAudioPagesNote(WindowSweep& s, const std::string& name, const CString& note) {
  constexpr int kMixerPage = 3, kVoicePage = 4;  // rows of the page list
  for (int row : {kMixerPage, kVoicePage}) {
    const std::string shot = (row == kMixerPage ? "options-mixer-" : "options-voice-") + name;
    WindowSweep::Entry entry = OptionsPage(row);
    entry.name = shot.c_str();
    s.Walk({entry});
    COptionDlg* dialog = FindShownWindow<COptionDlg>();
    ASSERT_NE(dialog, nullptr);
    COptionPage* page = dialog->PageWindow(row + 1);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->IsWindowVisible()) << shot;
    EXPECT_EQ(page->note(), note) << shot;
    // The note's place: the page's top right, as it paints it.
    CRect client;
    page->GetClientRect(&client);
    CClientDC page_dc(page);
    const CRect place = page->NoteRect(page_dc);
    EXPECT_LE(place.right + COptionPage::kNoteMargin, client.right)
        << shot << ": the note runs into the page's right edge";
    for (HWND c = GetWindow(page->m_hWnd, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      if (!IsWindowVisible(c)) continue;
      RECT r{}, common{};
      GetWindowRect(c, &r);
      MapWindowPoints(nullptr, page->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
      EXPECT_FALSE(IntersectRect(&common, &r, &place))
          << shot << ": " << ControlName(c) << " covers the note";
    }
  }
}

// Without a sound server the program finds its audio as it does at start and the mixer and
// voice pages say their sliders act on this program's sound only.
TEST_F(WindowSweep, OptionsWithoutSoundServer) {
  setenv("PULSE_SERVER", "unix:/nonexistent/plinovo-no-server", 1);
  platform::media::InstallMachineAudioSystem();
  ASSERT_FALSE(platform::media::MachineMixer());
  StartSite("{}", kSweepSite);
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(ShowLobby(*this));
  CheckAudioPagesNote(*this, "no-server", CString(u"未找到声音服务器：只调节本程序的声音"));
  platform::media::ResetAudioSystem();
  unsetenv("PULSE_SERVER");
}

// A sound server that takes the connection and never answers, from the start: the pages say
// it does not answer (not that there is none), and that their sliders act on this program's
// sound only.
TEST_F(WindowSweep, OptionsWithASoundServerThatNeverAnswers) {
  media_test::SilentSoundServer server;
  ASSERT_TRUE(server.Start());
  platform::media::InstallMachineAudioSystem();
  ASSERT_FALSE(platform::media::MachineMixer());
  StartSite("{}", kSweepSite);
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(ShowLobby(*this));
  CheckAudioPagesNote(*this, "silent-server", CString(u"声音服务器没有应答：只调节本程序的声音"));
  platform::media::ResetAudioSystem();
}

// 修改 in a room shows the lobby's options dialog owned by the room, so that a window manager
// keeps it with the room and leaves the minimised lobby where it is. The room leaving while the
// dialog shows leaves the dialog whole, the lobby's again; from the lobby's menu it is the
// lobby's.
TEST_F(WindowSweep, TheOptionsDialogStaysWithTheWindowThatAskedForIt) {
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  CWnd* host = Room()->GetParent();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(WaitFor([&] { return IsIconic(main_) && GetActiveWindow() == host->m_hWnd; }))
      << "the room is not the active window over the minimised lobby";
  Click(*Room(), kModifyButtonId);
  ASSERT_TRUE(WaitFor([] { return FindShownWindow<COptionDlg>() != nullptr; }))
      << "修改 showed no options dialog";
  COptionDlg* dialog = FindShownWindow<COptionDlg>();
  const HWND options = dialog->m_hWnd;
  EXPECT_EQ(GetWindow(options, GW_OWNER), host->m_hWnd);
  EXPECT_TRUE(IsIconic(main_)) << "the lobby came back with the dialog";

  Click(*host, CChatRoomDlg::kCloseId);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(host->m_hWnd) || !IsWindowVisible(host->m_hWnd); }))
      << "the room did not go";
  harness_.RunUntilIdle();
  ASSERT_TRUE(IsWindow(options)) << "the dialog went with the room";
  EXPECT_EQ(GetWindow(options, GW_OWNER), main_);

  // Closed, then asked for from the lobby's menu: the lobby's.
  dialog->ShowWindow(SW_HIDE);
  harness_.RunUntilIdle();
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(main_) && !IsIconic(main_); }));
  platform::ctl::SetPopupMenuHook([](const platform::ctl::PopupRequest&) { return 31793u; });
  Click(*Lobby(), kLobbyMenuButtonId);
  platform::ctl::SetPopupMenuHook({});
  ASSERT_TRUE(WaitFor([] { return FindShownWindow<COptionDlg>() != nullptr; }));
  EXPECT_EQ(FindShownWindow<COptionDlg>()->m_hWnd, options);
  EXPECT_EQ(GetWindow(options, GW_OWNER), main_);
}

}  // namespace
}  // namespace app_test
