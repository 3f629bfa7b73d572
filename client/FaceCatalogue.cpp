/*
 * Turns the enciphered face.xml of a folder into a map from group name to faces. ReadFaceCatalogue
 * deciphers the file into a UTF-8 buffer, converts it to UTF-16 and passes it to
 * ParseFaceCatalogue. That fills a local map and swaps it into the caller's only after the whole
 * walk, so a false return leaves the caller's map as it was.
 */
#include "client/FaceCatalogue.h"

#include <libxml/tree.h>

#include <algorithm>
#include <string>

#include "platform/base/codepage.h"
#include "shell/CCryptIniFile.h"
#include "shell/CXmlParse.h"
#include "shell/FileUtil.h"
#include "shell/TextUtil.h"

namespace {

constexpr int kAttributeBuffer = 256;
constexpr int kShortText = 63;
constexpr int kPathText = 255;

CString Attribute(CXmlParse& xml, XmlNodePtr node, const char16_t* name) {
  WCHAR buffer[kAttributeBuffer] = {};
  if (!xml.GetAttribute(node, name, buffer, kAttributeBuffer)) return CString();
  return CString(buffer);
}

int32_t ReadNumber(const CString& text) {
  return ParseLeadingInt(std::u16string_view(text.GetString(), text.GetLength()));
}

bool IsElement(XmlNodePtr node) { return node != nullptr && node->type == XML_ELEMENT_NODE; }

}  // namespace

CString CutFaceText(const CString& text, int limit) {
  int count = std::min(text.GetLength(), std::max(limit, 0));
  // Steps back only when the text is really cut: with limit 63 and a high surrogate at index 62
  // the result has 62 units.
  if (count > 0 && count < text.GetLength() && text[count - 1] >= 0xD800 &&
      text[count - 1] <= 0xDBFF)
    --count;
  return text.Left(count);
}

bool ParseFaceCatalogue(const CString& text, const CString& folder, FaceCatalogue* faces) {
  if (text.IsEmpty()) return false;
  CXmlParse xml(text, CXmlParse::kParseText);
  if (!xml.Load()) return false;
  FaceCatalogue built;
  XmlNodePtr root = xml.SelectSingleNode(u"Faces");
  for (XmlNodePtr group = xml.FirstChild(root); group != nullptr; group = xml.NextSibling(group)) {
    // The walk also yields the text nodes between elements, so the node type is checked before the
    // name.
    if (!IsElement(group) || xmlStrcmp(group->name, BAD_CAST "Face") != 0) continue;
    const CString name = Attribute(xml, group, u"name");
    const int32_t type = ReadNumber(Attribute(xml, group, u"type"));
    std::vector<FaceItem> items;
    for (XmlNodePtr entry = xml.FirstChild(group); entry != nullptr;
         entry = xml.NextSibling(entry)) {
      if (!IsElement(entry)) continue;
      FaceItem item;
      item.name = CutFaceText(name, kShortText);
      item.pic = CutFaceText(Attribute(xml, entry, u"pic"), kShortText);
      item.tip = CutFaceText(Attribute(xml, entry, u"tip"), kShortText);
      item.index = ReadNumber(Attribute(xml, entry, u"index"));
      item.type = type;
      // Built from the cut picture name and cut again, so FileExists tests exactly the path the
      // item carries.
      item.path = CutFaceText(folder + u"\\" + item.pic, kPathText);
      if (FileExists(item.path)) items.push_back(std::move(item));
    }
    // The key is the uncut group name, while item.name holds at most 63 units.
    built.emplace(name, std::move(items));  // the first group of a name stays
  }
  faces->swap(built);
  return true;
}

bool ReadFaceCatalogue(const CString& folder, FaceCatalogue* faces) {
  const CStringA path = ToAnsiString(folder + u"\\face.xml");
  CCryptIniFile file;
  if (file.Load(CCryptIniFile::kRawText, path.GetString()) == 0) return false;
  // The extra zero byte leaves room for a terminator behind a text of the largest size.
  std::string plain(CCryptIniFile::kMaxTextSize + 1, '\0');
  if (!file.GetText(plain.data(), plain.size())) return false;
  plain.resize(plain.find('\0'));
  return ParseFaceCatalogue(CString(platform::Utf8ToUtf16(plain)), folder, faces);
}
