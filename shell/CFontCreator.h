// CFontCreator: the one font every custom-painted window draws its ordinary text with
// ("宋体", 12 pixels, normal weight, GB2312, antialiased).
//
// Created on first use through Singleton<CFontCreator>::Instance() and deleted by the main
// window when it goes; the destructor deletes the font and clears the instance pointer, so a
// window that draws afterwards gets a fresh creator. Callers select the font into their DCs and
// never delete it. UI thread only (only the creation is locked).
#pragma once

#include "platform/gdi/gdi.h"
#include "shell/Singleton.h"

class CFontCreator : public Singleton<CFontCreator> {
 public:
  CFontCreator();
  ~CFontCreator() override;

  HFONT GetFont() const { return font_; }

 private:
  HFONT font_ = nullptr;
};
