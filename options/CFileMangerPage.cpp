/*
 * Lets the user choose the personal folder and holds the choice in m_nChoice and m_strFolder until
 * Apply stores it. OnCreate fills the m_skin table with positions and texts; OnSize derives the
 * hit rectangles and child positions from it and DrawPage paints from it, so the table must be
 * filled first. Refresh reloads the choice from config.dat and the user record, while clicks and
 * browsing change only the page. Restore is separate from Apply and erases stored settings at
 * once.
 */
#include "options/CFileMangerPage.h"

#include <unistd.h>

#include <algorithm>

#include "client/LobbySettings.h"
#include "client/RoomUser.h"
#include "options/FolderChooser.h"
#include "platform/base/path.h"
#include "platform/base/process.h"
#include "platform/base/profile.h"
#include "shell/BitmapPool.h"
#include "shell/CEnvConfig.h"
#include "shell/CFontCreator.h"
#include "shell/CRegisterKey.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/FileUtil.h"
#include "shell/TextUtil.h"
#include "ui/CheckPicture.h"
#include "ui/SkinPaths.h"

namespace {

// Indexes into m_skin, whose eleven entries match the values 0 to 10. The three choices must stay
// adjacent and in the order of the Choice enum, because OnSize reaches them as kChoice0 + i.
enum Record {
  kHeading,
  kText1,
  kText2,
  kChoice0,
  kChoice1,
  kChoice2,
  kRadio,
  kOpenButton,
  kBrowseButton,
  kRestoreText,
  kRestoreButton
};

constexpr DWORD kPathChars = 260;

// The buffer has one place more than size for the terminator, and is cut to the length actually
// read. Callers take an empty result to mean that nothing is stored.
CString ReadSysconfig(const WCHAR* key, DWORD size) {
  std::u16string buffer(size + 1, u'\0');
  const CString file = GetConfigDatPath();
  const DWORD n =
      GetPrivateProfileStringW(u"Sysconfig", key, u"", buffer.data(), size + 1, file.GetString());
  buffer.resize(n);
  return CString(buffer.c_str());
}

bool InstallFolderWritable() {
  // A folder that does not exist fails this test as well, so it counts as not writable.
  return access(platform::NativePath(GetSeriesRootDir()).c_str(), W_OK) == 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CFileMangerPage, COptionPage)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_COMMAND(CFileMangerPage::kOpenId, OnOpen)
ON_COMMAND(CFileMangerPage::kBrowseId, OnBrowse)
ON_COMMAND(CFileMangerPage::kRestoreId, OnRestore)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CFileMangerPage::CFileMangerPage() = default;
CFileMangerPage::~CFileMangerPage() = default;

CString CFileMangerPage::DocumentsDataFolder() {
  return GetUserDataDir(GetConfigText(u"IDS_VERSION_BACKUP_PATH"));
}

void CFileMangerPage::SetSkinImage(const CString& skin_root, CSkinButton& button,
                                   const ButtonSkin& record) {
  button.SetBitmap(GetSkinImagePath(skin_root, record.image[0]), 4);
}

int CFileMangerPage::OnCreate(LPCREATESTRUCT) {
  Default();
  m_strSkinRoot = GetSkinRootFolder();
  // Gives the page a folder to show and open even before the first Refresh.
  m_strFolder = ReadSysconfig(u"path", kPathChars);
  if (m_strFolder.IsEmpty()) m_strFolder = DocumentsDataFolder();
  // Records with zero width and height are plain text: only the position and string are used. The
  // size in kChoice2 belongs to the folder field below that label, not to the label.
  m_skin[kHeading].Set(20, 20, 0, 0, LoadResString(10565));
  m_skin[kText1].Set(40, 50, 0, 0, LoadResString(10566));
  m_skin[kText2].Set(40, 80, 0, 0, LoadResString(10567));
  m_skin[kChoice0].Set(70, 110, 0, 0, LoadResString(10568));
  m_skin[kChoice1].Set(70, 140, 0, 0, LoadResString(10569));
  m_skin[kChoice2].Set(70, 170, 230, 22, LoadResString(10570));
  m_skin[kRadio].Set(0, 0, 44, 22, u"checkFlower.bmp");
  m_skin[kOpenButton].Set(290, 45, 70, 22, u"btnCom.bmp");
  // No picture name here or in kRestoreButton, since all three buttons take their picture from
  // kOpenButton.
  m_skin[kBrowseButton].Set(320, 200, 70, 22, u"");
  m_skin[kRestoreText].Set(20, 255, 0, 0, u"还原个人设置");
  // The string slots hold text in this record: slot 0 is the title, slot 2 the line under it, and
  // slot 1 the note that appears once a restore has been done.
  m_skin[kRestoreText].image[1] = u"注：重新启动程序才会生效";
  m_skin[kRestoreText].image[2] = u"可还原到软件安装的最初设置环境";
  m_skin[kRestoreButton].Set(320, 270, 70, 22, u"");
  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, m_skin[kRadio].image[0]), m_bmpRadio);

  m_font.Attach(CreateUIFont(15, FW_NORMAL, 0, false));
  // The children start with an empty rectangle; OnSize gives them their place. The field and the
  // browse button also start disabled, until EnableOwnFolder turns them on.
  const CRect none(0, 0, 0, 0);
  m_editFolder.Create(WS_CHILD | WS_VISIBLE | WS_DISABLED | ES_AUTOHSCROLL, none, this, kFolderId);
  LOGFONTW font{};
  if (::GetObjectW(m_font.GetSafeHandle(), sizeof(font), &font) != 0)
    m_editFolder.SetFontRecord(font);
  m_btnOpen.Create(u"打开文件夹", WS_CHILD | WS_VISIBLE, none, this, kOpenId);
  m_btnBrowse.Create(u"浏览", WS_CHILD | WS_VISIBLE | WS_DISABLED, none, this, kBrowseId);
  m_btnRestore.Create(u"还原", WS_CHILD | WS_VISIBLE, none, this, kRestoreId);
  for (CSkinButton* button : {&m_btnOpen, &m_btnBrowse, &m_btnRestore})
    SetSkinImage(m_strSkinRoot, *button, m_skin[kOpenButton]);
  return 0;
}

