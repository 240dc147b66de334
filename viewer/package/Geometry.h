// Layout of the open book for one size of the book view: the book, its two
// pages, the content area of each page and the size of a page image, computed
// in one step from the view size, the book and page margins and the content size.
#pragma once
#include "platform/GraphicsTypes.h"

class CBookInset;
class CPageInset;

class CGeometry {
 public:
  // The margins as fractions: book top, bottom, side (of the view's height and
  // width); page top, bottom (of the page's height), inner, outer (of its width).
  struct Margins {
    double bookTop = 0, bookBottom = 0, bookSide = 0;
    double pageTop = 0, pageBottom = 0, pageInner = 0, pageOuter = 0;
  };

  CGeometry() = default;

  // Fills every field for a view area of width by height whose top-left corner
  // is origin, and raises the age by 1. Only the size of contentRect is used.
  void Compute(Point origin, int width, int height, CBookInset* bookInset, CPageInset* pageInset,
               CGRect contentRect);
  // The same with the margins given as plain numbers.
  void Compute(Point origin, int width, int height, const Margins& margins, CGRect contentRect);

  int getAge() const { return m_Age; }
  // Copies every field except the age.
  void Assign(const CGeometry* other);

  int m_Age = 0;
  int m_Width = 0;
  int m_Height = 0;
  int m_PageWidth = 0;
  int m_PageHeight = 0;
  int m_BookWidth = 0;
  int m_ContentWidth = 0;
  int m_ContentHeight = 0;
  int m_BookContentWidth = 0;
  int m_SpineX = 0;
  int m_PageBottom = 0;
  Rect m_LeftPageRect;
  Rect m_RightPageRect;
  Rect m_BookRect;
  Rect m_LeftContentRect;
  Rect m_RightContentRect;
  Rect m_BookContentRect;
  Rect m_LeftContentPageRect;
  Rect m_RightContentPageRect;
  Point m_LeftContentOrigin;
  Point m_RightContentOrigin;
  Point m_LeftContentPageOrigin;
  Point m_RightContentPageOrigin;
};
