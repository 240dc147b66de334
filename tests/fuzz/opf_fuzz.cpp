// Fuzz entry point of the package document readers: the XML tree reader, the
// OPF tables, the book and page settings read from them, and the publisher's
// customisation.
#include <cstdint>
#include <string>

#include "viewer/package/BookAttributes.h"
#include "viewer/package/BookCustomization.h"
#include "viewer/package/ContentAttributes.h"
#include "viewer/package/XML.h"
#include "viewer/package/XMLController.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CXML xml;
  if (!xml.OpenData(PPx::CFData(std::string(reinterpret_cast<const char*>(data), size)),
                    PPx::CFString("/fuzz/book/book.opf"), PPx::CFString()))
    return 0;
  XMLController reader;
  if (reader.GetAllDic(xml)) {
    CBookAttributes book;
    reader.GetBookAttributes(book, PPx::CFString("/fuzz/book/"));
    PPx::CFString key, href, mediaType;
    for (int i = 0; i < 64 && reader.GetContent(i, key, href, mediaType); ++i) {
      CContentAttributes page;
      reader.GetContent(key, page, href, mediaType, &book);
    }
  }
  CBookCustomization customization;
  customization.ParsePackage(xml, PPx::CFString("/fuzz/book/book.opf"));
  return 0;
}
