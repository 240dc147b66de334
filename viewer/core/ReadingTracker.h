// IReadingTracker: what the book view and the HTML pages report of the
// reader's reading (turns to a new spread, links followed out of the book).
// The reading-statistics reporter of a book window implements it; lower
// layers find the front window's one through CApplication.
#pragma once
#include "viewer/core/FAString.h"

class IReadingTracker {
 public:
  virtual ~IReadingTracker() = default;
  // False while nothing would be reported (callers skip working out ids).
  virtual bool IsTracking() const = 0;
  // The spread now shown: the identifiers of its left and right pages.
  virtual void PageFlipTrack(CFAString left, CFAString right) = 0;
  // A link followed from page to something that is not a page of the book.
  virtual void PageClickTrack(CFAString page, CFAString link) = 0;
};
