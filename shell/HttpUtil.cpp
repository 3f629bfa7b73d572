/*
 * Fetches a small HTTP resource into memory and joins addresses or paths. HttpGetString sets up a
 * curl handle for one request; while it runs, curl calls CollectBody with each piece of the body
 * and GiveUpAtTheEnd from time to time, and either can abort it. Only a complete body with a 2xx
 * status goes on to PackBytes; any other outcome gives an empty string. JoinAddress is independent
 * of the transfer and works on text alone.
 */
#include "shell/HttpUtil.h"

#include <memory>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/curl_library.h"
#include "platform/base/worker_threads.h"

namespace {

constexpr size_t kMaxBody = 8u << 20;
constexpr long kConnectTimeoutMs = 10000;

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const size_t bytes = size * count;
  // The body never grows past kMaxBody, so the subtraction cannot wrap, whereas adding the two
  // sizes could.
  if (bytes > kMaxBody - body->size()) return 0;  // aborts the transfer
  body->append(data, bytes);
  return bytes;
}

// The program is ending: a request under way gives up rather than hold the end for its
// time-out.
int GiveUpAtTheEnd(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero result makes curl abort the transfer.
  return platform::WorkerThreadsEnding() ? 1 : 0;
}

// Packs bytes in pairs, the first into the low half of a unit. Line breaks are skipped before
// 'low' flips, so they do not disturb the pairing: "ab", a line feed and "c" give 0x6261 and
// 0x0063. Going through unsigned char keeps bytes from 0x80 up from being sign-extended into the
// other half.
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
  const platform::CurlApi* http = platform::Curl();
  if (http == nullptr) return CString();
  std::unique_ptr<CURL, void (*)(CURL*)> handle(http->easy_init(), http->easy_cleanup);
  if (!handle) return CString();
  const std::string address = platform::Utf16ToUtf8(url.view());
  std::string body;
  CURL* c = handle.get();
  http->SetOption(c, CURLOPT_URL, address.c_str());
  http->SetOption(c, CURLOPT_PROTOCOLS_STR, "http,https");
  http->SetOption(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  http->SetOption(c, CURLOPT_FOLLOWLOCATION, 1L);
  http->SetOption(c, CURLOPT_MAXREDIRS, 5L);
  // Keeps curl from using signals for time-outs, which would not be safe with several threads.
  http->SetOption(c, CURLOPT_NOSIGNAL, 1L);
  http->SetOption(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  http->SetOption(c, CURLOPT_TIMEOUT_MS, timeout_ms);
  http->SetOption(c, CURLOPT_WRITEFUNCTION, CollectBody);
  http->SetOption(c, CURLOPT_WRITEDATA, &body);
  http->SetOption(c, CURLOPT_XFERINFOFUNCTION, GiveUpAtTheEnd);
  // Curl calls the progress function only when progress is switched on, so without this line the
  // program's end would not interrupt a request.
  http->SetOption(c, CURLOPT_NOPROGRESS, 0L);
  // Both callbacks' aborts arrive here as errors, so a partly received body is never returned.
  if (http->easy_perform(c) != CURLE_OK) return CString();
  long status = 0;
  if (http->GetInfo(c, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return CString();
  if (status < 200 || status > 299) return CString();
  return PackBytes(body);
}

CString JoinAddress(const CString& base, const CString& path) {
  if (base.IsEmpty()) return path;
  const int scheme_end = base.Find(u"://");
  bool has_scheme = scheme_end > 0;
  // What stands before "://" counts as a scheme only if it is made of scheme characters; otherwise
  // the base is treated as a local path.
  for (int i = 0; has_scheme && i < scheme_end; ++i) {
    const WCHAR c = base[i];
    has_scheme = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                 (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
  }
  const bool remote = has_scheme && base.Left(scheme_end).CompareNoCase(u"file") != 0;
  const WCHAR separator = remote ? u'/' : u'\\';
  const auto is_separator = [](WCHAR c) { return c == u'/' || c == u'\\'; };
  // The base loses its trailing separators, never the scheme's "//" or a root's "/".
  const int keep_from = has_scheme ? scheme_end + 3 : 1;
  int end = base.GetLength();
  while (end > keep_from && is_separator(base[end - 1])) --end;
  int start = 0;
  while (start < path.GetLength() && is_separator(path[start])) ++start;
  CString tail = path.Mid(start);
  if (remote) tail.Replace(u'\\', u'/');
  CString joined = base.Left(end);
  joined.AppendChar(separator);
  joined += tail;
  return joined;
}
