// PageParameters: the page record the book view fills and the renderer draws
// from. Only the fields the renderer reads are here so far; the book view adds
// the page, its held image and widget, the snapshot age and the page number.
#pragma once
#include <cstdint>

class CImage;
class CPage;
class CPageImage;

struct PageParameters {
  // Prepared for the static book; DrawBookPages draws only such records.
  bool drawFlag = false;
  // The inside of the front or back cover, drawn with its overhang.
  bool coverFlag = false;
  // The page's picture as the renderer draws it, page-sized.
  CImage* ownImage = nullptr;
  // How much larger a cover is than a page at top, bottom and outer edge.
  std::int32_t coverOverhang = 0;
  // One half of a picture that spans both facing pages.
  bool centerfold = false;
  // The page shown here and its held page image; ownImage is the snapshot of
  // that image the renderer draws (SnapOrigImage), owned by the record.
  CPage* page = nullptr;
  CPageImage* pageImage = nullptr;
  // The page image's last-copy age when the snapshot was taken.
  std::int32_t snapAge = 0;
  std::int32_t pageNo = 0;
};
