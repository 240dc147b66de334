/*
 * Converts an item's rectangle between page pixels (m_OriginalBound) and view pixels (m_Bound).
 * FitToView applies one scale to both axes and centres the page where room is left over;
 * OriginalFromView undoes this for the position. Results go through RoundToInt and then Sat16 on
 * their way into a Rect. setSpecialBound stores the view rectangle first, then has the kind's
 * HandleObjOrgPos derive the page rectangle from it.
 */
#include "viewer/markup/Item.h"

#include <climits>
#include <cstdlib>

#include "viewer/core/FlpUtil.h"

namespace {

// Clamps instead of wrapping: 40000 becomes 32767. The wide parameter lets callers add a position
// and a size, each as large as INT_MAX, before clamping.
short Sat16(long long v) {
  if (v > SHRT_MAX) return SHRT_MAX;
  if (v < SHRT_MIN) return SHRT_MIN;
  return static_cast<short>(v);
}

}  // namespace

CItem::CItem(Rect& bound, bool transparent, bool translucent, CFAString link, CView* parent)
    : m_Bound(bound),
      m_OriginalBound(bound),
      m_LinkURL(link),
      m_Transparent(transparent),
      m_Translucent(translucent),
      m_Parent(parent),
      m_LastLeft(bound.left),
      m_LastTop(bound.top),
      m_LastWidth(bound.right - bound.left),
      m_LastHeight(bound.bottom - bound.top) {}

int CItem::RoundToInt(double d) {
  // Adding a half and truncating turns 2.5 into 3. The test that follows is negated so that NaN,
  // which fails the comparison, lands there and gives 0.
  d += 0.5;
  // Saturated: huge scales from hostile page sizes must not overflow.
  if (!(d < 2147483647.0)) return d != d ? 0 : INT_MAX;
  if (d <= -2147483648.0) return INT_MIN;
  return static_cast<int>(d);
}

RGBColor CItem::InttoColor(int n) {
  RGBColor c;
  // For 0x123456 the components are 0x1200, 0x3400 and 0x5600.
  c.red = static_cast<unsigned short>((n & 0xFF0000) >> 8);
  c.green = static_cast<unsigned short>(n & 0xFF00);
  c.blue = static_cast<unsigned short>((n & 0xFF) << 8);
  return c;
}

RGBColor CItem::StringtoColor(CFAString s) {
  const CFAString t = s.StripWhiteSpace();
  if (t.IsEmpty() || !t.IsHexNumber()) return InttoColor(0);
  const long v = std::strtol(t.GetUtf8().c_str(), nullptr, 16);
  return InttoColor(static_cast<int>(v & 0xFFFFFF));
}

bool CItem::hit(Point const& pt, bool withHandle) const {
  int right = m_Bound.right, bottom = m_Bound.bottom;
  if (withHandle) {
    // With m_Bound running from 10 to 100, h hits from 10 to 99, or up to 103 with the handle.
    right = m_Bound.left + (m_Bound.right - m_Bound.left) + 4;
    bottom = m_Bound.top + (m_Bound.bottom - m_Bound.top) + 4;
  }
  return pt.h >= m_Bound.left && pt.h < right && pt.v >= m_Bound.top && pt.v < bottom;
}

bool CItem::inResizeArea(Point const& pt) const {
  return std::abs(pt.h - m_Bound.right) <= 4 && std::abs(pt.v - m_Bound.bottom) <= 4;
}

void CItem::resizeItem(Rect& area, Rect newBound) {
  if (!CFlpUtil::IsRectValid(area) || !CFlpUtil::IsRectValid(newBound)) return;
  m_AreaWidth = area.right - area.left;
  m_AreaHeight = area.bottom - area.top;
  // The old rectangle must be saved before m_Bound is overwritten below.
  m_LastLeft = m_Bound.left;
  m_LastTop = m_Bound.top;
  m_LastWidth = m_Bound.right - m_Bound.left;
  m_LastHeight = m_Bound.bottom - m_Bound.top;
  m_Bound = newBound;
}

