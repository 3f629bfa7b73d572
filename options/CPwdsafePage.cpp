/*
 * Changes the password held in the user record's accountText. A click on the mark enables the
 * three fields and sets m_bChange, and Apply does its checks only while that is set: first the old
 * password, then the new one against its confirmation. A failed comparison leaves its message in
 * m_strNote, which DrawPage shows in red below the fields.
 */
#include "options/CPwdsafePage.h"

#include "client/RoomUser.h"
#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/ShellValues.h"
#include "ui/CheckPicture.h"
#include "ui/SkinPaths.h"

namespace {

// kOld, kNew and kConfirm must stay consecutive and in the order of the field ids, because OnSize
// computes an id from the distance to kOld.
enum Record { kMark, kOld, kNew, kConfirm, kCheck, kNote };

CString FieldText(const CEdit& edit) {
  CString text;
  if (edit.m_hWnd != nullptr) edit.GetWindowText(text);
  return text;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPwdsafePage, COptionPage)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_EN_CHANGE(CPwdsafePage::kNewId, OnNewChanged)
ON_EN_KILLFOCUS(CPwdsafePage::kConfirmId, OnConfirmLeft)
END_MESSAGE_MAP()

CPwdsafePage::CPwdsafePage() = default;
CPwdsafePage::~CPwdsafePage() = default;

// An id other than the old or new field's yields the confirmation field.
CEdit& CPwdsafePage::field(UINT id) {
  if (id == kOldId) return m_editOld;
  return id == kNewId ? m_editNew : m_editConfirm;
}

int CPwdsafePage::OnCreate(LPCREATESTRUCT) {
  Default();
  m_strSkinRoot = GetSkinRootFolder();
  m_skin[kMark].Set(45, 60, 80, 22, LoadResString(10130));
  m_skin[kOld].Set(140, 88, 130, 20, LoadResString(10131));
  m_skin[kNew].Set(140, 126, 130, 20, LoadResString(10132));
  m_skin[kConfirm].Set(140, 164, 130, 20, LoadResString(10133));
  m_skin[kCheck].Set(0, 0, 44, 22, u"checkMulti.bmp");
  m_skin[kNote].Set(110, 195, 0, 0, u"");
  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, m_skin[kCheck].image[0]), m_bmpCheck);
  const CRect none(0, 0, 0, 0);
  HFONT font = Singleton<CFontCreator>::Instance()->GetFont();
  for (UINT id : {kOldId, kNewId, kConfirmId}) {
    CEdit& edit = field(id);
    edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, none, this, id);
    edit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The account file and the site take at most 20 characters.
    edit.SetLimitText(kMaxLength);
    // The fields start disabled; a click on the mark turns them on.
    edit.EnableWindow(FALSE);
  }
  return 0;
}

void CPwdsafePage::OnSize(UINT, int, int) {
  Default();
  for (int r : {kOld, kNew, kConfirm}) {
    // For kNew the distance is 1, so its id is kOldId + 1.
    CEdit& edit = field(kOldId + static_cast<UINT>(r - kOld));
    if (edit.m_hWnd != nullptr)
      edit.MoveWindow(m_skin[r].x, m_skin[r].y, m_skin[r].width, m_skin[r].height, TRUE);
  }
  const ButtonSkin& mark = m_skin[kMark];
  m_rcMark.SetRect(mark.x, mark.y, mark.x + mark.width, mark.y + mark.height);
}

// Clears what was typed but leaves m_bChange and the enabled state alone, so the mark stays as the
// user set it.
void CPwdsafePage::Refresh() {
  for (UINT id : {kOldId, kNewId, kConfirmId})
    if (field(id).m_hWnd != nullptr) field(id).SetWindowText(u"");
  m_strNote.Empty();
  Invalidate();
}

