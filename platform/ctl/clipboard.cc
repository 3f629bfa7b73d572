#include "platform/ctl/clipboard.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "platform/wnd/desktop_clipboard.h"

struct GlobalBlock__ {
  std::vector<unsigned char> bytes;
  int locks = 0;
};

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
  if (bytes == 0) return nullptr;
  auto* block = new (std::nothrow) GlobalBlock__;
  if (!block) return nullptr;
  try {
    block->bytes.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    delete block;
    return nullptr;
  }
  return block;
}

void* GlobalLock(HGLOBAL block) {
  if (!block) return nullptr;
  ++block->locks;
  return block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL block) {
  if (!block || block->locks == 0) return FALSE;
  return --block->locks > 0;
}

size_t GlobalSize(HGLOBAL block) { return block ? block->bytes.size() : 0; }

HGLOBAL GlobalFree(HGLOBAL block) {
  delete block;
  return nullptr;
}

namespace {

struct Clipboard {
  bool open = false;
  HWND opener = nullptr;
  bool text_set = false;  // text was put here while open: it goes to the desktop at the close
  // What the desktop's clipboard gave when the clipboard was last opened.
  platform::wnd::DesktopText desktop = platform::wnd::DesktopText::kNone;
  std::map<UINT, HGLOBAL> data;

  void Clear() {
    for (auto& [format, block] : data) GlobalFree(block);
    data.clear();
  }
};

Clipboard& C() {
  static auto* clipboard = new Clipboard;
  return *clipboard;
}

HGLOBAL TextBlock(const std::u16string& text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  if (!block) return nullptr;
  auto* out = static_cast<char16_t*>(GlobalLock(block));
  std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
  out[text.size()] = 0;
  GlobalUnlock(block);
  return block;
}

// The block's text, at most `max_units` of it.
std::u16string BlockText(HGLOBAL block, size_t max_units = SIZE_MAX) {
  const auto* in = static_cast<const char16_t*>(GlobalLock(block));
  const size_t units = std::min(GlobalSize(block) / sizeof(char16_t), max_units);
  size_t n = 0;
  while (n < units && in[n]) ++n;  // a block without a terminator ends at its size
  std::u16string text(in, n);
  GlobalUnlock(block);
  return text;
}

// What another program copied since replaces the text kept here. When another program holds
// the clipboard, the text kept here is not what the person copied last either: it goes, and
// the open remembers why for a paste to tell (or to ask for that program's text).
void TakeDesktopText(Clipboard& c) {
  std::u16string desktop;
  c.desktop = platform::wnd::GetDesktopClipboardText(&desktop);
  if (c.desktop == platform::wnd::DesktopText::kNone) return;
  if (c.desktop != platform::wnd::DesktopText::kText) {
    c.Clear();
    return;
  }
  auto it = c.data.find(CF_UNICODETEXT);
  if (it != c.data.end() && BlockText(it->second) == desktop) return;
  HGLOBAL block = TextBlock(desktop);
  if (!block) return;
  c.Clear();
  c.data[CF_UNICODETEXT] = block;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
  Clipboard& c = C();
  if (c.open) return FALSE;
  c.open = true;
  c.opener = owner;
  c.text_set = false;
  TakeDesktopText(c);
  return TRUE;
}

BOOL CloseClipboard() {
  Clipboard& c = C();
  if (!c.open) return FALSE;
  c.open = false;
  c.opener = nullptr;
  if (c.text_set) {
    c.text_set = false;
    auto it = c.data.find(CF_UNICODETEXT);
    if (it != c.data.end()) platform::wnd::PutDesktopClipboardText(BlockText(it->second));
  }
  return TRUE;
}

BOOL EmptyClipboard() {
  Clipboard& c = C();
  if (!c.open) return FALSE;
  c.Clear();
  return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL data) {
  Clipboard& c = C();
  if (!c.open || !data) return nullptr;
  auto it = c.data.find(format);
  if (it != c.data.end()) {
    if (it->second == data) return data;
    GlobalFree(it->second);
  }
  c.data[format] = data;
  if (format == CF_UNICODETEXT) c.text_set = true;
  return data;
}

HGLOBAL GetClipboardData(UINT format) {
  Clipboard& c = C();
  if (!c.open) return nullptr;
  auto it = c.data.find(format);
  return it == c.data.end() ? nullptr : it->second;
}

// Text another program holds is available too: opening the clipboard takes it (or tells why
// it could not).
BOOL IsClipboardFormatAvailable(UINT format) {
  return C().data.count(format) != 0 ||
         (format == CF_UNICODETEXT && platform::wnd::DesktopClipboardMayHaveText());
}

HWND GetOpenClipboardWindow() { return C().open ? C().opener : nullptr; }

namespace platform::ctl {

bool SetClipboardText(HWND owner, const std::u16string& text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  bool ok = false;
  if (HGLOBAL block = TextBlock(text)) {
    ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    if (!ok) GlobalFree(block);
  }
  CloseClipboard();
  return ok;
}

bool GetClipboardText(HWND owner, std::u16string* text, platform::wnd::DesktopText* desktop,
                      size_t max_units) {
  if (desktop) *desktop = platform::wnd::DesktopText::kNone;
  if (!text || !OpenClipboard(owner)) return false;
  if (desktop) *desktop = C().desktop;
  bool ok = false;
  if (HGLOBAL block = GetClipboardData(CF_UNICODETEXT)) {
    *text = BlockText(block, max_units);
    ok = true;
  }
  CloseClipboard();
  return ok;
}

void ResetClipboardForTests() {
  Clipboard& c = C();
  c.Clear();
  c.open = false;
  c.opener = nullptr;
}

}  // namespace platform::ctl
