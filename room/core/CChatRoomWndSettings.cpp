// The room's view options, kept per user in "room.dat" section Room, and the two switches of
// the user's "config.dat" the room reads when it is created.
#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "client/LobbySettings.h"
#include "client/UserId.h"
#include "platform/base/file.h"
#include "platform/base/profile.h"
#include "platform/wnd/system_metrics.h"
#include "room/core/CChatRoomWnd.h"

namespace {

constexpr WCHAR kSection[] = u"Room";

// The key's value; empty when the key is absent or empty.
CString ReadKey(const CString& file, const WCHAR* section, const WCHAR* key, int size = 256) {
  std::u16string value(static_cast<size_t>(size), u'\0');
  GetPrivateProfileStringW(section, key, u"", value.data(), static_cast<DWORD>(size),
                           file.GetString());
  return CString(value.c_str());
}

// As wtol reads it: the number at the start of the text, kept to 32 bits.
int ToInt(const CString& text) { return static_cast<int32_t>(ParseUserId(text)); }

void ReadNumber(const CString& file, const WCHAR* key, int& field) {
  const CString value = ReadKey(file, kSection, key);
  if (!value.IsEmpty()) field = ToInt(value);
}

// The id text names a folder: only a plain decimal number may do that.
bool IsDigits(const CString& text) {
  if (text.IsEmpty()) return false;
  for (int i = 0; i < text.GetLength(); ++i)
    if (text[i] < u'0' || text[i] > u'9') return false;
  return true;
}

}  // namespace

LOGFONTW ChatFontOf(const RoomSettings& s) {
  LOGFONTW font{};
  font.lfHeight = s.lfHeight;
  font.lfWeight = s.lfWeight;
  font.lfItalic = static_cast<BYTE>(s.lfItalic);
  font.lfUnderline = static_cast<BYTE>(s.lfUnderline);
  font.lfCharSet = DEFAULT_CHARSET;
  const int length = std::min(s.lfFaceName.GetLength(), LF_FACESIZE - 1);
  std::copy_n(s.lfFaceName.GetString(), length, font.lfFaceName);
  return font;
}

RoomSettings::RoomSettings() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = 500;  // the size the file format was written against; the layer checks it
  metrics.cbSize = std::min<UINT>(metrics.cbSize, sizeof metrics);
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0))
    lfFaceName = metrics.lfMenuFont.lfFaceName;
}

int CChatRoomWnd::LoadSaveRoomSettings(const CString& idText, int mode) {
  if (!IsDigits(idText)) return m_roomSettingsResult = 0;
  const CString file = GetRoomDatPath(idText);
  RoomSettings& s = m_roomSettings;
  if (mode == 1) {
    if (GetFileAttributesW(file.GetString()) == INVALID_FILE_ATTRIBUTES)
      return m_roomSettingsResult = 0;
    ReadNumber(file, u"bChatScroll", s.bChatScroll);
    ReadNumber(file, u"bChatPublic", s.bChatPublic);
    ReadNumber(file, u"bChatPrivate", s.bChatPrivate);
    ReadNumber(file, u"bChatComeIn", s.bChatComeIn);
    ReadNumber(file, u"bChatTool", s.bChatTool);
    ReadNumber(file, u"bChatMagic", s.bChatMagic);
    ReadNumber(file, u"bChatBroad", s.bChatBroad);
    int rgb = static_cast<int>(s.rgb);
    ReadNumber(file, u"rgb", rgb);
    s.rgb = static_cast<COLORREF>(rgb);
    ReadNumber(file, u"bLuckGiftTip", s.bLuckGiftTip);
    ReadNumber(file, u"lfHeight", s.lfHeight);
    ReadNumber(file, u"lfWeight", s.lfWeight);
    ReadNumber(file, u"lfItalic", s.lfItalic);
    s.lfItalic &= 0xFF;
    ReadNumber(file, u"lfUnderline", s.lfUnderline);
    s.lfUnderline &= 0xFF;
    const CString face = ReadKey(file, kSection, u"lfFaceName");
    if (!face.IsEmpty()) s.lfFaceName = face;
    return m_roomSettingsResult = 1;
  }
  s.bChatScroll = m_viewState.scroll;
  s.bChatPublic = m_viewState.chatPublic;
  s.bChatPrivate = m_viewState.chatPrivate;
  s.bChatComeIn = m_viewState.comeIn;
  s.bChatTool = m_viewState.tool;
  s.bChatMagic = m_viewState.magic;
  s.bChatBroad = m_viewState.hornScroll;
  s.bLuckGiftTip = m_hideLuckTips;
  // One replace of the whole file: a crash or a kill during the save leaves the old options or
  // the new ones, never a mix of both.
  const std::pair<const WCHAR*, int> numbers[] = {
      {u"bChatScroll", s.bChatScroll},   {u"bChatPublic", s.bChatPublic},
      {u"bChatPrivate", s.bChatPrivate}, {u"bChatComeIn", s.bChatComeIn},
      {u"bChatTool", s.bChatTool},       {u"bChatMagic", s.bChatMagic},
      {u"bLuckGiftTip", s.bLuckGiftTip}, {u"bChatBroad", s.bChatBroad},
      {u"rgb", static_cast<int32_t>(s.rgb)}, {u"lfHeight", s.lfHeight},
      {u"lfWeight", s.lfWeight},         {u"lfItalic", s.lfItalic},
      {u"lfUnderline", s.lfUnderline},
  };
  std::vector<CString> values;
  values.reserve(std::size(numbers));
  std::vector<ProfileWrite> writes;
  for (const auto& [key, value] : numbers) {
    values.push_back(FormatUserId(value));
    writes.push_back({kSection, key, values.back().GetString()});
  }
  writes.push_back({kSection, u"lfFaceName", s.lfFaceName.GetString()});
  if (!WritePrivateProfileStrings(file.GetString(), writes.data(), writes.size()))
    return m_roomSettingsResult = 0;
  return m_roomSettingsResult = 1;
}

void CChatRoomWnd::ApplyRoomSettings() {
  const RoomSettings& s = m_roomSettings;
  m_viewState.scroll = s.bChatScroll;
  m_viewState.chatPublic = s.bChatPublic;
  m_viewState.chatPrivate = s.bChatPrivate;
  m_viewState.comeIn = s.bChatComeIn;
  m_viewState.tool = s.bChatTool;
  m_viewState.magic = s.bChatMagic;
  m_viewState.hornScroll = s.bChatBroad;
  m_hideLuckTips = s.bLuckGiftTip;
  ApplyScrollSettings();
  const LOGFONTW font = ChatFontOf(s);
  m_chatFont = font;
  m_chatColor = s.rgb;
  m_chatWnd.SetInputFont(font);
  m_chatWnd.SetInputColor(s.rgb);
}

void CChatRoomWnd::LoadRoomConfig() {
  const CString config = GetConfigDatPath();
  const CString auto_device = ReadKey(config, u"Device", u"AutoDev", 128);
  if (!auto_device.IsEmpty() && ToInt(auto_device) == 0) {
    const CString camera = ReadKey(config, u"Device", u"camera", 260);
    if (!camera.IsEmpty()) m_cameraName = camera;
  }
  m_worldPropSoundOff = ToInt(ReadKey(config, u"WorldSound", u"Sound")) != 0 ? 1 : 0;
}
