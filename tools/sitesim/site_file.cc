/*
 * Parses the site's XML with libxml2 into a SiteData and offers lookups over the result. Reading
 * does not stop at a bad value: Reader records the first failure and hands back a fallback, so the
 * loader walks the whole document, runs the cross checks and tests the outcome once at the end.
 * The result is built in a local object and moved to the caller only when nothing failed, so a
 * failed load leaves the caller's data untouched.
 */
#include "tools/sitesim/site_file.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <memory>
#include <set>

namespace sitesim {

// Matches the name or the decimal id, so "1001" finds account 1001; the first match in file order
// wins. The pointer leads into `accounts` and is valid only while that vector is unchanged.
const Account* SiteData::FindAccount(const std::string& name) const {
  for (const Account& a : accounts)
    if (a.name == name || std::to_string(a.user_id) == name) return &a;
  return nullptr;
}

const Account* SiteData::FindAccount(int64_t user_id) const {
  for (const Account& a : accounts)
    if (a.user_id == user_id) return &a;
  return nullptr;
}

const Room* SiteData::FindRoom(int64_t id) const {
  for (const Room& r : rooms)
    if (r.id == id) return &r;
  return nullptr;
}

namespace {

struct Reader {
  std::string* error;
  bool ok = true;

  // xmlGetProp returns an allocated copy, hence the xmlFree. The fallback applies to a missing
  // attribute only; one that is present but empty gives an empty string.
  std::string Text(xmlNode* node, const char* name, const char* fallback = "") {
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (v == nullptr) return fallback;
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
  }
  bool Has(xmlNode* node, const char* name) {
    return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
  }
  void Fail(xmlNode* node, const std::string& what) {
    // Later failures are ignored, so the message names the first one found.
    if (!ok) return;
    ok = false;
    *error = "line " + std::to_string(xmlGetLineNo(node)) + ": " + what;
  }
  template <class T>
  T Number(xmlNode* node, const char* name, T fallback) {
    if (!Has(node, name)) return fallback;
    const std::string s = Text(node, name);
    T value{};
    // from_chars checks the range of T and stops at the first character that does not fit, so for
    // uint16_t "70000" fails by its error code and "12x" by the end pointer. An empty attribute is
    // an error as well, unlike a missing one.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
      Fail(node, std::string("attribute ") + name + " is not a number in range: \"" + s + "\"");
      return fallback;
    }
    return value;
  }
  // Any nonzero number counts as set; a word such as "true" is reported as a bad number.
  bool Flag(xmlNode* node, const char* name) { return Number<int>(node, name, 0) != 0; }
};

bool Named(xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE &&
         xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// "5,7" gives 5 and 7, and empty text gives an empty list. An empty entry in the middle, as in
// "5,,7", is a failure, while one trailing comma is accepted because the loop ends when start
// reaches the length.
std::vector<int64_t> IdList(Reader& r, xmlNode* node, const std::string& text) {
  std::vector<int64_t> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    int64_t v = 0;
    const auto res = std::from_chars(text.data() + start, text.data() + end, v);
    if (res.ec != std::errc() || res.ptr != text.data() + end)
      r.Fail(node, "bad id list \"" + text + "\"");
    else
      out.push_back(v);
    start = end + 1;
  }
  return out;
}

}  // namespace

