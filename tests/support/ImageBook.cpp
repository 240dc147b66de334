/*
 * Makes a folder of one-colour BMP pages and offers them to a CCustomOpf through a FakeProvider.
 * The constructor writes and lists the pages, colouring each by its number, so that a test can
 * tell from a pixel which page is shown; Announce then hands the provider to the book.
 */
#include "tests/support/ImageBook.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "viewer/package/BookAttributes.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"

namespace lt::test {

std::uint32_t ImageBookColour(int page) {
  static constexpr std::uint32_t kColours[] = {0xC03030, 0x30A040, 0x3050C0, 0xC0A020,
                                               0x9030A0, 0x20A0A0, 0x808080};
  // Keeps the index in 0 to 6 for negative pages too: -1 % 7 is -1, plus 7 is 6, the grey entry.
  // Page 7 has the colour of page 0 again.
  return kColours[((page % 7) + 7) % 7];
}

bool WriteSolidPicture(const std::string& path, int width, int height, std::uint32_t rgb) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!pixbuf) return false;
  gdk_pixbuf_fill(pixbuf, (rgb << 8) | 0xFF);
  const bool ok = gdk_pixbuf_save(pixbuf, path.c_str(), "bmp", nullptr, nullptr);
  g_object_unref(pixbuf);
  return ok;
}

ImageBook::ImageBook(const std::string& folder, const std::string& tag, int pages, int width,
                     int height)
    : book(new CCustomOpf) {
  book->Hold();
  provider.base = folder + "/";
  for (int i = 0; i < pages; ++i) {
    const std::string name = tag + "_" + std::to_string(i) + ".bmp";
    WriteSolidPicture(folder + "/" + name, width, height, ImageBookColour(i));
    provider.items.push_back({"i" + std::to_string(i), name, "image/bmp"});
  }
  book->getFlipdoc()->getBookAttribute()->m_PageNumberText.setContent(1);
}

ImageBook::~ImageBook() { book->Release(); }

void ImageBook::Announce() {
  book->setContentProvider(&provider);
  book->CPL_ReleasingContents(&provider);
  book->CPL_NewContents(&provider);
}

}  // namespace lt::test
