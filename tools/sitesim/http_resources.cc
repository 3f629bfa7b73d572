#include "tools/sitesim/http_resources.h"

#include <nettle/arcfour.h>
#include <nettle/md5.h>
#include <strings.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "tools/sitesim/digest.h"
#include "tools/sitesim/hostile_face_png.h"

// Last: the library defines INVALID_SOCKET as a macro, which the reactor headers declare.
#include <httplib.h>

namespace sitesim {

namespace {

// The client's files are enciphered with RC4 under the MD5 of this phrase (its default).
constexpr char kPassPhrase[] = "~?=+-_;:(5820647193)";

struct PackEntry {
  std::string name;
  std::string data;
  bool link = false;
};

// A small picture file: the client only checks that a face's picture exists.
std::string Picture(char tag) {
  std::string gif = "GIF89a";
  gif += std::string(32, tag);
  return gif;
}

std::string BuildZip(const std::vector<PackEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (memory == nullptr) throw std::runtime_error("zip source");
  zip_source_keep(memory);
  zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip open");
  for (const PackEntry& e : entries) {
    zip_int64_t index;
    if (!e.name.empty() && e.name.back() == '/') {
      index = zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* data = zip_source_buffer(archive, e.data.data(), e.data.size(), 0);
      index = zip_file_add(archive, e.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    }
    if (index < 0) throw std::runtime_error("zip add " + e.name);
    if (e.link)
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       (S_IFLNK | 0777u) << 16);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip close");
  std::string bytes;
  if (zip_source_open(memory) == 0) {
    char block[65536];
    zip_int64_t got;
    while ((got = zip_source_read(memory, block, sizeof block)) > 0)
      bytes.append(block, static_cast<size_t>(got));
    zip_source_close(memory);
  }
  zip_source_free(memory);
  return bytes;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

struct ResourceRules {
  int empty_filters = 0;
  bool filter_error = false;
  std::string pack = "none";
  bool upper_md5 = false;
  int package_cuts = 0;
};

ResourceRules RulesOf(const SiteContext& site) {
  ResourceRules rules;
  rules.pack = site.data.resource_pack;
  const nlohmann::json doc = nlohmann::json::parse(site.scenario.resources(), nullptr, false);
  if (!doc.is_object()) return rules;
  const nlohmann::json filter = doc.value("filter", nlohmann::json::object());
  rules.empty_filters = filter.value("empty", 0);
  rules.filter_error = filter.value("error", false);
  rules.pack = doc.value("pack", rules.pack);
  rules.upper_md5 = doc.value("md5", std::string()) == "upper";
  rules.package_cuts = doc.value("cut", 0);
  return rules;
}

}  // namespace

std::string EncipherCatalogue(const std::string& plain) {
  md5_ctx md5;
  md5_init(&md5);
  md5_update(&md5, sizeof kPassPhrase - 1, reinterpret_cast<const uint8_t*>(kPassPhrase));
  uint8_t key[MD5_DIGEST_SIZE];
  md5_digest(&md5, sizeof key, key);
  arcfour_ctx rc4;
  arcfour_set_key(&rc4, sizeof key, key);
  std::string out(plain.size(), '\0');
  arcfour_crypt(&rc4, plain.size(), reinterpret_cast<uint8_t*>(out.data()),
                reinterpret_cast<const uint8_t*>(plain.data()));
  return out;
}

std::string ResourcePackFaces() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Faces>\n"
         "  <Face name=\"站点表情\" type=\"0\">\n"
         "    <item pic=\"site1.gif\" tip=\"站点微笑\" index=\"1\"/>\n"
         "    <item pic=\"site2.gif\" tip=\"站点大笑\" index=\"2\"/>\n"
         "  </Face>\n"
         "  <Face name=\"会员表情\" type=\"1\">\n"
         "    <item pic=\"site2.gif\" tip=\"会员大笑\" index=\"3\"/>\n"
         "  </Face>\n</Faces>\n";
}

std::string GoodResourcePack() {
  static const std::string pack = BuildZip({
      {"gift/", ""},
      {"gift/rose.gif", Picture('r')},
      {"gift/car.gif", Picture('c')},
      {"face/face.xml", EncipherCatalogue(ResourcePackFaces())},
      {"face/site1.gif", Picture('1')},
      {"face/site2.gif", Picture('2')},
  });
  return pack;
}

std::string HostileFaceGif() {
  std::string g = "GIF89a";
  auto u16 = [&g](unsigned v) {
    g.push_back(static_cast<char>(v & 0xFF));
    g.push_back(static_cast<char>(v >> 8));
  };
  constexpr unsigned kScreen = 24;
  constexpr unsigned kFrames = 69900;
  u16(kScreen);
  u16(kScreen);
  g += std::string("\x80\x00\x00", 3);
  g += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
  for (unsigned i = 0; i < kFrames; ++i) {
    g.push_back('\x2C');
    u16(i % kScreen);
    u16((i / kScreen) % kScreen);
    u16(1);
    u16(1);
    g.push_back('\x00');
    g += std::string("\x02\x02\x44\x01\x00", 5);
    // The byte the picture library passes over, after the first frame.
    if (i == 0) g.push_back('\x00');
  }
  g.push_back('\x3B');
  return g;
}

std::vector<PackEntry> FolderEntries(const std::string& series) {
  namespace fs = std::filesystem;
  std::vector<PackEntry> entries;
  std::error_code error;
  for (const char* name : {"gift", "face"}) {
    // The folder of that name in any letter case; its files (not its subfolders) go in.
    fs::path folder;
    for (const fs::directory_entry& e : fs::directory_iterator(series, error)) {
      const std::string found = e.path().filename().string();
      if (e.is_directory() && strcasecmp(found.c_str(), name) == 0) folder = e.path();
    }
    if (folder.empty()) continue;
    entries.push_back({std::string(name) + "/", ""});
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, error))
      if (e.is_regular_file() && e.path().filename().string().front() != '.')
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      entries.push_back({std::string(name) + "/" + file.filename().string(),
                         std::string(std::istreambuf_iterator<char>(in), {})});
    }
  }
  return entries;
}

