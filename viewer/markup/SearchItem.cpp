/*
 * Stores the context of search hits, locates their page in the back buffer and puts the clean page
 * back after a highlight. The page is reached through GetPage, which checks the weak reference
 * taken in SetPage. From the page the code goes to its document, that document's view and the
 * view's renderer, and a missing link ends the work with nothing drawn.
 */
#include "viewer/markup/SearchItem.h"

#include "viewer/core/Image.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipGL.h"
#include "viewer/package/Viewdoc.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageImage.h"

namespace {

CFlipGL* RendererOf(CPage* page, CCustomFlipview** view = nullptr) {
  CCustomFlipview* shown = CSearchItem::ViewOf(page);
  if (view) *view = shown;
  return shown ? shown->getFlipGL() : nullptr;
}

}  // namespace

// Pointer and weak reference are set together, so GetPage can tell later that the page has gone. A
// null page clears both and does not count as gone.
void CSearchItem::SetPage(CPage* page) {
  m_Page = page;
  m_PagePresence = page ? page->Presence() : std::weak_ptr<const void>();
}

CCustomFlipview* CSearchItem::ViewOf(CPage* page) {
  auto* doc = page ? dynamic_cast<CViewdoc*>(page->getFlipdoc()) : nullptr;
  return doc ? dynamic_cast<CCustomFlipview*>(doc->getView()) : nullptr;
}

bool CSearchItem::IsShown(CPage* page) {
  CCustomFlipview* view = ViewOf(page);
  if (!view || view->IsFlipping()) return false;
  const int n = page->getPageNo();
  return n == view->getLeftPageNo() || n == view->getRightPageNo();
}

int CSearchItem::GetPageNumber() const {
  CPage* page = GetPage();
  return page ? page->getPageNo() : -1;
}

// The three lists grow together, so one index serves them all and GetCount can look at the strings
// alone.
void CSearchItem::AddStringContained(CFAString context, int start, int end) {
  m_Strings.push_back(std::move(context));
  m_StartIndexes.push_back(start);
  m_EndIndexes.push_back(end);
}

CFAString CSearchItem::GetStringContained(int i) const {
  return i >= 0 && i < GetCount() ? m_Strings[static_cast<size_t>(i)] : CFAString();
}

int CSearchItem::GetStartHighlightIndex(int i) const {
  return i >= 0 && i < GetCount() ? m_StartIndexes[static_cast<size_t>(i)] : -1;
}

int CSearchItem::GetEndHighlightIndex(int i) const {
  return i >= 0 && i < GetCount() ? m_EndIndexes[static_cast<size_t>(i)] : -1;
}

void CSearchItem::EmptyHits() {
  m_Strings.clear();
  m_StartIndexes.clear();
  m_EndIndexes.clear();
}

Rect CSearchItem::GetPageRec(CPage* page) {
  CCustomFlipview* view = nullptr;
  CFlipGL* gl = RendererOf(page, &view);
  if (!page || !gl) return Rect{};
  const int xc = gl->GetXc(), yc = gl->GetYc();
  const int w = gl->GetPageWidth(), h = gl->GetPageHeight(), o = view->GetOverhangWidth();
  // The overhang is added above and below the page: with yc 600, h 500 and o 10 the result runs
  // from 90 to 610.
  const int top = yc - h - o, bottom = top + h + 2 * o;
  const bool odd = page->getPageNo() % 2 != 0;
  // Odd pages lie on the left in the standard direction, even pages in the other one.
  const bool onLeft = page->getStandardDirection() ? odd : !odd;
  // A centerfold spread starts at the left page's edge, on whichever side
  // its page number falls: in the reverse direction that page is a right one.
  const bool centerfold = page->IsCenterfold();
  // With xc 400, w 300 and o 10 a left page runs from 90 to 400, a right page from 401 to 711 and
  // a centerfold from 90 to 710.
  const int left = onLeft || centerfold ? xc - w - o : xc + 1;
  const int right = centerfold ? left + 2 * (w + o) : left + w + o;
  return Rect{static_cast<short>(top), static_cast<short>(left), static_cast<short>(bottom),
              static_cast<short>(right)};
}

void CSearchItem::Unhighlight() {
  CPage* page = GetPage();
  if (!page || !m_Highlighted || !IsShown(page)) {
    m_Highlighted = false;
    return;
  }
  CFlipGL* gl = RendererOf(page);
  CPageImage* image = page->getImage();
  if (gl && image) {
    const Rect r = GetPageRec(page);
    // The buffer stays locked until Display has shown the result, and the steps are undone in
    // reverse order.
    gl->LockBackBuffer(0);
    gl->BeginDrawing();
    if (gl->getCurrentBuffer()) {
      image->Canvas()->Lock();
      // The clean page, into the buffer and the page's own pixels on the
      // screen.
      if (cairo_surface_t* clean = image->GetMacGWorld()->surface) {
        Rect b{};
        image->GetBounds(b);
        if (b.right > b.left && b.bottom > b.top)
          gl->DrawOverBook(r, [&](cairo_t* cr) {
            // Maps the image's bounds onto the page's rectangle: an image 600 wide in a rectangle
            // 300 wide is drawn at scale 0.5.
            cairo_translate(cr, r.left, r.top);
            cairo_scale(cr, double(r.right - r.left) / (b.right - b.left),
                        double(r.bottom - r.top) / (b.bottom - b.top));
            cairo_set_source_surface(cr, clean, -b.left, -b.top);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            // Smooth scaling samples beyond the image's edge; padding repeats the edge pixels
            // there instead of mixing in transparent ones.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            // Replaces the pixels instead of blending, so nothing of the mark shows through a
            // translucent image.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
          });
      }
      image->Canvas()->Unlock();
    }
    gl->EndDrawing();
    gl->Display();
    gl->ReleaseBackBuffer();
  }
  m_Highlighted = false;
}
