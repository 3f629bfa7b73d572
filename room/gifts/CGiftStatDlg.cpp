/*
 * Shows stored gift rows one kind at a time, with totals painted below the list. AddRow only
 * collects, so the rows and the public totals have to be set before OnInitDialog builds the
 * controls and fills the list. After that m_nView decides everything: SwitchView changes it,
 * FillRows picks the rows that match it and DrawContent picks the totals. Positions are applied in
 * OnSize, which the dialog triggers itself with a posted WM_SIZE.
 */
#include "room/gifts/CGiftStatDlg.h"

#include "client/HostMessages.h"
#include "shell/CFontCreator.h"
#include "shell/CTextConfig.h"
#include "shell/ShellValues.h"
#include "shell/Singleton.h"
#include "ui/CKtvBaseDlg.h"
#include "ui/SkinPaths.h"

BEGIN_MESSAGE_MAP(CGiftStatDlg, CChatroomBaseDlg)
ON_WM_SIZE()
ON_COMMAND(CGiftStatDlg::kShopId, OnShop)
ON_COMMAND(CGiftStatDlg::kSpendingId, OnSpending)
ON_COMMAND(CGiftStatDlg::kGainsId, OnGains)
END_MESSAGE_MAP()

namespace {

constexpr UINT kNameTitle = 10407;
constexpr UINT kCountTitle = 10408;
constexpr UINT kTotalTitle = 10409;
constexpr UINT kSpendingCaption = 10410;
constexpr UINT kGainsCaption = 10411;
constexpr UINT kDialogCaption = 10412;
constexpr UINT kPointsText = 10413;
constexpr UINT kReceivedText = 10414;
constexpr UINT kSpentText = 10415;
constexpr UINT kCoinUnit = 10372;
constexpr WCHAR kNote[] = u"（注：仅供参考，请以用户中心消费记录为准。)";
constexpr WCHAR kShopStrip[] = u"btnShopping.bmp";
// The shop button opens the site's record of the user's coins, the record the note refers to.
constexpr WCHAR kShopText[] = u"查看消费记录";
constexpr WCHAR kTabStrip[] = u"btnMemberTab.bmp";
constexpr WCHAR kListHeader[] = u"ListTitle.bmp";
constexpr LPARAM kCoinPage = 9;

// The builtin reports overflow by returning true, and the signs then choose the bound.
// 3,000,000,000,000,000,000 x 4 gives INT64_MAX, and with one factor negative it gives INT64_MIN.
int64_t SaturatingMul(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_mul_overflow(a, b, &out)) return out;
  return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
}

CString Line(const CString& label, int64_t value) {
  CString text;
  text.Format(u"%s %lld", label.GetString(), static_cast<long long>(value));
  return text;
}

}  // namespace

// The parent is kept as a window handle, not as a CWnd pointer, so OnShop can ask IsWindow about
// it when the click comes. A null parent leaves the handle null and no page is requested.
CGiftStatDlg::CGiftStatDlg(CWnd* parent, int view)
    : CChatroomBaseDlg(parent, kWidth, kHeight),
      m_nView(view),
      m_hParentWnd(parent != nullptr ? parent->m_hWnd : nullptr) {}

CGiftStatDlg::~CGiftStatDlg() = default;

// Rows are not merged, and `kind` is not checked: a kind other than 0 or 1 is stored but appears
// in neither view. The list control is not touched, so a row added later shows up only at the next
// FillRows.
int CGiftStatDlg::AddRow(int kind, const CString& name, int64_t value, int64_t count) {
  if (name.IsEmpty()) return 0;
  // The struct holds count before value, while the parameters come as value, then count; keep the
  // order of this initializer in step with GiftStatRow.
  m_rows.push_back(GiftStatRow{name, count, value, kind});
  return 1;
}

BOOL CGiftStatDlg::OnInitDialog() {
  CChatroomBaseDlg::OnInitDialog();
  m_skinShop.Set(85, 260, 120, 22, kShopStrip);
  m_skinList.Set(10, 57, 265, 145, u"");
  // The two tabs sit side by side: gains covers x 10 to 65 and spending starts at 65. Both end at
  // y 57, where the list begins.
  m_skinGains.Set(10, 33, 55, 24, kTabStrip);
  m_skinSpending.Set(65, 33, 55, 24, kTabStrip);
  m_strPoints = LoadResString(kPointsText);
  m_strCoinsReceived = LoadResString(kReceivedText) + LoadResString(kCoinUnit) + u"：";
  m_strCoinsSpent = LoadResString(kSpentText) + LoadResString(kCoinUnit) + u"：";
  m_strNote = kNote;

  m_list.SetColumns(GetSkinImagePath(m_strSkinRoot, kListHeader).GetString(), 3, 18, 30, FALSE);
  m_list.SetItemText(0, 4, LoadResString(kNameTitle).GetString());
  m_list.SetItemText(1, 2, LoadResString(kCountTitle).GetString());
  m_list.SetItemText(2, 6, LoadResString(kTotalTitle).GetString());

  // The controls start with an empty rectangle and get their real places in OnSize.
  const CRect none(0, 0, 0, 0);
  const DWORD style = WS_CHILD | WS_VISIBLE;
  m_btnShop.Create(kShopText, style, none, this, kShopId);
  m_btnSpending.Create(u"", style, none, this, kSpendingId);
  m_btnGains.Create(u"", style, none, this, kGainsId);
  m_list.Create(style, none, this, kListId);
  LoadButtonSkin(m_btnShop, m_skinShop);
  PressView(m_nView);
  m_btnSpending.SetWindowText(LoadResString(kSpendingCaption));
  m_btnGains.SetWindowText(LoadResString(kGainsCaption));
  m_strCaption = LoadResString(kDialogCaption);
  // Must follow the creation of the list, because FillRows returns at once while the list has no
  // window.
  FillRows();
  // Posted, so it arrives after the dialog has finished setting up. The placement below reads the
  // client rectangle and does not use the zeros sent here.
  PostMessage(WM_SIZE, 0, 0);
  return TRUE;
}

