// The rich edit control (class "RichEdit20W"): its messages, character formats, selection
// ranges and the embedding interfaces through which pictures are placed in its text.
//
// Text model: paragraphs end with one "\r" inside the control (a character position counts a
// break as one character), while WM_GETTEXT / WM_GETTEXTLENGTH give "\r\n" for each break.
// An embedded object takes one character position, U+FFFC in the text.
//
// Character formats: each character has a format; characters that were never formatted follow
// the default format (SCF_DEFAULT changes them too, as on Windows). New text takes the format
// of the character before it. Notifications: EN_CHANGE / EN_UPDATE (only with ENM_CHANGE /
// ENM_UPDATE in the event mask), EN_MAXTEXT, EN_SETFOCUS, EN_KILLFOCUS, and this layer's own
// EN_PASTEUNREADABLE / EN_PASTENOANSWER / EN_PASTENOTTEXT when a paste found another program's
// clipboard but could not take a text from it (the control pastes nothing; its owner tells the
// person), EN_PASTETOOLARGE when a paste took only what the control can hold. Another program's
// text is read off the thread and goes in when it comes, where the paste was made.
// UI thread only.
#pragma once

#include "platform/base/com.h"
#include "platform/ctl/ctl_constants.h"
#include "platform/gdi/gdi.h"
#include "platform/wnd/wnd.h"

inline constexpr LPCWSTR RICHEDIT_CLASSW = u"RichEdit20W";

// WM_COMMAND notifications of a paste that took nothing from another program's clipboard: its
// transfer broke, it never answered, or it held no text; and of a paste of which only the part
// the control could take went in.
constexpr UINT EN_PASTEUNREADABLE = 0x0780;
constexpr UINT EN_PASTENOTTEXT = 0x0781;
constexpr UINT EN_PASTETOOLARGE = 0x0782;
constexpr UINT EN_PASTENOANSWER = 0x0783;

// Messages beyond those of the plain edit.
constexpr UINT EM_CANPASTE = WM_USER + 50;
constexpr UINT EM_EXGETSEL = WM_USER + 52;
constexpr UINT EM_EXLIMITTEXT = WM_USER + 53;
constexpr UINT EM_EXLINEFROMCHAR = WM_USER + 54;
constexpr UINT EM_EXSETSEL = WM_USER + 55;
constexpr UINT EM_GETCHARFORMAT = WM_USER + 58;
constexpr UINT EM_GETEVENTMASK = WM_USER + 59;
constexpr UINT EM_GETOLEINTERFACE = WM_USER + 60;
constexpr UINT EM_GETSELTEXT = WM_USER + 62;
constexpr UINT EM_HIDESELECTION = WM_USER + 63;
constexpr UINT EM_SETBKGNDCOLOR = WM_USER + 67;
constexpr UINT EM_SETCHARFORMAT = WM_USER + 68;
constexpr UINT EM_SETEVENTMASK = WM_USER + 69;
constexpr UINT EM_GETTEXTRANGE = WM_USER + 75;

// Event mask bits (EM_SETEVENTMASK).
constexpr DWORD ENM_NONE = 0x00000000;
constexpr DWORD ENM_CHANGE = 0x00000001;
constexpr DWORD ENM_UPDATE = 0x00000002;
constexpr DWORD ENM_SCROLL = 0x00000004;
constexpr DWORD ENM_KEYEVENTS = 0x00010000;
constexpr DWORD ENM_MOUSEEVENTS = 0x00020000;
constexpr DWORD ENM_SELCHANGE = 0x00080000;
constexpr DWORD ENM_PROTECTED = 0x00200000;
constexpr DWORD ENM_LINK = 0x04000000;

// EM_SETCHARFORMAT / EM_GETCHARFORMAT targets.
constexpr WPARAM SCF_DEFAULT = 0x0000;
constexpr WPARAM SCF_SELECTION = 0x0001;
constexpr WPARAM SCF_WORD = 0x0002;
constexpr WPARAM SCF_ALL = 0x0004;

// Which members of a character format count (dwMask) ...
constexpr DWORD CFM_BOLD = 0x00000001;
constexpr DWORD CFM_ITALIC = 0x00000002;
constexpr DWORD CFM_UNDERLINE = 0x00000004;
constexpr DWORD CFM_STRIKEOUT = 0x00000008;
constexpr DWORD CFM_PROTECTED = 0x00000010;
constexpr DWORD CFM_LINK = 0x00000020;
constexpr DWORD CFM_WEIGHT = 0x00400000;
constexpr DWORD CFM_BACKCOLOR = 0x04000000;
constexpr DWORD CFM_CHARSET = 0x08000000;
constexpr DWORD CFM_OFFSET = 0x10000000;
constexpr DWORD CFM_FACE = 0x20000000;
constexpr DWORD CFM_COLOR = 0x40000000;
constexpr DWORD CFM_SIZE = 0x80000000;
constexpr DWORD CFM_EFFECTS =
    CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK;
