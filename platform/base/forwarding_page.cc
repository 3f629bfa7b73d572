#include "platform/base/forwarding_page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/runtime_dir.h"
#include "platform/base/tick_clock.h"

namespace platform {

namespace {

// The pages this process wrote, with the tick they were written at; the last ones are removed
// when the process ends.
class WrittenPages {
 public:
  ~WrittenPages() { Remove(UINT64_MAX, true); }

  void Add(std::string path, uint64_t at) {
    std::lock_guard<std::mutex> lock(lock_);
    pages_.emplace_back(std::move(path), at);
  }
  void Remove(uint64_t now, bool all) {
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<std::pair<std::string, uint64_t>> kept;
    for (auto& page : pages_) {
      if (all || now - page.second >= kForwardingPageLifetimeMs)
        ::unlink(page.first.c_str());
      else
        kept.push_back(std::move(page));
    }
    pages_.swap(kept);
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<std::string, uint64_t>> pages_;
};

WrittenPages& Pages() {
  static WrittenPages pages;
  return pages;
}

bool HasPrefixNoCase(const std::string& text, const char* prefix) {
  for (size_t i = 0; prefix[i] != 0; ++i) {
    if (i >= text.size()) return false;
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The address as an attribute value and as a script string: nothing in it can end either.
std::string Escaped(const std::string& url) {
  std::string out;
  for (char c : url) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\\': out += "&#92;"; break;
      default: out += c;
    }
  }
  return out;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string WriteForwardingPage(const std::string& url) {
  if (!HasPrefixNoCase(url, "http://") && !HasPrefixNoCase(url, "https://")) return "";
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return "";
  RemoveForwardingPages();
  const std::string folder = RuntimeDir();
  if (folder.empty()) return "";
  std::string path = folder + "/open-XXXXXX.html";
  // mkstemps makes the file owner-only under a name nobody else chose.
  const int fd = ::mkstemps(path.data(), 5);
  if (fd < 0) return "";
  const std::string target = Escaped(url);
  const std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
      "<meta name=\"referrer\" content=\"no-referrer\">"
      "<meta http-equiv=\"refresh\" content=\"0;url=" + target + "\"></head>"
      "<body><a href=\"" + target + "\">&#8594;</a></body></html>\n";
  const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, page);
  ::close(fd);
  if (!written) {
    ::unlink(path.c_str());
    return "";
  }
  Pages().Add(path, GetTickCount64());
  return path;
}

void RemoveForwardingPages(bool all) { Pages().Remove(GetTickCount64(), all); }

}  // namespace platform
