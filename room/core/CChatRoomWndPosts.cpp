// Room settings (0x124), posts (0x11A) and the platform list answer (0x23): the room's own
// records kept up to date.
#include "client/CheckedFormat.h"
#include "client/HostPayloads.h"
#include "client/HostText.h"
#include "client/UserId.h"
#include "room/core/CChatRoomWnd.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "shell/ResultCodeTable.h"

namespace {

constexpr UINT kRoomWordString = 10571;
constexpr UINT kRoomNameLineString = 10265;
// Together 0x803F, the bits SettingsOf reads. A setting added there needs its bit here too;
// otherwise the stored flags never take it over and the same change is announced with each
// notification.
constexpr uint32_t kSettingsBits = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x8000;

// The settings a settings word gives (0x4 is tested before 0x8).
struct RoomSettingsWord {
  int publicChatBlocked = 0;
  int enterLinesHidden = 0;
  int entryMode = 1;
  int closed = 0;
  int colourBarsBlocked = 0;
  int freeMikeQueue = 0;
};

// A word of 0x2D has bits 0x1, 0x4, 0x8 and 0x20: public chat is blocked, the free mike queue is
// on and entryMode is 2, because 0x4 hides 0x8. With neither bit the mode is 1.
RoomSettingsWord SettingsOf(uint32_t word) {
  RoomSettingsWord s;
  s.publicChatBlocked = (word & 0x1) ? 1 : 0;
  s.enterLinesHidden = (word & 0x2) ? 1 : 0;
  s.entryMode = (word & 0x4) ? 2 : (word & 0x8) ? 3 : 1;
  s.closed = (word & 0x10) ? 1 : 0;
  s.freeMikeQueue = (word & 0x20) ? 1 : 0;
  s.colourBarsBlocked = (word & 0x8000) ? 1 : 0;
  return s;
}

// One on/off setting: its field and the lines for switching it on and off.
struct OnOffSetting {
  // A pointer to member lets one loop compare the same setting in the old and the new word.
  int RoomSettingsWord::*field;
  UINT on;
  UINT off;
  bool with_room_word;
};

}  // namespace

// The new word is compared with the stored one and only differences are announced, so a repeated
// notification prints no setting lines. The stored flags and names must be overwritten after their
// comparisons.
void CChatRoomWnd::OnRoomSettingsNotify(const gep_msg_292& msg, const SessionMessageRecord&) {
  // The room_id field is used here as the id of the user who changed the settings. If that user is
  // not in the list, the lines show a link with the bare number.
  const int64_t op_id = msg.room_id;
  CString op;
  if (RoomUser* user = FindUserById(op_id); user != nullptr)
    op = u" " + BuildUserLinkHtml(user, u"#DE00FF", u"red", 0);
  else
    op = FormatChecked(
        u"<font style=\"font-size:13px\" color=\"#DE00FF\"><a "
        u"href=\"?userid=%d\" class=\"rgb\">%d</a></font> ",
        {op_id, op_id});
  const uint32_t word = msg.setroom.value1;
  m_lastSettingsWord = word;

  // The old settings come from m_enteredRoom, so this must run before the loop below that rewrites
  // its flags.
  const RoomSettingsWord old = SettingsOf(m_enteredRoom.flags);
  const RoomSettingsWord now = SettingsOf(word);
  const CString room_word = LoadResString(kRoomWordString);
  auto announce = [&](UINT id, bool with_room_word) {
    AppendHtml(with_room_word ? FormatChecked(LoadResString(id), {op, room_word})
                              : FormatChecked(LoadResString(id), {op}),
               1, LineKind::kNotice);
  };
  // The settings are split over two tables so that the entry mode, which has three values and not
  // two, is announced between them.
  static constexpr OnOffSetting kFirst[] = {
      {&RoomSettingsWord::publicChatBlocked, 10254, 10255, false},
      {&RoomSettingsWord::enterLinesHidden, 10256, 10257, false},
  };
  static constexpr OnOffSetting kRest[] = {
      {&RoomSettingsWord::closed, 10261, 10262, true},
      {&RoomSettingsWord::colourBarsBlocked, 10577, 10578, false},
      {&RoomSettingsWord::freeMikeQueue, 10263, 10264, false},
  };
  for (const OnOffSetting& s : kFirst)
    if (old.*s.field != now.*s.field) announce(now.*s.field ? s.on : s.off, s.with_room_word);
  if (old.entryMode != now.entryMode)
    announce(now.entryMode == 2 ? 10258 : now.entryMode == 3 ? 10259 : 10260, true);
  for (const OnOffSetting& s : kRest)
    if (old.*s.field != now.*s.field) announce(now.*s.field ? s.on : s.off, s.with_room_word);
  // Only the settings bits are replaced and the rest of each record's flags stays. Flags 0x10041
  // with word 0x8002 become 0x18042.
  for (RoomInfoRecord* record : {&m_currentRoom, &m_enteredRoom})
    record->flags = (record->flags & ~kSettingsBits) | (word & kSettingsBits);

  m_roomSettingsText = u"┃";  // the room has no settings text until the next request sets one
  const CString name(std::u16string_view(msg.setroom.text));
  if (name != m_enteredRoom.name)
    AppendHtml(FormatChecked(LoadResString(kRoomNameLineString), {op, HtmlEscape(name)}), 1,
               LineKind::kNotice);
  m_currentRoom.name = name;
  m_enteredRoom.name = name;

  // Two status events go to the host: 0 carries the new caption as heap text, and 5 carries
  // nothing.
  if (m_hMainWnd != nullptr) {
    // The caption is plain text, as the login answer gives it.
    PostHostMessage(m_hMainWnd, WM_ROOM_STATUS_EVENT, 0,
                    NewHostText(FormatChecked(u"(%d)%s", {m_currentRoom.number, name})));
    ::PostMessageW(m_hMainWnd, WM_ROOM_STATUS_EVENT, 5, 0);
  }
}

