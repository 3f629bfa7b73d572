/*
 * Changes only the caption font, which CSkinFrameDialog::OnInitDialog asks for once.
 */
#include "ui/CBaseSignDlg.h"

#include "ui/SkinPaths.h"

CBaseSignDlg::CBaseSignDlg(CWnd* parent, int width, int height)
    : CSkinFrameDialog(parent, width, height) {}

HFONT CBaseSignDlg::CaptionFont() const { return GetSkinFont(0); }
