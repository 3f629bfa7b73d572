// The room's chat views: appending lines with the views' line limits, the broadcast view's
// scrolling rules, system lines, and where notice lines go.
#include <algorithm>
#include <ctime>
#include <vector>

#include "client/CheckedFormat.h"
#include "platform/base/codepage.h"
#include "platform/base/tick_clock.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/core/RoomViews.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"

const char16_t kRoomPageHeader[] =
    u"<meta http-equiv=Content-Type content=text/html; charset=UTF-8/><body "
    u"style=\"background-color: #F8F8F8;\"><style type=text/css>body "
    u"{margin:0;padding:5px}font{word-break:break-all; "
    u"table-layout:fixed}.STYLE1{word-wrap:break-word;}a.gry {color:#a7a7a7; "
    u"text-decoration:underline}a.gry:hover {color:#a7a7a7; text-decoration:underline}a.blue "
    u"{color:#0090FF}a.blue:hover{color:#0090FF}a.red {color:#DE00FF}a.red:hover "
    u"{color:#DE00FF}a.red1 {color:#FF0000}a.red1:hover {color:#FF0000}a.rgb "
    u"{color:#0090FF}a.rgb:hover {color:#0090FF}a.rgb1 {color:#0000FF}a.rgb1:hover "
    u"{color:#0000FF}</style></body>";

namespace {

constexpr UINT kSystemLineString = 10167;
constexpr DWORD kBroadcastScrollPauseMs = 600000;
// The view of each AppendHtml index, and of each chat-only twin (public, private).
constexpr int kViewOfIndex[4] = {kChatView0, kChatView1, kView2, kView3};
constexpr int kTwinViews[2] = {kSecondView, kFurtherView1};

}  // namespace

unsigned NoticeViewsOf(uintptr_t wparam, bool publicBlocked, bool privateBlocked) {
  const unsigned pub = publicBlocked ? 0u : 1u << 0;
  const unsigned priv = privateBlocked ? 0u : 1u << 1;
  switch (wparam) {
    case 0:
      return pub;
    case 1:
      return priv;
    case 2:
      return 1u << 2;
    case 3:
      return 1u << 0;
    case 4:
      return 1u << 3;
    case 5:
      return pub | priv;
    default:
      return 0;
  }
}

CString FormatChatTime(int64_t seconds, const char* format) {
  if (format == nullptr) return CString();
  const time_t t = static_cast<time_t>(seconds);
  if (static_cast<int64_t>(t) != seconds) return CString();
  struct tm parts {};
  if (localtime_r(&t, &parts) == nullptr) return CString();
  char text[128];
  const size_t length = strftime(text, sizeof text, format, &parts);
  if (length == 0) return CString();
  return platform::Utf8ToUtf16(std::string_view(text, length)).c_str();
}

CString GroupText(int64_t type) {
  switch (type) {
    case 4:
      return LoadResString(10290);
    case 8:
      return LoadResString(10291);
    case 16:
      return LoadResString(10292);
    case 32:
      return LoadResString(10293);
    default:
      return CString();
  }
}

void CChatRoomWnd::ResetView(int view) {
  CHtmlCtrl& ctrl = m_html[view];
  // Disabled until the queue reaches the posted message, so a click cannot land in a document
  // that is being rebuilt.
  ctrl.EnableWindow(FALSE);
  ctrl.Clear();
  ctrl.WriteHtml(kRoomPageHeader);
  PostMessage(WM_ROOM_SHOW_BROADCASTS, reinterpret_cast<WPARAM>(ctrl.m_hWnd), 0);
}