void CGiftStatDlg::OnSize(UINT type, int cx, int cy) {
  CChatroomBaseDlg::OnSize(type, cx, cy);
  CRect client;
  GetClientRect(&client);
  const struct {
    CWnd* window;
    const ButtonSkin* skin;
  } places[] = {{&m_btnShop, &m_skinShop},
                {&m_list, &m_skinList},
                {&m_btnGains, &m_skinGains},
                {&m_btnSpending, &m_skinSpending}};
  // WM_SIZE can arrive before the controls exist, hence the test of each handle.
  for (const auto& p : places)
    if (p.window->m_hWnd != nullptr)
      p.window->MoveWindow(client.left + p.skin->x, client.top + p.skin->y, p.skin->width,
                           p.skin->height, TRUE);
}

// Sets both tabs each time, so exactly the one matching `view` is pressed. The gains skin serves
// both, as the two skins share the same strip and size.
void CGiftStatDlg::PressView(int view) {
  for (int v : {kGainsView, kSpendingView}) {
    CSkinButton& button = view_button(v);
    if (button.m_hWnd == nullptr) continue;
    button.SetPressed(v == view);
    LoadButtonSkin(button, m_skinGains);
    button.Invalidate();
  }
}

// The tabs are updated before the early return, so a click on the tab of the current view still
// sets their pressed states; only the refill and repaint are skipped.
void CGiftStatDlg::SwitchView(int view) {
  PressView(view);
  if (m_nView == view) return;
  m_nView = view;
  FillRows();
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

void CGiftStatDlg::OnSpending() { SwitchView(kSpendingView); }
void CGiftStatDlg::OnGains() { SwitchView(kGainsView); }

// The request is posted rather than sent, so this dialog does not wait for the parent to open the
// page. The dialog closes even when the parent is gone.
void CGiftStatDlg::OnShop() {
  if (m_hParentWnd != nullptr && ::IsWindow(m_hParentWnd))
    ::PostMessageW(m_hParentWnd, WM_ROOM_OPEN_PAGE, 1, kCoinPage);
  OnOK();
}

// Any view other than kGainsView selects the given rows. A row of 3 pieces at 500 coins reads 3
// and 1500. When rows exist but none is of the wanted kind, the list ends up empty.
void CGiftStatDlg::FillRows() {
  if (m_rows.empty() || m_list.m_hWnd == nullptr) return;
  m_list.ClearRows();
  const int shown_kind = m_nView == kGainsView ? 1 : 0;
  for (const GiftStatRow& row : m_rows) {
    if (row.kind != shown_kind) continue;
    CString count, total;
    count.Format(u"%lld", static_cast<long long>(row.count));
    total.Format(u"%lld", static_cast<long long>(SaturatingMul(row.count, row.value)));
    m_list.SetItems({row.name, count, total});
  }
}

void CGiftStatDlg::DrawContent(CDC* dc) {
  HGDIOBJ old_font = nullptr;
  if (HFONT font = Singleton<CFontCreator>::Instance()->GetFont())
    old_font = dc->SelectObject(font);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 255));
  // The gains view has two lines, points above coins; the spending view has one, at the same
  // height as the coins line.
  if (m_nView == kGainsView) {
    dc->TextOut(m_ptPoints.x, m_ptPoints.y, Line(m_strPoints, m_pointsReceived));
    dc->TextOut(m_ptCoinsReceived.x, m_ptCoinsReceived.y,
                Line(m_strCoinsReceived, m_coinsReceived));
  } else {
    dc->TextOut(m_ptCoinsSpent.x, m_ptCoinsSpent.y, Line(m_strCoinsSpent, m_coinsSpent));
  }
  dc->SetTextColor(RGB(255, 0, 0));
  dc->TextOut(m_ptNote.x, m_ptNote.y, m_strNote);
  if (old_font != nullptr) dc->SelectObject(old_font);
  // Left and top lie one pixel outside the list: with the list at (10, 57), 265 x 145, the
  // rectangle is (9, 56) to (275, 202).
  const CRect frame(m_skinList.x - 1, m_skinList.y - 1, m_skinList.x + m_skinList.width,
                    m_skinList.y + m_skinList.height);
  dc->Draw3dRect(&frame, GetTypeColor(0), GetTypeColor(0));
}
