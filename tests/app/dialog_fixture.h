// Shared pieces of the dialog tests: the default site's skin, a stand-in main window that
// records what is posted to it, clicks at client points of a window, and pixel probes of a
// window picture saved as PNG.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "app/MainWindowRecord.h"
#include "client/MainWindowHandle.h"
#include "platform/base/file.h"
#include "platform/gdi/image.h"
#include "platform/wnd/CWnd.h"
#include "platform/wnd/input.h"
#include "platform/wnd/test_harness.h"
#include "shell/BitmapPool.h"

namespace dialog_test {

inline const bool kSkinEnvironment = [] {
  setenv("PLINOVO_EXE_DIR", PLINOVO_TEST_APP_DIR, 1);
  return true;
}();

struct Posted {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool operator==(const Posted&) const = default;
};

// A top-level window that stands in for the main window (or any parent) and records the
// messages it receives in the host range and the notice numbers the tests use.
class RecordingWindow : public CWnd {
 public:
  std::vector<Posted> received;

  BOOL Make() { return CreateEx(0, nullptr, u"main", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr); }
  int Count(UINT message) const {
    int n = 0;
    for (const Posted& p : received) n += p.message == message;
    return n;
  }
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message >= 1100 && message < 0x8000) received.push_back(Posted{message, wparam, lparam});
    return CWnd::WindowProc(message, wparam, lparam);
  }
};

// Presses and releases the left button at a client point of `wnd`.
inline void ClickAt(HWND wnd, POINT client) {
  ::ClientToScreen(wnd, &client);
  platform::wnd::InjectMouse(client.x, client.y, WM_MOUSEMOVE);
  platform::wnd::InjectMouse(client.x, client.y, WM_LBUTTONDOWN);
  platform::wnd::InjectMouse(client.x, client.y, WM_LBUTTONUP);
}

// The centre of a child control in its parent's client coordinates.
inline POINT ChildCentre(HWND parent, int id) {
  RECT r{};
  ::GetWindowRect(::GetDlgItem(parent, id), &r);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ::ScreenToClient(parent, &p);
  return p;
}

// The rectangle of a child control in its parent's client coordinates.
inline RECT ChildRect(HWND parent, int id) {
  RECT r{};
  ::GetWindowRect(::GetDlgItem(parent, id), &r);
  POINT tl{r.left, r.top}, br{r.right, r.bottom};
  ::ScreenToClient(parent, &tl);
  ::ScreenToClient(parent, &br);
  return RECT{tl.x, tl.y, br.x, br.y};
}

// A window's picture, saved as PNG in the test's build folder and read back for probing.
class SavedPicture {
 public:
  SavedPicture(platform::wnd::Harness& harness, HWND hwnd, const std::string& name) {
    path_ = std::string(PLINOVO_TEST_OUTPUT_DIR) + "/" + name + ".png";
    saved_ = harness.SavePng(hwnd, path_);
    // Read back as a worker reads pictures: a whole window is more than the window thread's
    // readers take.
    std::string bytes;
    platform::gdi::DecodedPicture decoded;
    if (platform::ReadWholeFile(path_, bytes) &&
        platform::gdi::DecodePicture(bytes.data(), bytes.size(), &decoded))
      bitmap_ = platform::gdi::BitmapFromPicture(std::move(decoded));
    dc_ = CreateCompatibleDC(nullptr);
    if (bitmap_ != nullptr) old_ = SelectObject(dc_, bitmap_);
  }
  ~SavedPicture() {
    if (old_ != nullptr) SelectObject(dc_, old_);
    DeleteDC(dc_);
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
  }
  bool ok() const { return saved_ && bitmap_ != nullptr; }
  const std::string& path() const { return path_; }
  COLORREF Pixel(int x, int y) const { return GetPixel(dc_, x, y); }
  // The bounding box of the pixels inside `area` for which `is_ink` holds; empty when none.
  template <typename Pred>
  RECT InkBox(const RECT& area, Pred is_ink) const {
    RECT box{area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (is_ink(Pixel(x, y))) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    if (box.left >= box.right) return RECT{};
    return box;
  }
  // Rows of `area` holding at least one ink pixel, grouped into runs of adjacent rows.
  template <typename Pred>
  int InkLineCount(const RECT& area, Pred is_ink) const {
    int lines = 0;
    bool in_line = false;
    for (int y = area.top; y < area.bottom; ++y) {
      bool ink = false;
      for (int x = area.left; x < area.right && !ink; ++x) ink = is_ink(Pixel(x, y));
      if (ink && !in_line) ++lines;
      in_line = ink;
    }
    return lines;
  }

 private:
  std::string path_;
  bool saved_ = false;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

inline bool IsDark(COLORREF c) {
  return GetRValue(c) < 110 && GetGValue(c) < 110 && GetBValue(c) < 110;
}

// The harness, and the main window record and bitmap pool put back after each test.
class DialogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetMainWindowHandle(nullptr);
    delete Singleton<BitmapPool>::Instance();
  }
  void UseMainWindow(RecordingWindow& main) {
    ASSERT_TRUE(main.Make());
    SetMainWindowHandle(main.m_hWnd);
  }
  platform::wnd::Harness harness_;
};

}  // namespace dialog_test
