// The widget of a PDF page: loads the PDF's first page on the loading
// thread and draws it centred on the book page, fitted and never above its
// size at 96 dpi, into the page image, a print area or a preview. Its links
// turn the book or open outside the viewer; its text is searched and hits
// are painted into the book view's back buffer.
#pragma once
#include "viewer/markup/SearchPDFItem.h"
#include "viewer/pages/PluginPageWidget.h"
#include "viewer/pagetypes/pdf/PDFPageSearch.h"

class CPDF;
class CImage;

class CwPDF : public CPluginPageWidget, public IPDFPageHighlight {
 public:
  // Style 0: loaded on the loading thread.
  explicit CwPDF(CObject* page);
  ~CwPDF() override;
  CwPDF(const CwPDF&) = delete;
  CwPDF& operator=(const CwPDF&) = delete;

  // The page-widget set-up, then the control activate and deactivate
  // handlers, which take those events and change nothing.
  void Initialize(PPx::View* parent, const CGRect& frame, bool visible, bool enabled,
                  std::uint32_t features) override;
  // The widget's own view draws nothing: the page reaches the screen through
  // its page image.
  void DrawSelf(CGContextRef, Rect&) override {}
  // A link under the point is followed; any other click goes to the book view.
  void MouseClick(PPx::SysCarbonEvent& event, CGPoint& point) override;
  void DrawOnto(CCanvas* canvas, Point origin) override;
  void PrintOnto(CCanvas* canvas, Point origin, int width, int height) override;
  // Appends one record with the page's hits; false (the page was searched).
  bool SearchText(bool* stop, CFAString text, bool matchCase, bool wholeWord,
                  CObList& results) override;
  // Black, then the page stretched over the whole preview.
  void GetPreviewPage(CImage* preview) override;
  // The arrow while a menu is open, the hand over a link, else the page's
  // turning cursor (139 left page, 140 right page).
  void SetWidgetCursor(CGPoint point) override;
  bool HasLink() override;
  bool PointOnLink(CGPoint point, CFAString& link) override;
  // Always false.
  bool HandleClickOnLink(CFAString link) override;
  ELoadStatus FastLoad() override { return ThreadedLoad(nullptr); }
  // 1 (also for a missing or unusable file, which then draws nothing); 0
  // only after a remote download stopped through the cancel flag, which is
  // then cleared.
  ELoadStatus ThreadedLoad(ILoadThread* thread) override;

  // Maps rectangle r laid out in fw x fh into tw x th (the image page's
  // mapping).
  void HandleObjResize(int fw, int fh, int tw, int th, Rect r, Rect* result);
  // Paints a hit (frame pixels, y upward from the frame's bottom) into the
  // book view's back buffer with the theme's highlight colour, multiplied so
  // that the words stay readable.
  void HighLightText(CGRect hit) override;

  CPDF* GetPDF() const { return m_PDF; }
  // Where the page is drawn in a frame of the given size (0, 0 based); empty
  // without a page.
  CGRect PagePlace(const CGRect& reference) const;
  // Whether a page was loaded whose crop box is of a sensible size (at least
  // a point, at most 200 inches on a side); any other page is left blank.
  bool Usable() const;
  // The last cursor set: 0 arrow, 10 hand, 139 or 140; -1 before any.
  int LastCursor() const { return m_Cursor; }

 private:
  // The full location of the page's PDF; empty for a page without one or
  // one its book may not read.
  PPx::CFString Location() const;
  void ShowCursor(int id);
  // Draws the page into the rectangle (canvas pixels) moved by origin.
  void DrawPage(CCanvas* canvas, Point origin, const CGRect& rect);

  CPDF* m_PDF;
  lt::pdfpage::PageText m_Text;
  int m_Cursor = -1;
};
