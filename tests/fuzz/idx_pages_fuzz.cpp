// Contents and index pages over entry addresses from a book package: the
// first two bytes give the page height, the rest is one address per line.
// Sorting, layout, the widgets of the first and last page and their drawing
// and printing must end for any names (control characters, empty, very long,
// invalid UTF-8) and any page size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/core/Image.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/idx/IndexContent.h"
#include "viewer/pagetypes/idx/TocContent.h"
#include "viewer/pagetypes/idx/pfIndex.h"
#include "viewer/pagetypes/idx/pfToc.h"
#include "viewer/pagetypes/idx/wIndex.h"
#include "viewer/pagetypes/idx/wToc.h"

namespace {

template <typename Widget>
void DrawPages(IContent* content, int pages, int width, int height) {
  CImage picture(short(width), short(height), 32);
  for (int p : {0, pages - 1}) {
    CPage* page = content->GetPage(nullptr, p + 1, p);
    Widget widget(page, p);
    widget.Initialize(nullptr, CGRectMake(0, 0, width, height), false, true, 0);
    widget.DrawOnto(picture.Canvas(), Point{0, 0});
    widget.PrintOnto(picture.Canvas(), Point{0, 0}, width / 2 + 1, height / 2 + 1);
    widget.GetMouseIn(CGPoint{width / 3.0, height / 3.0});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int height = 1 + (data[0] | (data[1] & 0x03) << 8);  // 1..1024
  const int width = 200;
  std::vector<std::string> urls;
  std::string current;
  for (std::size_t i = 2; i < size && urls.size() < 3000; ++i) {
    if (data[i] == '\n') {
      urls.push_back(current);
      current.clear();
    } else {
      current += char(data[i]);
    }
  }
  urls.push_back(current);

  CpfToc tocType;
  CpfIndex indexType;
  IContent* toc = tocType.CreateContent("t", "/b/", "c.toc", "application/x-toc", "", &tocType);
  IContent* index =
      indexType.CreateContent("i", "/b/", "i.idx", "application/x-idx", "", &indexType);
  auto* tocContent = static_cast<CTocContent*>(toc);
  auto* indexContent = static_cast<CIndexContent*>(index);
  std::vector<IContent*> entries;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    // Every seventh entry is not a page content, as a generated item is not.
    IContent* entry = i % 7 == 6 ? static_cast<IContent*>(new CContent("", nullptr))
                                 : static_cast<IContent*>(new CContentUrl(
                                       "", "/b/", PPx::CFString(urls[i].c_str()), "", "", nullptr));
    entry->SetAuxData(int(i));
    entries.push_back(entry);
    tocContent->getContentList()->AddTail(entry);
    indexContent->getContentList()->AddTail(entry);
  }
  const int tocPages = toc->GetNumPages(width, height);
  const int indexPages = index->GetNumPages(width, height);
  DrawPages<CwToc>(toc, tocPages, width, height);
  DrawPages<CwIndex>(index, indexPages, width, height);
  toc->_Release();
  index->_Release();
  for (IContent* e : entries) e->_Release();
  return 0;
}
