#include "lobby/CBankDlg.h"

#include "shell/CTextConfig.h"

CBankDlg::CBankDlg(CWnd* parent, int width, int height)
    : CWebPageDlg(parent, kBrowserId, Element{5, 35, 10, 40}, LoadResString(10580)),
      m_nWidth(width),
      m_nHeight(height) {}

CBankDlg::~CBankDlg() = default;

void CBankDlg::PlaceWindow() { CentreOnParent(m_nWidth, m_nHeight); }
