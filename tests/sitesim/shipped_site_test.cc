// The site file that ships with the program (data/sitesim/site.xml), as a person meets it through
// scripts/run: its demo accounts are the kinds of user the client tells apart, every room is
// on a page the lobby's zone panel opens, and the lobby's banner and resource list are served.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "tools/sitesim/demo_accounts.h"
#include "tools/sitesim/room_model.h"
#include "tools/sitesim/site.h"
#include "tools/sitesim/site_file.h"
#include "tools/sitesim/state_file.h"

namespace {

const std::string kShippedSite = std::string(SITESIM_DATA_DIR) + "/site.xml";

sitesim::SiteData Shipped() {
  sitesim::SiteData data;
  std::string error;
  EXPECT_TRUE(sitesim::LoadSiteFile(kShippedSite, &data, &error)) << error;
  return data;
}

TEST(ShippedSite, DemoAccountsCoverEveryKindOfUserWithLevelsTheClientReads) {
  const sitesim::SiteData data = Shipped();
  std::map<std::string, std::string> role_of;  // login name -> role
  for (const std::string& line : sitesim::DemoAccountLines(data)) {
    std::istringstream in(line);
    std::string name, password, role;
    in >> name >> password;
    std::getline(in, role);
    ASSERT_FALSE(password.empty()) << line;
    role_of[name] = role.substr(1);
  }
  const auto any_role = [&](const std::string& word) {
    for (const auto& [name, role] : role_of)
      if (role.find(word) != std::string::npos) return true;
    return false;
  };
  for (const char* kind : {"guest (游客)", "member (注册用户)", "VIP (VIP)", "room owner of",
                           "site manager", "room manager of"})
    EXPECT_TRUE(any_role(kind)) << "no demo account is a " << kind;

  // Everyone but the guests counts as registered in the client (level index 1 and up), so they
  // may keep their password; the client's first account (the one a test types) is a member.
  for (const sitesim::Account& a : data.accounts) {
    if (!a.demo) continue;
    SCOPED_TRACE(a.name);
    const bool guest = role_of[a.name].rfind("guest", 0) == 0;
    EXPECT_EQ(sitesim::LevelIndex(a.level) == 0, guest);
  }
  EXPECT_EQ(role_of.begin()->second.rfind("member", 0), 0u);
  EXPECT_EQ(sitesim::AccountRole(data, *data.FindAccount("10005")),
            "member, room owner of 欢乐大厅, 密码包厢 (一星)");
}

class ShippedSiteServing : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/shipped_site_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    sitesim::SiteOptions o;
    o.site_file = kShippedSite;
    o.state_file = dir_ + "/state";
    o.log_file = dir_ + "/log.jsonl";
    o.bots = false;
    site_ = std::make_unique<sitesim::Site>(o);
    std::string error;
    ASSERT_TRUE(site_->Start(&error)) << error;
    const sitesim::StateValues state = sitesim::ReadStateFile(dir_ + "/state");
    http_ = std::make_unique<httplib::Client>("127.0.0.1",
                                              std::stoi(sitesim::StateValue(state, "http_port")));
  }
  void TearDown() override {
    if (site_) site_->Stop();
    std::filesystem::remove_all(dir_);
  }
  std::string Page(const std::string& target) {
    const auto got = http_->Get(target);
    EXPECT_TRUE(got) << target;
    if (!got) return "";
    EXPECT_EQ(got->status, 200) << target;
    return got->body;
  }

  std::string dir_;
  std::unique_ptr<sitesim::Site> site_;
  std::unique_ptr<httplib::Client> http_;
};

TEST_F(ShippedSiteServing, EveryRoomIsOnThePageOfATopZone) {
  const sitesim::SiteData data = Shipped();
  std::set<int64_t> reached;
  for (const sitesim::Zone& z : data.zones) {
    if (z.parent != 0) continue;  // the zone panel lists the top zones
    const std::string page = Page("/zone.aspx?zoneid=" + std::to_string(z.id));
    for (const sitesim::Room& r : data.rooms)
      if (page.find("roomid=" + std::to_string(r.id) + "&amp;") != std::string::npos)
        reached.insert(r.id);
  }
  for (const sitesim::Room& r : data.rooms) EXPECT_TRUE(reached.count(r.id)) << r.name;
  // The region zone's page names its sub-zone above the sub-zone's rooms.
  EXPECT_NE(Page("/zone.aspx?zoneid=3").find("华南"), std::string::npos);
}

TEST_F(ShippedSiteServing, LobbyBannerIsAPictureAndTheResourceListIsServed) {
  const std::string banner = Page("/lobbypic.htm");
  const size_t img = banner.find("<img src=\"");
  ASSERT_NE(img, std::string::npos) << banner;
  const size_t from = img + 10;
  const std::string picture = Page("/" + banner.substr(from, banner.find('"', from) - from));
  ASSERT_GT(picture.size(), 54u);
  EXPECT_EQ(picture.substr(0, 2), "BM");
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(picture[i]); };
  EXPECT_EQ(byte(18) | byte(19) << 8, 315);  // the banner's width
  EXPECT_EQ(byte(22) | byte(23) << 8, 54);   // and height

  const std::string list = Page("/res/res.xml?guid=x");
  EXPECT_NE(list.find("name=\"res.zip\""), std::string::npos) << list;
  const auto pack = http_->Get("/res/res.zip?guid=x");
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->status, 200);
  EXPECT_EQ(pack->body.substr(0, 2), "PK");
}

}  // namespace
