// The default site file (data/sitesim/site.xml) against the client's default gift catalogue
// (data/site/gift.xml): what the site charges for a gift is the price the room shows.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <string>

#include "tools/sitesim/room_gifts.h"
#include "tools/sitesim/site_file.h"

namespace {

std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

TEST(DefaultSite, ChargesThePricesOfTheClientsCatalogue) {
  const std::string source = PLINOVO_SOURCE_DIR;
  sitesim::SiteData site;
  std::string error;
  ASSERT_TRUE(sitesim::LoadSiteFile(source + "/data/sitesim/site.xml", &site, &error)) << error;
  xmlDoc* doc = xmlReadFile((source + "/data/site/gift.xml").c_str(), nullptr, XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr);
  int items = 0;
  for (xmlNode* group = xmlDocGetRootElement(doc)->children; group; group = group->next)
    for (xmlNode* item = group->children; item; item = item->next) {
      if (item->type != XML_ELEMENT_NODE) continue;
      const uint32_t id = static_cast<uint32_t>(std::stoul(Attribute(item, "id")));
      if (id == 411) continue;  // the cheque is priced by its amount
      ++items;
      EXPECT_EQ(sitesim::GiftUnitPrice(site, id), std::stoll(Attribute(item, "value")))
          << "gift " << id;
    }
  xmlFreeDoc(doc);
  EXPECT_GT(items, 10);
}

}  // namespace
