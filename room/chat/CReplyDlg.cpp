/*
 * Edits one reply text in a rich edit and keeps it both in memory and in an XML file. OnInitDialog
 * creates the controls with empty rectangles, loads the stored text and turns its face codes into
 * pictures; a posted WM_SIZE then makes OnSize place everything. OnOkButton goes the other way: it
 * reads the text back with codes, checks its length and saves it, so GetReplyText hands out the
 * default, a loaded or an accepted text. Faces chosen in the owned picker come back through
 * OnItemChosen.
 */
#include "room/chat/CReplyDlg.h"

#include <cstdio>
#include <vector>

#include "client/ResourceFolders.h"
#include "ui/SkinPlacement.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/CXmlParse.h"
#include "shell/DrawUtil.h"
#include "shell/FileUtil.h"
#include "shell/ShellValues.h"

namespace {

constexpr int kTextBuffer = 51200;
constexpr int kPrivateView = 1;
constexpr UINT kDefaultReply = 10451;
constexpr UINT kTooLongText = 10456;
constexpr UINT kMemberFaceText = 10455;

}  // namespace

BEGIN_MESSAGE_MAP(CReplyDlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_COMMAND(CReplyDlg::kFaceButtonId, OnFaceButton)
ON_COMMAND(CReplyDlg::kOkId, OnOkButton)
ON_MESSAGE(WM_ITEM_CHOSEN, OnItemChosen)
ON_MESSAGE(WM_FACE_MAP, OnFaceMap)
END_MESSAGE_MAP()

CReplyDlg::CReplyDlg() : CChatroomBaseDlg(nullptr, kWidth, kHeight) {
  // Set before any window exists, so GetReplyText has an answer even if the dialog is never
  // opened.
  m_strReplyText = LoadResString(kDefaultReply);
}

CReplyDlg::~CReplyDlg() {
  if (m_faceDlg.m_hWnd != nullptr) m_faceDlg.DestroyWindow();
}

BOOL CReplyDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  m_skinFace.Set(15, 150, 70, 22, u"btnCom.bmp");
  m_skinOk.Set(265, 150, 70, 22, CString());
  m_skinEdit.Set(15, 60, 320, 80, CString());
  const CRect none(0, 0, 0, 0);
  m_btnFace.Create(LoadResString(10452), WS_CHILD | WS_VISIBLE, none, this, kFaceButtonId);
  m_btnOk.Create(LoadResString(10048), WS_CHILD | WS_VISIBLE, none, this, kOkId);
  m_edit.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN, none, this,
                kEditId);
  m_faceDlg.Create(this);
  m_faceDlg.m_pOwner = this;
  LoadButtonSkin(m_btnFace, m_skinFace);
  // m_skinOk holds a position but no picture name, so this button borrows the picture of
  // m_skinFace.
  LoadButtonSkin(m_btnOk, m_skinFace);
  if (m_editFont.GetSafeHandle() == nullptr)
    m_editFont.Attach(CreateUIFont(14, FW_NORMAL, 0, false));
  m_edit.SetFont(&m_editFont);

  m_strReplyPath = GetUserDataDir(GetConfigText(u"IDS_VERSION_BACKUP_PATH")) + u"reply.xml";
  LoadSaveReply(m_strReplyPath, 1);
  // A file holding an empty text must not leave the reply empty, so the default takes its place
  // before the face codes are turned into pictures.
  if (m_strReplyText.IsEmpty()) m_strReplyText = LoadResString(kDefaultReply);
  const CString faces = FindResourceFolder(u"face") + u"\\%d.gif";
  m_edit.ReplaceFaceCodes(m_strReplyText.GetString(), faces.GetString(), nullptr);

  m_strCaption = LoadResString(10453);
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

int CReplyDlg::LoadSaveReply(const CString& path, int mode) {
  if (path.IsEmpty()) return 0;
  if (mode == 1) {
    CXmlParse xml(path, CXmlParse::kLoadFile);
    if (!xml.Load()) return 0;
    XmlNodePtr node = xml.SelectSingleNode(u"reply/context");
    std::vector<WCHAR> buffer(kTextBuffer, 0);
    // Without the node or its attribute the present text stays, yet the call still returns 1
    // because the file itself was loaded.
    if (node != nullptr && xml.GetAttribute(node, u"text", buffer.data(), kTextBuffer))
      m_strReplyText = CString(buffer.data());
    return 1;
  }
  CXmlParse xml(path, CXmlParse::kNewDocument);
  if (!xml.Load()) return 0;
  XmlNodePtr root = xml.CreateNode(u"reply");
  XmlNodePtr context = root != nullptr ? xml.AppendChild(root, u"context") : nullptr;
  if (context == nullptr || !xml.SetAttribute(context, u"text", m_strReplyText)) return 0;
  return xml.Save() ? 1 : 0;
}

void CReplyDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  // WM_SIZE can arrive while the window is still being created, before the edit exists.
  if (m_edit.m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  PlaceAtSkin(m_btnFace, client, m_skinFace);
  PlaceAtSkin(m_btnOk, client, m_skinOk);
  PlaceAtSkin(m_edit, client, m_skinEdit);
}

void CReplyDlg::DrawContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  HGDIOBJ old_font = nullptr;
  if (m_hCaptionFont != nullptr) old_font = dc->SelectObject(static_cast<HGDIOBJ>(m_hCaptionFont));
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  dc->TextOut(client.left + 15, client.top + 40, LoadResString(10454));
  if (!m_strError.IsEmpty()) {
    dc->SetTextColor(RGB(255, 0, 0));
    dc->TextOut(client.left + 185, client.top + 40, m_strError);
  }
  if (old_font != nullptr) dc->SelectObject(old_font);
  const int left = client.left + m_skinEdit.x, top = client.top + m_skinEdit.y;
  CPen pen(PS_SOLID, 1, GetTypeColor(0));
  CPen* old_pen = dc->SelectObject(&pen);
  // The frame starts one pixel outside the edit: with the record 15, 60, 320, 80 and a client
  // origin of 0, 0 it runs from 14, 59 to 335, 140.
  DrawRectFrame(dc->m_hDC,
                CRect(left - 1, top - 1, left + m_skinEdit.width, top + m_skinEdit.height));
  // The pen must be out of the device context before its destructor deletes it.
  dc->SelectObject(old_pen);
}

void CReplyDlg::OnFaceButton() {
  CChatRoomWnd* room = g_CurrentRoomWnd;
  if (room == nullptr) return;
  if (!CToolFaceDlg::HasFaceImages()) {
    room->AppendHtml(CToolFaceDlg::kFacesLoadingLine, kPrivateView,
                     CChatRoomWnd::LineKind::kOwnUser);
    return;
  }
  m_faceDlg.ToggleAbove(*this);
}

LRESULT CReplyDlg::OnItemChosen(WPARAM, LPARAM lparam) {
  const auto* face = reinterpret_cast<const FaceItem*>(lparam);
  CChatRoomWnd* room = g_CurrentRoomWnd;
  if (face == nullptr || m_edit.m_hWnd == nullptr || room == nullptr || room->m_pOwnUser == nullptr)
    return 0;
  // A face with a type above 0 needs a level above 1: at level 1 a face of type 2 gets the private
  // notice, while one of type 0 goes in.
  if (room->m_pOwnUser->level > 1 || face->type <= 0) {
    m_edit.InsertImage(face->path, face->index);
    m_edit.SetFocus();
  } else {
    room->AppendHtml(LoadResString(kMemberFaceText), kPrivateView,
                     CChatRoomWnd::LineKind::kOwnUser);
  }
  return 0;
}

LRESULT CReplyDlg::OnFaceMap(WPARAM wparam, LPARAM map) {
  if (m_faceDlg.m_hWnd != nullptr) m_faceDlg.SendMessage(WM_FACE_MAP, wparam, map);
  return Default();
}

void CReplyDlg::OnOkButton() {
  CString text;
  if (m_edit.m_hWnd != nullptr) m_edit.GetTextWithFaces(text);
  m_strError.Empty();
  // The codes count here: 106 characters pass, 107 leave the dialog open with the red message and
  // the kept text unchanged.
  if (text.GetLength() <= kMaxLength) {
    m_strReplyText = text;
    // A failed write is only logged; the new text is still used from memory.
    if (LoadSaveReply(m_strReplyPath, 0) != 1)
      std::fprintf(stderr, "quick reply: the text could not be written to reply.xml\n");
    CChatroomBaseDlg::OnOK();
    return;
  }
  m_strError = LoadResString(kTooLongText);
  Invalidate();
}
