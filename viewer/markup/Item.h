// CItem: base of the items of a markup page (pictures, text boxes, PDF pages,
// video and audio). It keeps the item's rectangle in the page's own pixels
// and fitted to the current view, its link, flags, kind and owning widget.
#pragma once
#include "platform/GraphicsTypes.h"
#include "viewer/core/FAString.h"
#include "viewer/core/ObList.h"

class CCanvas;
class CView;

class CItem : public CObject {
 public:
  enum EKind { kImage = 0, kAnnotation = 1, kPDF = 2, kVideo = 3, kAudio = 4 };

  CItem(Rect& bound, bool transparent, bool translucent, CFAString link, CView* parent);
  ~CItem() override = default;

  // m_Bound grown by the item's decorations, and its inverse.
  virtual Rect getCurrentBound() = 0;
  virtual void setCurrentBound(Rect r, int viewWidth, int viewHeight, int pageWidth,
                               int pageHeight) = 0;
  virtual void GetResizObjPos(int& x, int& y) = 0;
  // Draws the item at its rectangle (the page's own with useOriginal) moved
  // by point and the frame's origin.
  virtual void Draw(CCanvas* canvas, Point point, CGRect frame, unsigned char useOriginal) = 0;
  // Maps m_OriginalBound (page pixels) onto a view of the given size.
  virtual void HandleObjResize(int viewWidth, int viewHeight, int pageWidth, int pageHeight) = 0;
  // Maps m_Bound back to page coordinates (the inverse of HandleObjResize).
  virtual void HandleObjOrgPos(int viewWidth, int viewHeight, int pageWidth, int pageHeight) = 0;

  Rect getBound() const { return m_Bound; }
  void setBound(Rect& r) { m_Bound = r; }
  Rect getOriginalBound() const { return m_OriginalBound; }
  void setOriginalBound(Rect& r) { m_OriginalBound = r; }
  CFAString getLinkURL() const { return m_LinkURL; }
  int getType() const { return m_Type; }
  CView* getParent() const { return m_Parent; }
  bool getTransparent() const { return m_Transparent; }
  bool getTranslucent() const { return m_Translucent; }
  double getScale() const { return m_Scale; }

  // pt in m_Bound; withHandle grows it 4 pixels to the right and bottom.
  bool hit(Point const& pt, bool withHandle) const;
  // pt within 4 pixels of the bottom-right corner.
  bool inResizeArea(Point const& pt) const;
  void resizeItem(Rect& area, Rect newBound);
  // Sets m_Bound and recomputes the page rectangle from it.
  void setSpecialBound(Rect& bound, int viewWidth, int viewHeight, int pageWidth, int pageHeight);

  static int RoundToInt(double d);
  // A colour text, always hexadecimal RRGGBB; anything else is black.
  static RGBColor StringtoColor(CFAString s);
  // 0xRRGGBB with each 8-bit value in the high byte of its component.
  static RGBColor InttoColor(int n);

 protected:
  // The fitting steps shared by every kind. Returns true when the page was
  // scaled (the scale was computed); pageHeight then holds the page height
  // used, which may have been derived from the item when none was given.
  bool FitToView(int viewWidth, int viewHeight, int pageWidth, int& pageHeight);
  // The inverse of FitToView for m_Bound.
  void OriginalFromView(int viewWidth, int viewHeight, int pageWidth, int pageHeight);

  Rect m_Bound{};
  Rect m_OriginalBound{};
  CFAString m_LinkURL;
  bool m_Transparent;
  bool m_Translucent;
  int m_Type = kImage;
  CView* m_Parent;
  int m_AreaWidth = 0, m_AreaHeight = 0;
  int m_LastLeft, m_LastTop, m_LastWidth, m_LastHeight;
  bool m_ResizeFlag = false;
  double m_Scale = 1.0;
};

// The kinds whose drawing is still to come keep what the markup gave them
// and fit themselves like every item; they draw nothing.
class CPlainItem : public CItem {
 public:
  using CItem::CItem;
  Rect getCurrentBound() override { return m_Bound; }
  void setCurrentBound(Rect r, int viewWidth, int viewHeight, int pageWidth,
                       int pageHeight) override {
    setSpecialBound(r, viewWidth, viewHeight, pageWidth, pageHeight);
  }
  void GetResizObjPos(int&, int&) override {}
  void Draw(CCanvas*, Point, CGRect, unsigned char) override {}
  virtual void Print(CCanvas*, Point, double) {}
  void HandleObjResize(int viewWidth, int viewHeight, int pageWidth, int pageHeight) override {
    FitToView(viewWidth, viewHeight, pageWidth, pageHeight);
  }
  void HandleObjOrgPos(int viewWidth, int viewHeight, int pageWidth, int pageHeight) override {
    OriginalFromView(viewWidth, viewHeight, pageWidth, pageHeight);
  }
};
