/*
 * Turns the open book's page numbers into two stacks of sheets, one on each side, and maps the
 * mouse over a stack back to a page. COverlay owns the two COverlayCtrl edges; ChangeSize gives
 * them their rectangles and the thickness limit, and UpdateValues, run by both drawing calls,
 * gives them page counts and scaled thicknesses. Activate builds the strips for hit tests from
 * those thicknesses, so it has to come after them. The edges read direction and page total through
 * their back pointer and set the shared m_OverEdge.
 */
#include "viewer/flip/Overlay.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "viewer/flip/FlipGL.h"
#include "viewer/package/BookInset.h"

namespace {
// Width of a stack per sheet drawn: 10 sheets make a strip 15 wide.
constexpr float kSlant = 1.5f;
constexpr short kEdgeStrings = 2344;

int Round(double v) { return int(std::lround(v)); }
}  // namespace

// ---------------------------------------------------------------- one edge

COverlayCtrl::COverlayCtrl(IFlipView* view) : m_View(view) {}

// Two pages make a sheet, rounded up, so 7 pages give 4 sheets. The result is still unlimited;
// COverlay scales it afterwards, looking at both edges together.
void COverlayCtrl::UpdateValues(bool fromFront, int pages, int count) {
  m_CountsFromFront = fromFront;
  m_Pages = pages;
  m_Thickness = (count + 1) / 2;
}

// An edge without sheets draws nothing, not even its cover overhang. The first x passed on lies
// one pixel beyond the rectangle on the side facing the other edge, the second is the outer side,
// so the two sides mirror each other.
void COverlayCtrl::Draw(ESide side, int leftThickness, int rightThickness, int coverOverhang,
                        unsigned char closed) {
  CFlipGL* gl = m_View ? m_View->getFlipGL() : nullptr;
  if (!gl || m_Thickness <= 0) return;
  const Rect& r = m_EdgeRect;
  if (side == eLeftSide) {
    gl->DrawLeftCoverOverhang(leftThickness, rightThickness, kSlant, coverOverhang, r.right + 1,
                              r.left, r.top, r.bottom + 1);
    gl->DrawOverlay(m_Thickness, kSlant, coverOverhang, r.right + 1, r.left, r.top, r.bottom + 1,
                    eLeftSide, closed);
  } else {
    gl->DrawRightCoverOverhang(leftThickness, rightThickness, kSlant, coverOverhang, r.left - 1,
                               r.right, r.top, r.bottom + 1);
    gl->DrawOverlay(m_Thickness, kSlant, coverOverhang, r.left - 1, r.right, r.top, r.bottom + 1,
                    eRightSide, closed);
  }
}

void COverlayCtrl::DrawShadow(ESide side, int leftThickness, int rightThickness, int coverOverhang,
                              unsigned char) {
  CFlipGL* gl = m_View ? m_View->getFlipGL() : nullptr;
  if (!gl || m_Thickness <= 0) return;
  const Rect& r = m_EdgeRect;
  if (side == eLeftSide)
    gl->DrawLeftCoverOverhangShadow(leftThickness, kSlant, coverOverhang, r.right + 1, r.left,
                                    r.top, r.bottom + 1);
  else
    gl->DrawRightCoverOverhangShadow(rightThickness, kSlant, coverOverhang, r.left - 1, r.right,
                                     r.top, r.bottom + 1);
}

void COverlayCtrl::Activate(unsigned char on) {
  if (!on || m_Thickness <= 0) return;
  int w = Round(kSlant * m_Thickness);
  // The strip lies outside the edge rectangle, as wide as the slanted stack. Near the window's
  // left border it is shifted, not narrowed: left 10 and width 15 give -5, which becomes a strip
  // from 0 to 15.
  int x = m_Side == eLeftSide ? m_EdgeRect.left - w : m_EdgeRect.right;
  x = std::max(x, 0);
  m_HotRect = Rect{m_EdgeRect.top, short(x), m_EdgeRect.bottom, short(x + w)};
}

bool COverlayCtrl::Contains(Point p) {
  return p.h >= m_HotRect.left && p.h <= m_HotRect.right && p.v >= m_HotRect.top &&
         p.v <= m_HotRect.bottom;
}