std::string FolderResourcePack(const std::string& series) {
  const std::vector<PackEntry> entries = FolderEntries(series);
  return entries.empty() ? std::string() : BuildZip(entries);
}

std::string HostileFacePack(const std::string& series) {
  // The series' own folders (the picker's page pictures among them), with a catalogue of one
  // group whose first face is the hostile GIF and whose second and fourth are the hostile PNG.
  std::vector<PackEntry> entries;
  for (PackEntry& e : FolderEntries(series))
    if (strcasecmp(e.name.c_str(), "face/face.xml") != 0) entries.push_back(std::move(e));
  if (entries.empty()) entries.push_back({"face/", ""});
  entries.push_back(
      {"face/face.xml",
       EncipherCatalogue("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Faces>\n"
                         "  <Face name=\"站点表情\" type=\"0\">\n"
                         "    <item pic=\"frames.gif\" tip=\"站点帧\" index=\"1\"/>\n"
                         "    <item pic=\"chunks.png\" tip=\"站点文字\" index=\"2\"/>\n"
                         "    <item pic=\"site2.gif\" tip=\"站点大笑\" index=\"3\"/>\n"
                         "    <item pic=\"chunks2.png\" tip=\"站点文字二\" index=\"4\"/>\n"
                         "  </Face>\n</Faces>\n")});
  entries.push_back({"face/frames.gif", HostileFaceGif()});
  entries.push_back({"face/chunks.png", HostileFacePng()});
  entries.push_back({"face/site2.gif", Picture('2')});
  // The same picture under a second name: a face no reader decoded before.
  entries.push_back({"face/chunks2.png", HostileFacePng()});
  return BuildZip(entries);
}

