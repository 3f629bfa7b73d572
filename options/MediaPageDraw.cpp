#include "options/MediaPageDraw.h"

#include <algorithm>

#include "shell/CFontCreator.h"
#include "shell/DrawUtil.h"
#include "shell/Singleton.h"

int FindExactItem(const CComboBox& box, const CString& text) {
  if (box.m_hWnd == nullptr) return -1;
  const int count = box.GetCount();
  for (int i = 0; i < count; ++i) {
    CString item;
    box.GetLBText(i, item);
    if (item == text) return i;
  }
  return -1;
}

int AddUniqueItem(CComboBox& box, const CString& text) {
  if (box.m_hWnd == nullptr) return -1;
  const int found = FindExactItem(box, text);
  return found >= 0 ? found : box.AddString(text.GetString());
}

void PlaceCombo(CComboBox& box, const ButtonSkin& record) {
  if (box.m_hWnd == nullptr) return;
  // Within its page, arrow and all: a record wider than the room left of the page's right
  // edge gives up the difference.
  int width = record.width;
  if (CWnd* page = box.GetParent()) {
    CRect client;
    page->GetClientRect(&client);
    if (client.Width() > 0) width = std::min(width, static_cast<int>(client.right) - record.x - kComboMargin);
  }
  box.MoveWindow(record.x, record.y, std::max(width, kComboFaceHeight), kComboFaceHeight, TRUE);
  box.SetMinVisibleItems(std::max(1, record.height / kComboFaceHeight));
}

void DrawStripCell(CDC* dc, const CBitmapEx& strip, int x, int y, const ButtonSkin& record,
                   bool right) {
  if (strip.GetSafeHandle() == nullptr) return;
  // The picture's own cells, cut to the record's: a smaller strip is not read past its end.
  const CSize size = GetBitmapSize(&strip);
  const int source_cell = size.cx / 2;
  const int width = std::min(record.width / 2, source_cell);
  const int height = std::min<int>(record.height, size.cy);
  DrawBitmapTransparent(dc, x, y, width, height, static_cast<HBITMAP>(strip.GetSafeHandle()),
                        right ? source_cell : 0, 0, kSkinKeyColor);
}

HGDIOBJ SelectPageFont(CDC* dc) {
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(6, 32, 47));
  HFONT font = Singleton<CFontCreator>::Instance()->GetFont();
  return font != nullptr ? ::SelectObject(dc->m_hDC, font) : nullptr;
}
