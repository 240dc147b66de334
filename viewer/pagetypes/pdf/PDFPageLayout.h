// Where a PDF page sits on a book page, and where its search hits land:
// the page fitted into a box (never above its size at 96 dpi), a widget
// point turned into PDF points for the link test, a hit in PDF points turned
// into pixels of the widget's frame, and a hit's rectangle in the book view's
// back buffer. Pure geometry, shared by the PDF page widget and its tests.
#pragma once
#include "platform/GraphicsTypes.h"

namespace lt::pdfpage {

// Fits a page whose crop box is pageW x pageH (pixels at 96 dpi) into the
// box bw x bh: never wider or higher than the page, in its proportions.
// With shrinkOnly false the page's own size is no limit (scaled up or down).
void FitPage(double pageW, double pageH, int bw, int bh, bool shrinkOnly, int& w, int& h);

// The fitted page centred in reference (the widget's frame, or its size at
// 0, 0); an empty rectangle for an empty page.
CGRect PlacePage(double pageW, double pageH, const CGRect& reference);

// The point in PDF units for a widget point on a page drawn at placed: px
// a PDF x, py the distance downward from the media box's top, both in the
// file's own coordinates. media and crop in PDF units, their origins as in
// the file and their sizes those of the page turned by rotation (0, 90,
// 180 or 270 degrees clockwise) as it is drawn. False for an empty crop box
// or placement.
bool PointToPDF(const CGRect& media, const CGRect& crop, const CGRect& placed, CGPoint point,
                int& px, int& py, int rotation = 0);

// A hit given in PDF points from the page's lower-left corner (y upward) on
// a page of pointsW x pointsH, for a page drawn at placed in a frame
// frameH high: pixels of the frame, from its lower-left corner, y upward.
CGRect HitInFrame(const CGRect& hit, double pointsW, double pointsH, const CGRect& placed,
                  double frameH);

// A hit (frame pixels, y upward from the page's bottom) in the renderer's
// back buffer, whose pages' bottom edge is at yc and spine at xc: right of
// the spine on the right-hand page, pageWidth left of it otherwise.
Rect HighlightRect(const CGRect& hit, int xc, int yc, int pageWidth, bool rightPage);

}  // namespace lt::pdfpage