// A list with entries replaces the stored posts as a whole, while an empty one is ignored and
// leaves them in place.
void CChatRoomWnd::OnPostsNotify(const gep_msg_282& msg, const SessionMessageRecord&) {
  if (msg.posts.empty()) return;
  m_currentRoom.bulletins.clear();
  m_filteredPosts.clear();
  m_bulletinBarText.Empty();
  m_adminFieldsLoaded = true;
  for (const gep_post_item& post : msg.posts) {
    const CString text(std::u16string_view(post.kadmessage));
    // The lists were cleared above, so a message holding nothing but skipped items leaves them
    // empty.
    if (post.value1 != 0 || text.IsEmpty()) continue;
    RoomBulletin bulletin;
    bulletin.kind = static_cast<int32_t>(post.type);
    bulletin.senderId = post.user_id;
    bulletin.text = text;
    // Kind 0 is the welcome text, 1 the bulletin bar, 3 to 999 the room's bulletins and 1000 to
    // 1999 the filtered posts. Kind 2 and anything outside these ranges is dropped. If several
    // items have kind 0 or 1, the last one wins.
    if (bulletin.kind == 0) {
      m_welcomeSender = post.user_id;
      m_currentRoom.welcome = text;
      if (m_enteredRoom.welcome != text) m_enteredRoom.welcome = text;
    } else if (bulletin.kind == 1) {
      m_bulletinBarText = text;
    } else if (bulletin.kind >= 3 && bulletin.kind <= 999) {
      m_currentRoom.bulletins.push_back(bulletin);
    } else if (bulletin.kind >= 1000 && bulletin.kind <= 1999) {
      m_filteredPosts.push_back(bulletin);
    }
  }
  const auto& now = m_currentRoom.bulletins;
  const auto& entered = m_enteredRoom.bulletins;
  // Only the number of bulletins and their texts are compared, in order. A change of sender or
  // kind alone does not replace the entered room's copy.
  bool differs = now.size() != entered.size();
  for (size_t i = 0; !differs && i < now.size(); ++i) differs = now[i].text != entered[i].text;
  if (differs) m_enteredRoom.bulletins = now;
}

// During a login check the result is reported to the check first. A failure then ends here without
// an error line, while a success goes on to fill the platform list.
void CChatRoomWnd::OnPlatformListAnswer(const gep_msg_35& msg, const SessionMessageRecord&) {
  // The answer to an entry's check of whether the server took its login (RoomRecovery).
  if (m_recovery.checking()) {
    OnLoginCheckAnswer(msg.result >= 0);
    if (msg.result < 0) return;
  }
  if (msg.result < 0) {
    // The cast keeps the code to 32 bits before it is widened for formatting, so an unknown result
    // of -2 is shown as fffffffe without further leading digits.
    const uint32_t code = static_cast<uint32_t>(msg.result);
    const CString known = GetErrorText(code);
    ShowSystemLine(known.IsEmpty() ? FormatChecked(u"%0x", {static_cast<int64_t>(code)}) : known,
                   0x23, LineKind::kNotice);
    return;
  }
  // The old list is dropped only after the result has been checked, so a failed answer keeps the
  // platforms already known.
  m_platforms.clear();
  for (const gep_entry_record& entry : msg.entries)
    m_platforms.push_back(
        {CString(std::u16string_view(entry.id)), CString(std::u16string_view(entry.name))});
  // Each dialog gets its own copy; the dialog of item 2001 sends within this site only.
  for (size_t i = 0; i < m_icbmDlg.size(); ++i)
    if (kWorldPropIds[i] != 2001 && m_icbmDlg[i].HasWindow())
      m_icbmDlg[i].SetPlatforms(std::vector<PlatformItem>(m_platforms));
  if (m_worldChatDlg.HasWindow()) m_worldChatDlg.SetPlatforms(std::vector(m_platforms));
  if (m_wordBigGiftDlg.HasWindow()) m_wordBigGiftDlg.SetPlatforms(std::vector(m_platforms));
}
