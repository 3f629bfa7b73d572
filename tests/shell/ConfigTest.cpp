/*
 * Exercises the site configuration, the text and string tables and a few process-wide shell
 * values. The configuration and text objects load their file once, so a test writes its file
 * before the first read, or writes it and calls Reset() to drop what was loaded. The free
 * functions GetSeriesName, GetSiteId and GetSiteName keep their first result even after Reset(),
 * so a single test calls them and the others go through Env().
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/ctl/resource.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/ShellValues.h"
#include "tests/shell/TempFolder.h"

namespace {

// Each test points the executable's folder at its own temporary folder and drops the
// singletons, so the next Instance() reads that folder's files.
class ConfigTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    std::filesystem::create_directories(Native("Series/bin"));
    // Set before Reset(), whose Instance() calls may create objects that look for their files in
    // this folder.
    setenv("PLINOVO_EXE_DIR", Native("Series/bin").c_str(), 1);
    Reset();
  }
  void TearDown() override {
    Reset();
    TempFolderTest::TearDown();
  }
  static void Reset() {
    // Instance() creates the object if there is none, so the delete has a target at any time.
    // After it, the next Instance() builds a new object from the files of that moment.
    delete Singleton<CEnvConfig>::Instance();
    delete Singleton<CTextConfig>::Instance();
    platform::ctl::ResetStringTableForTests();
  }
  // Wraps the given site elements in a series named Zoo. A configuration that is already loaded
  // doesn't notice the new file until Reset().
  void WriteConfig(const std::string& sites) {
    WriteFile("Series/bin/config.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><SiteSeries name=\"Zoo\">\n" +
                  sites + "</SiteSeries></config>\n");
  }
  CEnvConfig* Env() { return Singleton<CEnvConfig>::Instance(); }
};

TEST_F(ConfigTest, SingletonIsCreatedOnceAndRecreatedAfterDelete) {
  std::atomic<CEnvConfig*> seen[8] = {};
  std::vector<std::thread> threads;
  // Eight threads race for the first creation; each stores the pointer it got in its own slot, and
  // all must agree.
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = Singleton<CEnvConfig>::Instance(); });
  for (auto& t : threads) t.join();
  for (auto& slot : seen) EXPECT_EQ(slot.load(), seen[0].load());
  delete seen[0].load();
  // Only non-null is checked, since the allocator may hand out the freed address again.
  EXPECT_NE(Singleton<CEnvConfig>::Instance(), nullptr);
  { CEnvConfig standalone; }  // a stand-alone object leaves the instance alone
  EXPECT_EQ(Singleton<CEnvConfig>::Instance(), Singleton<CEnvConfig>::Instance());
}

TEST_F(ConfigTest, ReadsSitesAndTheCurrentOne) {
  WriteConfig(
      "<site id=\"a\" name=\"Alpha\" guid=\"g1\" flag=\"0\" skinpath=\"skinA\"/>\n"
      "<!-- comment -->\n"
      "<other id=\"b\" name=\"Beta\" flag=\"1\" skinpath=\"skinB\"/>\n"
      "<site id=\"a\" name=\"Dup\" flag=\"0\" skinpath=\"dup\"/>\n");
  EXPECT_EQ(Env()->GetSeriesName(), u"Zoo");
  // The element called "other" counts as a site as well, and its flag makes it the current one.
  EXPECT_EQ(Env()->GetSiteId(), u"b");
  EXPECT_EQ(Env()->GetSiteName(), u"Beta");
  EXPECT_EQ(Env()->GetSkinPath(), u"skinB");
  ASSERT_EQ(Env()->GetSites().count(u"a"), 1u);
  EXPECT_EQ(Env()->GetSites().at(u"a").name, u"Alpha");  // the first of an id stays
  EXPECT_EQ(Env()->GetSites().at(u"a").guid, u"g1");
}

TEST_F(ConfigTest, FlagValuesThatMarkTheCurrentSite) {
  const struct {
    const char* flag;
    bool current;
  } cases[] = {{"1", true},  {" 1", true},  {"01", true},  {"1abc", true}, {"2", false},
               {"", false},  {"-1", false}, {"x1", false}, {"0", false}};
  // The flag acts as a leading decimal number compared with 1: "01" and "1abc" both read as 1,
  // while "-1" and "2" are other numbers and "x1" doesn't begin with one.
  for (const auto& c : cases) {
    WriteConfig(std::string("<site id=\"s\" name=\"S\" flag=\"") + c.flag + "\" skinpath=\"k\"/>");
    Reset();
    EXPECT_EQ(Env()->GetSkinPath(), c.current ? u"k" : u"") << c.flag;
  }
}

TEST_F(ConfigTest, CurrentSiteRules) {
  // The later of two marked sites wins; a marked duplicate id selects the first entry.
  WriteConfig(
      "<site id=\"a\" name=\"A\" flag=\"1\"/><site id=\"b\" name=\"B1\" flag=\"0\"/>"
      "<site id=\"b\" name=\"B2\" flag=\"1\"/>");
  // Site a is marked first, then the second b takes over as current; looking up id b finds B1,
  // because the first entry of an id is kept.
  EXPECT_EQ(Env()->GetSiteName(), u"B1");
  // Without a marked site, a site with an empty id is current.
  WriteConfig("<site name=\"NoId\" skinpath=\"e\"/><site id=\"x\" name=\"X\"/>");
  Reset();
  // With nothing marked the current id stays empty, and the site without an id attribute is found
  // under that empty id.
  EXPECT_EQ(Env()->GetSiteName(), u"NoId");
  WriteConfig("<site id=\"x\" name=\"X\"/>");
  Reset();
  EXPECT_EQ(Env()->GetSiteName(), u"");
}

TEST_F(ConfigTest, MissingOrBrokenFilesGiveEmptyConfiguration) {
  EXPECT_EQ(Env()->GetSeriesName(), u"");
  EXPECT_TRUE(Env()->GetSites().empty());
  WriteFile("Series/bin/config.xml", "<config><SiteSeries name=\"x\">");
  Reset();
  // The file breaks off before its closing tags, and even the series name that precedes the break
  // isn't used.
  EXPECT_EQ(Env()->GetSeriesName(), u"");
  EXPECT_EQ(Env()->GetSkinPath(), u"");
  EXPECT_EQ(GetConfigText(u"IDS_ANY"), u"");
}

TEST_F(ConfigTest, LongValuesAreCutToTheirBuffer) {
  WriteConfig("<site id=\"s\" flag=\"1\" skinpath=\"" + std::string(300, 'p') + "\"/>");
  // 259 characters and a terminator fill 260; the other 41 of the 300 are dropped without an
  // error.
  EXPECT_EQ(Env()->GetSkinPath(), CString(std::u16string(259, u'p')));
}

TEST_F(ConfigTest, CachedGettersAndSeriesRoot) {
  WriteConfig("<site id=\"s1\" name=\"One\" flag=\"1\" skinpath=\"k\"/>");
  const CString series = GetSeriesName();
  const CString id = GetSiteId();
  const CString name = GetSiteName();
  EXPECT_EQ(series, u"Zoo");
  EXPECT_EQ(id, u"s1");
  EXPECT_EQ(name, u"One");
  // The root is the parent of the executable's folder plus the series name, so Series/bin leads to
  // Series and then Zoo.
  EXPECT_EQ(GetSeriesRootDir(), Windows("Series") + u"\\Zoo\\");
  // Never refreshed, whatever the file says later.
  WriteFile("Series/bin/config.xml", "<config><SiteSeries name=\"Other\"/></config>");
  Reset();
  EXPECT_EQ(GetSeriesName(), series);
  EXPECT_EQ(GetSiteId(), id);
  EXPECT_EQ(GetSiteName(), name);
}

TEST_F(ConfigTest, TextTable) {
  WriteFile("Series/bin/textResource.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TEXT>\n"
            "<res keyname=\"IDS_A\" value=\"first\"/>\n"
            "<res keyname=\"IDS_B\" value=\"品牌\"/>\n"
            "<!-- comment -->\n"
            "<other keyname=\"IDS_C\" value=\"other element\"/>\n"
            "<res keyname=\"IDS_A\" value=\"second\"/>\n"
            "</TEXT>\n");
  EXPECT_EQ(GetConfigText(u"IDS_A"), u"second");  // the later duplicate wins
  EXPECT_EQ(GetConfigText(u"IDS_B"), u"品牌");
  EXPECT_EQ(GetConfigText(u"IDS_C"), u"other element");
  EXPECT_EQ(GetConfigText(u"ids_b"), u"");
  EXPECT_EQ(GetConfigText(u"IDS_MISSING"), u"");
  EXPECT_EQ(GetConfigText(u""), u"");  // the comment's empty pair
}

TEST_F(ConfigTest, StringTable) {
  WriteFile("Series/bin/strings.xml",
            "<STRINGTABLE><string id=\"10451\" value=\"哦\"/><string id=\"x\" value=\"bad\"/>"
            "</STRINGTABLE>");
  EXPECT_EQ(LoadResString(10451), u"哦");
  EXPECT_EQ(LoadResString(1), u"");
  EXPECT_NE(LoadAppIcon(20001), nullptr);
  EXPECT_EQ(LoadAppIcon(20001), LoadAppIcon(20001));
}

TEST(ShellValuesTest, ProcessValuesAndPalette) {
  EXPECT_EQ(GetServerAddrFlag(), 0);
  SetServerAddrFlag(1);
  EXPECT_EQ(GetServerAddrFlag(), 1);
  // Put back to 0 because the value belongs to the process and would still be set on a repeated
  // run.
  SetServerAddrFlag(0);
  EXPECT_EQ(GetGlobalString(), u"");
  SetGlobalString(u"1.2.3.4");
  EXPECT_EQ(GetGlobalString(), u"1.2.3.4");
  SetGlobalString(nullptr);
  EXPECT_EQ(GetGlobalString(), u"");

  EXPECT_EQ(GetTypeColor(0), RGB(64, 154, 190));
  EXPECT_EQ(GetTypeColor(2), RGB(255, 0, 0));
  EXPECT_EQ(GetTypeColor(13), RGB(240, 247, 253));
  EXPECT_EQ(GetTypeColor(15), RGB(228, 245, 255));
  // Types without a colour, here 3, 16 and the negative one, give 0, the same value as black.
  EXPECT_EQ(GetTypeColor(3), 0u);
  EXPECT_EQ(GetTypeColor(16), 0u);
  EXPECT_EQ(GetTypeColor(-1), 0u);
}

}  // namespace
