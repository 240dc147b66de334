// Where an image page puts its picture: fitted into the page on screen (never
// enlarged), in the print or zoom area, and the hit test for its context menu.
// Pure geometry, shared by the image page widget and its tests.
#pragma once
#include "platform/GraphicsTypes.h"

class CImageLayout {
 public:
  // The picture iw x ih fitted into the box bw x bh keeping its proportions.
  // Without enlarge it never grows beyond its natural size. An empty picture
  // or box gives 0 x 0.
  static void FitPicture(int iw, int ih, int bw, int bh, bool enlarge, int& w, int& h);
  // Destination of the picture when drawn on a page: centred in the
  // reference rectangle (the frame, or the frame's size at 0,0), plus the origin.
  static Rect DrawRect(int iw, int ih, const CGRect& reference, Point origin);
  // 301 when the point lies on the picture enlarged to the frame, else 302.
  static long MenuId(int iw, int ih, const CGRect& frame, CGPoint point);
  // Maps a rectangle laid out in fw x fh into tw x th (scaled and centred),
  // kept inside the target area.
  static Rect HandleObjResize(int fw, int fh, int tw, int th, Rect r);
  // Destination of the picture in a print area width x height at the origin.
  // A picture smaller than the page keeps its share of the page; otherwise it
  // fills the area in proportion. recolour tells whether the copy is made with
  // black foreground and white background.
  static Rect PrintRect(int iw, int ih, const CGRect& frame, Point origin, int width, int height,
                        bool& recolour);
};
