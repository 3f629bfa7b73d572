/*
 * Makes the font in the constructor and deletes it in the destructor, which skips a failed
 * creation.
 */
#include "shell/CFontCreator.h"

CFontCreator::CFontCreator() {
  font_ = CreateFontW(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                      u"宋体");
}

CFontCreator::~CFontCreator() {
  if (font_ != nullptr) DeleteObject(font_);
}
