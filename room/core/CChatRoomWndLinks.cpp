// Link commands of the room's chat views: a click on a link whose address carries a command
// word after its "?" reaches the room as WM_HTML_COMMAND with the command text. Chat lines hold
// text from other users, so a command acts only on whole fields of its text, and the only
// addresses it opens are web addresses.

#include "client/CheckedFormat.h"
#include "client/HostMessageBox.h"
#include "client/PageForUser.h"
#include "client/UserId.h"
#include "platform/base/codepage.h"
#include "platform/base/process.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"

namespace {

// The command words' indexes (CHtmlCtrl's command table).
enum LinkCommand : int {
  kLinkVideo = 1,
  kLinkOpen = 2,
  kLinkPhoto = 3,
  kLinkUserId = 4,
  kLinkUrl = 7,
  kLinkMoney = 8,
  kLinkWorldChat = 10,
  kLinkRoomUrl = 11,
  kLinkCrossRank = 12,
  kLinkLuckGift = 13,
  kLinkFlash = 14,
  kLinkReplay = 15,
  kLinkSeal = 19,
};

constexpr UINT kShortMessageRefusedString = 10268;
// Put before a rebroadcast gift line, so that the room shows it as a rebroadcast.
constexpr WCHAR kReplayMarker[] = u"{BCA7E800-1F9F-4E82-8703-8E22DFB811DF}";
constexpr UINT kLuckTipsHiddenString = 10560;
constexpr UINT kLuckTipsShownString = 10561;
constexpr UINT kFlashBlockedString = 10579;

std::string Utf8(const CString& text) {
  return platform::Utf16ToUtf8(std::u16string_view(text.GetString()));
}

// A site address in a horn's link has "&" and "%" escaped (as %26 and %25) so that it fits in
// the link command; those two are turned back. Other escapes are left as they are: they are
// valid in an address and the browser reads them.
CString UnescapeLinkAddress(const CString& address) {
  CString out;
  for (int i = 0; i < address.GetLength(); ++i) {
    if (address[i] == u'%' && i + 2 < address.GetLength() && address[i + 1] == u'2') {
      const char16_t low = address[i + 2];
      if (low == u'5' || low == u'6') {
        out += low == u'5' ? u'%' : u'&';
        i += 2;
        continue;
      }
    }
    out += address[i];
  }
  return out;
}

}  // namespace

bool CChatRoomWnd::LinkValue(const CString& text, const CString& key, CString* value) {
  if (key.IsEmpty()) return false;
  for (int at = text.Find(key.GetString()); at >= 0; at = text.Find(key.GetString(), at + 1)) {
    if (at > 0 && text[at - 1] != u'&') continue;
    const int start = at + key.GetLength();
    const int end = text.Find(u'&', start);
    if (end < 0) return false;
    if (value != nullptr) *value = text.Mid(start, end - start);
    return true;
  }
  return false;
}

