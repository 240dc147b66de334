// The page backgrounds of one book document: the default left, right and
// centerfold backgrounds and the sizes they are drawn at. Minimal form: it
// keeps the defaults and sizes; the page-loading layer draws them.
#pragma once
#include "viewer/package/Background.h"

class CViewdoc;
class CGeometry;

class CPageBackgroundMgr {
 public:
  explicit CPageBackgroundMgr(CViewdoc* document);
  CPageBackgroundMgr(const CPageBackgroundMgr&) = delete;
  CPageBackgroundMgr& operator=(const CPageBackgroundMgr&) = delete;

  // Re-reads the book settings' page, right-page and centerfold backgrounds.
  void setDefaultBkgnd(CViewdoc* document);
  // Takes the new page sizes from the geometry.
  void ChangeSize(CGeometry* geometry);

  CBackground* getLeftBackground() { return &m_Left; }
  CBackground* getRightBackground() { return &m_Right; }
  CBackground* getCenterfoldBackground() { return &m_Centerfold; }
  int getPageWidth() const { return m_PageWidth; }
  int getPageHeight() const { return m_PageHeight; }
  int getBookWidth() const { return m_BookWidth; }

 private:
  CBackground m_Left;
  CBackground m_Right;
  CBackground m_Centerfold;
  int m_PageWidth = 0;
  int m_PageHeight = 0;
  int m_BookWidth = 0;
};
