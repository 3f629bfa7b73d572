// Keyed notifications (0x128): the key picks a handler; the small keys live here ("uown",
// "magr", "rmfg", "task", "disp"), luck and the site-wide gift keys in their own files.
#include <cstdio>
#include <limits>
#include <string>

#include "client/CheckedFormat.h"
#include "client/LobbyWebAddress.h"
#include "client/UserId.h"
#include "client/UserLevel.h"
#include "kycom/kycom.h"
#include "platform/base/codepage.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/KeyedFields.h"
#include "room/core/RoomMessages.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"

namespace {

constexpr UINT kManagerLineString = 10182;
constexpr UINT kToolRefreshMs = 2000;
// The side pane that shows web pages (mode 2) and the view in it.
constexpr int kWebPaneMode = 2;
constexpr int kWebPaneView = kFurtherView2;

// a - b, held at the 64-bit bounds.
int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  // A difference can overflow only when a and b have opposite signs, so the sign of b alone tells
  // which bound was passed: taking away a negative number runs over the top, taking away a
  // positive one runs under the bottom.
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// a + b, held at the same bounds. Overflow needs two operands of the same sign, so b again shows
// the direction.
int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

bool Empty(const WCHAR* text) { return text == nullptr || text[0] == 0; }

}  // namespace

// Ties each message number to its handler at compile time, since both are template arguments. A
// handler added to the class receives nothing from this table until it has a line here.
void CChatRoomWnd::RegisterNotificationHandlers(RoomDispatchTable& table) {
  table.On<0x128, &CChatRoomWnd::OnKeyedNotify>();
  table.On<0x112, &CChatRoomWnd::OnGiftNotify>();
  table.On<0x124, &CChatRoomWnd::OnRoomSettingsNotify>();
  table.On<0x11A, &CChatRoomWnd::OnPostsNotify>();
  table.On<0x23, &CChatRoomWnd::OnPlatformListAnswer>();
  table.On<0x25, &CChatRoomWnd::OnUserLookupAnswer>();
  table.On<0x116, &CChatRoomWnd::OnMikeStartNotify>();
  table.On<0x118, &CChatRoomWnd::OnMikeStopNotify>();
  table.On<0x10C, &CChatRoomWnd::OnRoleNotify>();
  table.On<0x108, &CChatRoomWnd::OnKickedNotify>();
  table.On<0x10A, &CChatRoomWnd::OnMuteNotify>();
  table.On<0x120, &CChatRoomWnd::OnVideoInviteRequest>();
  table.On<0x13A, &CChatRoomWnd::OnSealNotify>();
  table.On<0x101, &CChatRoomWnd::OnUserIpAnswer>();
  table.On<0x12A, &CChatRoomWnd::OnUserStateNotify>();
  table.On<0x121, &CChatRoomWnd::OnVideoInviteAnswer>();
  table.On<0x126, &CChatRoomWnd::OnSlotFlagsNotify>();
}

// Keys are compared whole and case-sensitively, and an unknown key is dropped silently. The text
// pointer belongs to msg.value, so a handler that wants to keep the text has to copy it.
void CChatRoomWnd::OnKeyedNotify(const gep_msg_296& msg, const SessionMessageRecord&) {
  const std::u16string& key = msg.key;
  const WCHAR* text = msg.value.c_str();
  if (key == u"uown") {
    OnOwnBalanceNotify(msg.user_id, text);
  } else if (key == u"magr") {
    OnManagerNotify(text);
  } else if (key == u"mjor" || key == u"majorActivity" || key == u"kpar" || key == u"game") {
    OnMajorNotify(text);
  } else if (key == u"task") {
    OnTaskNotify(text);
  } else if (key == u"rmfg") {
    OnRoomFlagNotify(text);
  } else if (key == u"luck") {
    OnLuckNotify(text);
  } else if (key == u"disp") {
    OnDisplayNotify(text);
  }
}

// The message carries the new balance, not the change, so the change is worked out against the
// stored one. With 100 coins stored, a value of 70 adds 30 to the spent total; a following value
// of 120 adds 50 to the gained total.
void CChatRoomWnd::OnOwnBalanceNotify(int64_t userId, const WCHAR* text) {
  if (m_pOwnUser == nullptr || userId != OwnId() || text == nullptr) return;
  const KeyedFields fields{CString(text)};
  RoomUser& own = *m_pOwnUser;
  if (fields.Has(u"value")) {
    const int64_t now = fields.Number(u"value");
    if (own.coins <= now)
      visitCoinsGained = SaturatingAdd(visitCoinsGained, SaturatingSub(now, own.coins));
    else
      visitCoinsSpent = SaturatingAdd(visitCoinsSpent, SaturatingSub(own.coins, now));
    // Stored only after the comparison above, which needs the old balance.
    own.coins = now;
  }
  // A message without this field leaves the earlier number as it was, rather than setting it to
  // zero.
  if (fields.Has(u"score")) own.balance2 = fields.Number(u"score");
  if (m_toolWnd.HasWindow()) m_toolWnd.Invalidate(FALSE);
  StartRoomTimer(ROOM_TIMER_TOOL_REFRESH, kToolRefreshMs);
}

