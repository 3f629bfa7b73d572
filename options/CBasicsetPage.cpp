/*
 * Shows the basic settings as check and radio pictures drawn by the page itself, and changes them
 * on a click. OnCreate fills the m_skin records, and OnSize derives from them the m_hit rectangles
 * that both clicks and drawing use. Refresh reads the current values from the lobby settings and
 * the Run key. Most changes take effect with the click, by a message to the lobby or an autostart
 * entry; auto-login alone waits in the page until Apply.
 */
#include "options/CBasicsetPage.h"

#include "client/LobbySettings.h"
#include "client/LobbyWndMessages.h"
#include "platform/base/autostart.h"
#include "platform/base/known_folders.h"
#include "shell/BitmapPool.h"
#include "shell/CFontCreator.h"
#include "shell/CRegisterKey.h"
#include "shell/CTextConfig.h"
#include "shell/DrawUtil.h"
#include "shell/FileUtil.h"
#include "ui/CheckPicture.h"
#include "ui/SkinPaths.h"

namespace {

constexpr int kCell = 22;
// The records of the nine hit rectangles, in Hit order.
constexpr int kHitRecords[] = {1, 2, 12, 4, 5, 6, 8, 9, 10};
}  // namespace

const char16_t CBasicsetPage::kRunKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The same text names the Run value, the autostart entry and, with ".exe" added, the program file.
// If the text changes, an entry made under the former name is no longer found.
CString CBasicsetPage::RunValueName() { return GetConfigText(u"IDS_VERSION_BROAD_NAME"); }

BEGIN_MESSAGE_MAP(CBasicsetPage, COptionPage)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CBasicsetPage::CBasicsetPage() = default;
CBasicsetPage::~CBasicsetPage() = default;

int CBasicsetPage::OnCreate(LPCREATESTRUCT) {
  Default();
  m_strSkinRoot = GetSkinRootFolder();
  struct Row {
    int x, y, width, height;
    UINT text;
  };
  // The order matters, since kHitRecords and DrawPage pick records by index. Rows 0, 3, 7 and 11
  // are headings, with height 0; the others are clickable, and their width takes in the label as
  // well as the picture.
  static constexpr Row kRows[] = {
      {30, 30, 0, 0, 10063},     {50, 75, 150, 22, 10065},  {50, 50, 150, 22, 10064},
      {30, 180, 0, 0, 10066},    {50, 200, 80, 22, 10067},  {140, 200, 40, 22, 10068},
      {230, 200, 40, 22, 10069}, {30, 245, 0, 0, 10070},    {50, 265, 80, 22, 10067},
      {140, 265, 40, 22, 10068}, {230, 265, 40, 22, 10069}, {30, 120, 55, 0, 10071},
      {50, 140, 100, 22, 10074},
  };
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const Row& r = kRows[i];
    m_skin[i].Set(r.x, r.y, r.width, r.height, LoadResString(r.text));
  }
  // The grey remark that DrawPage puts beside the heading of record 11.
  m_skin[11].image[3] = LoadResString(10075);
  // Records 13 and 14 only describe the two picture strips, each two cells of 22 wide, and have no
  // place on the page.
  m_skin[13].Set(0, 0, 2 * kCell, kCell, u"checkMulti.bmp");
  m_skin[14].Set(0, 0, 2 * kCell, kCell, u"checkFlower.bmp");
  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, m_skin[13].image[0]), m_bmpCheck);
  LoadPoolBitmap(GetSkinImagePath(m_strSkinRoot, m_skin[14].image[0]), m_bmpRadio);
  return 0;
}

void CBasicsetPage::OnSize(UINT, int, int) {
  Default();
  // Record 1, for example, gives the rectangle from (50, 75) to (200, 97). Until this has run,
  // clicks and pictures have no proper place.
  for (int i = 0; i < kHitCount; ++i) {
    const ButtonSkin& r = m_skin[kHitRecords[i]];
    m_hit[i].SetRect(r.x, r.y, r.x + r.width, r.y + r.height);
  }
}

void CBasicsetPage::Refresh() {
  LobbySettings* settings = Settings();
  // Without lobby settings the page keeps the state it had.
  if (settings == nullptr) return;
  m_nSendType = settings->sendStreamType;
  m_nRecvType = settings->recvStreamType;
  // Copied as it is, because 2 has a meaning of its own here: the click handler does not change it
  // and the check is drawn as off.
  m_nManualMic = settings->manualMic;
  // Reduced to 0 or 1, since DrawPage tests for exactly 1.
  m_bAutoLogin = settings->autoLogin != 0 ? 1 : 0;
  m_bStartRun = 0;
  CRegisterKey key;
  // Any non-empty value under the program's name counts as on; its path is not compared, and the
  // autostart entry is not consulted.
  if (key.Create(HKEY_CURRENT_USER, kRunKey, KEY_ALL_ACCESS) == ERROR_SUCCESS) {
    CString value;
    if (key.ReadString(RunValueName(), value) == ERROR_SUCCESS && !value.IsEmpty()) m_bStartRun = 1;
  }
  Invalidate();
}

