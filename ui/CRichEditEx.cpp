/*
 * Turns text with emoticon codes into rich edit content and back, and answers the control's erase,
 * right-click and paste-failure messages. ReplaceFaceCodes cuts its input at the codes: plain
 * stretches go through AppendFormattedText to AppendText, codes through FacePath to InsertImage,
 * which stores the number in the embedded object. GetTextWithFaces reads that number back to
 * rebuild the code. Window text holds two characters for a line break while selections and object
 * positions count one, so AppendText and GetTextWithFaces both convert.
 */
#include "ui/CRichEditEx.h"

#include <algorithm>

#include "platform/ctl/FacePicture.h"
#include "platform/ctl/clipboard.h"
#include "platform/ctl/menu.h"
#include "platform/ctl/message_box.h"
#include "shell/FileUtil.h"

namespace {

constexpr UINT kCopyCommand = 1;
constexpr UINT kPasteCommand = 2;

// The text shown for a failed picture creation or load.
struct ErrorText {
  HRESULT code;
  const char16_t* text;
};
constexpr ErrorText kErrorTexts[] = {
    {REGDB_E_CLASSNOTREG, u"没有注册类"},
    {E_NOINTERFACE, u"不支持此接口"},
    {E_OUTOFMEMORY, u"内存不足"},
    {E_INVALIDARG, u"参数错误"},
    {E_POINTER, u"无效指针"},
    {E_FAIL, u"未指定的错误"},
};

// Waits in a box without an owner until it is dismissed; a code missing from the table is shown in
// hexadecimal, such as 0x80070002.
void ShowError(HRESULT hr) {
  CString text;
  for (const ErrorText& e : kErrorTexts)
    if (e.code == hr) text = e.text;
  if (text.IsEmpty()) text.Format(u"错误 0x%08X", static_cast<unsigned>(hr));
  MessageBoxW(nullptr, text.GetString(), u"系统提示", MB_OK);
}

// A paste that took nothing from another program: told in a box over the window pasted into,
// since the input itself shows no change.
constexpr char16_t kPasteUnreadableText[] =
    u"粘贴失败：复制内容的程序没有交出文字，请重新复制后再粘贴。";
constexpr char16_t kPasteNotTextText[] = u"粘贴失败：剪贴板中的内容不是文字，无法粘贴。";
constexpr char16_t kPasteNoAnswerText[] =
    u"粘贴失败：复制内容的程序没有应答，请回到那个程序重新复制后再粘贴。";
constexpr char16_t kPasteTooLargeText[] =
    u"复制的文字太长：只粘贴了输入框能容纳的部分（最多 %d 个字）。";

int CountLineFeeds(const CString& text) {
  int n = 0;
  for (int i = 0; i < text.GetLength(); ++i) n += text[i] == u'\n';
  return n;
}

}  // namespace

BEGIN_MESSAGE_MAP(CRichEditEx, CRichEditCtrl)
ON_WM_ERASEBKGND()
ON_WM_RBUTTONUP()
ON_CONTROL_REFLECT(EN_PASTEUNREADABLE, OnPasteUnreadable)
ON_CONTROL_REFLECT(EN_PASTENOTTEXT, OnPasteNotText)
ON_CONTROL_REFLECT(EN_PASTENOANSWER, OnPasteNoAnswer)
ON_CONTROL_REFLECT(EN_PASTETOOLARGE, OnPasteTooLarge)
END_MESSAGE_MAP()

CRichEditEx::CRichEditEx() = default;
CRichEditEx::~CRichEditEx() = default;

void CRichEditEx::PreSubclassWindow() {}

CString CRichEditEx::FacePath(const CString& path_format, int number) {
  CString digits;
  digits.Format(u"%d", number);
  const std::u16string format(path_format.GetString(),
                              static_cast<size_t>(path_format.GetLength()));
  const size_t at = format.rfind(u"%d");
  if (at == std::u16string::npos) return path_format;
  std::u16string path = format.substr(0, at);
  path += digits.GetString();
  path += format.substr(at + 2);
  return CString(path.c_str());
}