void CChatRoomWnd::WriteLine(int view, int& counter, int limit, const CString& html) {
  CHtmlCtrl& ctrl = m_html[view];
  size_t& kept = m_viewKept[static_cast<size_t>(view)];
  ++kept;
  if (static_cast<int>(kept) <= limit) {
    DropOverBytes(view, limit, html);
    counter = static_cast<int>(kept);
    ctrl.WriteLine(html);
    return;
  }
  // A quarter at a time, so that a full view keeps most of its latest lines. The oldest go in
  // place: the lines kept are neither parsed nor laid out again, whatever their length.
  const size_t keep = static_cast<size_t>(std::max(1, limit - limit / 4));
  const size_t shown = kept - 1;
  const size_t drop = kept - keep;
  kept = keep;
  counter = static_cast<int>(kept);
  if (ctrl.line_count() == shown && ctrl.DropOldestLines(drop)) {
    DropOverBytes(view, limit, html);
    counter = static_cast<int>(kept);
    ctrl.WriteLine(html);
    return;
  }
  // A line left an element open across a cut: the view is written again from the lines it
  // keeps, taken from its own source before it is emptied; a line a write while the document
  // is closed, and from the first line that leaves it open on, the rest in one write (each
  // write parses what the document has left open).
  std::vector<CString> lines;
  const size_t held = ctrl.line_count();
  for (size_t line = held - std::min(held, keep - 1); line < held; ++line)
    lines.push_back(ctrl.LineHtml(line));
  lines.push_back(html);
  ResetView(view);
  size_t written = 0;
  for (; written < lines.size() && ctrl.AllClosed(); ++written) ctrl.WriteLine(lines[written]);
  CString rest;
  for (; written < lines.size(); ++written) rest += lines[written];
  if (!rest.IsEmpty()) ctrl.WriteLine(rest);
}

void CChatRoomWnd::DropOverBytes(int view, int limit, const CString& html) {
  CHtmlCtrl& ctrl = m_html[view];
  size_t& kept = m_viewKept[static_cast<size_t>(view)];  // the line to come included
  const size_t lines = ctrl.line_count();
  if (lines + 1 != kept) return;
  const size_t most =
      std::min(static_cast<size_t>(std::max(1, limit)) * kViewHtmlBytesPerLine, ViewHtmlShare());
  DropOldestOver(view, most, platform::Utf8Length(html.view()));
}

size_t CChatRoomWnd::ViewHtmlShare() const { return m_memoryBudget.ViewsShare() / kLineViewCount; }

void CChatRoomWnd::DropOldestOver(int view, size_t most, size_t coming) {
  CHtmlCtrl& ctrl = m_html[view];
  const size_t lines = ctrl.line_count();
  if (ctrl.LinesBytes(0) + coming <= most) return;
  size_t drop = 0;
  while (drop < lines && ctrl.LinesBytes(drop) + coming > most - most / 4) ++drop;
  // A line left open across the cut: the view keeps it until the count rule writes it again.
  if (!ctrl.DropOldestLines(drop)) return;
  size_t& kept = m_viewKept[static_cast<size_t>(view)];
  kept -= std::min(kept, drop);
}

void CChatRoomWnd::KeepViewsWithinShare() {
  const size_t most = ViewHtmlShare();
  for (int view : kLineViews) {
    // Only a view whose count of lines is its own (no line written while it was being reset).
    if (m_html[view].m_hWnd == nullptr ||
        m_html[view].line_count() != m_viewKept[static_cast<size_t>(view)])
      continue;
    DropOldestOver(view, most, 0);
    for (int index = 0; index < 4; ++index)
      if (kViewOfIndex[index] == view)
        m_viewLines[static_cast<size_t>(index)] =
            static_cast<int>(m_viewKept[static_cast<size_t>(view)]);
  }
}

void CChatRoomWnd::ForgetLines(int view) {
  if (view >= 0 && view < kHtmlViewCount) m_viewKept[static_cast<size_t>(view)] = 0;
}

void CChatRoomWnd::AppendHtml(const CString& html, int index, LineKind kind) {
  if (html.IsEmpty() || index < 0 || index > 3) return;
  if (m_html[kViewOfIndex[index]].m_hWnd == nullptr) return;
  PaceViewLine(html, index, kind);
}

void CChatRoomWnd::AppendTwinHtml(const CString& html, int pair, LineKind kind) {
  if (html.IsEmpty() || pair < 0 || pair > 1) return;
  if (m_html[kTwinViews[pair]].m_hWnd == nullptr) return;
  PaceViewLine(html, kTwinPlace + pair, kind);
}