void CItem::setSpecialBound(Rect& bound, int viewWidth, int viewHeight, int pageWidth,
                            int pageHeight) {
  if (!CFlpUtil::IsRectValid(bound)) return;
  m_Bound = bound;
  // OriginalFromView returns without writing when both scales are exactly 1. One extra page pixel
  // keeps the scale just below 1, so m_OriginalBound is still updated.
  if (viewWidth == pageWidth && viewHeight == pageHeight)
    HandleObjOrgPos(viewWidth, viewHeight, pageWidth + 1, pageHeight + 1);
  else
    HandleObjOrgPos(viewWidth, viewHeight, pageWidth, pageHeight);
}

bool CItem::FitToView(int viewWidth, int viewHeight, int pageWidth, int& pageHeight) {
  bool fitted = false;
  if (pageWidth < 1 || pageHeight < 1) {
    // No page size: the item keeps its page position unless it does not fit.
    m_Bound = m_OriginalBound;
    const int w = m_Bound.right - m_Bound.left, h = m_Bound.bottom - m_Bound.top;
    const bool wider = w > viewWidth, taller = h > viewHeight;
    if (!wider && !taller) return false;
    if (wider && taller) {
      // The item's far edges serve as the page size. pageHeight is a reference, so the caller sees
      // the derived value.
      pageWidth = m_Bound.right;
      pageHeight = m_Bound.bottom;
    } else if (wider) {
      pageWidth = m_Bound.right;
      pageHeight = (w - viewWidth) + viewHeight;
    } else {
      pageHeight = m_Bound.bottom;
      pageWidth = (h - viewHeight) + viewWidth;
    }
    // A derived size below 1 cannot be a page: keep the item's own bounds.
    if (pageWidth < 1 || pageHeight < 1) return false;
    fitted = true;
  }
  const double sx = double(viewWidth) / pageWidth, sy = double(viewHeight) / pageHeight;
  if (sx == 1.0 && sy == 1.0) {
    m_Scale = 1.0;
    return false;
  }
  double s, offsetX = 0, offsetY = 0;
  // The smaller scale makes the whole page fit. A 400 by 600 page in an 800 by 600 view gives sx 2
  // and sy 1, so s is 1 and offsetX is 200. A page size derived from the item is not centred.
  if (sx < sy) {
    s = sx;
    if (!fitted) offsetY = (viewHeight - pageHeight * sx) / 2;
  } else {
    s = sy;
    if (!fitted) offsetX = (viewWidth - pageWidth * sy) / 2;
  }
  m_Scale = s;
  const Rect& o = m_OriginalBound;
  const long long left = RoundToInt(o.left * s + offsetX);
  const long long top = RoundToInt(o.top * s + offsetY);
  // Edges count as inclusive here: 0 to 99 is 100 pixels, which at scale 2 becomes 200, so the
  // right edge lands on 199. Starting from m_OriginalBound keeps rounding errors from adding up
  // over repeated fits.
  const long long width = RoundToInt((o.right - o.left + 1) * s);
  const long long height = RoundToInt((o.bottom - o.top + 1) * s);
  Rect r{Sat16(top), Sat16(left), Sat16(top + height - 1), Sat16(left + width - 1)};
  m_Bound = CFlpUtil::AdjustBounds(r, viewWidth, viewHeight, 0);
  return true;
}

void CItem::OriginalFromView(int viewWidth, int viewHeight, int pageWidth, int pageHeight) {
  if (pageWidth < 1 || pageHeight < 1 || viewWidth < 1 || viewHeight < 1) return;
  const double sx = double(viewWidth) / pageWidth, sy = double(viewHeight) / pageHeight;
  if (sx == 1.0 && sy == 1.0) return;
  double s, offsetX = 0, offsetY = 0;
  // Scale and offset must be chosen exactly as in FitToView, or an item would shift on each round
  // trip.
  if (sx < sy) {
    s = sx;
    offsetY = (viewHeight - pageHeight * sx) / 2;
  } else {
    s = sy;
    offsetX = (viewWidth - pageWidth * sy) / 2;
  }
  // The size is carried over from the page rectangle; only the position is taken back from the
  // view.
  const int width = m_OriginalBound.right - m_OriginalBound.left;
  const int height = m_OriginalBound.bottom - m_OriginalBound.top;
  const long long top = RoundToInt((m_Bound.top - offsetY) / s);
  const long long left = RoundToInt((m_Bound.left - offsetX) / s);
  m_OriginalBound = Rect{Sat16(top), Sat16(left), Sat16(top + height), Sat16(left + width)};
}
