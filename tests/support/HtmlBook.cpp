/*
 * Builds a book of HTML pages on disk and offers it to a CCustomOpf through a FakeProvider. The
 * constructor writes each page file and lists it in the provider in page order, ServeFrom can then
 * move the provider's base from the folder to a test server, and Announce hands the provider to
 * the book. The reference taken by Hold in the constructor is given back in the destructor.
 */
#include "tests/support/HtmlBook.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include "tests/support/HttpTestServer.h"
#include "viewer/package/CustomOpf.h"

namespace lt::test {

std::string ColouredPage(const std::string& colour, const std::string& text,
                         const std::string& extra) {
  return "<!DOCTYPE html><html><head><meta charset='utf-8'></head>"
         "<body style='margin:0;background:" +
         colour + ";font-size:40px;color:#000'><p>" + text + "</p>" + extra + "</body></html>";
}

bool WriteSolidPng(const std::string& path, int width, int height, unsigned rgb) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!pixbuf) return false;
  // The fill colour is RGBA, so rgb moves up one byte and gets an opaque alpha: 0xC03030 becomes
  // 0xC03030FF.
  gdk_pixbuf_fill(pixbuf, (rgb << 8) | 0xFF);
  const bool ok = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return ok;
}

HtmlBook::HtmlBook(const std::string& parent,
                   const std::vector<std::pair<std::string, std::string>>& pages)
    : folder(parent + "/a b/"), book(new CCustomOpf) {
  book->Hold();
  g_mkdir_with_parents(folder.c_str(), 0700);
  provider.base = folder;
  int n = 0;
  for (const auto& [name, text] : pages) {
    Write(name, text);
    provider.items.push_back({"h" + std::to_string(n++), name, "text/html"});
  }
}

HtmlBook::~HtmlBook() { book->Release(); }

void HtmlBook::Write(const std::string& name, const std::string& text) const {
  g_file_set_contents((folder + name).c_str(), text.data(), gssize(text.size()), nullptr);
}

void HtmlBook::ServeFrom(HttpTestServer& server) {
  for (const FakeProvider::Item& item : provider.items) {
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents((folder + item.href).c_str(), &text, &length, nullptr)) continue;
    // The handler keeps its own copy of the page, so text can be freed at once; a later Write
    // changes the file but not what the server sends.
    server.On("/book/" + item.href, [body = std::string(text, length)](const HttpTestRequest&) {
      HttpTestResponse r;
      r.headers.push_back({"Content-Type", "text/html"});
      r.body = body;
      return r;
    });
    g_free(text);
  }
  provider.base = server.Url("/book/");
}

void HtmlBook::Announce() {
  book->setContentProvider(&provider);
  book->CPL_ReleasingContents(&provider);
  book->CPL_NewContents(&provider);
}

}  // namespace lt::test
