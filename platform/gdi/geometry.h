// Rectangle, point and size helpers: the Windows rectangle functions (SetRect, PtInRect,
// IntersectRect, ...) and the MFC value classes CPoint, CSize and CRect built on them.
// Header-only and free of any drawing code, so the window layer includes it as well.
//
// Rectangles are half-open as everywhere in this API: a RECT covers the pixels from left to
// right - 1 and from top to bottom - 1; a rectangle with right <= left or bottom <= top is empty.
#pragma once

#include "platform/base/win_types.h"

// ---- The Windows rectangle functions -------------------------------------------------------

inline BOOL SetRect(RECT* r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}
inline BOOL SetRectEmpty(RECT* r) { return SetRect(r, 0, 0, 0, 0); }
inline BOOL CopyRect(RECT* dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}
// A null pointer counts as empty here, so callers that test for emptiness need no null check of
// their own. An inverted rectangle, with right below left, is empty too, not one of negative size.
inline BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
// The left and top edges are inside, the right and bottom ones outside: (0, 0, 10, 10) holds (0,
// 0) and (9, 9) but not (10, 9). Two rectangles that share an edge therefore never both claim a
// point.
inline BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
// Edges are compared one by one, so two empty rectangles at different places are not equal, and a
// null on either side gives FALSE.
inline BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
         a->bottom == b->bottom;
}
inline BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
// Each side moves by the full amount, so the width changes by 2 * dx. Negative amounts shrink, and
// nothing stops the sides from crossing: (0, 0, 10, 10) by -6 becomes (6, 6, 4, 4), which counts
// as empty.
inline BOOL InflateRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
// The intersection; an empty result is stored as (0, 0, 0, 0) and returns FALSE.
inline BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
  // A null argument returns before dst is written, so FALSE can also mean that dst still holds its
  // old value.
  if (!dst || !a || !b) return FALSE;
  // Built in a local from the larger of the left and top edges and the smaller of the right and
  // bottom ones, so dst may be the same rectangle as a or b; operator&= relies on this.
  RECT r{a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
         a->right < b->right ? a->right : b->right, a->bottom < b->bottom ? a->bottom : b->bottom};
  // Rectangles that only touch end here: (0, 0, 10, 10) and (10, 0, 20, 10) give left 10 and right
  // 10, which is empty.
  if (IsRectEmpty(&r)) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
// The bounding rectangle; empty inputs are ignored; FALSE when the result is empty.
inline BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // Without this case an empty rectangle would still pull the box towards its corner: (0, 0, 0, 0)
  // joined with (50, 50, 60, 60) would give (0, 0, 60, 60) instead of the second one. It also lets
  // a union be gathered from an empty start.
  if (IsRectEmpty(a)) {
    if (IsRectEmpty(b)) {
      *dst = RECT{0, 0, 0, 0};
      return FALSE;
    }
    *dst = *b;
    return TRUE;
  }
  if (IsRectEmpty(b)) {
    *dst = *a;
    return TRUE;
  }
  *dst = RECT{a->left < b->left ? a->left : b->left, a->top < b->top ? a->top : b->top,
              a->right > b->right ? a->right : b->right,
              a->bottom > b->bottom ? a->bottom : b->bottom};
  return TRUE;
}
// a minus b when the result is still a rectangle (b covers a whole side of a); otherwise a.
inline BOOL SubtractRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  RECT r = *a;
  RECT i;
  if (IntersectRect(&i, a, b)) {
    // The overlap spans the full height of a, so a strip can be cut from its left or right: (0, 0,
    // 10, 10) minus (6, -5, 20, 20) overlaps in (6, 0, 10, 10) and leaves (0, 0, 6, 10). A strip
    // in the middle touches neither side and leaves a whole.
    if (i.top == r.top && i.bottom == r.bottom) {
      if (i.left == r.left)
        r.left = i.right;
      else if (i.right == r.right)
        r.right = i.left;
    } else if (i.left == r.left && i.right == r.right) {
      if (i.top == r.top)
        r.top = i.bottom;
      else if (i.bottom == r.bottom)
        r.bottom = i.top;
    }
  }
  // When b covers all of a, the left branch above sets left to a's right edge, and the empty
  // result is stored as zeros.
  if (IsRectEmpty(&r)) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

// ---- MFC value classes ---------------------------------------------------------------------

