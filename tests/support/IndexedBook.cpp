/*
 * Builds small books of solid-colour pages in two ways. One collects the images, manifest and
 * spine in memory and hands them to OpzWriter, which writes the archive. The other saves JPEG
 * files, lists them in a fake provider, connects the provider to a new book and the book to a
 * view, and waits for the view's window. The remaining methods read or paint the window's drawing
 * surface and depend on the view which that second route sets.
 */
#include "tests/support/IndexedBook.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include "platform/WindowSupport.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/SolidBmp.h"
#include "tests/support/Wait.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/PageWidget.h"

namespace lt::test {

namespace {

std::string ManifestItem(const std::string& id, const std::string& href, const std::string& mime) {
  return "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"" + mime + "\"/>\n";
}

}  // namespace

bool WriteIndexedBookArchive(const std::string& path, const std::string& folder,
                             const std::string& title, const std::vector<BookItem>& before,
                             const std::vector<std::uint32_t>& colours,
                             const std::vector<BookItem>& after) {
  OpzWriter writer;
  writer.bookFolder = folder;
  writer.packageName = folder + ".opf";
  const std::string white = SolidBmp(0xFFFFFF, 60, 80);
  if (white.empty()) return false;
  writer.Add("images/cover.bmp", white);
  writer.Add("images/back.bmp", white);
  std::string manifest = ManifestItem("cover", "images/cover.bmp", "image/bmp");
  std::string spine = "<itemref idref=\"cover\"/>\n";
  // Items keep their given order in both manifest and spine. Their ids share one manifest with
  // cover, back, p1, p2 and so on, so they must differ from those.
  auto addItems = [&](const std::vector<BookItem>& items) {
    for (const BookItem& item : items) {
      writer.Add(item.href, item.data);
      manifest += ManifestItem(item.id, item.href, item.mime);
      spine += "<itemref idref=\"" + item.id + "\"/>\n";
    }
  };
  addItems(before);
  // Page numbers start at 1 while colours is indexed from 0: the first colour becomes id p1 in
  // pages/p1.bmp.
  for (std::size_t i = 1; i <= colours.size(); ++i) {
    const std::string id = "p" + std::to_string(i);
    const std::string href = "pages/" + id + ".bmp";
    const std::string picture = SolidBmp(colours[i - 1], 60, 80);
    if (picture.empty()) return false;
    writer.Add(href, picture);
    manifest += ManifestItem(id, href, "image/bmp");
    spine += "<itemref idref=\"" + id + "\" index=\"yes\"/>\n";
  }
  addItems(after);
  manifest += ManifestItem("back", "images/back.bmp", "image/bmp");
  spine += "<itemref idref=\"back\"/>\n";
  // Title, ids and paths go in unescaped, so callers must pass text that is already valid inside
  // XML.
  const std::string opf =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>" + title +
      "</title><x-metadata><meta name=\"page_content_size\" content=\"600 800\"/></x-metadata>"
      "</metadata>\n<manifest>\n" +
      manifest + "</manifest>\n<spine>\n" + spine + "</spine>\n</package>\n";
  // The entry has the same name as the header's package field, so the header leads a reader to it.
  // Nothing reaches the disk before WriteFile, so a false return above leaves path untouched; an
  // I/O failure throws instead.
  writer.Add(writer.packageName, opf);
  writer.WriteFile(path);
  return true;
}

// The view lets go of the book before the reference taken in Show is given up. The provider is a
// member, so it is destroyed after this body and still exists during both calls. If Show stopped
// at a picture, both pointers are still null and nothing is done.
IndexedBookView::~IndexedBookView() {
  if (view) view->SetOpf(nullptr);
  if (book) book->Release();
}

bool IndexedBookView::Show(CCustomFlipview* v, const std::string& folder,
                           const FakeProvider::Item& generated, int pictures) {
  provider.base = folder + "/";
  provider.items.push_back(generated);
  for (int i = 1; i <= pictures; ++i) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 30);
    // The fill value is RGBA, so i << 24 changes red alone: picture 1 gets 0x218040FF, picture 2
    // gets 0x228040FF.
    gdk_pixbuf_fill(pixbuf, 0x208040FF + (unsigned(i) << 24));
    const std::string name = "p" + std::to_string(i) + ".jpg";
    const bool saved =
        gdk_pixbuf_save(pixbuf, (folder + "/" + name).c_str(), "jpeg", nullptr, nullptr);
    g_object_unref(pixbuf);
    if (!saved) return false;
    provider.items.push_back({"i" + std::to_string(i), name, "image/jpeg"});
  }
  // The back cover reuses the first picture's file, so pictures must be at least 1 for Show to
  // have written it.
  provider.items.push_back({"back", "p1.jpg", "image/jpeg"});
  provider.onAttributes = [](const std::string& id, IContentAttribute* a) {
    if (id[0] == 'i') a->setIndex(true);
  };
  book = new CCustomOpf;
  book->Hold();
  book->setContentProvider(&provider);
  book->CPL_NewContents(&provider);
  view = v;
  book->getFlipdoc()->setActivatingView(view);
  view->SetOpf(book);
  view->ResetToPage(0);
  // The widget has no GdkWindow until it is realized, so events are pumped until one appears.
  return Pump([&] { return gtk_widget_get_window(view->GetSysView()) != nullptr; });
}

CPageWidget* IndexedBookView::FirstWidget() const {
  return view ? view->getObserver()->getRWidget() : nullptr;
}

void IndexedBookView::BlankPort() const {
  GrafPtr port = view ? lt::gfx::GetWindowPort(view->GetOwnerWindow()) : nullptr;
  if (!port || !port->surface) return;
  cairo_t* cr = cairo_create(port->surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
}

std::uint32_t IndexedBookView::PortPixel(int x, int y) const {
  GrafPtr port = view ? lt::gfx::GetWindowPort(view->GetOwnerWindow()) : nullptr;
  if (!port || !port->surface) return 0xFFFFFF;
  cairo_surface_t* s = port->surface;
  // Drawing still pending in cairo must reach memory before the pixels are read directly.
  cairo_surface_flush(s);
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) ||
      y >= cairo_image_surface_get_height(s))
    return 0xFFFFFF;
  // The stride is in bytes and may include padding, so the row is located in bytes before it is
  // read as 32-bit pixels.
  const auto* row =
      cairo_image_surface_get_data(s) + std::size_t(y) * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
}

void IndexedBookView::PortOrigin(CPageWidget* widget, int& x, int& y) const {
  x = y = 0;
  if (!view || !widget) return;
  // When GTK cannot translate between the two widgets it stores nothing, so the zeros set above
  // remain and only the frame counts.
  gtk_widget_translate_coordinates(
      view->GetSysView(), lt::gfx::GetWindowRootWidget(view->GetOwnerWindow()), 0, 0, &x, &y);
  CGRect frame{};
  widget->GetFrame(frame);
  x += int(frame.origin.x);
  y += int(frame.origin.y);
}

}  // namespace lt::test
