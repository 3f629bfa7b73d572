// CBaseSignDlg: the room dialog base of the seal dialog: CChatroomBaseDlg's look and behaviour
// with the 12-pixel skin caption font (GetSkinFont kind 0). UI thread only.
#pragma once

#include "ui/CChatroomBaseDlg.h"

class CBaseSignDlg : public CSkinFrameDialog {
 public:
  CBaseSignDlg(CWnd* parent, int width, int height);

 protected:
  HFONT CaptionFont() const override;
};
