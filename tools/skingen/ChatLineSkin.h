// The pictures that chat lines and the broadcast boxes show from the site's skin folder: the
// bulletin mark, the nine pieces of the rounded broadcast box, the promotion mark of luck lines
// and the mayor and madam marks of user links. Rows of the skin table refer to these.
#pragma once

#include "platform/gdi/gdi.h"

namespace skingen {

void DrawBulletinMark(HDC dc, int width, int height);
// A piece of the broadcast box: Edges is a set of kTop, kLeft, kRight and kBottom.
enum BoxEdge { kTop = 1, kLeft = 2, kRight = 4, kBottom = 8 };
template <int Edges>
void DrawBoxPiece(HDC dc, int width, int height);
void DrawPromoteMark(HDC dc, int width, int height);

}  // namespace skingen