void CFileMangerPage::OnDestroy() {
  Default();
  // The page owns this font, which OnCreate attached, so it is released together with the window.
  m_font.DeleteObject();
}

void CFileMangerPage::OnSize(UINT, int, int) {
  Default();
  // Half the strip's width is one mark, 44 / 2 = 22. The first choice, with its label at x 70,
  // gets a hit rectangle from 48 to 70 + 370 = 440, so mark and label are both clickable.
  const int c = m_skin[kRadio].width / 2;
  const int widths[] = {370, 150, 66};
  for (int i = 0; i < 3; ++i) {
    const ButtonSkin& r = m_skin[kChoice0 + i];
    m_hit[i].SetRect(r.x - c, r.y - kCheckLabelDrop, r.x + widths[i], r.y + 22);
  }
  const ButtonSkin& own = m_skin[kChoice2];
  // A size message can arrive while the children do not exist yet, hence the handle tests. The
  // field lands at (70, 200), 30 below its label; DrawPage repeats this offset for the frame.
  if (m_editFolder.m_hWnd != nullptr)
    m_editFolder.MoveWindow(own.x, own.y + 30, own.width, own.height, TRUE);
  auto place = [](CWnd& wnd, const ButtonSkin& r) {
    if (wnd.m_hWnd != nullptr) wnd.MoveWindow(r.x, r.y, r.width, r.height, TRUE);
  };
  place(m_btnOpen, m_skin[kOpenButton]);
  if (m_btnOpen.m_hWnd != nullptr) place(m_btnBrowse, m_skin[kBrowseButton]);
  place(m_btnRestore, m_skin[kRestoreButton]);
}

// Keeps the field and the browse button in the same state, as both make sense only for the user's
// own folder.
void CFileMangerPage::EnableOwnFolder(BOOL enable) {
  if (m_editFolder.m_hWnd != nullptr) m_editFolder.EnableWindow(enable);
  if (m_btnBrowse.m_hWnd != nullptr) m_btnBrowse.EnableWindow(enable);
}