int CPwdsafePage::Apply() {
  OwnUser* user = UserRecord();
  if (user == nullptr) return 0;
  const CString old_text = FieldText(m_editOld);
  const CString new_text = FieldText(m_editNew);
  const CString confirm = FieldText(m_editConfirm);
  // Nothing to change: the mark is off, or nothing was typed.
  if (!m_bChange || (old_text.IsEmpty() && new_text.IsEmpty() && confirm.IsEmpty())) return 1;
  // Checked before the new password, so filling in only the new fields is also reported as a wrong
  // old password, unless the stored one is empty.
  if (old_text != user->accountText) {
    m_strNote = LoadResString(10135);
    Invalidate();
    return 0;
  }
  // With a correct old password and nothing new typed, the page succeeds without a change; an
  // empty password is therefore never stored here.
  if (new_text.IsEmpty() && confirm.IsEmpty()) return 1;
  int result = 0;
  // The mismatch message is set in advance and cleared again on success. The length is tested as
  // well because an edit control's limit holds for typing, not for text set by code.
  m_strNote = LoadResString(10134);
  if (new_text == confirm && new_text.GetLength() <= kMaxLength) {
    user->accountText = new_text;
    m_strNote.Empty();
    result = 1;
  }
  Invalidate();
  return result;
}

void CPwdsafePage::OnLButtonDown(UINT, CPoint point) {
  if (m_rcMark.PtInRect(point)) {
    // Both the fields and the flag are switched from the same old value, which keeps them in step.
    const BOOL enable = m_bChange ? FALSE : TRUE;
    for (UINT id : {kOldId, kNewId, kConfirmId})
      if (field(id).m_hWnd != nullptr) field(id).EnableWindow(enable);
    m_bChange = m_bChange ? 0 : 1;
    InvalidateRect(&m_rcMark);
  }
  Default();
}

// A confirmation typed for an earlier version of the new password no longer counts, so it must be
// entered again.
void CPwdsafePage::OnNewChanged() {
  if (m_editConfirm.m_hWnd != nullptr && m_editConfirm.GetWindowTextLength() > 0)
    m_editConfirm.SetWindowText(u"");
}

// Gives the mismatch message early, when the user leaves the field. It replaces whatever note
// stood there, including one from Apply.
void CPwdsafePage::OnConfirmLeft() {
  m_strNote.Empty();
  if (FieldText(m_editNew) != FieldText(m_editConfirm)) m_strNote = LoadResString(10134);
  Invalidate();
}

void CPwdsafePage::DrawPage(CDC& dc, const CRect&) {
  const ButtonSkin& mark = m_skin[kMark];
  DrawCheckPicture(&dc, m_bmpCheck, mark.x, mark.y, m_bChange != 0);
  HFONT font = Singleton<CFontCreator>::Instance()->GetFont();
  HGDIOBJ old_font = font != nullptr ? ::SelectObject(dc.m_hDC, font) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.TextOut(mark.x + 22, mark.y + kCheckLabelDrop, mark.image[0]);
  const CString hint = LoadResString(10136);
  for (int r : {kOld, kNew, kConfirm}) {
    const ButtonSkin& s = m_skin[r];
    dc.TextOut(s.x - 60, s.y + 5, s.image[0]);
    // The hint stands beside the old and new fields only.
    if (r != kConfirm) dc.TextOut(s.x + s.width + 5, s.y + 5, hint);
  }
  dc.SetTextColor(RGB(255, 0, 0));
  dc.TextOut(m_skin[kNote].x - 60, m_skin[kNote].y, m_strNote);
  if (old_font != nullptr) ::SelectObject(dc.m_hDC, old_font);
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc.SelectObject(&pen);
  for (int r : {kOld, kNew, kConfirm}) {
    const ButtonSkin& s = m_skin[r];
    // One pixel outside the field at the left and top, so the child window does not cover the
    // frame.
    const RECT frame{s.x - 1, s.y - 1, s.x + s.width, s.y + s.height};
    DrawRectFrame(&dc, frame);
  }
  // The local pen must be out of the device context before its destructor deletes it.
  dc.SelectObject(old_pen);
}
