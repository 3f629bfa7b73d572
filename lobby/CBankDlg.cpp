/*
 * Keeps the size given at construction and uses it when PlaceWindow centres the dialog on its
 * parent.
 */
#include "lobby/CBankDlg.h"

CBankDlg::CBankDlg(CWnd* parent, int width, int height, const CString& caption)
    : CWebPageDlg(parent, kBrowserId, Element{5, 35, 10, 40}, caption),
      m_nWidth(width),
      m_nHeight(height) {}

CBankDlg::~CBankDlg() = default;

void CBankDlg::PlaceWindow() { CentreOnParent(m_nWidth, m_nHeight); }
