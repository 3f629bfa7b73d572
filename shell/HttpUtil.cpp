#include "shell/HttpUtil.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/base/codepage.h"

namespace {

constexpr size_t kMaxBody = 8u << 20;
constexpr long kConnectTimeoutMs = 10000;

void InitCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const size_t bytes = size * count;
  if (bytes > kMaxBody - body->size()) return 0;  // aborts the transfer
  body->append(data, bytes);
  return bytes;
}

CString PackBytes(const std::string& body) {
  std::u16string units;
  units.reserve(body.size() / 2 + 1);
  bool low = true;
  for (char c : body) {
    if (c == '\r' || c == '\n') continue;
    const auto byte = static_cast<char16_t>(static_cast<unsigned char>(c));
    if (low)
      units += byte;
    else
      units.back() = static_cast<char16_t>(units.back() | (byte << 8));
    low = !low;
  }
  return CString(std::move(units));
}

}  // namespace

CString HttpGetString(const CString& url, long timeout_ms) {
  if (url.IsEmpty()) return CString();
  InitCurl();
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return CString();
  const std::string address = platform::Utf16ToUtf8(url.view());
  std::string body;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  if (curl_easy_perform(c) != CURLE_OK) return CString();
  long status = 0;
  if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return CString();
  if (status < 200 || status > 299) return CString();
  return PackBytes(body);
}