// ... and the effect bits (dwEffects).
constexpr DWORD CFE_BOLD = 0x00000001;
constexpr DWORD CFE_ITALIC = 0x00000002;
constexpr DWORD CFE_UNDERLINE = 0x00000004;
constexpr DWORD CFE_STRIKEOUT = 0x00000008;
constexpr DWORD CFE_PROTECTED = 0x00000010;
constexpr DWORD CFE_LINK = 0x00000020;
constexpr DWORD CFE_AUTOBACKCOLOR = CFM_BACKCOLOR;
constexpr DWORD CFE_AUTOCOLOR = CFM_COLOR;

struct CHARFORMATW {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;  // twips (1/1440 inch)
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  WCHAR szFaceName[LF_FACESIZE];
};
struct CHARFORMAT2W : CHARFORMATW {
  WORD wWeight;
  SHORT sSpacing;
  COLORREF crBackColor;
  DWORD lcid;
  DWORD dwReserved;
  SHORT sStyle;
  WORD wKerning;
  BYTE bUnderlineType;
  BYTE bAnimation;
  BYTE bRevAuthor;
  BYTE bUnderlineColor;
};
using CHARFORMAT = CHARFORMATW;
using CHARFORMAT2 = CHARFORMAT2W;
static_assert(sizeof(CHARFORMATW) == 92, "CHARFORMATW keeps its Windows size");
static_assert(sizeof(CHARFORMAT2W) == 116, "CHARFORMAT2W keeps its Windows size");

struct CHARRANGE {
  LONG cpMin;
  LONG cpMax;
};
struct TEXTRANGEW {
  CHARRANGE chrg;
  LPWSTR lpstrText;  // room for the range and a terminator
};
using TEXTRANGE = TEXTRANGEW;

// ---- embedded objects -------------------------------------------------------------------------

constexpr DWORD DVASPECT_CONTENT = 1;
constexpr LONG OLEIVERB_SHOW = -1;
constexpr LONG OLEIVERB_UIACTIVATE = -4;
constexpr LONG REO_CP_SELECTION = -1;
constexpr DWORD REO_BELOWBASELINE = 0x00000002;
constexpr DWORD REO_GETOBJ_NO_INTERFACES = 0x00000000;
constexpr DWORD REO_GETOBJ_POLEOBJ = 0x00000001;
constexpr DWORD REO_GETOBJ_POLESITE = 0x00000002;

struct IOleObject;

// The container's side of an embedding: the control hands one to each object it holds.
struct IOleClientSite : IUnknown {
  // Asks the container to repaint the object (an animation's next frame).
  virtual HRESULT ShowObject() = 0;
};

// An object that can be embedded in the text: what the control needs to place, draw and
// activate it.
struct IOleObject : IUnknown {
  virtual HRESULT SetClientSite(IOleClientSite* site) = 0;  // null detaches
  virtual HRESULT GetUserClassID(CLSID* clsid) = 0;
  // OLEIVERB_SHOW / OLEIVERB_UIACTIVATE in the container's window.
  virtual HRESULT DoVerb(LONG verb, HWND container) = 0;
  // The object's size in pixels.
  virtual HRESULT GetExtent(SIZE* size) = 0;
  // Draws the object into the rectangle (as of the current tick, for animations).
  virtual HRESULT Draw(HDC dc, const RECT& bounds) = 0;
  // Milliseconds until the picture changes, 0 for a still picture.
  virtual UINT NextChangeMs() = 0;
};
extern const IID IID_IOleObject;
extern const IID IID_IOleClientSite;

struct REOBJECT {
  DWORD cbStruct;
  LONG cp;  // REO_CP_SELECTION: at the selection
  CLSID clsid;
  IOleObject* poleobj;
  void* pstg;  // storage: not used here, objects keep their data in memory
  IOleClientSite* polesite;
  SIZE sizel;  // {0, 0}: the object's own size
  DWORD dvaspect;
  DWORD dwFlags;
  DWORD dwUser;
};

// The control's embedding interface (EM_GETOLEINTERFACE hands out a counted reference).
struct IRichEditOle : IUnknown {
  virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
  virtual LONG GetObjectCount() = 0;
  // Objects in text order. With REO_GETOBJ_POLEOBJ the object is returned with a reference.
  virtual HRESULT GetObject(LONG index, REOBJECT* out, DWORD flags) = 0;
  // Replaces the selection (or inserts at cp) with the object. Counts against the text limit.
  virtual HRESULT InsertObject(REOBJECT* object) = 0;
};
extern const IID IID_IRichEditOle;

// Marks an object as held by a container (kept for callers written against OLE; no effect).
HRESULT OleSetContainedObject(IUnknown* object, BOOL contained);

namespace platform::ctl {
// Registers "RichEdit20W" and the face picture class (idempotent); InitCommonControls does too.
bool RegisterRichEditClass();
}  // namespace platform::ctl
