// Books of solid-colour pages listed in the book's index, around generated
// pages (contents, index, overview), for the generated page types' tests:
// written as an OPZ archive for program tests, or handed to a book view
// through a provider for tests that drive the page widgets directly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/BookStandins.h"

class CCustomFlipview;
class CCustomOpf;
class CPageWidget;

namespace lt::test {

// One package item written with its bytes.
struct BookItem {
  std::string id, href, mime, data;
};

// Writes an OPZ archive at path with book folder `folder` and title `title`:
// a white cover, the items of `before` (the first is page 1, the left-hand
// page of the spread a book opens at), one 60 x 80 BMP page per colour
// (pages/p1.bmp ..., listed in the index), the items of `after` and a white
// back cover, laid out at 600 x 800. False when a picture cannot be made.
bool WriteIndexedBookArchive(const std::string& path, const std::string& folder,
                             const std::string& title, const std::vector<BookItem>& before,
                             const std::vector<std::uint32_t>& colours,
                             const std::vector<BookItem>& after = {});

// A book of one generated item (page 0), `pictures` small JPEG pages
// p1.jpg ... listed in the index, and a back cover, shown in a book view.
class IndexedBookView {
 public:
  IndexedBookView() = default;
  IndexedBookView(const IndexedBookView&) = delete;
  IndexedBookView& operator=(const IndexedBookView&) = delete;
  // Takes the book off the view and releases it.
  ~IndexedBookView();

  // Writes the pictures into folder and shows the book in view from page 0,
  // then waits until the view has its window. False when a picture cannot
  // be written or the window does not come.
  bool Show(CCustomFlipview* view, const std::string& folder, const FakeProvider::Item& generated,
            int pictures = 6);
  // The widget of page 0 (the right-hand page shown).
  CPageWidget* FirstWidget() const;

  // The window's port, which the book view and its pages draw into, in
  // window coordinates: painted white, and one pixel (0xRRGGBB; white
  // outside the port).
  void BlankPort() const;
  std::uint32_t PortPixel(int x, int y) const;
  // Where a page widget's top-left corner lies in the port: the book view's
  // place in the window plus the widget's frame.
  void PortOrigin(CPageWidget* widget, int& x, int& y) const;

  FakeProvider provider;
  CCustomOpf* book = nullptr;
  CCustomFlipview* view = nullptr;
};

}  // namespace lt::test
