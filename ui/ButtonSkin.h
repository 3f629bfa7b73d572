// ButtonSkin: the place and pictures of one skinned element of a dialog. For caption buttons
// x is the distance of the button's left edge from the client area's right edge; for icons
// and frames it is an ordinary coordinate (a frame uses only width and height). The four
// names are the pictures of the element's states; the bases read only the first.
#pragma once

#include "platform/base/CString.h"

struct ButtonSkin {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  CString image[4];

  void Set(int x_, int y_, int width_, int height_, const CString& first) {
    x = x_;
    y = y_;
    width = width_;
    height = height_;
    image[0] = first;
    for (int i = 1; i < 4; ++i) image[i].Empty();
  }
};