void CChatRoomWnd::PaceViewLine(const CString& html, int place, LineKind kind) {
  // What the queue releases is written whole, its own lines included.
  if (m_releasing > 0 || m_hWnd == nullptr || m_shutDown) {
    WriteAtPlace(html, place);
    return;
  }
  ChatQueue::Entry entry;
  entry.html = html;
  entry.view = place;
  entry.keep = kind == LineKind::kOwnUser;
  entry.own = entry.keep;
  entry.lane = kind == LineKind::kEnterLeave ? ChatLane::kEnterLeave
               : kind == LineKind::kGift     ? ChatLane::kGift
               : kind == LineKind::kLuck     ? ChatLane::kLuck
                                             : ChatLane::kNotice;
  entry.work = ChatQueue::WorkOf(static_cast<size_t>(html.GetLength()), 0);
  entry.bytes = ChatQueue::ViewLineBytes(html);
  // A quiet room writes at once, together with the few lines of the same moment (a gift's
  // public and private lines, a title with its arrival); the queue's timer then paces what
  // follows until it finds the queue empty.
  constexpr int kLinesOfAMoment = 4;
  const uint64_t now = GetTickCount64();
  const bool same_moment = m_chatTimerRunning && now == m_atOnceTick && m_atOnceLines > 0 &&
                           m_atOnceLines < kLinesOfAMoment;
  if (m_chatQueue.empty() && (!m_chatTimerRunning || same_moment)) {
    if (!m_chatTimerRunning) m_atOnceLines = 0;
    StartChatQueueTimer();
    m_atOnceTick = now;
    ++m_atOnceLines;
    m_chatQueue.NoteWrittenAtOnce(entry.work);
    WriteAtPlace(html, place);
    return;
  }
  m_atOnceLines = 0;
  if (m_chatQueue.Push(std::move(entry))) NoteQueueFull(m_chatQueue);
  StartChatQueueTimer();
}

void CChatRoomWnd::WriteAtPlace(const CString& html, int place) {
  if (place >= kTwinPlace) {
    const int pair = place - kTwinPlace;
    if (m_html[kTwinViews[pair]].m_hWnd == nullptr) return;
    WriteLine(kTwinViews[pair], m_twinLines[pair], kTwinLineLimit, html);
    return;
  }
  const int index = place;
  CHtmlCtrl& view = m_html[kViewOfIndex[index]];
  if (view.m_hWnd == nullptr) return;
  const auto write = [&] {
    WriteLine(kViewOfIndex[index], m_viewLines[index], kViewLineLimits[index], html);
  };
  if (index == 2) {
    // A pinned broadcast (a world horn) is scrolled into view and then holds the view; an
    // unpinned one lets the view scroll again only ten minutes after it last started to.
    if (m_broadcastPin) {
      view.m_bAutoScroll = 1;
    } else if (view.m_bAutoScroll == 0) {
      const DWORD now = GetTickCount();
      if (!m_broadcastStampSet) {
        m_broadcastStamp = now;
        m_broadcastStampSet = true;
      }
      // Unsigned difference: right across the tick count's wrap.
      if (now - m_broadcastStamp > kBroadcastScrollPauseMs) {
        view.m_bAutoScroll = 1;
        m_broadcastStamp = now;
      }
    }
    write();
    if (m_broadcastPin) view.m_bAutoScroll = 0;
    return;
  }
  if (index == 3) {
    m_sidePaneMode = 1;
    ShowSidePane();
  }
  write();
}

int CChatRoomWnd::ViewLineCount(int index) const {
  return index >= 0 && index < 4 ? m_viewLines[index] : 0;
}

void CChatRoomWnd::ShowSystemLine(const WCHAR* text, uint32_t type, LineKind kind) {
  if (text == nullptr || text[0] == 0) return;
  ShowSystemLine(CString(text), type, kind);
}

void CChatRoomWnd::ShowSystemLine(const CString& text, uint32_t type, LineKind kind) {
  if (text.IsEmpty()) return;
  const CString line = FormatChecked(LoadResString(kSystemLineString),
                                     {HtmlEscape(text), static_cast<int64_t>(type)});
  // The private view: the notice filters do not hold system lines back, but the view's line
  // limit does count them.
  AppendHtml(line, 1, kind);
}

void CChatRoomWnd::OnNoticeText(int selector, const CString& text) {
  if (text.IsEmpty()) return;
  const auto bits = static_cast<unsigned>(selector);
  const bool waits = (bits & kNoticeWaits) != 0;
  const auto kind = static_cast<LineKind>((bits >> kNoticeKindShift) & 0x7u);
  const unsigned views =
      NoticeViewsOf(bits & 0xffu, m_viewState.chatPublic != 0, m_viewState.chatPrivate != 0);
  // A released chat line's text goes straight to its views: it waited its turn already.
  if (!waits) ++m_releasing;
  for (int index = 0; index < 4; ++index)
    if (views & (1u << index)) AppendHtml(text, index, kind);
  if (!waits) --m_releasing;
}
