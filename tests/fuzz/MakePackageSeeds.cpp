// Writes the seed packages of the package inspection fuzz entry into the
// folder named on the command line: small books with a thumbnail in each
// place the reader looks, an old-version one and an old-format one.
#include <cstdio>
#include <string>

#include "tests/support/OpzWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  using lt::test::OpzWriter;
  auto book = [] {
    OpzWriter w;
    w.bookFolder = "seed";
    w.thumbnailName = "thumb.jpg";
    w.Add("images", "");
    w.Add("images\\thumb.jpg", std::string(300, 'j') + "cover");
    w.Add("book.opf", "<package><thumbnail image=\"images\\thumb.jpg\"/></package>");
    return w;
  };
  OpzWriter plain = book();
  OpzWriter old = book();
  old.version = 2999;
  OpzWriter noSignature = book();
  noSignature.signature = false;
  OpzWriter later = book();
  later.entries.insert(later.entries.begin(), later.entries[2]);
  const std::pair<const char*, const OpzWriter*> seeds[] = {
      {"book.opz", &plain}, {"old.opz", &old}, {"nosig.opz", &noSignature}, {"later.opz", &later}};
  for (const auto& [name, writer] : seeds) writer->WriteFile(folder + "/" + name);
  return 0;
}
