#include "platform/ctl/clipboard.h"

#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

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

}  // namespace

BOOL OpenClipboard(HWND owner) {
  Clipboard& c = C();
  if (c.open) return FALSE;
  c.open = true;
  c.opener = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  Clipboard& c = C();
  if (!c.open) return FALSE;
  c.open = false;
  c.opener = nullptr;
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
  return data;
}

HGLOBAL GetClipboardData(UINT format) {
  Clipboard& c = C();
  if (!c.open) return nullptr;
  auto it = c.data.find(format);
  return it == c.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) { return C().data.count(format) != 0; }

HWND GetOpenClipboardWindow() { return C().open ? C().opener : nullptr; }

namespace platform::ctl {

bool SetClipboardText(HWND owner, const std::u16string& text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  bool ok = false;
  if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t))) {
    auto* out = static_cast<char16_t*>(GlobalLock(block));
    std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    out[text.size()] = 0;
    GlobalUnlock(block);
    ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    if (!ok) GlobalFree(block);
  }
  CloseClipboard();
  return ok;
}

bool GetClipboardText(HWND owner, std::u16string* text) {
  if (!text || !OpenClipboard(owner)) return false;
  bool ok = false;
  if (HGLOBAL block = GetClipboardData(CF_UNICODETEXT)) {
    const auto* in = static_cast<const char16_t*>(GlobalLock(block));
    const size_t units = GlobalSize(block) / sizeof(char16_t);
    size_t n = 0;
    while (n < units && in[n]) ++n;  // a block without a terminator ends at its size
    text->assign(in, n);
    GlobalUnlock(block);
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