void CFileMangerPage::ShowFolder() {
  // Shown as the desktop writes folders; the setting keeps its own form.
  if (m_editFolder.m_hWnd != nullptr)
    m_editFolder.SetWindowText(platform::DisplayPath(m_strFolder));
}

void CFileMangerPage::Refresh() {
  OwnUser* user = UserRecord();
  if (user == nullptr) return;
  // The series folder is offered only where the program may write.
  if (!InstallFolderWritable()) m_bInstallUnavailable = 1;
  m_bRestored = 0;
  const CString index = ReadSysconfig(u"index", 8);
  // Without a stored index the current choice stays, which is the Documents folder on a new page.
  if (!index.IsEmpty()) m_nChoice = ParseLeadingInt(index.view());
  switch (m_nChoice) {
    case kInstallFolder:
      // The two fixed choices work their folder out afresh, so the stored path matters only for
      // the user's own folder.
      m_strFolder = GetSeriesRootDir();
      EnableOwnFolder(FALSE);
      break;
    case kDocumentsFolder:
      m_strFolder = DocumentsDataFolder();
      EnableOwnFolder(FALSE);
      break;
    case kOwnFolder:
      // A record that does not carry the folder yet keeps the stored one: an apply must not
      // replace it with nothing.
      m_strFolder = user->lobbyText;
      if (m_strFolder.IsEmpty()) m_strFolder = ReadSysconfig(u"path", kPathChars);
      EnableOwnFolder(TRUE);
      break;
    // Any other stored number leaves the folder and the field as they were, and DrawPage then
    // marks none of the choices.
    default:
      break;
  }
  ShowFolder();
  Invalidate();
}

int CFileMangerPage::Apply() {
  OwnUser* user = UserRecord();
  // Tested before the save, so without a user record config.dat is not touched either.
  if (user == nullptr) return 0;
  CString index;
  index.Format(u"%d", m_nChoice);
  const CString file = GetConfigDatPath();
  // Both keys in one save: a crash or a refused write never leaves one without the other.
  const ProfileWrite writes[] = {{u"Sysconfig", u"path", m_strFolder.GetString()},
                                 {u"Sysconfig", u"index", index.GetString()}};
  if (!WritePrivateProfileStrings(file.GetString(), writes, std::size(writes))) return 0;
  user->lobbyText = m_strFolder;
  return 1;
}

void CFileMangerPage::Restore() {
  CRegisterKey key;
  // Create opens the key or makes it if absent. Only the one value is removed; everything else
  // under the key stays.
  if (key.Create(HKEY_CURRENT_USER, GetConfigText(u"IDS_CONFIG_APPROOT"), KEY_ALL_ACCESS) ==
      ERROR_SUCCESS)
    key.DeleteValue(u"ServerAddrs");
  const CString config = GetConfigDatPath();
  // A null key name deletes the whole section, not a single entry.
  WritePrivateProfileStringW(u"Plat", nullptr, nullptr, config.GetString());
  m_bRestored = 1;
  const ButtonSkin& text = m_skin[kRestoreText];
  // The band runs from (20, 255) to (320, 315): it covers the three text lines at 255, 275 and 295
  // and stops at the left edge of the restore button.
  const CRect band(text.x, text.y, m_skin[kRestoreButton].x, text.y + 60);
  InvalidateRect(&band);
  // room.dat is found through the user's id, so without a user record only the registry value and
  // the [Plat] section are cleared.
  if (OwnUser* user = UserRecord(); user != nullptr) {
    const CString room = GetRoomDatPath(user->idText);
    const ProfileWrite writes[] = {{u"Room", nullptr, nullptr}, {u"PriMic", nullptr, nullptr}};
    WritePrivateProfileStrings(room.GetString(), writes, std::size(writes));
  }
}

