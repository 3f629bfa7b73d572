// Fuzz target over the readers of the files a skin or a downloaded resource package brings, and
// of the other files next to the program that it does not write itself. The first byte picks
// the reader, the rest is the file: the quick-phrase file, the quick-reply file, the member
// panel's badge and head picture tables, the avatar groups, the text table, the site
// configuration, the gift and seal catalogues, the program's string table, an INI file and a
// WAV sound. Where the reader has a writer the file read is written back and read again, and
// must read the same (nothing is lost on a save); the catalogues must hold only what their
// checks let through; a string table read without the XML library must read as the XML library
// reads it. Built as a libFuzzer target with clang, and with any compiler as the replay program
// of the seed corpus.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "client/HeadImageTable.h"
#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "platform/base/profile.h"
#include "platform/ctl/plain_string_table.h"
#include "platform/ctl/resource.h"
#include "platform/media/riff_file.h"
#include "room/chat/CReplyDlg.h"
#include "room/chat/PhraseFile.h"
#include "room/gifts/GiftCatalogue.h"
#include "room/gifts/SealCatalogue.h"
#include "room/members/MemberPanelContent.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "skin fuzz: %s\n", what);
  std::abort();
}

const fs::path& Folder() { return plinovo_fuzz::TargetFolder("skin"); }

CString Win(const fs::path& native) {
  return CString(platform::WindowsPath(native.string()).c_str());
}

// The file under test, written afresh for each input.
CString WriteInput(std::string_view bytes, const char* name) {
  const fs::path path = Folder() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return Win(path);
}

void Phrases(std::string_view bytes) {
  const CString path = WriteInput(bytes, "chat.xml");
  PhraseMap phrases;
  if (!LoadPhraseFile(path, u"chats", u"chat", phrases)) return;
  const CString copy = Win(Folder() / "chat-saved.xml");
  if (!SavePhraseFile(copy, u"chats", u"chat", phrases)) return;
  PhraseMap again;
  if (!LoadPhraseFile(copy, u"chats", u"chat", again) || again != phrases)
    Fail("phrases saved do not read back the same");
}

void Reply(std::string_view bytes) {
  const CString path = WriteInput(bytes, "reply.xml");
  CReplyDlg dialog;
  if (dialog.LoadSaveReply(path, 1) != 1) return;
  const CString text = dialog.GetReplyText();
  const CString copy = Win(Folder() / "reply-saved.xml");
  if (dialog.LoadSaveReply(copy, 0) != 1) return;
  CReplyDlg again;
  if (again.LoadSaveReply(copy, 1) != 1 || again.GetReplyText() != text)
    Fail("reply saved does not read back the same");
}

void MemberTables(std::string_view bytes, bool badges) {
  const CString path = WriteInput(bytes, badges ? "head.xml" : "imageheader.xml");
  MemberPanelContent content;
  if (badges) {
    if (!content.LoadBadges(path, u"C:\\skin")) return;
    for (int type = -8; type < 24; ++type)
      for (int kind = 0; kind < 3; ++kind) (void)content.FindBadge(type, kind);
  } else {
    (void)content.LoadHeads(path, u"C:\\skin");
  }
  HeadImageTable table;
  if (table.Load(path))
    for (int number : {0, 1, -1, 2147483647}) (void)table.FindPicture(number);
}

void TextTable(std::string_view bytes) {
  const CTextConfig table(WriteInput(bytes, "textResource.xml"));
  (void)table.Lookup(u"IDS_VERSION_BROAD_NAME");
  (void)table.Lookup(CString());
}

void SiteConfig(std::string_view bytes) {
  const CEnvConfig config(WriteInput(bytes, "config.xml"));
  if (!config.GetSkinPath().IsEmpty() && config.GetSites().count(config.GetSiteId()) == 0)
    Fail("the current site is not among the sites");
  const int port = config.GetSiteQueryPort();
  if (port < 0 || port > 65535) Fail("site query port out of range");
}

void CheckItem(const GiftItem& item) {
  if (!IsGiftIdText(item.id)) Fail("an item without a valid id was taken");
  if (item.propid[0] != 0 && !IsGiftIdText(item.propid)) Fail("an item's propid is not a number");
}

void Gifts(std::string_view bytes) {
  const auto groups = ReadGiftCatalogue(WriteInput(bytes, "gift.xml"));
  if (!groups) return;
  for (const GiftGroup& group : *groups) {
    if (group.type.GetLength() > 31 || group.index.GetLength() > 15) Fail("group text too long");
    for (const GiftItem& item : group.items) CheckItem(item);
  }
}

void Seals(std::string_view bytes) {
  const auto groups = ReadSealCatalogue(WriteInput(bytes, "seal.xml"));
  if (!groups) return;
  for (const SealGroup& group : *groups) {
    if (group.type.GetLength() > 31 || group.index.GetLength() > 15) Fail("group text too long");
    for (const GiftItem& seal : group.seals) {
      CheckItem(seal);
      if (seal.picture[0] != 0 && !IsPlainFileName(seal.picture))
        Fail("a seal's picture is not a plain file name");
    }
  }
}

