// IZoomRequests: what the book view asks of the windows that show a page or
// a page's preview over the whole screen (the zoom window and the web page
// window, which sit above it). The program registers one at start; without
// one these requests do nothing. Each call returns when its window closes.
#pragma once
#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"

class CPageWidget;

class IZoomRequests {
 public:
  virtual ~IZoomRequests() = default;
  // The whole page of widget, or (wholePage false) the picture under point,
  // in the widget's coordinates, in the zoom window over book.
  virtual void ZoomWidget(WindowRef book, CPageWidget* widget, bool wholePage, CGPoint* point) = 0;
  // The first page of the PDF file at url in the zoom window.
  virtual void PreviewPDFLink(WindowRef book, const PPx::CFString& url,
                              const PPx::CFString& bookUrl) = 0;
  // The web page at url in the web page window; local files load only from
  // the folder of docbase (the document base of the page's book).
  virtual void PreviewWebPage(WindowRef book, const PPx::CFString& url,
                              const PPx::CFString& bookUrl, const PPx::CFString& docbase) = 0;

  // The registered service (null: none).
  static IZoomRequests* Get() { return s_Service; }
  static void Set(IZoomRequests* service) { s_Service = service; }

 private:
  static inline IZoomRequests* s_Service = nullptr;
};