int CBasicsetPage::Apply() {
  LobbySettings* settings = Settings();
  if (settings == nullptr) return 0;
  // The only setting still pending; the others were passed on when they were clicked.
  settings->autoLogin = m_bAutoLogin;
  return 1;
}

void CBasicsetPage::SetStartRun(bool on) {
  const CString name = RunValueName();
  CRegisterKey key;
  // Leaves before either place is touched, so the Run value and the autostart entry are not
  // changed one without the other when the key cannot be opened.
  if (key.Create(HKEY_CURRENT_USER, kRunKey, KEY_ALL_ACCESS) != ERROR_SUCCESS) return;
  if (on) {
    const CString program = name + u".exe";
    key.WriteString(name, GetAppFilePath(program.GetString()));
    // The desktop starts programs from its autostart entries, not from the Run value.
    platform::WriteAutostartEntry(std::u16string(name.view()), platform::ExecutablePath());
  } else {
    key.DeleteValue(name);
    platform::RemoveAutostartEntry(std::u16string(name.view()));
  }
}

void CBasicsetPage::OnLButtonDown(UINT, CPoint point) {
  const HWND lobby = LobbyWindow();
  // With no lobby window the message is dropped, but the page still shows the new choice.
  auto post = [lobby](UINT message, WPARAM wparam, LPARAM lparam) {
    if (lobby != nullptr) ::PostMessageW(lobby, message, wparam, lparam);
  };
  if (m_hit[kAutoLogin].PtInRect(point)) m_bAutoLogin = m_bAutoLogin ? 0 : 1;
  if (m_hit[kStartRun].PtInRect(point)) {
    m_bStartRun = m_bStartRun ? 0 : 1;
    SetStartRun(m_bStartRun == 1);
  }
  // Relies on the three send and the three receive rectangles each lying in a row in the order of
  // types 0, 1 and 2. The lobby tells the directions apart by wparam: 1 send, 2 receive.
  for (int type = 0; type < 3; ++type) {
    if (m_hit[kSendAuto + type].PtInRect(point)) {
      m_nSendType = type;
      post(WM_LOBBY_STREAM_TYPE, 1, type);
    }
    if (m_hit[kRecvAuto + type].PtInRect(point)) {
      m_nRecvType = type;
      post(WM_LOBBY_STREAM_TYPE, 2, type);
    }
  }
  // Toggles between 0 and 1 only; a value of 2 locks the check.
  if (m_hit[kManualMic].PtInRect(point) && m_nManualMic != 2) {
    m_nManualMic = m_nManualMic ? 0 : 1;
    post(WM_LOBBY_MANUAL_MIC, 0, m_nManualMic);
  }
  Invalidate();
  Default();
}

void CBasicsetPage::DrawCell(CDC* dc, const CBitmapEx& strip, const CRect& where, bool on) {
  // Only the top left corner is used, as the rectangle also spans the label.
  DrawCheckPicture(dc, strip, where.left, where.top, on);
}

void CBasicsetPage::DrawPage(CDC& dc, const CRect&) {
  DrawCell(&dc, m_bmpCheck, m_hit[kAutoLogin], m_bAutoLogin == 1);
  DrawCell(&dc, m_bmpCheck, m_hit[kStartRun], m_bStartRun == 1);
  // All six radio pictures are drawn as off first, then the chosen one of each group is drawn over
  // its own.
  for (int type = 0; type < 3; ++type) {
    DrawCell(&dc, m_bmpRadio, m_hit[kSendAuto + type], false);
    DrawCell(&dc, m_bmpRadio, m_hit[kRecvAuto + type], false);
  }
  // The types come unchecked from the settings, so a value outside 0 to 2 leaves the group without
  // a mark instead of picking a rectangle of another setting.
  if (m_nSendType >= 0 && m_nSendType < 3)
    DrawCell(&dc, m_bmpRadio, m_hit[kSendAuto + m_nSendType], true);
  if (m_nRecvType >= 0 && m_nRecvType < 3)
    DrawCell(&dc, m_bmpRadio, m_hit[kRecvAuto + m_nRecvType], true);
  DrawCell(&dc, m_bmpCheck, m_hit[kManualMic], m_nManualMic == 1);

  HFONT font = Singleton<CFontCreator>::Instance()->GetFont();
  HGDIOBJ old_font = font != nullptr ? ::SelectObject(dc.m_hDC, font) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  for (int heading : {0, 3, 7, 11})
    dc.TextOut(m_skin[heading].x, m_skin[heading].y, m_skin[heading].image[0]);
  // Labels start 22 to the right of the rectangle's edge, just past the picture cell.
  for (int i = 0; i < kHitCount; ++i)
    dc.TextOut(m_hit[i].left + 22, m_hit[i].top + kCheckLabelDrop, m_skin[kHitRecords[i]].image[0]);
  dc.SetTextColor(RGB(128, 128, 128));
  // At x 85, that is 30 plus the 55 given as the heading's width, on the heading's own line.
  dc.TextOut(m_skin[11].x + 55, 120, m_skin[11].image[3]);
  if (old_font != nullptr) ::SelectObject(dc.m_hDC, old_font);
}
