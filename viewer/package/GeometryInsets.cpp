// CGeometry::Compute from the book's inset groups.
#include "viewer/package/BookInset.h"
#include "viewer/package/Geometry.h"
#include "viewer/package/PageInset.h"

void CGeometry::Compute(Point origin, int width, int height, CBookInset* bookInset,
                        CPageInset* pageInset, CGRect contentRect) {
  // A missing group counts as no margin at all.
  Margins m;
  if (bookInset) {
    m.bookTop = bookInset->getTop();
    m.bookBottom = bookInset->getBot();
    m.bookSide = bookInset->getSide();
  }
  if (pageInset) {
    m.pageTop = pageInset->getTop();
    m.pageBottom = pageInset->getBot();
    m.pageInner = pageInset->getInner();
    m.pageOuter = pageInset->getOuter();
  }
  Compute(origin, width, height, m, contentRect);
}
