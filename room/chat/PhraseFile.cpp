/*
 * Converts between a phrase map and its XML file, with a separate CXmlParse object for each call.
 * Loading starts at the first matching element, follows its siblings and turns each index
 * attribute into a map key with LeadingNumber. Saving builds a new document in map order and calls
 * Save only after every node and attribute is in place.
 */
#include "room/chat/PhraseFile.h"

#include <climits>
#include <vector>

#include "shell/CXmlParse.h"

namespace {

constexpr int kIndexBuffer = 16;
constexpr int kTextBuffer = 51200;

// False for a node that is no element (a comment between the phrases).
bool ReadAttribute(CXmlParse& xml, XmlNodePtr node, const CString& name, int buffer_size,
                   CString* value) {
  std::vector<WCHAR> buffer(static_cast<size_t>(buffer_size), 0);
  if (!xml.GetAttribute(node, name, buffer.data(), buffer_size)) return false;
  *value = CString(buffer.data());
  return true;
}

}  // namespace

int LeadingNumber(const CString& text) {
  int i = 0;
  const int n = text.GetLength();
  while (i < n && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Stops long before int64_t could overflow; "99999999999" breaks off at 9999999999 and is then
    // held to INT_MAX. The extra one lets "-2147483648" through whole.
    if (value > static_cast<int64_t>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool LoadPhraseFile(const CString& path, const CString& root, const CString& element,
                    PhraseMap& phrases) {
  CXmlParse xml(path, CXmlParse::kLoadFile);
  if (!xml.Load()) return false;
  phrases.clear();
  for (XmlNodePtr node = xml.SelectSingleNode(root + u"/" + element); node != nullptr;
       node = xml.NextSibling(node)) {
    CString index, text;
    if (!ReadAttribute(xml, node, u"index", kIndexBuffer, &index)) continue;
    // The result is ignored, so a phrase without a text attribute stays in the map with an empty
    // text.
    ReadAttribute(xml, node, u"text", kTextBuffer, &text);
    // An index without leading digits, such as "abc", gets key 0, and emplace drops later ones.
    phrases.emplace(LeadingNumber(index), text);
  }
  return true;
}

bool SavePhraseFile(const CString& path, const CString& root, const CString& element,
                    const PhraseMap& phrases) {
  CXmlParse xml(path, CXmlParse::kNewDocument);
  if (!xml.Load()) return false;
  XmlNodePtr top = xml.CreateNode(root);
  if (top == nullptr) return false;
  for (const auto& [index, text] : phrases) {
    XmlNodePtr node = xml.AppendChild(top, element);
    CString number;
    number.Format(u"%d", index);
    if (node == nullptr || !xml.SetAttribute(node, u"index", number) ||
        !xml.SetAttribute(node, u"text", text))
      return false;
  }
  return xml.Save();
}
