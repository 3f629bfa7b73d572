// Small operations on a user of the room that the menus, the chat renderer and the dialogs
// share: looking a user up in the gift users list, the dialogs opened for a user, the user
// page, the picture presence test of chat records and the masking of filtered words.
#include "client/CheckedFormat.h"
#include "client/LobbyWebAddress.h"
#include "client/ResourceFolders.h"
#include "client/UserId.h"
#include "room/core/CChatRoomWnd.h"
#include "shell/CEnvConfig.h"
#include "shell/FileUtil.h"
#include "shell/SystemUtil.h"

namespace {

// Picture names from chat records become file names: only letters, digits, "_" and "-", so a
// name can never leave its folder.
bool IsPlainName(const CString& name) {
  if (name.IsEmpty()) return false;
  for (int i = 0; i < name.GetLength(); ++i) {
    const WCHAR c = name[i];
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                    (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

RoomUser* CChatRoomWnd::FindUserById2(int64_t id) {
  for (RoomUser& user : m_giftUsers)
    if (ParseUserId(user.idText) == id) return &user;
  return nullptr;
}

void CChatRoomWnd::LocateUserInMemberList(int64_t id) {
  if (m_memberWnd.HasWindow()) m_memberWnd.LocateUser(id);
}

void CChatRoomWnd::ShowSignDlgForUser(int64_t id) {
  const RoomUser* user = FindUserById(id);
  if (user == nullptr || !m_signDlg.HasWindow()) return;
  m_signDlg.ShowForUser(user->idText, user->nick);
  m_signDlg.ShowWindow(SW_SHOW);
}

void CChatRoomWnd::ShowToolTextDlgForUser(int64_t id) {
  if (!m_toolWnd.HasWindow()) return;
  const RoomUser* user = FindUserById(id);
  // The dialog offers the greeting group only; it keeps its own copy.
  const std::vector<GiftItem>* greetings = m_toolWnd.GetGiftVector();
  if (user == nullptr || greetings == nullptr || greetings->empty() || !m_toolTextDlg.HasWindow())
    return;
  m_toolTextDlg.SetGifts(*greetings);
  m_toolTextDlg.SetTexts(user->idText, user->nick);
  ShowWithSize(m_toolTextDlg);
}

void CChatRoomWnd::ShowGroupGiftDlg() {
  if (!m_groupGiftDlg.HasWindow()) return;
  m_groupGiftDlg.ReadMembers(m_memberWnd.m_content.Records(), m_memberWnd.m_content.members,
                             m_pOwnUser != nullptr ? m_pOwnUser->idText : CString());
  ShowWithSize(m_groupGiftDlg);
}

void CChatRoomWnd::ShowWorldPropDlgForUser(int64_t id) {
  if (!m_wordBigGiftDlg.HasWindow()) return;
  const RoomUser* user = FindUserById(id);
  if (user == nullptr) return;
  if (m_wordBigGiftDlg.CheckWorldProps(user->idText, user->nick, m_currentRoom.number))
    ShowWithSize(m_wordBigGiftDlg);
}

void CChatRoomWnd::ShowUserInfo(int64_t id) {
  if (m_pOwnUser == nullptr) return;
  const RoomUser* user = FindUserById(id);
  if (user == nullptr) return;
  const CString address =
      FormatChecked(u"%s%s&guid=%s", {m_pOwnUser->userDataUrl, user->idText, NewGuidString()});
  // The page base comes from the server: anything but a web address is never opened.
  if (!IsWebAddress(address) || !m_userInfoDlg.HasWindow()) return;
  m_userInfoDlg.Navigate(address);
  if (!m_userInfoDlg.IsWindowVisible()) ShowWithSize(m_userInfoDlg);
}

int CChatRoomWnd::GetSignOrFaceImagePath(int kind, const CString& name) const {
  if ((kind != 1 && kind != 2) || !IsPlainName(name)) return 0;
  const CString path = kind == 1 ? FindResourceFolder(u"face") + u"\\" + name + u".gif"
                                 : FormatChecked(u"%s/sign/%s.png", {GetSeriesRootDir(), name});
  return FileExists(path) ? 1 : 0;
}

void CChatRoomWnd::MaskFilteredWords(CString& text) const {
  for (const RoomBulletin& word : m_filteredPosts) {
    if (word.text.IsEmpty() || text.Find(word.text.GetString()) < 0) continue;
    CString stars;
    for (int i = 0; i < word.text.GetLength(); ++i) stars += u'*';
    text.Replace(word.text.GetString(), stars.GetString());
  }
}
