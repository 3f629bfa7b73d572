#include "room/gifts/SealCatalogue.h"

#include "room/gifts/GiftCatalogue.h"
#include "shell/CXmlParse.h"

namespace {

// Reads one attribute into a text of at most `max_chars` characters (cut when longer).
CString Attribute(CXmlParse& xml, XmlNodePtr node, const char16_t* name, int max_chars) {
  std::vector<WCHAR> buffer(static_cast<size_t>(max_chars) + 1, 0);
  xml.GetAttribute(node, name, buffer.data(), max_chars + 1);
  return CString(buffer.data());
}

bool IsElement(CXmlParse& xml, XmlNodePtr node) {
  // Only elements carry attributes; GetAttribute reports false for every other kind.
  WCHAR probe[2] = {};
  return xml.GetAttribute(node, u"type", probe, 2);
}

}  // namespace

bool IsPlainFileName(const CString& name) {
  const int n = name.GetLength();
  if (n < 1 || n > 31 || name[0] == u'.') return false;
  for (int i = 0; i < n; ++i)
    if (name[i] == u'/' || name[i] == u'\\' || name[i] == u':' || name[i] < 0x20) return false;
  return true;
}

std::optional<std::vector<SealGroup>> ReadSealCatalogue(const CString& path) {
  CXmlParse xml(path, CXmlParse::kLoadFile);
  if (!xml.Load()) return std::nullopt;
  std::vector<SealGroup> groups;
  for (XmlNodePtr group = xml.SelectSingleNode(u"Seals/Seal"); group != nullptr;
       group = xml.NextSibling(group)) {
    if (!IsElement(xml, group)) continue;
    SealGroup entry;
    entry.type = Attribute(xml, group, u"type", 31);
    entry.index = Attribute(xml, group, u"index", 15);
    for (XmlNodePtr node = xml.FirstChild(group); node != nullptr; node = xml.NextSibling(node)) {
      if (!IsElement(xml, node)) continue;
      // Read past the field size so that an overlong id is refused, not cut into another id.
      const CString id = Attribute(xml, node, u"id", 31);
      const CString propid = Attribute(xml, node, u"propid", 31);
      if (!IsGiftIdText(id) || (!propid.IsEmpty() && !IsGiftIdText(propid))) continue;
      GiftItem seal;
      // The seal's own "type" replaces the group's, also when it has none.
      SetGiftText(seal.type, Attribute(xml, node, u"type", 31));
      SetGiftText(seal.name, Attribute(xml, node, u"name", 31));
      SetGiftText(seal.tip, Attribute(xml, node, u"tip", 255));
      SetGiftText(seal.id, id);
      SetGiftText(seal.propid, propid);
      const CString picture = Attribute(xml, node, u"pic", 63);
      if (IsPlainFileName(picture)) SetGiftText(seal.picture, picture);
      seal.price = GiftNumber32(Attribute(xml, node, u"value", 15));
      entry.seals.push_back(seal);
    }
    groups.push_back(std::move(entry));
  }
  return groups;
}