bool COverlayCtrl::IsInHoldRegion(CGPoint p) {
  const Rect& h = m_HotRect;
  if (p.x < h.left || p.x > h.right || p.y < h.top || p.y > h.bottom) return false;
  // Only the top and bottom twentieth of the strip count: for a strip from 100 to 500, that is
  // above 120 or below 480.
  double d = 0.05 * (h.bottom - h.top);
  return p.y < h.top + d || p.y > h.bottom - d;
}

// x is measured from the strip's left side. With a width of 15, x = 3 gives 0.2 in the standard
// direction and 0.8 in the other, so the fraction grows with the page number either way. A stack
// without width gives 0 and avoids the division.
double COverlayCtrl::GetHorizontalPercentage(int x) {
  int w = Round(kSlant * m_Thickness);
  if (w <= 0) return 0;
  bool standard = m_Overlay ? m_Overlay->GetStandardDirection() : true;
  return standard ? double(x) / w : double(w - x) / w;
}

void COverlayCtrl::MouseMove(CGPoint& point) {
  double p = GetHorizontalPercentage(int(point.x));
  int total = m_Overlay ? m_Overlay->GetTotalPages() : 0;
  int page;
  // An edge counting from the front covers pages 0 to m_Pages - 1, the other one m_Pages to total
  // - 1. With 20 pages, halfway gives page 10 on the first kind; with a total of 100, a quarter of
  // the way gives 20 + 20 = 40 on the second. The upper limits matter because Contains includes
  // the far border, where the fraction reaches 1.
  if (m_CountsFromFront) {
    page = m_Pages < 1 ? 0 : std::min(Round(m_Pages * p), m_Pages - 1);
  } else {
    page = std::min(m_Pages + Round((total - m_Pages) * p), total - 1);
  }
  m_PageUnderMouse = page;
  // A total of 0 ends here with -1: no tooltip is shown.
  if (page < 0) return;
  CPage* pageObject = nullptr;
  PPx::CFString text = GetDisplayText(page, pageObject);
  if (m_View) m_View->ShowToolTip(text);
  if (m_Overlay) m_Overlay->m_OverEdge = true;
}

PPx::CFString COverlayCtrl::GetDisplayText(int page, CPage*& pageObject) {
  pageObject = m_View ? m_View->GetPage(page) : nullptr;
  int total = m_Overlay ? m_Overlay->GetTotalPages() : 0;
  // The first and last page show a resource string instead of a number. Page 0 is tested first, so
  // it wins in a book of one page.
  if (page == 0) return m_View ? m_View->GetResourceString(kEdgeStrings, 16) : PPx::CFString();
  if (page == total - 1)
    return m_View ? m_View->GetResourceString(kEdgeStrings, 17) : PPx::CFString();
  return PPx::CFString(std::to_string(page).c_str());
}

// ---------------------------------------------------------------- both edges

COverlay::COverlay(IFlipView* view) : m_View(view) {
  m_LeftEdge = new COverlayCtrl(view);
  m_RightEdge = new COverlayCtrl(view);
  m_LeftEdge->m_Overlay = this;
  m_RightEdge->m_Overlay = this;
}

COverlay::~COverlay() {
  delete m_RightEdge;
  delete m_LeftEdge;
}

void COverlay::ChangeSize(Rect leftEdge, Rect rightEdge, int width, CBookInset* inset) {
  m_LeftEdge->m_EdgeRect = leftEdge;
  m_LeftEdge->m_Side = eLeftSide;
  m_RightEdge->m_EdgeRect = rightEdge;
  m_RightEdge->m_Side = eRightSide;
  double side = inset ? inset->getSide() : 0.0;
  // For example, width 800 and side 0.02 give 9.6, so 9 sheets. Without an inset the limit is 0,
  // and scaling then leaves both edges empty.
  m_MaxThickness = std::min(14, int(std::floor(width * (side * 0.6))));
}