void CFileMangerPage::OnLButtonDown(UINT, CPoint point) {
  // When the series folder is not writable its label is drawn grey and a click on it leaves the
  // choice alone.
  if (m_hit[kInstallFolder].PtInRect(point) && !m_bInstallUnavailable) {
    m_nChoice = kInstallFolder;
    EnableOwnFolder(FALSE);
    m_strFolder = GetSeriesRootDir();
    ShowFolder();
  }
  if (m_hit[kDocumentsFolder].PtInRect(point)) {
    m_nChoice = kDocumentsFolder;
    EnableOwnFolder(FALSE);
    m_strFolder = DocumentsDataFolder();
    ShowFolder();
  }
  if (m_hit[kOwnFolder].PtInRect(point)) {
    // The folder is left as it is, so the user starts from the one last shown until browsing
    // replaces it.
    m_nChoice = kOwnFolder;
    EnableOwnFolder(TRUE);
  }
  CRect strip(m_hit[0].left, m_hit[0].top, m_hit[2].right, m_hit[2].bottom);
  // The third rectangle is narrow, ending at 70 + 66 = 136, while the first ends at 440. Taking
  // the larger makes the repaint cover all three choices.
  strip.right = std::max(strip.right, m_hit[0].right);
  InvalidateRect(&strip);
}

void CFileMangerPage::OnOpen() {
  // Only an existing folder is shown; nothing is opened or run for any other text.
  if (m_strFolder.IsEmpty()) return;
  // Uses the folder on the page, whether or not it has been applied.
  platform::OpenFolderInFileManager(platform::NativePath(m_strFolder));
}

void CFileMangerPage::OnBrowse() {
  CString chosen = m_strFolder;
  if (!ChooseFolder(this, u"选择一个文件夹", chosen)) return;  // cancelled: the folder stays
  // Only the page's copy changes; Apply writes it to config.dat and the user record.
  m_strFolder = chosen;
  ShowFolder();
}

void CFileMangerPage::OnRestore() { Restore(); }

void CFileMangerPage::DrawPage(CDC& dc, const CRect& client) {
  // Each choice's label is drawn kCheckLabelDrop below its hit rectangle's top.
  for (int i = 0; i < 3; ++i)
    DrawCheckPicture(&dc, m_bmpRadio, m_hit[i].left, m_hit[i].top, m_nChoice == i);
  HFONT font = Singleton<CFontCreator>::Instance()->GetFont();
  // The font comes from the shared creator, so it is selected and put back but never deleted here.
  HGDIOBJ old_font = font != nullptr ? ::SelectObject(dc.m_hDC, font) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  for (int r : {kHeading, kText1, kText2, kChoice0, kChoice1, kChoice2, kRestoreText})
    dc.TextOut(m_skin[r].x, m_skin[r].y, m_skin[r].image[0]);
  const ButtonSkin& restore = m_skin[kRestoreText];
  dc.TextOut(restore.x + 30, restore.y + 20, restore.image[2]);
  if (m_bInstallUnavailable) {
    dc.SetTextColor(RGB(128, 128, 128));
    // Paints the first label again in grey, exactly over the black text drawn by the loop above.
    dc.TextOut(m_skin[kChoice0].x, m_skin[kChoice0].y, m_skin[kChoice0].image[0]);
  }
  if (m_bRestored) {
    dc.SetTextColor(RGB(255, 0, 0));
    dc.TextOut(restore.x + 30, restore.y + 40, restore.image[1]);
  }
  if (old_font != nullptr) ::SelectObject(dc.m_hDC, old_font);
  CPen pen(PS_SOLID, 1, RGB(83, 166, 206));
  CPen* old_pen = dc.SelectObject(&pen);
  dc.MoveTo(100, 25);
  dc.LineTo(client.Width() - 30, 25);
  const ButtonSkin& own = m_skin[kChoice2];
  // The frame runs from (69, 199) to (301, 222) around the 230 by 22 field at (70, 200). Move it
  // together with the field in OnSize.
  const RECT frame{own.x - 1, own.y + 29, own.x + own.width + 1, own.y + 52};
  DrawRectFrame(&dc, frame);
  // The local pen is destroyed at the end of this method, so it must leave the device context
  // first.
  dc.SelectObject(old_pen);
}
