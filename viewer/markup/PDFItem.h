// CPDFItem: one page of a PDF document on a markup page (kind 2). It keeps
// its source and page number (counted from 1) and fits itself like every
// item; the document is not opened or drawn yet.
#pragma once
#include "viewer/markup/Item.h"

class CPDFItem : public CPlainItem {
 public:
  CPDFItem(CFAString path, int pageNumber, Rect& bound, CView* parent)
      : CPlainItem(bound, false, false, CFAString(), parent),
        m_Path(path),
        m_PageNumber(pageNumber) {
    m_Type = kPDF;
  }
  void Load() {}
  // The item's rectangle when the page is printed into width x height
  // instead of the frame; the current bounds when the sizes agree.
  virtual void HandlePrintObjResize(int frameWidth, int frameHeight, int width, int height,
                                    Rect* result) {
    if (!result) return;
    *result = m_Bound;
    if (frameWidth <= 0 || frameHeight <= 0 || (frameWidth == width && frameHeight == height))
      return;
    const double sx = double(width) / frameWidth, sy = double(height) / frameHeight;
    auto at = [](double v) { return static_cast<short>(RoundToInt(v)); };
    *result = Rect{at(m_Bound.top * sy), at(m_Bound.left * sx), at(m_Bound.bottom * sy),
                   at(m_Bound.right * sx)};
  }
  using CPlainItem::Print;
  // PDF pages are not drawn yet: printing draws nothing either.
  virtual void Print(CCanvas*, Point, CGRect) {}
  CFAString getPath() const { return m_Path; }
  int getPageNumber() const { return m_PageNumber; }

 private:
  CFAString m_Path;
  int m_PageNumber;
};
