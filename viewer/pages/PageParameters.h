// PageParameters: the page record the book view fills (PreparePageParam) and
// the renderer and the flip animator draw from: one for each static facing
// page, and one for each face of every flip.
#pragma once
#include <cstdint>

class CImage;
class CPage;
class CPageImage;
class CPageWidget;

struct PageParameters {
  // Prepared for the static book (only the page image is held); false for a
  // flip's face (widget and image held). DrawBookPages draws only such records.
  bool drawFlag = false;
  // The inside of the front or back cover, drawn with its overhang.
  bool coverFlag = false;
  // The page shown here; null when the book has no page of that number.
  CPage* page = nullptr;
  // The page's held image; null when none is held (the snapshot then shows a
  // background picture).
  CPageImage* pageImage = nullptr;
  // The page's picture as the renderer draws it, page-sized, owned by the
  // record (DestroyImage).
  CImage* ownImage = nullptr;
  // The page image's last-copy age when the snapshot was taken; -1 while the
  // snapshot has not been copied yet.
  std::int32_t snapAge = 0;
  // The page's held widget (flip faces only).
  CPageWidget* widget = nullptr;
  // How much larger a cover is than a page at top, bottom and outer edge.
  std::int32_t coverOverhang = 0;
  std::int32_t pageNo = 0;
  // One half of a picture that spans both facing pages.
  bool centerfold = false;
  // A flip's face the view listens to since its leaf was lifted; landing
  // hands that listening on, a face released in the air gives it back.
  bool liftListened = false;
};
