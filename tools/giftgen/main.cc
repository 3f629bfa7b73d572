// giftgen: draws a grid picture "<id>.bmp" and the same picture as "<id>.gif" (the one chat
// lines show) for every item of a gift catalogue ("gift.xml") into the given folder. For a seal
// catalogue ("seal.xml", root <Seals>) it also draws each seal's stamp "<id>_a.png", the picture
// a stamped member carries in the member list and in the room's line. Only ids of decimal
// digits become file names.
//
// Usage: giftgen <gift.xml> <output folder>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/base/codepage.h"
#include "platform/gdi/gdi.h"
#include "tools/skingen/BmpWriter.h"
#include "tools/skingen/GifWriter.h"
#include "tools/skingen/SealPicture.h"

namespace {

constexpr int kWidth = 32;
constexpr int kHeight = 30;

bool IsDigits(const std::string& text) {
  if (text.empty() || text.size() > 15) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

void Box(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  const RECT rect = {left, top, right, bottom};
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// A wrapped present whose colours follow the id, on white (the grid's transparent colour).
bool DrawGift(unsigned long id, const std::string& path_without_type) {
  HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  Box(dc, 0, 0, kWidth, kHeight, RGB(255, 255, 255));
  const COLORREF body = RGB(60 + (id * 37) % 180, 60 + (id * 71) % 180, 60 + (id * 113) % 180);
  const COLORREF ribbon = RGB(250, 210, 60);
  Box(dc, 5, 10, kWidth - 5, kHeight - 2, body);
  Box(dc, 3, 7, kWidth - 3, 12, body);
  Box(dc, kWidth / 2 - 2, 7, kWidth / 2 + 2, kHeight - 2, ribbon);
  Box(dc, 3, 9, kWidth - 3, 11, ribbon);
  Box(dc, kWidth / 2 - 6, 3, kWidth / 2 + 6, 7, ribbon);
  SelectObject(dc, old_bitmap);
  DeleteDC(dc);
  const bool written = skingen::WriteBmp(bitmap, path_without_type + ".bmp") &&
                       skingen::WriteGif(bitmap, 1, 0, path_without_type + ".gif");
  DeleteObject(bitmap);
  return written;
}

std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: giftgen <gift.xml> <output folder>\n");
    return 2;
  }
  xmlDoc* doc = xmlReadFile(argv[1], nullptr, XML_PARSE_NONET);
  if (doc == nullptr) {
    std::fprintf(stderr, "giftgen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::filesystem::create_directories(argv[2]);
  xmlNode* root = xmlDocGetRootElement(doc);
  const bool seals = root != nullptr && xmlStrcmp(root->name, BAD_CAST "Seals") == 0;
  int failures = 0;
  for (xmlNode* group = root != nullptr ? root->children : nullptr; group != nullptr;
       group = group->next) {
    if (group->type != XML_ELEMENT_NODE) continue;
    for (xmlNode* item = group->children; item != nullptr; item = item->next) {
      if (item->type != XML_ELEMENT_NODE) continue;
      const std::string id = Attribute(item, "id");
      if (!IsDigits(id)) continue;
      if (!DrawGift(std::stoul(id), std::string(argv[2]) + "/" + id)) ++failures;
      if (seals && !skingen::WriteSealPicture(platform::Utf8ToUtf16(Attribute(item, "name")),
                                              std::string(argv[2]) + "/" + id + "_a.png"))
        ++failures;
    }
  }
  xmlFreeDoc(doc);
  return failures == 0 ? 0 : 1;
}
