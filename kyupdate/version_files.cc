/*
 * Turns the local and remote version files into plain structures and compares installed files with
 * their listed digests. Both parsers demand a root element named "version" and copy attributes
 * into UTF-16 strings, so nothing returned points into the XML tree. The local file also supplies
 * the installed version that update_url compares with the remote one. update_url passes the
 * collected file list to check_local_files before it settles for an update setup.
 */
#include "kyupdate/version_files.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "kyupdate/library_state.h"
#include "kyupdate/log.h"
#include "kyupdate/md5.h"
#include "kyupdate/paths.h"
#include "platform/base/codepage.h"
#include "platform/base/known_folders.h"

namespace kyupdate {
namespace {

// No network, no DTD loading, no entity substitution; errors stay out of the output.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Parsing can start on several threads, and the parser's global set-up must run once before that.
void InitXml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// The text of a named attribute; nullopt when the element has no such attribute.
std::optional<std::u16string> get_xml_attribute(xmlNode* node, const char* name) {
  // xmlGetProp returns an allocated copy that the caller must release with xmlFree.
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return std::nullopt;
  std::u16string text = platform::Utf8ToUtf16(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// A root with another name counts as no root. The node belongs to the document and is valid only
// while that lives.
xmlNode* VersionRoot(xmlDoc* doc) {
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!root || xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>("version")) != 0) {
    return nullptr;
  }
  return root;
}

SetupEntry ReadEntry(xmlNode* node) {
  SetupEntry entry;
  entry.has_attributes = node->properties != nullptr;
  entry.ver = get_xml_attribute(node, "ver");
  entry.md5 = get_xml_attribute(node, "md5");
  entry.setup = get_xml_attribute(node, "setup");
  entry.uac = get_xml_attribute(node, "uac");
  entry.noreboot = get_xml_attribute(node, "noreboot");
  return entry;
}

}  // namespace

void parse_ver_xml(std::vector<LocalFile>* list) {
  InitXml();
  const std::string folder = platform::ExecutableDir();
  if (folder.empty()) {
    KYLOG("parse_ver_xml: failed to find ver.xml");
    return;
  }
  const std::string path = folder + "/ver.xml";
  Doc doc(xmlReadFile(path.c_str(), nullptr, kParseOptions));
  if (!doc) {
    KYLOG("parse_ver_xml: failed to load xml");
    return;
  }
  xmlNode* root = VersionRoot(doc.get());
  if (!root) return;
  // Done before the list is looked at, so a caller that passes null still gets the installed
  // version set.
  if (auto ver = get_xml_attribute(root, "ver"); ver && !ver->empty()) {
    SetCurrentVersionIfEmpty(*ver);
  }
  if (!list) return;
  for (xmlNode* child = root->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    auto file = get_xml_attribute(child, "path");
    auto md5 = get_xml_attribute(child, "md5");
    if (file && !file->empty() && md5 && md5->size() == 32) list->push_back({*file, *md5});
  }
}

// One changed or unreadable file is enough for false, which makes update_url take the whole setup.
// An empty list, or an unknown program folder, gives true.
bool check_local_files(const std::vector<LocalFile>& list) {
  const std::string folder = platform::ExecutableDir();
  if (folder.empty()) return true;
  for (const LocalFile& file : list) {
    uint8_t want[16];
    // A text of 32 characters can still fail to decode; such an entry has nothing to compare with
    // and is skipped.
    if (file.md5.size() != 32 || !md5_text_to_digest(file.md5, want)) continue;
    uint8_t have[16];
    const std::string path = NativeFilePath(platform::Utf8ToUtf16(folder) + u"/" + file.path);
    if (!Md5OfFile(path, have) || std::memcmp(have, want, 16) != 0) return false;
  }
  return true;
}

RemoteParse ParseRemoteVersionFile(std::string_view bytes, RemoteVersionFile& out) {
  InitXml();
  // The server's bytes are text in the ANSI code page; the document is parsed from that text,
  // so an encoding named in its declaration does not apply.
  const std::string utf8 = platform::Utf16ToUtf8(platform::GbkToUtf16(bytes));
  // xmlReadMemory takes its length as an int, so a larger text must be refused before the cast.
  if (utf8.size() > static_cast<size_t>(INT32_MAX)) return RemoteParse::kParseFailed;
  Doc doc(
      xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", kParseOptions));
  if (!doc) return RemoteParse::kParseFailed;
  xmlNode* root = VersionRoot(doc.get());
  if (!root) return RemoteParse::kNoRoot;
  // The output is first touched here, so a failed parse leaves the caller's structure as it was.
  out.root = ReadEntry(root);
  out.children.clear();
  for (xmlNode* child = root->children; child; child = child->next) {
    // Whitespace and comments between elements are nodes too and must not become setups.
    if (child->type == XML_ELEMENT_NODE) out.children.push_back(ReadEntry(child));
  }
  return RemoteParse::kOk;
}

}  // namespace kyupdate
