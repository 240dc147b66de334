// A book of HTML pages for page-type tests, benchmarks and the program's
// end-to-end test: one ".html" file per page (and any extra files) in a
// folder whose name holds a space, listed by a fixed content provider.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "tests/support/BookStandins.h"

class CCustomOpf;

namespace lt::test {

class HttpTestServer;

// A page whose body has the given background colour ("#rrggbb") and text.
std::string ColouredPage(const std::string& colour, const std::string& text,
                         const std::string& extra = "");
// Writes a PNG picture of one colour (0xRRGGBB); false when it cannot.
bool WriteSolidPng(const std::string& path, int width, int height, unsigned rgb);

class HtmlBook {
 public:
  // pages: file name and HTML text of each page, in order. The folder is
  // "<parent>/a b/".
  HtmlBook(const std::string& parent,
           const std::vector<std::pair<std::string, std::string>>& pages);
  ~HtmlBook();
  HtmlBook(const HtmlBook&) = delete;
  HtmlBook& operator=(const HtmlBook&) = delete;

  // Writes a file into the book's folder.
  void Write(const std::string& name, const std::string& text) const;
  // Tells the book that its contents are released and read anew.
  void Announce();
  // Makes the book a remote one: its pages (as written so far) are served
  // by server under "/book/", which becomes the book's base.
  void ServeFrom(HttpTestServer& server);

  std::string folder;  // ends in "/"
  FakeProvider provider;
  CCustomOpf* book;
};

}  // namespace lt::test