int CRichEditEx::InsertImage(LPCWSTR path, int number) {
  if (!path || !FileExists(CString(path)) || !m_hWnd) return 0;
  IRichEditOle* ole = GetIRichEditOle();
  if (!ole) return 0;
  IOleClientSite* site = nullptr;
  if (FAILED(ole->GetClientSite(&site)) || !site) {
    ole->Release();
    return 0;
  }
  // Both pointers start as null so that the releases at the end can tell which steps succeeded.
  IFacePicture* picture = nullptr;
  IOleObject* object = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FacePicture, nullptr, CLSCTX_ALL, IID_IFacePicture,
                                reinterpret_cast<void**>(&picture));
  if (SUCCEEDED(hr)) hr = picture->LoadPicture(path);
  if (SUCCEEDED(hr))
    hr = picture->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object));
  int inserted = 0;
  if (FAILED(hr)) {
    ShowError(hr);
  } else {
    OleSetContainedObject(object, TRUE);
    REOBJECT re{};
    re.cbStruct = sizeof(re);
    re.cp = REO_CP_SELECTION;
    object->GetUserClassID(&re.clsid);
    re.poleobj = object;
    re.polesite = site;
    re.dvaspect = DVASPECT_CONTENT;
    re.dwFlags = REO_BELOWBASELINE;
    re.dwUser = static_cast<DWORD>(number);
    // Inserting can notify the parent, whose handler may destroy the window, so the handle is
    // tested again before use.
    if (SUCCEEDED(ole->InsertObject(&re)) && ::IsWindow(m_hWnd)) {
      SendMessage(EM_SCROLLCARET);
      SHORT animated = 0;
      picture->IsAnimated(&animated);
      object->DoVerb(OLEIVERB_UIACTIVATE, m_hWnd);
      object->DoVerb(OLEIVERB_SHOW, m_hWnd);
      RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
      inserted = 1;
    }
  }
  if (object) object->Release();
  if (picture) picture->Release();
  site->Release();
  ole->Release();
  return inserted;
}

int CRichEditEx::GetTextWithFaces(CString& out) {
  IRichEditOle* ole = m_hWnd ? GetIRichEditOle() : nullptr;
  if (!ole) {
    out.Empty();
    return 0;
  }
  const int count = ole->GetObjectCount();
  CString text;
  GetWindowText(text);
  if (count <= 0) {
    out = text;
    ole->Release();
    return 0;
  }
  m_strFaceCodes.Empty();
  out.Empty();
  int start = 0;
  for (int k = 0; k < count; ++k) {
    REOBJECT re{};
    re.cbStruct = sizeof(re);
    // No interfaces are requested, so `re` holds no references to release. On failure the caller
    // gets the picture count with an empty text.
    if (FAILED(ole->GetObject(k, &re, REO_GETOBJ_NO_INTERFACES))) {
      out.Empty();
      ole->Release();
      return count;
    }
    // Character positions count a break as one; the window text has "\r\n" for it.
    int place = 0;
    // For "a\r\nb", a picture and "c", the picture has cp 3: `place` steps to 1, 3 and 4, its
    // index in the window text, and the next stretch starts at 5.
    for (LONG walked = 0; walked < re.cp && place < text.GetLength(); ++walked) {
      const WCHAR ch = text[place];
      place += (ch == u'\r' || ch == u'\n') ? 2 : 1;
    }
    place = std::min(place, text.GetLength());
    if (place > start) out += text.Mid(start, place - start);
    CString code;
    code.Format(u"[/%d]", static_cast<int>(re.dwUser));
    out += code;
    m_strFaceCodes += code;
    start = place + 1;  // the object's own placeholder character is dropped
  }
  if (start < text.GetLength()) out += text.Mid(start);
  ole->Release();
  return count;
}

