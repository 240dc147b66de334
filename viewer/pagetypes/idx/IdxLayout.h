// Layout of the generated table-of-contents and index pages as plain
// arithmetic over page sizes, row heights and names, kept apart from drawing
// so that it runs without a display: rows per page, the lines of a page, the
// index's sort order and its headings and columns, the hit test, and cutting
// a text to a measured width.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/GraphicsTypes.h"

namespace lt::idx {

// ---- table of contents ---------------------------------------------------

// The first page keeps a title band this high.
inline constexpr int kTocTitleBand = 46;

struct TocGeometry {
  int pageWidth = 0, pageHeight = 0;
  int rowHeight = 0;  // text height + 2
  int rowPitch = 0;   // row height + 8
  int rowsPerPage = 0;
  int entriesPerPage = 0;
  int firstPageRows = 0;
  int entryWidth = 0;  // page width - 8
};

// The layout of a page of width x height for a row height.
TocGeometry MakeTocGeometry(int width, int height, int rowHeight);
// Book pages a table of count entries needs: never below 1 (the title page),
// also when a page holds no row at all.
int TocPageCount(const TocGeometry& g, int count);
// Entry indices [first, last] shown on relative page p of a table of count
// entries; first > last when the page shows none.
void TocPageRange(const TocGeometry& g, int count, int page, int& first, int& last);
// The line rectangle of entry i on relative page p.
CGRect TocLineRect(const TocGeometry& g, int page, int i);

// ---- index ---------------------------------------------------------------

// What the sort and layout need of an entry: whether it is a page content
// (type "ContentUrl") and its name (file name without extension).
struct IndexEntry {
  bool isPage = false;
  std::u16string name;
};

// Upper case of one UTF-16 unit, without a locale; surrogates unchanged.
char16_t UpperUnit(char16_t c);
// The upper-case form of a name, unit by unit.
std::u16string UpperName(std::u16string_view name);

// The order the index sorts its entries into, as indices into entries: non-page
// entries stay where they are and keep the others from crossing them; between
// them, names in literal order of their upper-case forms, equal ones in their
// old order, empty names after all others.
std::vector<int> IndexSortOrder(const std::vector<IndexEntry>& entries);

// One laid-out heading or line.
struct IndexRecord {
  int entry = -1;  // index of the entry; -1 for a heading
  char16_t letter = 0;
  int column = 0;  // 0 left, 1 right
  int top = 30;
  int page = 0;
};

struct IndexLayout {
  std::vector<IndexRecord> records;  // in layout order
  int pageCount = 1;
};

// Lays out entries in their current order for row height R and page height
// H; entries that are not pages or have empty names are left out.
IndexLayout LayoutIndex(const std::vector<IndexEntry>& entries, int rowHeight, int pageHeight);

// ---- shared --------------------------------------------------------------

// A point strictly inside a frame: a point on its border is outside.
bool StrictlyInside(const CGRect& frame, CGPoint point);

// The horizontal place of a centred title: left = (available - width) / 2, at
// least 0; right = left + width, at most available.
void TitleSpan(int available, int titleWidth, int& left, int& right);

// The longest prefix of text whose measured width is at most width, never
// ending inside a surrogate pair; measure gives a text's width in pixels. At
// most about log2(length) measurements, so long texts stay cheap.
std::u16string CutToWidth(std::u16string_view text, int width,
                          const std::function<int(std::u16string_view)>& measure);

}  // namespace lt::idx
