// Chat lines on the chat view. The room's chat presentation (faces, fonts, colour words, the
// sender's link and badges) replaces this plain form; until then a line shows the sender's
// nick and the text, both escaped, so nothing a user types can add markup or links.
#include "room/core/CChatRoomWnd.h"
#include "shell/ChatText.h"

void CChatRoomWnd::OnChatText(const gep_msg_272& chat) {
  CString line = u"<dt>";
  line += HtmlEscape(CString(chat.message.srcnick));
  line += u": ";
  line += HtmlEscape(CString(chat.message.message));
  line += u"</dt>";
  AppendHtml(line, 1);
}

void CChatRoomWnd::OnChatNotify(const gep_msg_272& chat, const SessionMessageRecord& record) {
  (void)record;
  OnChatText(chat);
}
