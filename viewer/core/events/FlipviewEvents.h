// The book view's event class 'QLLT': navigation and view requests to the
// book view (viewer/flip), sent by menus, keys, toolbars and dialogs, and
// their parameters.
#pragma once
#include "platform/events/CarbonEvent.h"

constexpr OSType kEventClassFlipview = FourCC("QLLT");
enum : std::uint32_t {
  kFlipviewTurnRight = 1,
  kFlipviewTurnLeft = 2,
  kFlipviewBack = 3,
  kFlipviewRefresh = 4,
  kFlipviewFrontCover = 5,
  kFlipviewBackCover = 6,
  kFlipviewToc = 7,
  kFlipviewFirstSpread = 8,
  kFlipviewIndex = 9,
  kFlipviewGoToPage = 10,
  kFlipviewAllCenterfolds = 11,
  kFlipviewLeftCenterfold = 12,
  kFlipviewRightCenterfold = 13,
  kFlipviewPreviewLeft = 14,
  kFlipviewPreviewRight = 15,
  kFlipviewResetToContent = 16,
  kFlipviewFirstOrdinaryPage = 17,
  kFlipviewSaveImage = 18,
  kFlipviewRedraw = 20,
  kFlipviewZoom = 21,
  kFlipviewRedrawBookmarks = 22,
  kFlipviewInfoLeft = 23,
  kFlipviewInfoRight = 24,
};
// The page number (typeSInt32), a content handle (typeSInt32) and a
// picture's address (typeURL).
constexpr OSType kEventParamPageNumber = FourCC("PgNb");
constexpr OSType kEventParamContent = FourCC("CntP");
constexpr OSType kEventParamImageUrl = FourCC("PURP");
