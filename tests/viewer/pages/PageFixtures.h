// A small open book for page tests: a book document with N one-page URL
// contents of one page type, its geometry computed for a view size, and its
// pages numbered; helpers to read pictures back.
#pragma once
#include <string>

#include "platform/GraphicsTypes.h"
#include "viewer/core/Image.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/Geometry.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageBackground.h"
#include "viewer/pages/PluginPageFactory.h"

namespace lt::test {

class PageBook {
 public:
  // urls name the contents in order; a content whose url starts with "cf:"
  // is a centerfold.
  explicit PageBook(int contents, int width = 760, int height = 400) {
    book = new CCustomOpf;
    book->Hold();
    doc = book->getFlipdoc();
    for (int i = 0; i < contents; ++i) {
      std::string url = "pages/page" + std::to_string(i) + ".flp";
      auto* content =
          new CContentUrl(PPx::CFString(("c" + std::to_string(i)).c_str()), "/book/",
                          PPx::CFString(url.c_str()), "application/x-flp", "", &factory);
      content->Attribute()->setBackground(RGBColor{65535, 65535, 65535});
      book->getRootContent()->AddContent(content, false);
      content->_Release();
    }
    Resize(width, height);
  }
  ~PageBook() { book->Release(); }
  PageBook(const PageBook&) = delete;
  PageBook& operator=(const PageBook&) = delete;

  void Resize(int width, int height) {
    doc->ComputeGeometry(doc->getGeometry(), Point{}, width, height);
    doc->ComputePageIndex();
    doc->getPageBgdMgr()->ChangeSize(doc->getGeometry());
  }
  CGeometry* geometry() { return doc->getGeometry(); }
  CPage* page(int n) { return doc->GetPage(n); }
  IContent* content(int n) { return doc->GetContent(n); }

  CPluginPageFactory factory;
  CCustomOpf* book;
  CFlipdoc* doc;
};

inline std::uint32_t Pixel(CImage* image, int x, int y) {
  const auto* row = reinterpret_cast<const std::uint32_t*>(image->ScanLine(y));
  return row[x] & 0xFFFFFF;
}

inline int Width(CImage* image) {
  Rect b{};
  image->GetBounds(b);
  return b.right - b.left;
}
inline int Height(CImage* image) {
  Rect b{};
  image->GetBounds(b);
  return b.bottom - b.top;
}

// The smallest rectangle holding every pixel that is not white; empty when none.
inline Rect InkBox(CImage* image) {
  Rect box{32767, 32767, -1, -1};
  for (int y = 0; y < Height(image); ++y)
    for (int x = 0; x < Width(image); ++x)
      if (Pixel(image, x, y) != 0xFFFFFF) {
        box.top = std::min<short>(box.top, y);
        box.left = std::min<short>(box.left, x);
        box.bottom = std::max<short>(box.bottom, y + 1);
        box.right = std::max<short>(box.right, x + 1);
      }
  if (box.bottom < 0) return Rect{};
  return box;
}

}  // namespace lt::test