void CChatRoomWnd::OnHtmlCommand(int index, const CString& text) {
  CString value;
  auto number = [&](const CString& key, int64_t* out) {
    if (!LinkValue(text, key, &value)) return false;
    *out = ParseUserId(value);
    return true;
  };
  int64_t n = 0, id = 0;
  switch (index) {
    case kLinkVideo: {
      if (!number(u"video=", &n) || !number(u"userid=", &id) || m_pOwnUser == nullptr) return;
      if (m_personalMicDlg.m_hWnd != nullptr && m_personalMicDlg.HasViewer(id)) return;
      if (n != 1) return;
      const CAvMikeCtrl* own = FindMikeWindow(OwnId());
      if (own == nullptr) return;
      gep_msg_300 permission;
      permission.user_id = id;
      permission.value1 = static_cast<uint32_t>(own->GetSlot());
      SendRoomRequest(0x12C, &permission, 0);
      const RoomUser* viewer = FindUserById(id);
      if (GetConfigText(u"IDS_CHATROOM_PRIVATEMICCHECKEACHTIME").IsEmpty() && viewer != nullptr) {
        MemberItem item;
        m_memberWnd.FillMemberItem(*viewer, item);
        m_personalMicDlg.AddViewer(item);
      }
      return;
    }
    case kLinkOpen:
      if (number(u"userid=", &id)) RequestPrivateVideo(id);
      return;
    case kLinkPhoto: {
      if (!LinkValue(text, u"photo=", nullptr)) return;
      if (m_pOwnUser != nullptr && !m_pOwnUser->lobbyText.IsEmpty())
        m_snapshotFolder = m_pOwnUser->lobbyText;
      if (m_snapshotFolder.IsEmpty()) return;
      // The folder is the client's own; it is opened as a folder, never run.
      CString folder = m_snapshotFolder + u"/snapshot/";
      folder.Replace(u"\\", u"/");
      platform::SpawnProcess("xdg-open", {Utf8(folder)});
      return;
    }
    case kLinkUserId:
      if (number(u"userid=", &id)) PostMessage(WM_ROOM_USER_ACTION, 3, static_cast<LPARAM>(id));
      return;
    case kLinkUrl:
      // Anything but http and https is refused with a log line.
      if (LinkValue(text, u"link=", &value)) OpenPageForUser(value);
      return;
    case kLinkWorldChat: {
      if (!LinkValue(text, u"worldchat=", &value)) return;
      if (m_pOwnUser == nullptr || m_pOwnUser->rank < 2) {
        AppendHtml(LoadResString(kShortMessageRefusedString), 1, LineKind::kOwnUser);
        return;
      }
      if (m_worldChatDlg.m_hWnd == nullptr) return;
      m_worldChatDlg.SetTargetUser(value, m_pOwnUser->level >= 20 ? 1 : 0);
      ShowWithSize(m_worldChatDlg);
      return;
    }
    case kLinkRoomUrl:
      if (LinkValue(text, u"broomid=", nullptr) && LinkValue(text, u"url=", &value) &&
          !value.IsEmpty())
        OpenPageForUser(UnescapeLinkAddress(value));
      return;
    case kLinkMoney:
      // The same page as the pay button: where coins are bought.
      if (LinkValue(text, u"money=", nullptr)) PostMessage(WM_ROOM_OPEN_PAGE, 1, 3);
      return;
    case kLinkReplay: {
      // "replay=n&<text>&": the text of a gift line, passed on as a temporary bulletin.
      if (!LinkValue(text, u"replay=", &value)) return;
      int key = text.Find(u"replay=");
      while (key > 0 && text[key - 1] != u'&') key = text.Find(u"replay=", key + 1);
      const int start = key + 7 + value.GetLength() + 1;
      const int last = text.ReverseFind(u'&');
      if (last <= start) return;
      CString bulletin = text.Mid(start, last - start);
      if (ParseUserId(value) == 1) bulletin = CString(kReplayMarker) + bulletin;
      SendTempBulletin(EncodeChatText(bulletin, m_chatFont, m_chatColor).GetString(), nullptr);
      return;
    }
    case kLinkCrossRank:
      if (LinkValue(text, u"crossrank=", nullptr)) PostMessage(WM_ROOM_OPEN_PAGE, 0, 9);
      return;
    case kLinkLuckGift:
      if (!LinkValue(text, u"luckgift=", nullptr)) return;
      m_hideLuckTips = !m_hideLuckTips;
      AppendHtml(LoadResString(m_hideLuckTips ? kLuckTipsHiddenString : kLuckTipsShownString), 1,
                 LineKind::kOwnUser);
      return;
    case kLinkFlash: {
      if (!LinkValue(text, u"flash=", nullptr) || !LinkValue(text, u"giftid=", &value)) return;
      const GiftItem* gift = m_toolWnd.FindGift(value, 1);
      if (gift == nullptr) return;
      if (m_viewState.magic == 0)
        AppendHtml(LoadResString(kFlashBlockedString), 1, LineKind::kOwnUser);
      else
        PlayGiftFlash(*gift);
      return;
    }
    case kLinkSeal: {
      if (m_pOwnUser == nullptr) return;
      const RoomUser* own = FindUserByIdText(m_pOwnUser->idText);
      if (own == nullptr) return;
      int64_t seal = 0, flag = 0;
      if (!number(u"signid=", &seal)) return;
      number(u"flag=", &flag);
      if (own->seal % 2 == 0 || own->seal != seal) {
        AppendHintLine(u"此印章已经被清除或者已失效");
        return;
      }
      const int64_t own_id = OwnId();
      if (ConfirmBox(u"清除费用为印章价格的一半,确认清除？", m_hWnd) == 2) return;
      // The box ran a message loop: the own record may have gone meanwhile.
      if (FindUserById(own_id) == nullptr) return;
      SendSealRequest(own_id, static_cast<int>(flag & 0xFF), seal + 1);
      return;
    }
    default:
      // Room number, close, url, name, bank and privilege links do nothing in a room.
      return;
  }
}

int CChatRoomWnd::ConfirmBox(const CString& text, HWND owner) {
  if (m_confirmBox) return m_confirmBox(text, owner);
  return LobbyMessageBox(text, owner, 2);
}