class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx_, int cy_) : SIZE{cx_, cy_} {}
  CSize(SIZE s) : SIZE(s) {}
  CSize(POINT p) : SIZE{p.x, p.y} {}
  bool operator==(SIZE o) const { return cx == o.cx && cy == o.cy; }
  bool operator!=(SIZE o) const { return !(*this == o); }
  void operator+=(SIZE o) {
    cx += o.cx;
    cy += o.cy;
  }
  void operator-=(SIZE o) {
    cx -= o.cx;
    cy -= o.cy;
  }
  CSize operator+(SIZE o) const { return CSize(cx + o.cx, cy + o.cy); }
  CSize operator-(SIZE o) const { return CSize(cx - o.cx, cy - o.cy); }
  CSize operator-() const { return CSize(-cx, -cy); }
  void SetSize(int x, int y) {
    cx = x;
    cy = y;
  }
};

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x_, int y_) : POINT{x_, y_} {}
  CPoint(POINT p) : POINT(p) {}
  CPoint(SIZE s) : POINT{s.cx, s.cy} {}
  // A point packed into a message parameter: signed 16-bit x in the low word, y in the high.
  explicit CPoint(LPARAM packed)
      : POINT{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(packed))),
              static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(packed)))} {}
  void Offset(int dx, int dy) {
    x += dx;
    y += dy;
  }
  void Offset(POINT p) { Offset(p.x, p.y); }
  void Offset(SIZE s) { Offset(s.cx, s.cy); }
  void SetPoint(int x_, int y_) {
    x = x_;
    y = y_;
  }
  bool operator==(POINT o) const { return x == o.x && y == o.y; }
  bool operator!=(POINT o) const { return !(*this == o); }
  void operator+=(SIZE s) { Offset(s); }
  void operator-=(SIZE s) { Offset(-s.cx, -s.cy); }
  void operator+=(POINT p) { Offset(p); }
  void operator-=(POINT p) { Offset(-p.x, -p.y); }
  CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
  CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
  CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
  // The difference of two points is a size, as in MFC.
  CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
  CPoint operator-() const { return CPoint(-x, -y); }
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}
  // A null pointer gives the zero rectangle, while CopyRect with null keeps the current value.
  CRect(const RECT* r) : RECT(r ? *r : RECT{0, 0, 0, 0}) {}
  CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  CRect(POINT top_left, POINT bottom_right)
      : RECT{top_left.x, top_left.y, bottom_right.x, bottom_right.y} {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // The division truncates towards zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  // The :: is needed in these wrappers, since the member of the same name hides the free function
  // inside the class.
  bool IsRectEmpty() const { return ::IsRectEmpty(this) != FALSE; }
  // Stricter than IsRectEmpty: (5, 5, 5, 5) is empty but not null.
  bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool PtInRect(POINT p) const { return ::PtInRect(this, p) != FALSE; }
  bool EqualRect(const RECT* r) const { return ::EqualRect(this, r) != FALSE; }

  // These conversions let a CRect be passed straight to functions that take a RECT pointer, which
  // then work on the object itself, not on a copy.
  operator RECT*() { return this; }
  operator const RECT*() const { return this; }

  void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
  void SetRect(POINT tl, POINT br) { *this = CRect(tl, br); }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void CopyRect(const RECT* r) {
    if (r) *static_cast<RECT*>(this) = *r;
  }

  void InflateRect(int x, int y) { ::InflateRect(this, x, y); }
  void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
  // The fields of r are four separate amounts, one for each side, not a position.
  void InflateRect(const RECT* r) {
    left -= r->left;
    top -= r->top;
    right += r->right;
    bottom += r->bottom;
  }
  void InflateRect(int l, int t, int r, int b) {
    left -= l;
    top -= t;
    right += r;
    bottom += b;
  }
  void DeflateRect(int x, int y) { ::InflateRect(this, -x, -y); }
  void DeflateRect(SIZE s) { DeflateRect(s.cx, s.cy); }
  void DeflateRect(const RECT* r) {
    left += r->left;
    top += r->top;
    right -= r->right;
    bottom -= r->bottom;
  }
  void DeflateRect(int l, int t, int r, int b) {
    left += l;
    top += t;
    right -= r;
    bottom -= b;
  }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
  void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
  void MoveToX(int x) {
    // right must be set before left, because Width() reads the old left. For edges 10 and 30,
    // MoveToX(5) gives right 25; with left set first the width would read as 25 and right would
    // stay at 30.
    right = x + Width();
    left = x;
  }
  void MoveToY(int y) {
    bottom = y + Height();
    top = y;
  }
  void MoveToXY(int x, int y) {
    MoveToX(x);
    MoveToY(y);
  }
  void MoveToXY(POINT p) { MoveToXY(p.x, p.y); }
  // Swaps each axis on its own, so (10, 0, 4, 8) becomes (4, 0, 10, 8). Until then an inverted
  // rectangle counts as empty, contains no point and intersects nothing.
  void NormalizeRect() {
    if (left > right) {
      LONG t = left;
      left = right;
      right = t;
    }
    if (top > bottom) {
      LONG t = top;
      top = bottom;
      bottom = t;
    }
  }
  bool IntersectRect(const RECT* a, const RECT* b) { return ::IntersectRect(this, a, b) != FALSE; }
  bool UnionRect(const RECT* a, const RECT* b) { return ::UnionRect(this, a, b) != FALSE; }
  bool SubtractRect(const RECT* a, const RECT* b) { return ::SubtractRect(this, a, b) != FALSE; }

  bool operator==(const RECT& r) const { return ::EqualRect(this, &r) != FALSE; }
  bool operator!=(const RECT& r) const { return !(*this == r); }
  void operator+=(POINT p) { OffsetRect(p); }
  void operator+=(SIZE s) { OffsetRect(s); }
  void operator-=(POINT p) { OffsetRect(-p.x, -p.y); }
  void operator-=(SIZE s) { OffsetRect(-s.cx, -s.cy); }
  void operator&=(const RECT& r) { ::IntersectRect(this, this, &r); }
  // This rectangle is both input and target, which works because UnionRect builds the new value in
  // full before it is stored.
  void operator|=(const RECT& r) { ::UnionRect(this, this, &r); }
  CRect operator+(POINT p) const {
    CRect r(*this);
    r.OffsetRect(p);
    return r;
  }
  CRect operator-(POINT p) const {
    CRect r(*this);
    r.OffsetRect(-p.x, -p.y);
    return r;
  }
  // The result flag is dropped; rectangles that do not overlap give the zero rectangle, which the
  // caller can detect with IsRectEmpty.
  CRect operator&(const RECT& o) const {
    CRect r;
    ::IntersectRect(&r, this, &o);
    return r;
  }
  CRect operator|(const RECT& o) const {
    CRect r;
    ::UnionRect(&r, this, &o);
    return r;
  }
};
