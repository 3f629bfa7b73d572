// facegen: writes the default site's emoticon folder. Usage: facegen <plain face.xml> <folder>
// The plain catalogue is stored enciphered as <folder>/face.xml (the form the client reads),
// every picture it names ("pic") is drawn as a small face into <folder>, and the emoticon
// picker's page pictures of the groups ("face<group><page>.bmp") beside them.
// Exit status 0 when every file was written.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "shell/CCryptIniFile.h"
#include "tools/skingen/BmpWriter.h"
#include "tools/skingen/GifWriter.h"

namespace {

constexpr int kSide = 24;
constexpr int kCell = 30;
constexpr int kColumns = 11;
constexpr int kRows = 6;
constexpr size_t kPerPage = kColumns * kRows;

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

// A round face whose colour and mouth vary with `n`, drawn at (x, y) on what is there.
void PaintFace(HDC dc, int x, int y, int n) {
  static const COLORREF kColours[] = {RGB(255, 210, 40), RGB(255, 160, 60), RGB(120, 200, 255),
                                      RGB(150, 230, 120), RGB(255, 140, 180)};
  HBRUSH skin = CreateSolidBrush(kColours[n % 5]);
  HPEN outline = CreatePen(PS_SOLID, 1, RGB(90, 60, 0));
  HGDIOBJ old_brush = SelectObject(dc, skin);
  HGDIOBJ old_pen = SelectObject(dc, outline);
  Ellipse(dc, x + 1, y + 1, x + kSide - 1, y + kSide - 1);
  HBRUSH dark = CreateSolidBrush(RGB(60, 40, 0));
  SelectObject(dc, dark);
  Ellipse(dc, x + 7, y + 7, x + 10, y + 11);
  Ellipse(dc, x + 14, y + 7, x + 17, y + 11);
  const int mouth = 2 + n % 4;
  Ellipse(dc, x + 8, y + 14, x + 16, y + 14 + mouth);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(dark);
  DeleteObject(outline);
  DeleteObject(skin);
}

// One face alone; magenta around it is transparent.
bool DrawFace(int n, const std::string& path) {
  HBITMAP bitmap = CreateBitmap(kSide, kSide, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  const RECT all = {0, 0, kSide, kSide};
  FillRect(dc, &all, magenta);
  PaintFace(dc, 0, 0, n);
  SelectObject(dc, old_bitmap);
  DeleteObject(magenta);
  DeleteDC(dc);
  const bool written = skingen::WriteGif(bitmap, 1, 0, path);
  DeleteObject(bitmap);
  return written;
}

// The emoticon picker's page pictures: for the g-th group in the order the client keys them
// (by name, the first group of a name kept) and its p-th page of 11 x 6 faces,
// "face<g><p>.bmp", g from 1 and p from 0, on white with a light grid.
struct Group {
  std::u16string name;
  std::vector<int> faces;  // numbers of the faces' pictures, in file order
};

bool DrawPage(const std::vector<int>& faces, size_t first, const std::string& path) {
  HBITMAP bitmap = CreateBitmap(kColumns * kCell, kRows * kCell, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  const RECT all = {0, 0, kColumns * kCell, kRows * kCell};
  FillRect(dc, &all, white);
  HBRUSH grid = CreateSolidBrush(RGB(223, 230, 246));
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const RECT cell = {c * kCell, r * kCell, (c + 1) * kCell, (r + 1) * kCell};
      FrameRect(dc, &cell, grid);
      const size_t at = first + static_cast<size_t>(r * kColumns + c);
      if (at < faces.size())
        PaintFace(dc, c * kCell + (kCell - kSide) / 2, r * kCell + (kCell - kSide) / 2, faces[at]);
    }
  }
  SelectObject(dc, old_bitmap);
  DeleteObject(grid);
  DeleteObject(white);
  DeleteDC(dc);
  const bool written = skingen::WriteBmp(bitmap, path);
  DeleteObject(bitmap);
  return written;
}

std::vector<Group> CollectGroups(xmlNode* root) {
  std::vector<Group> groups;
  int picture = 0;
  for (xmlNode* node = root != nullptr ? root->children : nullptr; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    Group group;
    if (xmlChar* name = xmlGetProp(node, BAD_CAST "name")) {
      group.name = platform::Utf8ToUtf16(reinterpret_cast<const char*>(name));
      xmlFree(name);
    }
    for (xmlNode* face = node->children; face != nullptr; face = face->next) {
      if (face->type != XML_ELEMENT_NODE) continue;
      if (xmlChar* pic = xmlGetProp(face, BAD_CAST "pic")) {
        group.faces.push_back(picture++);
        xmlFree(pic);
      }
    }
    const bool known = std::any_of(groups.begin(), groups.end(),
                                   [&](const Group& g) { return g.name == group.name; });
    if (!known) groups.push_back(std::move(group));
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& a, const Group& b) { return a.name < b.name; });
  return groups;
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
  const std::vector<Group> groups = CollectGroups(xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);

  const std::filesystem::path folder(argv[2]);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  int failures = 0;
  const std::optional<std::string> cipher = CCryptIniFile::Encrypt(text);
  std::ofstream out(folder / "face.xml", std::ios::binary | std::ios::trunc);
  if (cipher) out << *cipher;
  if (!cipher || !out.flush()) {
    std::fprintf(stderr, "facegen: cannot write face.xml\n");
    ++failures;
  }
  for (size_t i = 0; i < pictures.size(); ++i) {
    const std::filesystem::path name = std::filesystem::path(pictures[i]).filename();
    if (name.empty() || !DrawFace(static_cast<int>(i), (folder / name).string())) {
      std::fprintf(stderr, "facegen: cannot write %s\n", pictures[i].c_str());
      ++failures;
    }
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    const size_t count = groups[g].faces.size();
    const size_t pages = count == 0 ? 1 : (count + kPerPage - 1) / kPerPage;
    for (size_t p = 0; p < pages; ++p) {
      const std::string name = "face" + std::to_string(g + 1) + std::to_string(p) + ".bmp";
      if (!DrawPage(groups[g].faces, p * kPerPage, (folder / name).string())) {
        std::fprintf(stderr, "facegen: cannot write %s\n", name.c_str());
        ++failures;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
