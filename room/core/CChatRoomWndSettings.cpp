// The room's view options, kept per user in "room.dat" section Room.
#include "app/LobbySettings.h"
#include "app/UserId.h"
#include "platform/base/file.h"
#include "platform/base/profile.h"
#include "room/core/CChatRoomWnd.h"

namespace {

constexpr WCHAR kSection[] = u"Room";

// The key's value; empty when the key is absent or empty.
CString ReadKey(const CString& file, const WCHAR* key) {
  WCHAR value[256] = {};
  GetPrivateProfileStringW(kSection, key, u"", value, 256, file.GetString());
  return CString(value);
}

void ReadNumber(const CString& file, const WCHAR* key, int& field) {
  const CString value = ReadKey(file, key);
  if (!value.IsEmpty()) field = static_cast<int>(ParseUserId(value));  // as wtol reads it
}

void WriteNumber(const CString& file, const WCHAR* key, int64_t value) {
  WritePrivateProfileStringW(kSection, key, FormatUserId(value).GetString(), file.GetString());
}

}  // namespace

int CChatRoomWnd::LoadSaveRoomSettings(const CString& idText, int mode) {
  if (idText.IsEmpty()) return m_roomSettingsResult = 0;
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
    const CString face = ReadKey(file, u"lfFaceName");
    if (!face.IsEmpty()) s.lfFaceName = face;
    return m_roomSettingsResult = 1;
  }
  s.bChatScroll = m_viewState.scroll;
  s.bChatPublic = m_viewState.chatPublic;
  s.bChatPrivate = m_viewState.chatPrivate;
  s.bChatComeIn = m_viewState.comeIn;
  s.bChatTool = m_viewState.tool;
  s.bChatMagic = m_viewState.magic;
  s.bChatBroad = m_viewState.broad;
  s.bLuckGiftTip = m_viewState.luckTip;
  WriteNumber(file, u"bChatScroll", s.bChatScroll);
  WriteNumber(file, u"bChatPublic", s.bChatPublic);
  WriteNumber(file, u"bChatPrivate", s.bChatPrivate);
  WriteNumber(file, u"bChatComeIn", s.bChatComeIn);
  WriteNumber(file, u"bChatTool", s.bChatTool);
  WriteNumber(file, u"bChatMagic", s.bChatMagic);
  WriteNumber(file, u"bLuckGiftTip", s.bLuckGiftTip);
  WriteNumber(file, u"bChatBroad", s.bChatBroad);
  WriteNumber(file, u"rgb", static_cast<int32_t>(s.rgb));
  WriteNumber(file, u"lfHeight", s.lfHeight);
  WriteNumber(file, u"lfWeight", s.lfWeight);
  WriteNumber(file, u"lfItalic", s.lfItalic);
  WriteNumber(file, u"lfUnderline", s.lfUnderline);
  WritePrivateProfileStringW(kSection, u"lfFaceName", s.lfFaceName.GetString(), file.GetString());
  return m_roomSettingsResult = 1;
}
