// A small program the hand-over tests start, in one of two roles:
//
//   peer_probe serve <caption>       runs an application whose main window has that caption;
//                                    prints "ready", then one line per WM_COPYDATA received:
//                                    "copy <dwData> <cbData> <wParam> <terminated> <text>"
//                                    and answers 1000 + cbData. Ends when stdin reaches EOF,
//                                    printing "ended" once it has stopped listening.
//   peer_probe send <caption> <text> finds the window by caption, sends the text (with its
//                                    terminator) as WM_COPYDATA with dwData 77, and prints
//                                    "result <value>" or "missing".
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/wnd/CWinApp.h"
#include "platform/wnd/wnd.h"

namespace {

std::atomic<HWND> g_main{nullptr};

LRESULT ProbeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
    const auto* units = static_cast<const char16_t*>(cds->lpData);
    std::u16string text;
    for (size_t i = 0; units && i < cds->cbData / 2 && units[i]; ++i) text += units[i];
    const auto* bytes = static_cast<const unsigned char*>(cds->lpData);
    const bool terminated = bytes && bytes[cds->cbData] == 0 && bytes[cds->cbData + 1] == 0;
    std::printf("copy %llu %u %llu %d %s\n", static_cast<unsigned long long>(cds->dwData),
                cds->cbData, static_cast<unsigned long long>(w), terminated ? 1 : 0,
                platform::Utf16ToUtf8(text).c_str());
    std::fflush(stdout);
    return 1000 + cds->cbData;
  }
  if (m == WM_CLOSE) {
    DestroyWindow(h);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

class ProbeApp : public CWinApp {
 public:
  explicit ProbeApp(std::u16string caption) : caption_(std::move(caption)) {}
  BOOL InitInstance() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ProbeProc;
    wc.lpszClassName = u"PeerProbe";
    RegisterClassExW(&wc);
    g_main = CreateWindowExW(0, u"PeerProbe", caption_.c_str(), WS_POPUP, 0, 0, 100, 100, nullptr,
                             nullptr, nullptr, nullptr);
    // An owned window with the same caption must never be the one peers find.
    CreateWindowExW(0, u"PeerProbe", caption_.c_str(), WS_POPUP, 0, 0, 10, 10, g_main, nullptr,
                    nullptr, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    return g_main != nullptr;
  }

 private:
  std::u16string caption_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  const std::u16string caption = platform::Utf8ToUtf16(std::string_view(argv[2]));
  if (mode == "serve") {
    ProbeApp app(caption);
    std::thread([] {
      char buffer[64];
      while (read(0, buffer, sizeof buffer) > 0) {
      }
      // Posting is the one call other threads may make; the window closes on the UI thread.
      while (!g_main) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      PostMessageW(g_main, WM_CLOSE, 0, 0);
    }).detach();
    const int code = AfxWinMain(app, argc, argv);
    std::printf("ended\n");  // it listens no more
    std::fflush(stdout);
    return code;
  }
  if (mode == "send" && argc >= 4) {
    HWND peer = FindWindowW(nullptr, caption.c_str());
    if (!peer) {
      std::printf("missing\n");
      return 0;
    }
    std::u16string text = platform::Utf8ToUtf16(std::string_view(argv[3]));
    COPYDATASTRUCT cds{77, static_cast<DWORD>((text.size() + 1) * 2), text.data()};
    const LRESULT r = SendMessageW(peer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    std::printf("result %lld\n", static_cast<long long>(r));
    return 0;
  }
  return 2;
}
