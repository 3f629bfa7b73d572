#include "shell/ChatText.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "shell/FaceFileCache.h"
#include "shell/FileUtil.h"
#include "shell/HttpUtil.h"
#include "shell/TextUtil.h"

namespace {

constexpr char16_t kSeparator = u'\u2503';   // ┃
constexpr char16_t kLinkMarker = u'\u2523';  // ┣
constexpr int kFaceNameUnits = 32;           // LF_FACESIZE, terminator included

bool IsSurrogateLead(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

std::u16string_view FaceName(const LOGFONTW& font) {
  const char16_t* face = font.lfFaceName;
  size_t length = 0;
  while (length < kFaceNameUnits && face[length] != 0) ++length;
  return std::u16string_view(face, length);
}

void SetFaceName(LOGFONTW& font, std::u16string_view face) {
  size_t count = face.size() < kFaceNameUnits - 1 ? face.size() : kFaceNameUnits - 1;
  if (count < face.size() && count > 0 && IsSurrogateLead(face[count - 1])) --count;
  std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
  face.copy(font.lfFaceName, count);
}

bool IsDroppedControl(char16_t c) {
  return (c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || c == 0x7F;
}

bool IsWebAddress(std::u16string_view link) {
  auto starts_with_no_case = [&](std::u16string_view prefix) {
    if (link.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char16_t c = link[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return starts_with_no_case(u"http://") || starts_with_no_case(u"https://");
}

bool IsAllDigits(std::u16string_view text) {
  if (text.empty()) return false;
  for (char16_t c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

}  // namespace

CString EncodeChatText(const CString& text, const LOGFONTW& font, COLORREF color) {
  const CString face(FaceName(font));
  CString result;
  result.Format(u"┃%d┃┃%d┃┃%d┃┃%d┃┃%d┃┃%s┃┃%s┃", static_cast<int>(font.lfWeight),
                static_cast<unsigned>(font.lfItalic), static_cast<unsigned>(font.lfUnderline),
                static_cast<int32_t>(color), static_cast<int>(font.lfHeight), face.GetString(),
                text.GetString());
  return result;
}

CString DecodeChatText(const CString& chat_text, LOGFONTW& font, COLORREF& color) {
  const std::u16string_view chat = chat_text.view();
  size_t position = 0;
  for (int field = 0; field < 6; ++field) {
    const size_t open = chat.find(kSeparator, position);
    if (open == std::u16string_view::npos) return CString();
    const size_t close = chat.find(kSeparator, open + 1);
    if (close == std::u16string_view::npos) return CString();
    const std::u16string_view value = chat.substr(open + 1, close - open - 1);
    position = close + 1;
    switch (field) {
      case 0:
        font.lfWeight = ParseLeadingInt(value);
        break;
      case 1:
        font.lfItalic = static_cast<BYTE>(ParseLeadingInt(value));
        break;
      case 2:
        font.lfUnderline = static_cast<BYTE>(ParseLeadingInt(value));
        break;
      case 3:
        color = static_cast<COLORREF>(ParseLeadingInt(value));
        break;
      case 4:
        font.lfHeight = ParseLeadingInt(value);
        break;
      case 5:
        SetFaceName(font, value);
        break;
    }
  }
  const size_t open = chat.find(kSeparator, position);
  if (open == std::u16string_view::npos || chat.size() < open + 2 || chat.back() != kSeparator)
    return CString();
  return CString(chat.substr(open + 1, chat.size() - open - 2));
}

CString HtmlEscape(const CString& text) {
  std::u16string out;
  out.reserve(static_cast<size_t>(text.GetLength()) * 2);
  for (char16_t c : text.view()) {
    switch (c) {
      case u'`':
      case u'\'':
        out += u'\u00B7';
        break;
      case u'&':
        out += u'\uFF06';
        break;
      case u' ':
        out += u"&nbsp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'\u00D7':
        out += u"&times;";
        break;
      case u'\u00F7':
        out += u"&divide;";
        break;
      case u'#':
        out += u'\uFF03';
        break;
      case u'"':
        out += u"&quot;";
        break;
      default:
        if (!IsDroppedControl(c)) out += c;
    }
  }
  return CString(std::move(out));
}

CString HtmlEscapeAttribute(const CString& text) {
  std::u16string out;
  out.reserve(static_cast<size_t>(text.GetLength()));
  for (char16_t c : text.view()) {
    switch (c) {
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'"':
        out += u"&quot;";
        break;
      case u'\'':
        out += u"&#39;";
        break;
      default:
        if (c >= 0x20 && c != 0x7F) out += c;
    }
  }
  return CString(std::move(out));
}

namespace {

// White space of any kind (ASCII, no-break, ideographic, the Unicode space range, line and
// paragraph separators, the byte-order mark) and control characters.
bool IsSpaceOrControl(char16_t c) {
  if (c <= 0x20 || (c >= 0x7F && c <= 0xA0)) return true;
  if (c >= 0x2000 && c <= 0x200F) return true;
  switch (c) {
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return false;
  }
}

}  // namespace

CString HtmlLinkValue(const CString& text) {
  std::u16string kept;
  kept.reserve(static_cast<size_t>(text.GetLength()));
  for (char16_t c : text.view())
    if (!IsSpaceOrControl(c)) kept += c;
  return HtmlEscape(CString(std::move(kept)));
}

namespace {

// CR LF becomes <br>; a lone LF becomes <br> too and its neighbours stay as they are. One pass:
// a line of thousands of line feeds costs no more than one of letters.
std::u16string BreakLines(const std::u16string& t) {
  std::u16string out;
  out.reserve(t.size() + t.size() / 8);
  for (const char16_t c : t) {
    if (c != u'\n') {
      out += c;
      continue;
    }
    if (!out.empty() && out.back() == u'\r') out.pop_back();
    out += u"<br>";
  }
  return out;
}

// The faces of one line that only the site has: every client showing the line asks the site for
// each of them, so a line may name only a few (a line of any length from a VIP could otherwise
// make every client in the room fetch hundreds of addresses). Further codes stay as typed.
constexpr size_t kMostSiteFacesPerLine = 10;

struct SiteFaces {
  std::set<std::u16string> numbers;  // the codes of the line that went to the site's address
  bool Take(std::u16string_view number) {
    if (numbers.count(std::u16string(number))) return true;
    if (numbers.size() >= kMostSiteFacesPerLine) return false;
    numbers.emplace(number);
    return true;
  }
};

// Where a line's faces are looked for, and whether their files exist.
struct FaceSources {
  const CString& url_base;
  const CString& folder;
  const FacePictures* local_faces;
  FaceFileCache* files;  // null: each file is looked for on the disk

  bool Exists(const CString& path) const {
    return files != nullptr ? files->Exists(path) : FileExists(path);
  }
};

// <img src="[file://]SOURCE" alt="[/TYPED]" style="..."/>, the source escaped for its attribute.
// The code as its alt text: copying the line gives back what was typed. The style keeps a
// picture of any size within a face's side.
void AppendFaceImage(std::u16string& out, std::u16string_view scheme, const CString& source,
                     std::u16string_view typed) {
  static const std::u16string kFaceStyle = [] {
    const std::string side = std::to_string(kChatFaceSide);
    const std::string style = "\" style=\"max-width:" + side + "px;max-height:" + side + "px\"/>";
    return std::u16string(style.begin(), style.end());
  }();
  out += u"<img src=\"";
  out += scheme;
  out += HtmlEscapeAttribute(source).view();
  out += u"\" alt=\"[/";
  out += typed;
  out += u"]";
  out += kFaceStyle;
}

std::u16string ReplaceFaceCodes(const std::u16string& t, const FaceSources& faces,
                                SiteFaces& site_faces) {
  std::u16string body;
  body.reserve(t.size());
  size_t copied = 0;
  size_t pos = 0;
  // What each number became: a long line naming the same faces again looks for their files once.
  std::map<std::u16string, std::u16string, std::less<>> done;
  for (;;) {
    const size_t open = t.find(u"[/", pos);
    if (open == std::u16string::npos) break;
    const size_t close = t.find(u']', open);
    if (close == std::u16string::npos) break;
    pos = close;
    const std::u16string_view digits = std::u16string_view(t).substr(open + 2, close - open - 2);
    if (!IsAllDigits(digits)) continue;
    body.append(t, copied, open - copied);
    copied = pos + 1;
    if (const auto seen = done.find(digits); seen != done.end()) {
      body += seen->second;
      continue;
    }
    // One face, one address: "[/01]" and "[/001]" are face 1, not two more pictures to fetch.
    const size_t zeros = std::min(digits.find_first_not_of(u'0'), digits.size() - 1);
    const std::u16string_view number = digits.substr(zeros);
    const CString* known = nullptr;
    if (faces.local_faces != nullptr && number.size() <= 9) {
      int32_t index = 0;
      for (char16_t c : number) index = index * 10 + (c - u'0');
      const auto found = faces.local_faces->find(index);
      if (found != faces.local_faces->end()) known = &found->second;
    }
    const size_t image_at = body.size();
    if (known != nullptr && faces.Exists(*known)) {
      AppendFaceImage(body, u"file://", *known, digits);
    } else if (CString path = faces.folder + u"\\" + CString(number) + u".gif";
               !faces.folder.IsEmpty() && faces.Exists(path)) {
      AppendFaceImage(body, u"file://", path, digits);
    } else if (!faces.url_base.IsEmpty() && site_faces.Take(number)) {
      AppendFaceImage(body, u"", JoinAddress(faces.url_base, u"face/" + CString(number) + u".gif"),
                      digits);
    } else {
      // No picture anywhere, or the line has named enough of the site's: the code stays as it
      // was typed.
      body.append(t, open, close - open + 1);
    }
    done.emplace(std::u16string(digits), body.substr(image_at));
  }
  body.append(t, copied, std::u16string::npos);
  return body;
}

// "label┣address┣" becomes a link command when the address is a web address. Face codes become
// pictures in the label and in text without a link, never inside the address: a picture there
// would end the href early and break the link.
std::u16string LinkAndFaces(const std::u16string& t, const FaceSources& faces) {
  SiteFaces site_faces;
  const size_t first = t.find(kLinkMarker);
  const size_t second = first == std::u16string::npos ? first : t.find(kLinkMarker, first + 1);
  if (second == std::u16string::npos) return ReplaceFaceCodes(t, faces, site_faces);
  const std::u16string_view view(t);
  const std::u16string_view link = view.substr(first + 1, second - first - 1);
  if (!IsWebAddress(link)) return ReplaceFaceCodes(t, faces, site_faces);
  std::u16string anchor = u"<a href=\"?link=";
  anchor += link;
  anchor += u"&\">";
  anchor += ReplaceFaceCodes(t.substr(0, first), faces, site_faces);
  anchor += u"</a>";
  return anchor;
}

// Two lower-case hexadecimal digits.
void AppendHexByte(std::u16string& out, unsigned value) {
  constexpr char16_t kDigits[] = u"0123456789abcdef";
  out += kDigits[(value >> 4) & 0xF];
  out += kDigits[value & 0xF];
}

}  // namespace

CString FormatChatLine(const CString& text, const CString& prefix, const LOGFONTW& font,
                       COLORREF color, CString face_url_base, CString face_folder,
                       const FacePictures* local_faces, FaceFileCache* face_files) {
  const FaceSources faces{face_url_base, face_folder, local_faces, face_files};
  const std::u16string body = LinkAndFaces(BreakLines(HtmlEscape(text).str()), faces);

  const bool bold = font.lfWeight == 700;
  const bool italic = font.lfItalic == 1;
  const bool underline = font.lfUnderline == 1;
  std::u16string line;
  line.reserve(body.size() + static_cast<size_t>(prefix.GetLength()) + 128);
  line += u"<dt>";
  line += prefix.view();
  line += u"<font style=\"font-size:";
  const std::string height = std::to_string(static_cast<int>(font.lfHeight));
  line.append(height.begin(), height.end());
  line += u"px\" face=\"";
  line += HtmlEscapeAttribute(CString(FaceName(font))).view();
  line += u"\" color=\"#";
  AppendHexByte(line, GetRValue(color));
  AppendHexByte(line, GetGValue(color));
  AppendHexByte(line, GetBValue(color));
  line += u"\">";
  if (bold) line += u"<b>";
  if (italic) line += u"<i>";
  if (underline) line += u"<u>";
  line += body;
  if (bold) line += u"</b>";
  if (italic) line += u"</i>";
  if (underline) line += u"</u>";
  line += u"</font></dt>";
  return CString(std::move(line));
}

CString FormatChatHtml(const CString& chat_text, const CString& prefix,
                       const CString& face_url_base, const CString& face_folder,
                       const FacePictures* local_faces, FaceFileCache* face_files) {
  LOGFONTW font{};
  COLORREF color = 0;
  const CString text = DecodeChatText(chat_text, font, color);
  return FormatChatLine(text, prefix, font, color, face_url_base, face_folder, local_faces,
                        face_files);
}