bool LoadSiteFile(const std::string& path, SiteData* out, std::string* error) {
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
      xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS), xmlFreeDoc);
  if (!doc) {
    *error = path + ": not a readable XML file";
    return false;
  }
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr || !Named(root, "site")) {
    *error = path + ": the root element must be <site>";
    return false;
  }
  Reader r{error};
  SiteData d;
  d.name = r.Text(root, "name", "test site");
  d.heartbeat = r.Number<uint16_t>(root, "heartbeat", 30);
  d.randstr = r.Text(root, "randstr");
  d.update_url = r.Text(root, "update_url");
  d.update_version = r.Text(root, "update_version");
  d.lobby_servers = r.Number<int>(root, "lobby_servers", 1);
  d.version = r.Text(root, "version", "1.4.0.11");
  d.resource_pack = r.Text(root, "resource_pack", "none");
  if (d.resource_pack != "none" && d.resource_pack != "good")
    r.Fail(root, "resource_pack must be none or good");
  if (d.lobby_servers < 1 || d.lobby_servers > 16) r.Fail(root, "lobby_servers must be 1..16");

  // Groups may come in any order and may repeat. Elements with other names, or in the wrong group,
  // are skipped without a message.
  for (xmlNode* group = root->children; group; group = group->next) {
    for (xmlNode* n = group->children; n; n = n->next) {
      if (Named(group, "accounts") && Named(n, "account")) {
        Account a;
        a.name = r.Text(n, "name");
        a.password = r.Text(n, "password");
        a.user_id = r.Number<int64_t>(n, "id", 0);
        a.nick = r.Text(n, "nick", a.name.c_str());
        a.level = r.Number<uint32_t>(n, "level", 0);
        a.head = r.Number<uint16_t>(n, "head", 1);
        a.kind = r.Number<uint8_t>(n, "kind", 0);
        a.coins = r.Number<int64_t>(n, "coins", 0);
        a.balance2 = r.Number<int64_t>(n, "balance2", 0);
        a.province = r.Text(n, "province");
        a.city = r.Text(n, "city");
        a.frozen = r.Flag(n, "frozen");
        a.demo = r.Flag(n, "demo");
        a.guest = r.Flag(n, "guest");
        a.signup = r.Flag(n, "signup");
        if (a.name.empty() || a.user_id <= 0)
          r.Fail(n, "an account needs a name and an id above 0");
        d.accounts.push_back(a);
      } else if (Named(group, "zones") && Named(n, "zone")) {
        Zone z;
        z.id = r.Number<uint32_t>(n, "id", 0);
        z.parent = r.Number<uint32_t>(n, "parent", 0);
        z.name = r.Text(n, "name");
        z.desc = r.Text(n, "desc");
        z.icon = r.Text(n, "icon");
        if (z.id == 0) r.Fail(n, "a zone needs an id above 0");
        d.zones.push_back(z);
      } else if (Named(group, "rooms") && Named(n, "room")) {
        Room m;
        m.id = r.Number<int64_t>(n, "id", 0);
        // Without the attribute the zone is 0, which no valid zone has, so the cross check below
        // refuses the room.
        m.zone = r.Number<uint32_t>(n, "zone", 0);
        m.name = r.Text(n, "name");
        m.password = r.Text(n, "password");
        m.type = r.Number<int>(n, "type", 1);
        m.capacity = r.Number<int>(n, "capacity", 100);
        m.hidden = r.Flag(n, "hidden");
        m.min_level = r.Number<uint32_t>(n, "min_level", 0);
        m.managers = IdList(r, n, r.Text(n, "managers"));
        m.owners = IdList(r, n, r.Text(n, "owners"));
        m.mikes = IdList(r, n, r.Text(n, "mikes"));
        if (m.id <= 0) r.Fail(n, "a room needs an id above 0");
        if (m.mikes.size() > 3) r.Fail(n, "a room has three public mikes");
        if (m.type != 1 && m.type != 10) r.Fail(n, "a room's type is 1 or 10");
        d.rooms.push_back(m);
      } else if (Named(group, "gifts") && Named(n, "gift")) {
        Gift g;
        g.id = r.Number<uint32_t>(n, "id", 0);
        g.name = r.Text(n, "name");
        g.price = r.Number<int64_t>(n, "price", 0);
        d.gifts.push_back(g);
      } else if (Named(group, "bots") && Named(n, "bot")) {
        Bot b;
        b.user_id = r.Number<int64_t>(n, "id", 0);
        b.nick = r.Text(n, "nick");
        b.level = r.Number<uint32_t>(n, "level", 0);
        b.room = r.Number<int64_t>(n, "room", 0);
        for (xmlNode* l = n->children; l; l = l->next) {
          if (!Named(l, "line")) continue;
          // An allocated copy that has to be freed here; it includes the text of nested elements.
          xmlChar* text = xmlNodeGetContent(l);
          if (text) {
            b.lines.emplace_back(reinterpret_cast<const char*>(text));
            xmlFree(text);
          }
        }
        d.bots.push_back(b);
      }
    }
  }
  // Cross checks: ids unique, rooms in known zones, bots in known rooms.
  std::set<int64_t> ids;
  for (const Account& a : d.accounts)
    if (!ids.insert(a.user_id).second)
      r.Fail(root, "account id " + std::to_string(a.user_id) + " twice");
  std::set<uint32_t> zones;
  for (const Zone& z : d.zones) zones.insert(z.id);
  for (const Room& m : d.rooms)
    if (!zones.count(m.zone))
      r.Fail(root, "room " + std::to_string(m.id) + " names an unknown zone");
  // FindRoom searches the rooms just read, so this needs the finished list. A bot without a room
  // attribute looks for room 0 and fails, as valid rooms have ids above 0.
  for (const Bot& b : d.bots)
    if (!d.FindRoom(b.room)) r.Fail(root, "bot " + b.nick + " names an unknown room");
  if (!r.ok) {
    *error = path + ": " + *error;
    return false;
  }
  *out = std::move(d);
  return true;
}

}  // namespace sitesim