// The table as the XML library reads it: root STRINGTABLE, every element child's id and value.
bool LibraryStringTable(std::string_view text, std::map<UINT, CString>* out) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "strings.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return false;
  const xmlNode* root = xmlDocGetRootElement(doc);
  const bool ok = root != nullptr && xmlStrcmp(root->name, BAD_CAST "STRINGTABLE") == 0;
  for (const xmlNode* node = ok ? root->children : nullptr; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    xmlChar* id = xmlGetProp(node, BAD_CAST "id");
    xmlChar* value = xmlGetProp(node, BAD_CAST "value");
    UINT number = 0;
    if (id != nullptr && platform::ctl::ParseStringId(reinterpret_cast<const char*>(id), &number))
      (*out)[number] = CString(
          platform::Utf8ToUtf16(value != nullptr ? reinterpret_cast<const char*>(value) : ""));
    xmlFree(id);
    xmlFree(value);
  }
  xmlFreeDoc(doc);
  return ok;
}

void StringTable(std::string_view bytes) {
  std::map<UINT, CString> plain;
  if (platform::ctl::ReadPlainStringTable(bytes, &plain)) {
    std::map<UINT, CString> library;
    if (!LibraryStringTable(bytes, &library)) Fail("a plain table the XML library refuses");
    if (library != plain) Fail("a plain table reads otherwise through the XML library");
  }
  const CString path = WriteInput(bytes, "strings.xml");
  platform::ctl::ResetStringTableForTests();
  (void)platform::ctl::LoadStringTable(platform::NativePath(path));
  WCHAR buffer[8];
  (void)LoadStringW(nullptr, 10451, buffer, 8);
  platform::ctl::ResetStringTableForTests();
}

// Room for every name of any input the engine makes (at most a few thousand bytes).
constexpr DWORD kListChars = 1 << 15;

// Every section's keys and values, in file order.
std::vector<std::u16string> ProfileContents(const CString& file) {
  std::vector<std::u16string> out;
  std::vector<WCHAR> names(kListChars);
  std::vector<WCHAR> keys(kListChars);
  const DWORD n = GetPrivateProfileSectionNamesW(names.data(), kListChars, file.GetString());
  for (const WCHAR* section = names.data(); section < names.data() + n && *section != 0;
       section += std::char_traits<WCHAR>::length(section) + 1) {
    out.emplace_back(u"[" + std::u16string(section) + u"]");
    const DWORD k =
        GetPrivateProfileStringW(section, nullptr, u"", keys.data(), kListChars, file.GetString());
    for (const WCHAR* key = keys.data(); key < keys.data() + k && *key != 0;
         key += std::char_traits<WCHAR>::length(key) + 1) {
      WCHAR value[512];
      GetPrivateProfileStringW(section, key, u"", value, 512, file.GetString());
      out.emplace_back(std::u16string(key) + u"=" + value);
    }
  }
  return out;
}

// An INI file read, then one key added in a section of its own: every value read before reads
// the same after, and the new one reads as written.
void Profile(std::string_view bytes) {
  const CString file = WriteInput(bytes, "settings.ini");
  const std::vector<std::u16string> before = ProfileContents(file);
  for (std::u16string line : before) {
    for (char16_t& c : line) c = c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c;
    if (line == u"[fuzz written]") return;  // a section of that name is there already
  }
  (void)GetPrivateProfileIntW(u"Sysconfig", u"port", 7, file.GetString());
  if (!WritePrivateProfileStringW(u"fuzz written", u"key", u"value", file.GetString())) return;
  std::vector<std::u16string> after = ProfileContents(file);
  WCHAR value[16];
  GetPrivateProfileStringW(u"fuzz written", u"key", u"", value, 16, file.GetString());
  if (std::u16string(value) != u"value") Fail("a key written does not read back");
  const auto added = std::find(after.begin(), after.end(), u"[fuzz written]");
  if (added == after.end() || after.end() - added < 2) Fail("the section written is not listed");
  after.erase(added, added + 2);
  if (after != before) {
    for (const std::u16string& line : before)
      std::fprintf(stderr, "before: %s\n", platform::Utf16ToUtf8(line).c_str());
    for (const std::u16string& line : after)
      std::fprintf(stderr, "after:  %s\n", platform::Utf16ToUtf8(line).c_str());
    Fail("writing one key changed what the file held");
  }
}

void Sound(std::string_view bytes) {
  const CString path = WriteInput(bytes, "sound.wav");
  WAVEFORMATEX format{};
  std::vector<uint8_t> data;
  if (!platform::media::ReadPcmWave(platform::NativePath(path), &format, &data)) return;
  if (data.size() > bytes.size()) Fail("a sound larger than its file");
}

using Reader = void (*)(std::string_view);
constexpr Reader kReaders[] = {
    Phrases,
    Reply,
    [](std::string_view b) { MemberTables(b, true); },
    [](std::string_view b) { MemberTables(b, false); },
    TextTable,
    SiteConfig,
    Gifts,
    Seals,
    StringTable,
    Profile,
    Sound,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  kReaders[data[0] % std::size(kReaders)](bytes);
  return 0;
}
