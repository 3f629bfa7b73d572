// Room administration: the owner rule and the administration fields the dialog's pages edit.
#include "room/core/CChatRoomWnd.h"
#include "shell/CTextConfig.h"

namespace {

// Decides whether the own user may administer the room, and converts between stored bulletin
// records and the plain text lists being edited. Bulletin texts share m_currentRoom.bulletins with
// records of other kinds, so reading filters by kind and writing replaces just that range.
// Filtered words have a list of their own. Both setters renumber from the first kind of their
// range.
constexpr UINT kAdminRefusalString = 10180;
constexpr int32_t kFirstBulletinKind = 3;
constexpr int32_t kLastBulletinKind = 999;
constexpr int32_t kFirstWordKind = 1000;
constexpr int32_t kLastWordKind = 1999;

bool IsBulletinKind(int32_t kind) {
  return kind >= kFirstBulletinKind && kind <= kLastBulletinKind;
}

}  // namespace

bool CChatRoomWnd::MayAdministerRoom() {
  if (m_pOwnUser == nullptr) return false;
  // Rank and level are taken from the user list entry, so an own user not listed there gets false.
  const RoomUser* own = FindUserByIdText(m_pOwnUser->idText);
  return own != nullptr &&
         (own->rank == 17 || own->rank == 18 || own->rank == 23 || own->level == 23);
}

void CChatRoomWnd::ShowAdminRefusal() {
  AppendHtml(LoadResString(kAdminRefusalString), 1, LineKind::kOwnUser);
}

std::vector<CString> CChatRoomWnd::BulletinTexts() const {
  std::vector<CString> texts;
  for (const RoomBulletin& b : m_currentRoom.bulletins)
    if (IsBulletinKind(b.kind)) texts.push_back(b.text);
  return texts;
}

void CChatRoomWnd::SetBulletinTexts(const std::vector<CString>& texts) {
  std::vector<RoomBulletin> kept;
  for (RoomBulletin& b : m_currentRoom.bulletins)
    if (!IsBulletinKind(b.kind)) kept.push_back(std::move(b));
  // Kinds follow list order: three texts become 3, 4 and 5.
  int32_t kind = kFirstBulletinKind;
  for (const CString& text : texts) {
    if (kind > kLastBulletinKind) break;  // the kinds of the posts request end there
    kept.push_back({kind++, OwnId(), 0, text});
  }
  m_currentRoom.bulletins = std::move(kept);
}

std::vector<CString> CChatRoomWnd::FilteredWords() const {
  std::vector<CString> words;
  for (const RoomBulletin& w : m_filteredPosts) words.push_back(w.text);
  return words;
}

void CChatRoomWnd::SetFilteredWords(const std::vector<CString>& words) {
  m_filteredPosts.clear();
  int32_t kind = kFirstWordKind;
  for (const CString& word : words) {
    // At most 1000 words fit, and later ones are dropped.
    if (kind > kLastWordKind) break;
    m_filteredPosts.push_back({kind++, OwnId(), 0, word});
  }
}
