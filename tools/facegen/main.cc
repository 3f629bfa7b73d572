// facegen: writes the default site's emoticon folder. Usage: facegen <plain face.xml> <folder>
// The plain catalogue is stored enciphered as <folder>/face.xml (the form the client reads), and
// every picture it names ("pic") is drawn as a small face into <folder>.
// Exit status 0 when every file was written.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/CCryptIniFile.h"
#include "tools/skingen/GifWriter.h"

namespace {

constexpr int kSide = 24;

// The "pic" values of every element, in document order.
void CollectPictures(xmlNode* node, std::vector<std::string>* pictures) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (xmlChar* pic = xmlGetProp(node, BAD_CAST "pic")) {
      pictures->emplace_back(reinterpret_cast<const char*>(pic));
      xmlFree(pic);
    }
    CollectPictures(node->children, pictures);
  }
}

// A round face whose colour and mouth vary with `n`; magenta around it is transparent.
bool DrawFace(int n, const std::string& path) {
  static const COLORREF kColours[] = {RGB(255, 210, 40), RGB(255, 160, 60), RGB(120, 200, 255),
                                      RGB(150, 230, 120), RGB(255, 140, 180)};
  HBITMAP bitmap = CreateBitmap(kSide, kSide, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  const RECT all = {0, 0, kSide, kSide};
  FillRect(dc, &all, magenta);
  HBRUSH skin = CreateSolidBrush(kColours[n % 5]);
  HPEN outline = CreatePen(PS_SOLID, 1, RGB(90, 60, 0));
  HGDIOBJ old_brush = SelectObject(dc, skin);
  HGDIOBJ old_pen = SelectObject(dc, outline);
  Ellipse(dc, 1, 1, kSide - 1, kSide - 1);
  HBRUSH dark = CreateSolidBrush(RGB(60, 40, 0));
  SelectObject(dc, dark);
  Ellipse(dc, 7, 7, 10, 11);
  Ellipse(dc, 14, 7, 17, 11);
  const int mouth = 2 + n % 4;
  Ellipse(dc, 8, 14, 16, 14 + mouth);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_bitmap);
  DeleteObject(dark);
  DeleteObject(outline);
  DeleteObject(skin);
  DeleteObject(magenta);
  DeleteDC(dc);
  const bool written = skingen::WriteGif(bitmap, 1, 0, path);
  DeleteObject(bitmap);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <plain face.xml> <folder>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream plain;
  plain << in.rdbuf();
  const std::string text = plain.str();
  xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "face.xml", nullptr,
                              XML_PARSE_NONET);
  if (doc == nullptr) {
    std::fprintf(stderr, "facegen: %s is not XML\n", argv[1]);
    return 1;
  }
  std::vector<std::string> pictures;
  CollectPictures(xmlDocGetRootElement(doc), &pictures);
  xmlFreeDoc(doc);

  const std::filesystem::path folder(argv[2]);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  int failures = 0;
  std::ofstream out(folder / "face.xml", std::ios::binary | std::ios::trunc);
  out << CCryptIniFile::Encrypt(text);
  if (!out.flush()) ++failures;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const std::filesystem::path name = std::filesystem::path(pictures[i]).filename();
    if (name.empty() || !DrawFace(static_cast<int>(i), (folder / name).string())) {
      std::fprintf(stderr, "facegen: cannot write %s\n", pictures[i].c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
