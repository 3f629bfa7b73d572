/*
 * Loads the avatar groups of an XML file into a map keyed by group type and finds a picture text
 * by its number. Load empties the table before reading, so groups of an earlier file never mix
 * with the new ones.
 */
#include "client/HeadImageTable.h"

#include <vector>

#include "client/UserId.h"
#include "shell/CXmlParse.h"

namespace {

// Attribute values up to 51,200 bytes: the buffer is sized in characters.
constexpr int kAttributeChars = 51200 / static_cast<int>(sizeof(WCHAR));
// Bounds the walk over a damaged or hostile file.
constexpr int kMaxGroups = 100000;

CString Attribute(CXmlParse& xml, XmlNodePtr node, const CString& name) {
  std::vector<WCHAR> buffer(kAttributeChars, 0);
  if (!xml.GetAttribute(node, name, buffer.data(), kAttributeChars)) return CString();
  return CString(buffer.data());
}

}  // namespace

bool HeadImageTable::Load(const CString& path) {
  groups_.clear();
  CXmlParse xml(path, CXmlParse::kLoadFile);
  if (!xml.Load()) return false;
  // XPath positions start at 1; the first position without a group ends the walk.
  for (int i = 1; i <= kMaxGroups; ++i) {
    CString xpath;
    xpath.Format(u"/ImageHeaders/ImageHeader[%d]", i);
    XmlNodePtr group = xml.SelectSingleNode(xpath);
    if (!group) break;
    const int type = static_cast<int>(ParseUserId(Attribute(xml, group, u"type")));
    // Checked before operator[] creates the entry. A group without pictures still claims its type.
    if (groups_.count(type)) continue;
    std::vector<CString>& pictures = groups_[type];
    for (XmlNodePtr child = xml.FirstChild(group); child; child = xml.NextSibling(child)) {
      const CString pic = Attribute(xml, child, u"pic");
      if (!pic.IsEmpty()) pictures.push_back(pic);
    }
  }
  return true;
}

CString HeadImageTable::FindPicture(int number) const {
  for (const auto& [type, pictures] : groups_) {
    for (const CString& pic : pictures) {
      // Numbers are compared, but the stored text is returned.
      if (ParseUserId(pic) == number) return pic;
    }
  }
  return CString();
}
