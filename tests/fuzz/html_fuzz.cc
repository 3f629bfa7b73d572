// Fuzz target over the HTML reader: the input is a page (UTF-8 or anything else) read the two
// ways the views read HTML. As a page: written whole, closed and laid out at a view's width,
// then at a narrower one, its text, links and hit tests asked for. As a log: each line written
// as a chat line is, laid out a bounded slice at a time as the view does between messages, and
// the older half of the lines dropped again. Pictures are never fetched: a stand-in source gives
// each picture a size from its name (or none, as a picture still loading). Built as a libFuzzer
// target with clang, and with any compiler as the replay program of the seed corpus.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ctl/html/HtmlDocument.h"
#include "platform/ctl/html/HtmlLayout.h"
#include "platform/ctl/html/html_selection.h"

namespace {

namespace html = platform::ctl::html;

// Sizes by the picture's name: a quarter of the names are still loading, the rest from 1 px to
// the largest side a picture may have.
class NamedSizes : public html::ImageSource {
 public:
  HBITMAP FindImage(const std::string&, const html::ImageFit&, SIZE*) override { return nullptr; }
  bool ImageSize(const std::string& src, const html::ImageFit&, SIZE* size) override {
    const size_t h = std::hash<std::string>{}(src);
    if (h % 4 == 0) return false;
    size->cx = static_cast<LONG>(1 + (h >> 8) % 8192);
    size->cy = static_cast<LONG>(1 + (h >> 24) % 8192);
    return true;
  }
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "html fuzz: %s\n", what);
  std::abort();
}

void CheckLayout(const html::HtmlLayout& layout) {
  if (layout.height() < 0) Fail("negative height");
  int top = 0;
  for (size_t b = 0; b < layout.block_count(); ++b) {
    if (layout.block_top(b) < top) Fail("blocks out of order");
    top = layout.block_top(b);
  }
}

void AskAbout(html::HtmlLayout& layout, int width) {
  CheckLayout(layout);
  (void)html::TextBetween(layout, html::DocumentStart(), html::DocumentEnd(layout));
  (void)layout.Links();
  for (POINT p : {POINT{0, 0}, POINT{width / 2, layout.height() / 2},
                  POINT{width - 1, layout.height() - 1}}) {
    (void)layout.HitTest(p);
    const html::TextPoint at = html::TextPointAt(layout, p);
    html::TextPoint from, to;
    html::WordAround(layout, at, &from, &to);
  }
}

void ReadAsPage(std::string_view page) {
  NamedSizes pictures;
  html::HtmlDocument doc;
  doc.Write(page);
  doc.Close();
  html::HtmlLayout layout(&pictures);
  layout.Update(doc, 600);
  AskAbout(layout, 600);
  layout.Update(doc, 97);
  AskAbout(layout, 97);
}

void ReadAsLog(std::string_view text) {
  NamedSizes pictures;
  html::HtmlDocument doc;
  html::HtmlLayout layout(&pictures);
  std::vector<std::optional<html::HtmlDocument::Cut>> starts;
  const auto lay_out = [&] {
    // A slice of new words at a time, as the view lays out between messages.
    for (int slice = 0; slice < 1000 && !layout.UpdateSome(doc, 300, 64); ++slice) {
    }
    layout.Update(doc, 300);
  };
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    starts.push_back(doc.EndCut());
    doc.Write(line);
    lay_out();
  }
  // The older half of the lines dropped, where both its ends are cuts.
  const size_t half = starts.size() / 2;
  if (half > 0 && starts.front() && starts[half]) {
    doc.RemoveBetween(*starts.front(), *starts[half]);
    layout.RemoveChildren(starts.front()->children, starts[half]->children);
    lay_out();
  }
  doc.Close();
  lay_out();
  AskAbout(layout, 300);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ReadAsPage(text);
  ReadAsLog(text);
  return 0;
}
