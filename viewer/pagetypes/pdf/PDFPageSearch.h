// Text search on one PDF page: the page's text is searched under the
// search's one rule, and its layout gives each hit its rectangle and a line
// of context. The text and layout are read once per page and kept for
// later searches.
#pragma once
#include <poppler.h>

#include <string>
#include <vector>

#include "platform/GraphicsTypes.h"
#include "viewer/core/FAString.h"
#include "viewer/markup/PDFPageText.h"

namespace lt::pdfpage {

// One hit: its context (the page's text around it, within one line), where
// the hit starts in it and how long it is (UTF-16 units), and its rectangle
// in points from the page's lower-left corner, y upward.
struct TextHit {
  CFAString context;
  int location = 0;
  int length = 0;
  CGRect bound{};
};

// A context holds at most kContextUnits units.
constexpr int kContextUnits = 120;

// Searches page for text. The stop flag (may be null) is read once the
// page's text is read: a stopped search gives nothing. The text is read
// into cache on the first search.
std::vector<TextHit> FindText(PopplerPage* page, PageText& cache, const CFAString& text,
                              bool matchCase, bool wholeWord, const bool* stop);

// The context of the hit at [at, at + length) of text: its line, cut to at
// most kContextUnits around the hit. location receives the hit's offset in
// it and length is shortened when the hit alone is longer.
CFAString ContextOf(const std::u16string& text, int at, int& length, int& location);

}  // namespace lt::pdfpage
