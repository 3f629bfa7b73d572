// The skin's data files the room reads when it is created: the special enter lines of chosen
// users ("enterroomtip.xml", plain XML) and the colour words ("colorword.xml", stored
// enciphered), and the brand names of the text table.
#include <memory>
#include <string>

#include "client/UserId.h"
#include "platform/base/codepage.h"
#include "room/core/CChatRoomWnd.h"
#include "shell/CCryptIniFile.h"
#include "shell/CTextConfig.h"
#include "shell/CXmlParse.h"

namespace {

constexpr int kAttributeChars = 51200;

// The attribute's value, or `fallback` when it is missing or empty.
CString Attribute(CXmlParse& xml, XmlNodePtr node, const WCHAR* name,
                  const CString& fallback = CString()) {
  std::u16string buffer(kAttributeChars, u'\0');
  const int length = std::min(fallback.GetLength(), kAttributeChars - 1);
  std::copy_n(fallback.GetString(), length, buffer.begin());
  xml.GetAttribute(node, name, buffer.data(), kAttributeChars);
  return CString(buffer.c_str());
}

}  // namespace

int CChatRoomWnd::LoadEnterRoomTips(const CString& path) {
  if (path.IsEmpty()) return 0;
  CXmlParse xml(path, CXmlParse::kLoadFile);
  if (!xml.Load()) return 0;
  m_enterRoomTips.clear();
  for (XmlNodePtr node = xml.SelectSingleNode(u"Enterroomtips/Enterroomtip"); node != nullptr;
       node = xml.NextSibling(node)) {
    EnterRoomTip tip;
    tip.name = Attribute(xml, node, u"name");
    tip.id = Attribute(xml, node, u"id");
    tip.rgb = Attribute(xml, node, u"rgb", u"#000000");
    // Comments between the entries are siblings too; an entry names a user.
    if (tip.name.IsEmpty() && tip.id.IsEmpty()) continue;
    m_enterRoomTips.push_back(tip);
  }
  return 1;
}

int CChatRoomWnd::LoadColorWords(const CString& text, int mode) {
  if (text.IsEmpty()) return 0;
  // Only a byte-order mark is dropped; the text is parsed as it is, so no character is lost.
  const CString body = text[0] == u'\xFEFF' ? text.Mid(1) : text;
  CXmlParse xml(body, mode);
  if (!xml.Load()) return 0;
  m_colourWords.clear();
  for (XmlNodePtr node = xml.SelectSingleNode(u"Colorword/word"); node != nullptr;
       node = xml.NextSibling(node)) {
    ColourWord word;
    word.id = static_cast<int32_t>(ParseUserId(Attribute(xml, node, u"index")));
    word.text = Attribute(xml, node, u"name");
    word.html = Attribute(xml, node, u"html");
    if (word.text.IsEmpty() && word.html.IsEmpty()) continue;
    m_colourWords.push_back(word);
  }
  return 1;
}

int CChatRoomWnd::LoadColorWordFile(const CString& path) {
  bool lossy = false;
  const std::string ansi_path = platform::Utf16ToGbk(path.GetString(), &lossy);
  if (lossy) return 0;
  CCryptIniFile file;
  if (!file.Load(CCryptIniFile::kRawText, ansi_path.c_str())) return 0;
  auto buffer = std::make_unique<char[]>(CCryptIniFile::kMaxTextSize);
  if (!file.GetText(buffer.get(), CCryptIniFile::kMaxTextSize)) return 0;
  std::string_view bytes(buffer.get());
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return LoadColorWords(CString(platform::Utf8ToUtf16(bytes).c_str()), CXmlParse::kParseText);
}

std::pair<CString, CString> CChatRoomWnd::GetBrandNames() const {
  const CString brand = GetConfigText(u"IDS_VERSION_BROAD_NAME");
  return {brand, GetConfigText(u"IDS_VERSION_BACKUP_NAME") + brand};
}
