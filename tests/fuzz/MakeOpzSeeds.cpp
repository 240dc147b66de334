// Writes the seed archives of the OPZ fuzz entry point into the folder named
// on the command line: both entry layouts, the old format, '\' names, empty
// entries, bytes after the trailer and a header naming a package below a folder.
#include <cstdio>
#include <string>

#include "tests/support/OpzWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  auto book = [](std::int32_t version) {
    lt::test::OpzWriter w;
    w.version = version;
    w.bookFolder = "seed";
    w.packageName = "opf\\seed.opf";
    w.Add("opf\\seed.opf", "<package><metadata/><manifest/><spine/></package>");
    w.Add("pages/p1.flp", std::string(300, 'a') + "page one");
    w.Add("images\\deep\\pic.jpg", std::string(64, '\x7f'));
    w.Add("emptydir", "");
    return w;
  };
  book(3000).WriteFile(folder + "/compressed.opz");
  book(2999).WriteFile(folder + "/stored.opz");
  lt::test::OpzWriter old = book(2999);
  old.signature = false;
  old.packageName = "pagefold.opf";
  old.WriteFile(folder + "/old.opz");
  lt::test::OpzWriter tail = book(3000);
  tail.appendAfterTrailer = "trailing bytes";
  tail.WriteFile(folder + "/tail.opz");
  lt::test::OpzWriter one;
  one.Add("book.opf", "<package/>");
  one.WriteFile(folder + "/one.opz");
  return 0;
}