void COverlay::UpdateValues(unsigned char direction, int leftPage, int rightPage, int total) {
  bool standard = direction != 0;
  if (m_LeftEdge->m_Pages == leftPage && m_RightEdge->m_Pages == rightPage &&
      m_TotalPages == total && m_StandardDirection == standard)
    return;
  m_StandardDirection = standard;
  m_TotalPages = total;
  // The edge on the side already read counts the pages before its own page; the other counts from
  // its page to the end. Pages 20 and 21 of 100 give 10 and 40 sheets in the standard direction.
  if (standard) {
    m_LeftEdge->UpdateValues(true, leftPage, leftPage);
    m_RightEdge->UpdateValues(false, rightPage, total - rightPage);
  } else {
    m_LeftEdge->UpdateValues(false, leftPage, total - leftPage);
    m_RightEdge->UpdateValues(true, rightPage, rightPage);
  }
  int& l = m_LeftEdge->m_Thickness;
  int& r = m_RightEdge->m_Thickness;
  int max = m_MaxThickness;
  if (l <= max && r <= max) {
    l = std::max(l, 0);
    r = std::max(r, 0);
  } else if (l == r) {
    l = r = max;
  } else {
    int& thicker = l > r ? l : r;
    int& thinner = l > r ? r : l;
    // Keeps the proportion of the two stacks once one exceeds the limit. With 10 and 40 sheets and
    // a limit of 14, the thinner becomes (140 + 39) / 40 = 4 and the thicker 14. Rounding up keeps
    // a thin stack from vanishing beside a thick one. The thinner must be computed first, as it
    // needs the old thicker value.
    thinner = (thinner * max + thicker - 1) / thicker;
    thicker = max;
  }
}

void COverlay::Closed(int leftPage, int rightPage, int total, bool& leftClosed,
                      bool& rightClosed) const {
  // An edge is closed when the opposite side has run out of pages: in the standard direction the
  // left one at the back of the book, the right one at the front.
  leftClosed = m_StandardDirection ? rightPage >= total : rightPage < 1;
  rightClosed = m_StandardDirection ? leftPage < 1 : leftPage >= total;
}

void COverlay::Draw(unsigned char direction, int leftPage, int rightPage, int total, int overhang) {
  UpdateValues(direction, leftPage, rightPage, total);
  bool leftClosed, rightClosed;
  Closed(leftPage, rightPage, total, leftClosed, rightClosed);
  // Read after UpdateValues, since each edge is handed both scaled thicknesses.
  int lt = m_LeftEdge->m_Thickness, rt = m_RightEdge->m_Thickness;
  m_LeftEdge->Draw(eLeftSide, lt, rt, overhang, leftClosed);
  m_RightEdge->Draw(eRightSide, lt, rt, overhang, rightClosed);
}

void COverlay::DrawCoverOverhangShadow(bool direction, int leftPage, int rightPage, int total,
                                       int overhang) {
  UpdateValues(direction, leftPage, rightPage, total);
  bool leftClosed, rightClosed;
  Closed(leftPage, rightPage, total, leftClosed, rightClosed);
  int lt = m_LeftEdge->m_Thickness, rt = m_RightEdge->m_Thickness;
  m_LeftEdge->DrawShadow(eLeftSide, lt, rt, overhang, leftClosed);
  m_RightEdge->DrawShadow(eRightSide, lt, rt, overhang, rightClosed);
}

void COverlay::Activate(unsigned char left, unsigned char right) {
  m_LeftEdge->Activate(left);
  m_RightEdge->Activate(right);
}

// The right edge is asked first and wins where the strips overlap. isLeft stays untouched on a
// miss.
bool COverlay::Contain(Point point, bool& isLeft) {
  if (m_RightEdge->Contains(point)) {
    isLeft = false;
    return true;
  }
  if (m_LeftEdge->Contains(point)) {
    isLeft = true;
    return true;
  }
  return false;
}

bool COverlay::IsInHoldRegion(CGPoint point) {
  return m_LeftEdge->IsInHoldRegion(point) || m_RightEdge->IsInHoldRegion(point);
}

bool COverlay::DoMouseMove(Point point, int& page) {
  m_LeftEdge->m_PageUnderMouse = -1;
  m_RightEdge->m_PageUnderMouse = -1;
  m_EdgeUnderMouse = nullptr;
  if (m_RightEdge->Contains(point))
    m_EdgeUnderMouse = m_RightEdge;
  else if (m_LeftEdge->Contains(point))
    m_EdgeUnderMouse = m_LeftEdge;
  if (m_EdgeUnderMouse) {
    const Rect& hot = m_EdgeUnderMouse->m_HotRect;
    // MouseMove expects a position relative to the strip, not to the window.
    CGPoint local{double(point.h - hot.left), double(point.v - hot.top)};
    m_EdgeUnderMouse->MouseMove(local);
    if (m_OverEdge) page = m_EdgeUnderMouse->m_PageUnderMouse;
  } else {
    m_OverEdge = false;
    page = -1;
  }
  return m_OverEdge;
}
