// Fuzz target over the hand-made readers of texts from outside: a chat message's text format
// turned into its HTML line (and that line read as HTML), a room request of the lobby's pages
// or a launch link, server lists, the enciphered settings file's sections and raw text (the
// bytes given are its plain text), the account list file, and the site's answers read as XML
// through our code (guest login, filtered words, the emoticon catalogue), the update server's
// version file and an HTTP answer's Content-Range. The input is read as
// UTF-8 (and as bytes where the reader takes bytes). Built as a libFuzzer target with clang,
// and with any compiler as the replay program of the seed corpus.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/FaceCatalogue.h"
#include "kyupdate/http_transfer.h"
#include "kyupdate/version_files.h"
#include "lobby/AccountList.h"
#include "lobby/GuestLogin.h"
#include "lobby/RoomRequest.h"
#include "lobby/ServerList.h"
#include "lobby/WordFilter.h"
#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "platform/ctl/html/HtmlDocument.h"
#include "shell/CCryptIniFile.h"
#include "shell/ChatText.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() { return plinovo_fuzz::TargetFolder("text"); }

void ChatLine(const CString& text) {
  LOGFONTW font{};
  COLORREF color = 0;
  (void)DecodeChatText(text, font, color);
  const CString folder(platform::WindowsPath(Folder().string()).c_str());
  const CString line = FormatChatHtml(text, u"<b>name</b>: ", u"http://127.0.0.1:1", folder);
  platform::ctl::html::HtmlDocument doc;
  doc.Write(platform::Utf16ToUtf8(line.view()));
  doc.Close();
}

void SettingsFile(std::string_view plain) {
  const std::optional<std::string> stored = CCryptIniFile::Encrypt(plain);
  if (!stored) return;
  const fs::path path = Folder() / "settings.ini";
  std::ofstream(path, std::ios::binary) << *stored;
  const std::string windows = platform::Utf16ToUtf8(platform::WindowsPath(path.string()));
  for (int mode : {CCryptIniFile::kSections, CCryptIniFile::kRawText}) {
    CCryptIniFile file;
    file.Load(mode, windows.c_str());
    char buffer[64];
    (void)file.GetText(buffer, sizeof buffer);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const CString text(platform::Utf8ToUtf16(bytes).c_str());

  ChatLine(text);
  RoomRequest request;
  (void)ParseRoomRequest(text, &request);
  std::vector<ServerEntry> servers;
  ParseItemList(servers, text);
  ParseServerAddrs(servers, text);
  (void)FormatServerList(servers);
  CString id, password;
  (void)ParseGuestAnswer(text, &id, &password);
  FilterWords words;
  (void)ParseFilterWords(text, &words);
  FaceCatalogue faces;
  (void)ParseFaceCatalogue(text, CString(platform::WindowsPath(Folder().string()).c_str()), &faces);
  std::vector<AccountRecord> accounts;
  (void)ParseAccountFile(bytes, accounts);
  SettingsFile(bytes);
  kyupdate::RemoteVersionFile version;
  (void)kyupdate::ParseRemoteVersionFile(bytes, version);
  kyupdate::HttpResponseHead head;
  if (kyupdate::ParseContentRange(std::string(bytes), head) && head.has_content_range &&
      !head.range_unsatisfied && head.range_first > head.range_last)
    std::abort();  // a range whose first byte lies after its last was taken
  return 0;
}
