#include "viewer/package/Geometry.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Rectangles and points keep the low 16 bits of what is stored in them.
std::int16_t Low16(long long v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

Rect Rect16(long long top, long long left, long long bottom, long long right) {
  return Rect{Low16(top), Low16(left), Low16(bottom), Low16(right)};
}

Point Point16(long long v, long long h) { return Point{Low16(v), Low16(h)}; }

int FloorToInt(double x) { return static_cast<int>(std::floor(x)); }
int CeilToInt(double x) { return static_cast<int>(std::ceil(x)); }

// A content size truncated towards zero, kept inside the int range.
int TruncSize(double v) {
  if (!(v == v)) return 0;  // NaN
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

}  // namespace

void CGeometry::Compute(Point origin, int w, int h, const Margins& m, CGRect contentRect) {
  const int oh = origin.h;
  const int ov = origin.v;

  m_Width = w;
  m_Height = h;

  // The book inside the view; its right edge follows from the spine below,
  // so that the book is symmetric about the spine.
  int bookLeft = FloorToInt(w * m.bookSide) + oh;
  int bookTop = FloorToInt(h * m.bookTop) + ov;
  int bookBottom = FloorToInt(h * (1 - m.bookBottom)) + ov;

  const int spine = w / 2;
  int pageBottom = bookBottom;
  int pw = spine - bookLeft;
  int ph = bookBottom - bookTop;

  // Fit the page to the content's proportions. Products are taken in 64 bits
  // so that a large content size cannot overflow; a content size that
  // truncates to nothing or below cannot be fitted and leaves the page as is.
  const int cw = TruncSize(contentRect.size.width);
  const int ch = TruncSize(contentRect.size.height);
  if (contentRect.size.width != 0 && contentRect.size.height != 0 && cw > 0 && ch > 0) {
    const int centre = ov + ph / 2;
    const long long across = static_cast<long long>(pw) * ch;
    const long long down = static_cast<long long>(ph) * cw;
    if (pw > cw && ph > ch) {
      pw = cw;
      ph = ch;
      pageBottom = centre + ph / 2;
    } else if (across < down) {
      ph = static_cast<int>(across / cw);
      pageBottom = centre + ph / 2;
    } else if (across > down) {
      pw = static_cast<int>(down / ch);
    }
    bookLeft = spine - pw;
    bookTop = pageBottom - ph;
    bookBottom = pageBottom;
  }

  const int bookRight = spine + pw;
  m_BookWidth = bookRight - bookLeft;
  m_SpineX = spine;
  m_PageBottom = pageBottom;
  m_PageWidth = pw;
  m_PageHeight = ph;
  m_BookRect = Rect16(bookTop, bookLeft, bookBottom, bookRight);

  m_LeftPageRect = Rect16(pageBottom - ph, spine - pw, pageBottom - 1, spine - 1);
  m_RightPageRect = Rect16(pageBottom - ph, spine + 1, pageBottom - 1, spine + pw);

  // Page margins in pixels: only the top margin rounds down.
  const int outer = CeilToInt(pw * m.pageOuter);
  const int inner = CeilToInt(pw * m.pageInner);
  const int top = FloorToInt(ph * m.pageTop);
  const int bottom = CeilToInt(ph * m.pageBottom);

  m_ContentWidth = pw - inner - outer;
  m_BookContentWidth = m_BookWidth - 2 * outer;
  m_ContentHeight = ph - top - bottom;

  const long long lcTop = static_cast<long long>(ov) + top;
  const long long lcLeft = static_cast<long long>(oh) + outer;
  m_LeftContentPageRect = Rect16(lcTop, lcLeft, pageBottom - bottom, spine - inner);
  m_RightContentPageRect =
      Rect16(lcTop, inner, pageBottom - bottom, static_cast<long long>(m_ContentWidth) + inner);
  m_BookContentRect = Rect16(lcTop, lcLeft, pageBottom - bottom, lcLeft + m_BookContentWidth);

  m_LeftContentOrigin =
      Point16(static_cast<long long>(m_LeftPageRect.top) + m_LeftContentPageRect.top,
              static_cast<long long>(m_LeftPageRect.left) + m_LeftContentPageRect.left);
  m_RightContentOrigin =
      Point16(static_cast<long long>(m_RightPageRect.top) + m_RightContentPageRect.top,
              static_cast<long long>(m_RightPageRect.left) + m_RightContentPageRect.left);

  m_LeftContentRect = Rect16(m_LeftContentOrigin.v, m_LeftContentOrigin.h,
                             static_cast<long long>(m_LeftContentOrigin.v) + m_ContentHeight,
                             static_cast<long long>(m_LeftContentOrigin.h) + m_ContentWidth);
  m_RightContentRect = Rect16(m_RightContentOrigin.v, m_RightContentOrigin.h,
                              static_cast<long long>(m_RightContentOrigin.v) + m_ContentHeight,
                              static_cast<long long>(m_RightContentOrigin.h) + m_ContentWidth);

  m_LeftContentPageOrigin = Point16(m_LeftContentPageRect.top, m_LeftContentPageRect.left);
  m_RightContentPageOrigin = Point16(m_RightContentPageRect.top, m_RightContentPageRect.left);

  ++m_Age;
}

void CGeometry::Assign(const CGeometry* other) {
  if (!other || other == this) return;
  const int age = m_Age;
  *this = *other;
  m_Age = age;
}