int CRichEditEx::AppendText(LPCWSTR text, BOOL select) {
  const CString added(text ? text : u"");
  const long a = GetTextLength();
  // A range that starts at or past the end collapses there, so ReplaceSel appends instead of
  // replacing; FALSE keeps the append out of undo.
  SetSel(a, a + 1);
  ReplaceSel(added.GetString(), FALSE);
  if (select) {
    const long b = GetTextLength();
    // With "ab\r\n" appended earlier, m_nLineBreaks is 1; appending "cd" gives a = 4 and b = 6, so
    // 3 to 5 is selected, which is "cd" in character positions. Breaks inside the added text are
    // counted only afterwards: they merely push the end of the range past the text, where it is
    // clamped.
    SetSel(a - m_nLineBreaks, b - m_nLineBreaks);
  } else {
    SetSel(-1, -1);
  }
  m_nLineBreaks += CountLineFeeds(added);
  return 1;
}

// Selects the appended text so that the format reaches it alone, then collapses the selection at
// the end, where the next InsertImage puts its picture.
int CRichEditEx::AppendFormattedText(LPCWSTR text, CHARFORMAT2W* format) {
  SetSel(0, -1);
  AppendText(text, TRUE);
  if (format) SetSelectionCharFormat(*format);
  const long end = GetTextLength();
  SetSel(end, end);
  return 1;
}

// `s` is where the text not yet appended starts, `f` where the search goes on. "hi[/12]x[/a]"
// appends "hi", inserts picture 12 and moves both to 7; it then appends "x", finds that "a" is no
// number, appends "[/" alone and finishes with "a]".
int CRichEditEx::ReplaceFaceCodes(LPCWSTR text, LPCWSTR path_format, CHARFORMAT2W* format) {
  const CString all(text ? text : u"");
  const CString pattern(path_format ? path_format : u"");
  int s = 0, f = 0;
  for (;;) {
    const int open = all.Find(u"[/", f);
    if (open < 0) {
      if (s < all.GetLength()) AppendFormattedText(all.Mid(s).GetString(), format);
      break;
    }
    if (open > s) AppendFormattedText(all.Mid(s, open - s).GetString(), format);
    const int close = all.Find(u']', open + 2);
    if (close < 0) {
      AppendFormattedText(all.Mid(open).GetString(), format);
      break;
    }
    bool digits = close > open + 2;
    for (int i = open + 2; i < close && digits; ++i) digits = all[i] >= u'0' && all[i] <= u'9';
    int number = 0;
    if (digits) {
      // More digits than an int holds are not an emoticon number.
      long long value = 0;
      // Stopping once the value passes the int limit also keeps a long run of digits from
      // overflowing `value`.
      for (int i = open + 2; i < close && value <= 0x7FFFFFFF; ++i)
        value = value * 10 + (all[i] - u'0');
      digits = value <= 0x7FFFFFFF;
      number = static_cast<int>(value);
    }
    if (digits) {
      InsertImage(FacePath(pattern, number).GetString(), number);
      f = s = close + 1;
    } else {
      AppendFormattedText(u"[/", format);
      // Only the two opening characters are consumed, so a code further inside is still found:
      // "[/[/5]" gives the text "[/" and picture 5.
      f = s = open + 2;
    }
  }
  CRect corner(0, 0, 10, 10);
  InvalidateRect(&corner);
  return 0;
}

