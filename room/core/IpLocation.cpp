/*
 * Finds the place of an address by searching a fetched page for a marker text, and reports it to
 * the room window as one line. LookUpIpLocation builds the request, StartIpLookup fills its empty
 * fields and hands it to a worker thread, and IpLocationWorker fetches, extracts and posts. The
 * threads share the atomic count g_running, raised before a worker starts and lowered once it
 * returns.
 */
#include "room/core/IpLocation.h"

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "client/CheckedFormat.h"
#include "client/HostText.h"
#include "platform/base/codepage.h"
#include "platform/base/curl_library.h"
#include "platform/base/worker_threads.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/posted_records.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "shell/CTextConfig.h"
#include "shell/HttpUtil.h"
#include "shell/TextUtil.h"

namespace {

constexpr UINT kMarkerString = 10184;
constexpr UINT kNotFoundString = 10185;
constexpr int kContinuations = 3;

std::atomic<int> g_running{0};

// The page as text: every page the site sends is in its code page.
CString FetchPage(const CString& url, long timeout_ms) {
  CString page = HttpGetString(url, timeout_ms);
  AnsiToUtf8(page);
  return page;
}

// The continuation key: from "&jdfwkey=" up to the next double quote; empty without either.
CString ContinuationKey(const CString& page) {
  const int at = page.Find(u"&jdfwkey=");
  if (at < 0) return CString();
  const int quote = page.Find(u'"', at);
  if (quote < 0) return CString();
  // The key keeps its leading "&jdfwkey=" and leaves out the quote, so it can be appended to an
  // address as it stands.
  return page.Mid(at, quote - at);
}

}  // namespace

bool IsIpAddressText(const CString& text) {
  const std::string ip = platform::Utf16ToUtf8(std::u16string_view(text.GetString()));
  if (ip.empty() || ip.size() > 45) return false;
  // Sixteen bytes hold an IPv6 address, the larger of the two forms; the parsed bytes are
  // discarded, as only the success of the parse matters.
  unsigned char address[16];
  return inet_pton(AF_INET, ip.c_str(), address) == 1 ||
         inet_pton(AF_INET6, ip.c_str(), address) == 1;
}

CString IpPlaceInPage(const CString& page, const CString& marker) {
  if (marker.IsEmpty()) return CString();
  const int at = page.Find(marker.GetString());
  if (at < 0) return CString();
  const int start = at + marker.GetLength();
  const int end = page.Find(u"</li>", start);
  if (end < 0) return CString();
  // With marker "M:", the page "<li>M:Paris</li>" has at 4, start 6 and end 11, so the five
  // characters "Paris" are returned.
  return page.Mid(start, end - start);
}

unsigned long IpLocationWorker(IpLookupRequest* raw) {
  // Ownership is taken before anything else, so every return frees the request.
  std::unique_ptr<IpLookupRequest> request(raw);
  if (!request) return 0;
  CString place;
  // Only an address text goes into the page's address.
  if (IsIpAddressText(request->ipText)) {
    const CString url = FormatChecked(request->urlTemplate, {request->ipText});
    CString page = FetchPage(url, request->timeoutMs);
    bool found = page.Find(request->marker.GetString()) >= 0;
    // The pause between continuations ends with the program's end, as the fetches do.
    for (int i = 0; i < kContinuations && !found && !platform::WorkerThreadsEnding(); ++i) {
      // The key comes from the latest page but is added to the first address, so keys never pile
      // up; a page without a key makes the same address be fetched again.
      page = FetchPage(url + ContinuationKey(page), request->timeoutMs);
      found = page.Find(request->marker.GetString()) >= 0;
      if (!found && !platform::PauseWorker(std::chrono::milliseconds(request->pauseMs))) break;
    }
    if (found) place = IpPlaceInPage(page, request->marker);
  }
  // Still empty for a text that is no address, a marker never found, or a marker without a closing
  // "</li>"; the line is posted in each case.
  if (place.IsEmpty()) place = request->notFound;
  if (request->room != nullptr)
    platform::wnd::PostRecordMessage(request->room, WM_ROOM_SYSTEM_TEXT, 0,
                                     NewHostText(request->label + u"(" + place + u")"),
                                     &FreeQueuedHostText);
  return 0;
}

bool StartIpLookup(std::unique_ptr<IpLookupRequest> request, HWND room) {
  if (!request) return false;
  if (request->room == nullptr) request->room = room;
  if (request->marker.IsEmpty()) request->marker = LoadResString(kMarkerString);
  if (request->notFound.IsEmpty()) request->notFound = LoadResString(kNotFoundString);
  // From here exactly one side deletes the request: the worker if its thread starts, the failure
  // branch below if not.
  IpLookupRequest* raw = request.release();
  platform::Curl();  // set up here: never on the worker (see shell/HttpUtil.h)
  // Counted before the start, so a worker that ends at once cannot take the count below zero.
  ++g_running;
  // The program's end joins it: its request gives up then.
  if (!platform::StartWorkerThread([raw] {
        IpLocationWorker(raw);
        --g_running;
      })) {
    --g_running;
    delete raw;
    return false;
  }
  return true;
}

int IpLookupsRunning() { return g_running.load(); }

bool CChatRoomWnd::LookUpIpLocation(const CString& ipText, const CString& label) {
  const CString page = m_pLobbySettings ? m_pLobbySettings->GetUrl(u"lookupip") : CString();
  if (page.IsEmpty() || m_hWnd == nullptr) return false;
  auto request = std::make_unique<IpLookupRequest>();
  request->ipText = ipText;
  request->label = label;
  request->urlTemplate = page;
  return StartIpLookup(std::move(request), m_hWnd);
}
