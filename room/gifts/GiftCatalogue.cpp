/*
 * Reads a gift XML file into groups of fixed-size records in a single pass over the parsed tree.
 * Each group element supplies a caption and a fallback index, and its child elements become items
 * once their ids pass the digit check. Texts are cut when read and again when copied into a
 * record, while numbers go through a saturating 64-bit parser whose result the 32-bit one narrows.
 */
#include "room/gifts/GiftCatalogue.h"

#include <limits>

#include "shell/CXmlParse.h"

namespace {

// Reads one attribute into a text of at most `max_chars` characters (cut when longer).
CString Attribute(CXmlParse& xml, XmlNodePtr node, const char16_t* name, int max_chars) {
  // One unit more than asked leaves room for the terminator, and the zero fill makes an unwritten
  // buffer read as empty.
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

bool IsGiftIdText(const CString& text) {
  const int n = text.GetLength();
  if (n < 1 || n > 15) return false;
  for (int i = 0; i < n; ++i)
    if (text[i] < u'0' || text[i] > u'9') return false;
  return true;
}

int64_t GiftNumber64(const CString& text) {
  const int n = text.GetLength();
  int i = 0;
  while (i < n && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' ||
                   text[i] == u'\v' || text[i] == u'\f'))
    ++i;
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  bool saturated = false;
  for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    const int digit = text[i] - u'0';
    if (saturated) continue;
    // Tested before multiplying because signed overflow is undefined. With value at
    // 922337203685477580, digit 7 gives a limit of that same number and fits, while 8 gives one
    // less and saturates.
    if (value > (kMax - digit) / 10) {
      saturated = true;
      continue;
    }
    value = value * 10 + digit;
  }
  // The exact int64 minimum also lands here, since its magnitude exceeds kMax by one, and still
  // comes out right.
  if (saturated) return negative ? std::numeric_limits<int64_t>::min() : kMax;
  return negative ? -value : value;
}

int32_t GiftNumber32(const CString& text) {
  const int64_t value = GiftNumber64(text);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

std::optional<std::vector<GiftGroup>> ReadGiftCatalogue(const CString& path) {
  CXmlParse xml(path, CXmlParse::kLoadFile);
  if (!xml.Load()) return std::nullopt;
  std::vector<GiftGroup> groups;
  for (XmlNodePtr group = xml.SelectSingleNode(u"Gifts/Gift"); group != nullptr;
       group = xml.NextSibling(group)) {
    if (!IsElement(xml, group)) continue;
    GiftGroup entry;
    entry.type = Attribute(xml, group, u"type", 31);
    entry.index = Attribute(xml, group, u"index", 15);
    const int32_t group_index = GiftNumber32(entry.index);
    for (XmlNodePtr node = xml.FirstChild(group); node != nullptr; node = xml.NextSibling(node)) {
      if (!IsElement(xml, node)) continue;
      // Read past the field size so that an overlong id is refused, not cut into another id.
      const CString id = Attribute(xml, node, u"id", 31);
      CString propid = Attribute(xml, node, u"propid", 31);
      if (!IsGiftIdText(id) || (!propid.IsEmpty() && !IsGiftIdText(propid))) continue;
      if (propid.IsEmpty()) propid = id;
      GiftItem item;
      SetGiftText(item.type, entry.type);
      SetGiftText(item.name, Attribute(xml, node, u"name", 31));
      SetGiftText(item.unit, Attribute(xml, node, u"unit", 31));
      SetGiftText(item.id, id);
      SetGiftText(item.propid, propid);
      SetGiftText(item.flash, Attribute(xml, node, u"flash", 255));
      SetGiftText(item.tip, Attribute(xml, node, u"tip", 255));
      item.price = GiftNumber32(Attribute(xml, node, u"value", 31));
      // At most 15 digits plus four characters fit the 32-unit field uncut.
      SetGiftText(item.picture, id + u".gif");
      item.flag = GiftNumber32(Attribute(xml, node, u"flag", 31));
      item.index = GiftNumber32(Attribute(xml, node, u"index", 31));
      // A missing, non-numeric or zero index takes the group's: in a group with index 3, an item
      // without one gets 3.
      if (item.index == 0) item.index = group_index;
      entry.items.push_back(item);
    }
    // A group is kept even when none of its items were valid.
    groups.push_back(std::move(entry));
  }
  return groups;
}