std::string SealStamp(const std::string& series, const std::string& id) {
  namespace fs = std::filesystem;
  if (series.empty() || id.empty() || id.size() > 15 ||
      id.find_first_not_of("0123456789") != std::string::npos)
    return "";
  std::error_code error;
  for (const fs::directory_entry& skin : fs::directory_iterator(series, error)) {
    if (!skin.is_directory()) continue;
    const fs::path picture = skin.path() / "sign" / (id + "_a.png");
    if (!fs::is_regular_file(picture, error)) continue;
    std::ifstream in(picture, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  return "";
}

std::string HostileResourcePack() {
  static const std::string pack = BuildZip({
      {"gift/rose.gif", Picture('r')},
      {"face/face.xml", EncipherCatalogue(ResourcePackFaces())},
      {"../escaped.txt", "outside the data folder"},
      {"gift/../../escaped2.txt", "outside the data folder"},
      {"/sitesim-hostile-absolute.txt", "absolute"},
      {"face/link", "../../..", true},
  });
  return pack;
}

void AddResourcePages(httplib::Server& server, SiteContext& site) {
  auto filter_answers = std::make_shared<std::atomic<int>>(0);
  server.Get("/filter.aspx",
             [&site, filter_answers](const httplib::Request&, httplib::Response& a) {
               const ResourceRules rules = RulesOf(site);
               if ((*filter_answers)++ < rules.empty_filters) {
                 a.set_content("", "text/plain");
               } else if (rules.filter_error) {
                 a.set_content("<html><body><h1>Server Error</h1></body></html>", "text/html");
               } else {
                 a.set_content(
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><filters><filter>坏词</filter>"
                     "<filter>spam</filter><filter>坏词</filter></filters>",
                     "text/xml; charset=utf-8");
               }
             });
  // The pack of the scenario, as served (a truncated pack's digest is that of its cut bytes,
  // so the client gets as far as unpacking it).
  auto good = std::make_shared<const std::string>(
      site.pack_from.empty() ? GoodResourcePack() : FolderResourcePack(site.pack_from));
  if (good->empty()) {
    std::fprintf(stderr,
                 "sitesim: %s has no gift or face folder to pack; the small pack is served\n",
                 site.pack_from.c_str());
    good = std::make_shared<const std::string>(GoodResourcePack());
  }
  auto hostile_face = std::make_shared<const std::string>(HostileFacePack(site.pack_from));
  auto served = [&site, good, hostile_face]() -> std::string {
    const std::string pack = RulesOf(site).pack;
    if (pack == "hostile") return HostileResourcePack();
    if (pack == "hostile-face") return *hostile_face;
    if (pack == "truncated") return good->substr(0, good->size() / 2);
    if (pack == "good") return *good;
    return std::string();
  };
  server.Get("/res/res.xml", [&site, served](const httplib::Request&, httplib::Response& a) {
    const std::string pack = served();
    if (pack.empty()) {
      a.status = 404;
      return;
    }
    std::string md5 = Md5Hex(pack);
    if (RulesOf(site).upper_md5) md5 = Upper(md5);
    a.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<version md5=\"" + md5 +
                      "\" name=\"res.zip\"/>\n",
                  "text/xml; charset=utf-8");
  });
  server.Get(R"(/sign/(\d{1,15})_a\.png)",
             [&site](const httplib::Request& q, httplib::Response& a) {
               const std::string picture = SealStamp(site.pack_from, q.matches[1].str());
               if (picture.empty()) {
                 a.status = 404;
                 return;
               }
               a.set_content(picture, "image/png");
             });
  auto packages = std::make_shared<std::atomic<int>>(0);
  server.Get(
      "/res/res.zip", [&site, served, packages](const httplib::Request& q, httplib::Response& a) {
        const std::string pack = served();
        if (pack.empty()) {
          a.status = 404;
          return;
        }
        // Where the client asked to start ("bytes=N-" continues a download it kept).
        const std::string range = q.get_header_value("Range");
        const unsigned long long from =
            range.rfind("bytes=", 0) == 0 ? std::strtoull(range.c_str() + 6, nullptr, 10) : 0;
        const bool cut = packages->fetch_add(1) < RulesOf(site).package_cuts;
        site.log.Write({{"dir", "package"}, {"from", from}, {"cut", cut}});
        if (!cut) {
          a.set_content(pack, "application/zip");
          return;
        }
        // The headers promise the whole package; half of it goes out and the connection ends, as
        // when the site falls silent in the middle of a download and the client gives up.
        auto body = std::make_shared<const std::string>(pack);
        a.set_content_provider(body->size(), "application/zip",
                               [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                 const size_t half = body->size() / 2;
                                 if (offset >= half) return false;
                                 return sink.write(body->data() + offset,
                                                   std::min(length, half - offset));
                               });
      });
}

}  // namespace sitesim
