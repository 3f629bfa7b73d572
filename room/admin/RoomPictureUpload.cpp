#include "room/admin/RoomPictureUpload.h"

#include <curl/curl.h>

#include <fstream>
#include <memory>
#include <mutex>

#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "platform/ctl/html/html_image.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr long kConnectTimeoutMs = 10000;
constexpr size_t kMaxAnswerBytes = 64 * 1024;

bool StartsWith(std::string_view bytes, std::string_view head) {
  return bytes.size() >= head.size() && bytes.substr(0, head.size()) == head;
}

bool HasPictureSignature(std::string_view bytes) {
  return StartsWith(bytes, "\xFF\xD8\xFF") || StartsWith(bytes, "\x89PNG\r\n\x1A\n") ||
         StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a") || StartsWith(bytes, "BM");
}

size_t CollectAnswer(char* data, size_t size, size_t count, void* user) {
  auto* answer = static_cast<std::string*>(user);
  const size_t n = size * count;
  if (n > kMaxAnswerBytes - answer->size()) return 0;
  answer->append(data, n);
  return n;
}

bool IsWebAddress(const CString& url) {
  return url.Left(7).CompareNoCase(u"http://") == 0 || url.Left(8).CompareNoCase(u"https://") == 0;
}

}  // namespace

bool IsRoomPicture(std::string_view bytes) {
  if (bytes.empty() || !HasPictureSignature(bytes)) return false;
  SIZE size{};
  HBITMAP bitmap = platform::ctl::html::DecodeImageBytes(bytes, &size);
  if (bitmap == nullptr) return false;
  DeleteObject(bitmap);
  return size.cx > 0 && size.cy > 0;
}

RoomPictureResult ReadRoomPicture(const CString& path, std::string* bytes) {
  bytes->clear();
  if (path.IsEmpty()) return RoomPictureResult::kUnreadable;
  std::ifstream in(platform::NativePath(path), std::ios::binary | std::ios::ate);
  if (!in) return RoomPictureResult::kUnreadable;
  const std::streamoff size = in.tellg();
  if (size < 0) return RoomPictureResult::kUnreadable;
  if (static_cast<size_t>(size) > kMaxRoomPictureBytes) return RoomPictureResult::kTooLarge;
  bytes->resize(static_cast<size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(bytes->data(), size)) return RoomPictureResult::kUnreadable;
  return IsRoomPicture(*bytes) ? RoomPictureResult::kSent : RoomPictureResult::kNotPicture;
}

CString PictureFileName(const CString& path) {
  int cut = -1;
  for (int i = 0; i < path.GetLength(); ++i)
    if (path[i] == u'\\' || path[i] == u'/') cut = i;
  const CString name = path.Mid(cut + 1);
  return name.IsEmpty() || name == u"." || name == u".." ? CString(u"picture") : name;
}

RoomPictureResult UploadRoomPicture(const CString& url, const CString& path, long timeout_ms) {
  if (!IsWebAddress(url)) return RoomPictureResult::kBadAddress;
  std::string bytes;
  const RoomPictureResult read = ReadRoomPicture(path, &bytes);
  if (read != RoomPictureResult::kSent) return read;

  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return RoomPictureResult::kNotAccepted;
  CURL* c = curl.get();
  std::unique_ptr<curl_mime, void (*)(curl_mime*)> form(curl_mime_init(c), curl_mime_free);
  curl_mimepart* part = curl_mime_addpart(form.get());
  curl_mime_name(part, "picture");
  curl_mime_data(part, bytes.data(), bytes.size());
  const std::string name = platform::Utf16ToUtf8(PictureFileName(path).view());
  curl_mime_filename(part, name.c_str());
  const std::string address = platform::Utf16ToUtf8(url.view());
  std::string answer;
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(c, CURLOPT_MIMEPOST, form.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CollectAnswer);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
  if (curl_easy_perform(c) != CURLE_OK) return RoomPictureResult::kNotAccepted;
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return status >= 200 && status <= 299 ? RoomPictureResult::kSent
                                        : RoomPictureResult::kNotAccepted;
}
