#include "tools/sitesim/gift_pictures.h"

#include <httplib.h>

#include <algorithm>
#include <vector>

#include "tools/sitesim/room_gifts.h"
#include "tools/sitesim/site_file.h"

namespace sitesim {
namespace {

constexpr int kWidth = 32;
constexpr int kHeight = 30;

enum Colour : uint8_t { kWhite, kBody, kRibbon, kShadow };

void Put16(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void PutRgb(std::string& out, int r, int g, int b) {
  out += static_cast<char>(r);
  out += static_cast<char>(g);
  out += static_cast<char>(b);
}

// The present at 32 x 30, one palette index a pixel.
std::vector<uint8_t> DrawPresent() {
  std::vector<uint8_t> pixels(kWidth * kHeight, kWhite);
  auto box = [&](int left, int top, int right, int bottom, Colour colour) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) pixels[static_cast<size_t>(y * kWidth + x)] = colour;
  };
  box(6, 11, kWidth - 4, kHeight - 1, kShadow);
  box(5, 10, kWidth - 5, kHeight - 2, kBody);
  box(3, 7, kWidth - 3, 12, kBody);
  box(kWidth / 2 - 2, 7, kWidth / 2 + 2, kHeight - 2, kRibbon);
  box(3, 9, kWidth - 3, 11, kRibbon);
  box(kWidth / 2 - 6, 3, kWidth / 2 + 6, 7, kRibbon);
  return pixels;
}

// Packs LZW codes of 3 bits (a 2-bit minimum code size) least significant bit first.
class CodeWriter {
 public:
  void Put(unsigned code) {
    bits_ |= code << count_;
    count_ += 3;
    while (count_ >= 8) {
      bytes_ += static_cast<char>(bits_ & 0xFF);
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  std::string Finish() {
    if (count_ > 0) bytes_ += static_cast<char>(bits_ & 0xFF);
    return bytes_;
  }

 private:
  std::string bytes_;
  unsigned bits_ = 0;
  int count_ = 0;
};

// The image data without compression: a clear code before every two pixels keeps the table
// from growing past the 3-bit codes, which every decoder reads the same way.
std::string ImageData(const std::vector<uint8_t>& pixels) {
  constexpr unsigned kClear = 4;
  constexpr unsigned kEnd = 5;
  CodeWriter codes;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (i % 2 == 0) codes.Put(kClear);
    codes.Put(pixels[i]);
  }
  codes.Put(kEnd);
  const std::string packed = codes.Finish();
  std::string out(1, '\x02');  // the minimum code size
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t length = std::min<size_t>(255, packed.size() - at);
    out += static_cast<char>(length);
    out += packed.substr(at, length);
  }
  out += '\0';
  return out;
}

}  // namespace

std::string GiftPictureGif(uint32_t id, GiftPictureSize size) {
  const int scale = size == GiftPictureSize::kLarge ? 2 : 1;
  const std::vector<uint8_t> small = DrawPresent();
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth * scale * kHeight * scale));
  for (int y = 0; y < kHeight * scale; ++y)
    for (int x = 0; x < kWidth * scale; ++x)
      pixels[static_cast<size_t>(y * kWidth * scale + x)] =
          small[static_cast<size_t>(y / scale * kWidth + x / scale)];
  std::string gif = "GIF89a";
  Put16(gif, kWidth * scale);
  Put16(gif, kHeight * scale);
  gif += '\x91';  // a global table of 4 colours
  gif += '\0';    // background: white
  gif += '\0';
  const int r = 60 + static_cast<int>(id * 37 % 180), g = 60 + static_cast<int>(id * 71 % 180),
            b = 60 + static_cast<int>(id * 113 % 180);
  PutRgb(gif, 255, 255, 255);
  PutRgb(gif, r, g, b);
  // The small picture's ribbon differs from the own picture's, so the two are told apart.
  if (size == GiftPictureSize::kSmall)
    PutRgb(gif, 240, 90, 90);
  else
    PutRgb(gif, 250, 210, 60);
  PutRgb(gif, r / 2, g / 2, b / 2);
  gif += '\x2C';
  Put16(gif, 0);
  Put16(gif, 0);
  Put16(gif, kWidth * scale);
  Put16(gif, kHeight * scale);
  gif += '\0';
  gif += ImageData(pixels);
  gif += '\x3B';
  return gif;
}

bool SiteNamesGift(const SiteData& data, uint32_t id) {
  if (id == kChequeProp) return true;
  for (const Gift& gift : data.gifts)
    if (gift.id == id) return true;
  return false;
}

void AddGiftPicturePages(httplib::Server& server, SiteContext& site) {
  server.Get(R"(/fileupdate/gift/(\d{1,9})([ab]?)\.gif)",
             [&site](const httplib::Request& q, httplib::Response& a) {
               const uint32_t id = static_cast<uint32_t>(std::stoul(q.matches[1].str()));
               if (!SiteNamesGift(site.data, id)) {
                 a.status = 404;
                 return;
               }
               const std::string kind = q.matches[2].str();
               const GiftPictureSize size = kind == "a"   ? GiftPictureSize::kLarge
                                            : kind == "b" ? GiftPictureSize::kSmall
                                                          : GiftPictureSize::kOwn;
               a.set_content(GiftPictureGif(id, size), "image/gif");
             });
}

}  // namespace sitesim