void CRichEditEx::MakeCharFormat(const LOGFONTW& font, CHARFORMAT2W& out) {
  out = CHARFORMAT2W{};
  out.cbSize = sizeof(CHARFORMAT2W);
  out.dwMask =
      CFM_SIZE | CFM_FACE | CFM_CHARSET | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
  if (font.lfWeight != 400) out.dwEffects |= CFE_BOLD;
  if (font.lfItalic) out.dwEffects |= CFE_ITALIC;
  if (font.lfUnderline) out.dwEffects |= CFE_UNDERLINE;
  if (font.lfStrikeOut) out.dwEffects |= CFE_STRIKEOUT;
  const LONG height = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
  // yHeight is in twips: an lfHeight of -16 gives (16 * 5 - 20) * 4 = 240, which is 12 points. The
  // sign is dropped first, so 16 gives the same.
  out.yHeight = (height * 5 - 20) * 4;
  out.bCharSet = font.lfCharSet;
  out.bPitchAndFamily = font.lfPitchAndFamily;
  std::copy(std::begin(font.lfFaceName), std::end(font.lfFaceName), out.szFaceName);
  out.szFaceName[LF_FACESIZE - 1] = 0;
}

void CRichEditEx::SetFontRecord(const LOGFONTW& font) {
  CHARFORMAT2W format;
  MakeCharFormat(font, format);
  SetDefaultCharFormat(format);
}

// Draws whole tiles only: a client area 250 wide with a picture 100 wide is covered up to 200.
// TRUE is returned even without a picture, so the default erase does not run.
BOOL CRichEditEx::OnEraseBkgnd(CDC* dc) {
  int w = 0, h = 0;
  if (dc && m_background.GetSize(w, h) && w > 0 && h > 0) {
    CRect client;
    GetClientRect(&client);
    const int width = client.Width() / w * w;
    const int height = client.Height() / h * h;
    if (width > 0) {
      for (int x = 0; x < width; x += w)
        for (int y = 0; y < height; y += h) m_background.Render(dc, x, y);
    }
  }
  return TRUE;
}

void CRichEditEx::OnRButtonUp(UINT flags, CPoint point) {
  SetFocus();
  if (!::IsWindow(m_hWnd)) return;
  long start = 0, end = 0;
  GetSel(start, end);
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING | (start == end ? MF_GRAYED : 0), kCopyCommand, u"复制");
  AppendMenuW(menu, MF_STRING | (CanPaste(0) ? 0 : MF_GRAYED), kPasteCommand, u"粘贴");
  POINT at{};
  GetCursorPos(&at);
  // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed. The menu
  // runs its own message loop, during which the window may be destroyed, hence the test after it.
  const UINT command = static_cast<UINT>(TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr));
  DestroyMenu(menu);
  if (!::IsWindow(m_hWnd)) return;
  if (command == kCopyCommand)
    SendMessage(WM_COPY);
  else if (command == kPasteCommand)
    SendMessage(WM_PASTE);
  if (::IsWindow(m_hWnd)) CRichEditCtrl::OnRButtonUp(flags, point);
}

void CRichEditEx::OnPasteUnreadable() { TellPasteFailed(kPasteUnreadableText); }
void CRichEditEx::OnPasteNotText() { TellPasteFailed(kPasteNotTextText); }
void CRichEditEx::OnPasteNoAnswer() { TellPasteFailed(kPasteNoAnswerText); }
void CRichEditEx::OnPasteTooLarge() {
  CString text;
  text.Format(kPasteTooLargeText, static_cast<int>(GetLimitText()));
  TellPasteFailed(text.GetString());
}

// Asks the parents in turn, nearest first, and stops at the first that answers 1. SendMessageW
// returns only after the window has handled the message, so OnPasteTooLarge can pass its local
// string.
void CRichEditEx::TellPasteFailed(LPCWSTR text) {
  for (HWND up = ::GetParent(m_hWnd); up != nullptr; up = ::GetParent(up))
    if (::SendMessageW(up, WM_PASTE_NOTICE, 0, reinterpret_cast<LPARAM>(text)) == 1) return;
  // A parent's handler may have destroyed the control while it was being asked.
  if (m_hWnd == nullptr || !::IsWindow(m_hWnd)) return;
  HWND window = ::GetAncestor(m_hWnd, GA_ROOT);
  MessageBoxW(window ? window : m_hWnd, text, u"系统提示", MB_OK | MB_ICONWARNING);
}
