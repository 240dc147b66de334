/*
 * Keeps three default background settings, which start white with an empty file name and take over
 * those the book defines, and copies the current page and book sizes from the geometry.
 */
#include "viewer/pages/PageBackgroundMgr.h"

#include "viewer/package/BookAttributes.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/Geometry.h"

namespace {
const RGBColor kWhite{65535, 65535, 65535};
}

CPageBackgroundMgr::CPageBackgroundMgr(CViewdoc* document)
    : m_Left(eNo, kWhite, "", false, false),
      m_Right(eNo, kWhite, "", false, false),
      m_Centerfold(eNo, kWhite, "", false, false) {
  setDefaultBkgnd(document);
}

void CPageBackgroundMgr::setDefaultBkgnd(CViewdoc* document) {
  auto* flipdoc = dynamic_cast<CFlipdoc*>(document);
  // A null document, or one of another type, leaves the defaults as they are.
  if (!flipdoc) return;
  CBookAttributes* book = flipdoc->getBookAttribute();
  // A setting the book lacks keeps its earlier value, so a later call does not bring back white.
  if (book->m_pPageBackground) m_Left.setAttribute(book->m_pPageBackground);
  if (book->m_pRightPageBackground) m_Right.setAttribute(book->m_pRightPageBackground);
  if (book->m_pCenterfoldBackground) m_Centerfold.setAttribute(book->m_pCenterfoldBackground);
}

void CPageBackgroundMgr::ChangeSize(CGeometry* geometry) {
  if (!geometry) return;
  m_PageWidth = geometry->m_PageWidth;
  m_PageHeight = geometry->m_PageHeight;
  m_BookWidth = geometry->m_BookWidth;
}
