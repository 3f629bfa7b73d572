// The user lookup answer (0x25): tells the dialog that asked (named by the request's context)
// whether its target user exists.
#include <cstdint>

#include "client/CheckedFormat.h"
#include "client/UserId.h"
#include "room/core/CChatRoomWnd.h"
#include "shell/CTextConfig.h"
#include "shell/ResultCodeTable.h"

namespace {

constexpr int32_t kUnknownUser = static_cast<int32_t>(0x80010013u);
constexpr UINT kUserPrefixString = 10034;
constexpr int64_t kWorldChatContext = 2;
constexpr int64_t kWorldBigGiftContext = 5;

}  // namespace

void CChatRoomWnd::OnUserLookupAnswer(const gep_msg_37& msg, const SessionMessageRecord& record) {
  const int64_t context = static_cast<int64_t>(reinterpret_cast<intptr_t>(record.context));
  // The asking dialog: the world chat, the world big gift, or a world-prop dialog by item id.
  CICBMdlg* prop_dialog = nullptr;
  if (context == 511 || context == 513 || context == 654 || context == 655 || context == 1205 ||
      context == 1206)
    for (size_t i = 0; i < m_icbmDlg.size(); ++i)
      if (kWorldPropIds[i] == context) prop_dialog = &m_icbmDlg[i];
  const bool world_chat = context == kWorldChatContext;
  const bool big_gift = context == kWorldBigGiftContext;

  if (msg.result < 0) {
    const CString text = msg.result == kUnknownUser
                             ? CString(u"用户不存在")
                             : GetErrorText(static_cast<uint32_t>(msg.result));
    ShowSystemLine(text, 0x25, LineKind::kNotice);
    if (prop_dialog != nullptr && prop_dialog->HasWindow())
      prop_dialog->OnTargetCheck(1, CString());
    if (big_gift && m_wordBigGiftDlg.HasWindow()) m_wordBigGiftDlg.OnTargetCheck(1, CString());
    if (world_chat && m_worldChatDlg.HasWindow()) m_worldChatDlg.OnOnlineCheck(1, CString(), 0);
    return;
  }

  static const std::vector<gep_lookup_item> kNone;
  const std::vector<gep_lookup_item>& entries = msg.lookups.empty() ? kNone : msg.lookups.front();
  // The entry of the id the dialog asked about, compared as numbers ("0123" is 123). An answer
  // without it (for an earlier target, or an empty list) names nobody: the dialog is answered
  // with no name, and the server judges the id when the gift is sent.
  auto find = [&entries](const CString& target) -> const gep_lookup_item* {
    const int64_t asked = ParseId64(target);
    if (asked <= 0) return nullptr;
    for (const gep_lookup_item& entry : entries)
      if (ParseId64(CString(std::u16string_view(entry.text2))) == asked) return &entry;
    return nullptr;
  };
  // The dialogs show the nickname as plain text in their own controls.
  if (prop_dialog != nullptr || big_gift) {
    auto tell = [&](auto& dialog) {
      if (!dialog.HasWindow()) return;
      const gep_lookup_item* hit = find(dialog.m_typedIdText);
      dialog.OnTargetCheck(0, hit != nullptr ? LoadResString(kUserPrefixString) +
                                                   CString(std::u16string_view(hit->text1))
                                             : CString());
    };
    if (prop_dialog != nullptr) tell(*prop_dialog);
    if (big_gift) tell(m_wordBigGiftDlg);
  } else if (world_chat) {
    if (!m_worldChatDlg.HasWindow()) return;
    const gep_lookup_item* hit = find(m_worldChatDlg.m_typedIdText);
    if (hit == nullptr)
      m_worldChatDlg.OnOnlineCheck(0, CString(), 0);
    else
      m_worldChatDlg.OnOnlineCheck(0, CString(std::u16string_view(hit->text1)), hit->value3);
  }
}
