#include "room/admin/RoomPictureUpload.h"

#include <fstream>
#include <memory>

#include "platform/base/codepage.h"
#include "platform/base/curl_library.h"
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

  const platform::CurlApi* http = platform::Curl();
  if (http == nullptr) return RoomPictureResult::kNotAccepted;  // the loader said why, once
  std::unique_ptr<CURL, void (*)(CURL*)> handle(http->easy_init(), http->easy_cleanup);
  if (!handle) return RoomPictureResult::kNotAccepted;
  CURL* c = handle.get();
  std::unique_ptr<curl_mime, void (*)(curl_mime*)> form(http->mime_init(c), http->mime_free);
  curl_mimepart* part = http->mime_addpart(form.get());
  http->mime_name(part, "picture");
  http->mime_data(part, bytes.data(), bytes.size());
  const std::string name = platform::Utf16ToUtf8(PictureFileName(path).view());
  http->mime_filename(part, name.c_str());
  const std::string address = platform::Utf16ToUtf8(url.view());
  std::string answer;
  http->SetOption(c, CURLOPT_URL, address.c_str());
  http->SetOption(c, CURLOPT_PROTOCOLS_STR, "http,https");
  http->SetOption(c, CURLOPT_FOLLOWLOCATION, 0L);
  http->SetOption(c, CURLOPT_NOSIGNAL, 1L);
  http->SetOption(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  http->SetOption(c, CURLOPT_TIMEOUT_MS, timeout_ms);
  http->SetOption(c, CURLOPT_MIMEPOST, form.get());
  http->SetOption(c, CURLOPT_WRITEFUNCTION, CollectAnswer);
  http->SetOption(c, CURLOPT_WRITEDATA, &answer);
  if (http->easy_perform(c) != CURLE_OK) return RoomPictureResult::kNotAccepted;
  long status = 0;
  http->GetInfo(c, CURLINFO_RESPONSE_CODE, &status);
  return status >= 200 && status <= 299 ? RoomPictureResult::kSent
                                        : RoomPictureResult::kNotAccepted;
}
