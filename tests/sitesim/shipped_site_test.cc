// The site file that ships with the program (data/sitesim/site.xml), as a person meets it through
// scripts/run (which also hands it the build's series folder): its demo accounts are the kinds of
// user the client tells apart, every room is on a page the lobby's zone panel opens, their places
// are the profile page's, and the lobby's banner and resource list are served.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "options/RegionTables.h"
#include "platform/gdi/image.h"
#include "tools/sitesim/demo_accounts.h"
#include "tools/sitesim/room_model.h"
#include "tools/sitesim/site.h"
#include "tools/sitesim/site_file.h"
#include "tools/sitesim/state_file.h"
#include "tools/sitesim/text.h"

namespace {

const std::string kShippedSite = std::string(SITESIM_DATA_DIR) + "/site.xml";

sitesim::SiteData Shipped() {
  sitesim::SiteData data;
  std::string error;
  EXPECT_TRUE(sitesim::LoadSiteFile(kShippedSite, &data, &error)) << error;
  return data;
}

// The profile page offers its provinces and each province's cities from the client's tables and
// selects an account's by name: a place outside them would show as no place at all.
TEST(ShippedSite, AccountPlacesAreOnesTheProfilePageOffers) {
  const sitesim::SiteData data = Shipped();
  int placed = 0;
  for (const sitesim::Account& a : data.accounts) {
    if (a.province.empty() && a.city.empty()) continue;
    SCOPED_TRACE(a.name + " " + a.province + " " + a.city);
    ++placed;
    int province = 0;
    for (int i = 0; i < kProvinceCount && province == 0; ++i)
      if (sitesim::Wide(a.province) == ProvinceTable[i]) province = i + 1;
    ASSERT_NE(province, 0) << "no such province in the profile page";
    int count = 0;
    const char16_t* const* cities = GetCityTable(province, count);
    ASSERT_NE(cities, nullptr);
    bool found = false;
    for (int i = 0; i < count; ++i) found = found || sitesim::Wide(a.city) == cities[i];
    EXPECT_TRUE(found) << "no such city in the province";
  }
  EXPECT_GE(placed, 3) << "the demo accounts have places";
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
    o.pack_from = pack_from_;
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

  std::string pack_from_;  // the site's series folder to pack, set before SetUp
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

// Every gift of the rooms' catalogue has its pictures where the rooms ask for them (the site's
// "fileupdate" folder): its own, the banner's large one and the lines' small one, each a picture
// the readers decode. A gift the site does not name has none.
TEST_F(ShippedSiteServing, ServesThePicturesOfEveryGiftTheRoomsName) {
  std::ifstream catalogue_file(PLINOVO_GIFT_CATALOGUE);
  const std::string catalogue((std::istreambuf_iterator<char>(catalogue_file)),
                              std::istreambuf_iterator<char>());
  const std::regex item(R"re(<item id="(\d+)")re");
  std::set<std::string> ids;
  for (auto it = std::sregex_iterator(catalogue.begin(), catalogue.end(), item);
       it != std::sregex_iterator(); ++it)
    ids.insert((*it)[1].str());
  for (const char* named : {"511", "653", "1206", "411"}) ASSERT_TRUE(ids.count(named)) << named;
  for (const std::string& id : ids) {
    std::map<std::string, int> widths;
    for (const char* suffix : {"", "a", "b"}) {
      const std::string target = "/fileupdate/gift/" + id + suffix + ".gif";
      const std::string picture = Page(target);
      platform::gdi::DecodedPicture decoded;
      ASSERT_TRUE(platform::gdi::DecodePicture(picture.data(), picture.size(), &decoded))
          << target << " is no picture";
      widths[suffix] = decoded.width;
    }
    EXPECT_GT(widths["a"], widths[""]) << id << ": the banner's picture is the large one";
  }
  const auto unknown = http_->Get("/fileupdate/gift/999.gif");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
}

// A site started on a series folder serves its whole "gift" and "face" folders as the pack, as a
// real site's pack carries its whole catalogue: unpacking it replaces the client's folders, so a
// pack without the catalogue would leave the gift panel empty.
class SeriesFolderPack : public ShippedSiteServing {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/series_pack_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    series_ = pattern;
    namespace fs = std::filesystem;
    fs::create_directories(series_ + "/gift/nested");
    fs::create_directories(series_ + "/Face");
    std::ofstream(series_ + "/gift/gift.xml") << "<gifts/>";
    std::ofstream(series_ + "/gift/101.bmp") << "BM101";
    std::ofstream(series_ + "/gift/.generated") << "";
    std::ofstream(series_ + "/gift/nested/skip.gif") << "nested";
    std::ofstream(series_ + "/Face/face.xml") << "faces";
    std::ofstream(series_ + "/Face/smile.gif") << "GIF89a";
    std::ofstream(series_ + "/other.txt") << "not packed";
    pack_from_ = series_;
    ShippedSiteServing::SetUp();
  }
  void TearDown() override {
    ShippedSiteServing::TearDown();
    std::filesystem::remove_all(series_);
  }

  // Entry name -> contents of the pack the site serves.
  std::map<std::string, std::string> ServedPack() {
    const auto got = http_->Get("/res/res.zip?guid=x");
    EXPECT_TRUE(got && got->status == 200);
    std::map<std::string, std::string> entries;
    if (!got) return entries;
    const std::string path = dir_ + "/res.zip";
    std::ofstream(path, std::ios::binary) << got->body;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    EXPECT_NE(archive, nullptr);
    if (!archive) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
      zip_stat_t info;
      zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &info);
      std::string data(info.size, '\0');
      if (zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0)) {
        zip_fread(file, data.data(), data.size());
        zip_fclose(file);
      }
      entries[info.name] = data;
    }
    zip_close(archive);
    return entries;
  }

  std::string series_;
};

TEST_F(SeriesFolderPack, CarriesTheGiftCatalogueWithItsPicturesAndTheFaces) {
  const std::map<std::string, std::string> expected{
      {"gift/", ""}, {"gift/101.bmp", "BM101"},  {"gift/gift.xml", "<gifts/>"},
      {"face/", ""}, {"face/face.xml", "faces"}, {"face/smile.gif", "GIF89a"}};
  EXPECT_EQ(ServedPack(), expected);
}

// The site started on the build's series folder, as scripts/run starts it, serves the stamp of
// every seal of the catalogue, which the skin generator drew into the skin's "sign" folder: a
// client whose skin lacks a stamp still shows it.
class SealStamps : public ShippedSiteServing {
 protected:
  void SetUp() override {
    pack_from_ = PLINOVO_SERIES_DIR;
    ShippedSiteServing::SetUp();
  }
};

TEST_F(SealStamps, EverySealOfTheCatalogueIsDrawnAndServed) {
  std::ifstream in(PLINOVO_SEAL_CATALOGUE);
  const std::string catalogue((std::istreambuf_iterator<char>(in)), {});
  int seals = 0;
  for (size_t at = catalogue.find("<item id=\""); at != std::string::npos;
       at = catalogue.find("<item id=\"", at + 1)) {
    const size_t begin = at + 10;
    const std::string id = catalogue.substr(begin, catalogue.find('"', begin) - begin);
    SCOPED_TRACE(id);
    ++seals;
    const auto got = http_->Get("/sign/" + id + "_a.png");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body.substr(0, 8), "\x89PNG\r\n\x1a\n");
  }
  EXPECT_GE(seals, 4);
  for (const char* missing : {"/sign/99999_a.png", "/sign/..%2F..%2Fsite.xml_a.png"}) {
    const auto got = http_->Get(missing);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 404) << missing;
  }
}

}  // namespace