void CChatRoomWnd::OnManagerNotify(const WCHAR* text) {
  if (Empty(text)) return;
  const KeyedFields fields{CString(text)};
  if (fields.Text(u"name") != u"manager") return;
  const CString id_text = fields.Text(u"useridx");
  // The notice is not shown to the user it is about. While there is no own user record, this test
  // is passed over and the line is shown.
  if (m_pOwnUser != nullptr && m_pOwnUser->idText == id_text) return;
  const CString level_name = UserLevel::Name(UserLevel::IndexOf(fields.Number(u"level")));
  // The values are escaped because the line is appended as HTML: a "<" in a user name must show as
  // a character and not open a tag.
  const CString line =
      FormatChecked(LoadResString(kManagerLineString),
                    {HtmlEscape(level_name), HtmlEscape(fields.Text(u"username")),
                     HtmlEscape(id_text), HtmlEscape(GetConfigText(u"IDS_VERSION_APP_NAME"))});
  if (m_html[kChatView1].m_hWnd != nullptr) AppendHtml(line, 1, LineKind::kNotice);
}

void CChatRoomWnd::OnRoomFlagNotify(const WCHAR* text) {
  if (Empty(text)) return;
  const KeyedFields fields{CString(text)};
  if (fields.Text(u"name") != u"roomflag") return;
  // Kept in 64 bits until the range is checked. Cast straight to 32 bits, 0x100000200 would become
  // 0x200 and switch on the first flag below.
  const int64_t value = fields.Number(u"flag");
  // Only the bits of a 32-bit word mean anything; a value outside it sets none.
  const uint32_t flags = value >= 0 && value <= std::numeric_limits<uint32_t>::max()
                             ? static_cast<uint32_t>(value)
                             : 0;
  // Each accepted notice rewrites all four flags, so a bit that is missing switches its flag off.
  // For example, 0x1200 sets the first and the last and clears the two between.
  m_roomFlagActingMike = (flags & 0x200) ? 1 : 0;
  m_roomFlagNoPrivateMike = (flags & 0x100) ? 1 : 0;
  m_roomFlagNoPrivateChat = (flags & 0x400) ? 1 : 0;
  m_roomFlagMikeQueue = (flags & 0x1000) ? 1 : 0;
  // A reload replaces the catalogue's items; nobody holds one across a box (they are copied
  // before any confirmation), so reloading here is safe.
  if ((flags & 0x1000) && m_toolWnd.HasWindow() && m_pLobbySettings != nullptr)
    m_toolWnd.LoadGiftXml(1);
}

// Drops the first three characters, decodes the rest as base64 and returns the address, or an
// empty string on any failure, so callers need only test for empty.
CString CChatRoomWnd::DecodeTaskUrl(const CString& value) {
  if (value.GetLength() <= 3) return CString();
  const CString encoded = value.Mid(3);
  std::string input;
  input.reserve(static_cast<size_t>(encoded.GetLength()));
  for (int i = 0; i < encoded.GetLength(); ++i) {
    const WCHAR c = encoded[i];
    if (c > 0xFF) return CString();  // not a byte: no base64 text
    input.push_back(static_cast<char>(c));
  }
  // Sized from the value: every 4 characters give at most 3 bytes, plus the terminator.
  std::string output(input.size() / 4 * 3 + 4, '\0');
  const int n = kycom_base64_decode(
      reinterpret_cast<const unsigned char*>(input.data()), static_cast<uint32_t>(input.size()),
      reinterpret_cast<unsigned char*>(output.data()), static_cast<uint32_t>(output.size()));
  if (n <= 0) return CString();
  // Cuts the buffer to the bytes really decoded. Eight characters get a 10-byte buffer but decode
  // to 6 bytes at most, and the leftover zeros must not reach the conversion.
  output.resize(static_cast<size_t>(n));
  const CString url(platform::GbkToUtf16(output));
  // The check has to come after decoding, because the scheme cannot be read in the encoded text.
  if (!IsWebAddress(url)) {
    std::fprintf(stderr, "room: an address from the site refused (not http/https)\n");
    return CString();
  }
  return url;
}

void CChatRoomWnd::OnTaskNotify(const WCHAR* text) {
  if (Empty(text)) return;
  const KeyedFields fields{CString(text)};
  m_taskUrl = DecodeTaskUrl(fields.Text(u"url"));
  CHtmlCtrl& pane = m_html[kWebPaneView];
  // Without a usable address the view is not navigated, but the pane is still brought up below.
  if (pane.m_hWnd != nullptr && !m_taskUrl.IsEmpty()) pane.Navigate2(m_taskUrl);
  // ShowSidePane takes no argument, so the mode is set before the call.
  m_sidePaneMode = kWebPaneMode;
  ShowSidePane();
}

void CChatRoomWnd::OnDisplayNotify(const WCHAR* text) {
  if (Empty(text)) return;
  const KeyedFields fields{CString(text)};
  const GiftItem* gift = m_toolWnd.FindGift(fields.Text(u"propid"), 0);
  if (gift == nullptr || m_pOwnUser == nullptr) return;
  const CString dst = fields.Text(u"dstuid");
  // Both the receiver and the room number must match, so a notice for another user or another room
  // adds nothing to the gift list.
  if (dst != m_pOwnUser->idText || fields.Number(u"dstrid") != m_currentRoom.number) return;
  m_giftDetailDlg.AddGift(CString(gift->name), CString(), ParseUserId(dst), fields.Number(u"coin"),
                          1, 1);
}
