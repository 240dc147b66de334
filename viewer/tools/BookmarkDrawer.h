// BookmarkDrawer: the sample tab the bookmark dialogs show, drawn with cairo
// shapes and shadings (antialiased): a round or slanted body in one colour or
// a gradient, with a shaded 3-D rim when asked.
#pragma once
#include <cairo.h>

#include "platform/GraphicsTypes.h"

class BookmarkDrawer {
 public:
  // rect: the sample's place in cr's coordinates (top-left origin); rgba:
  // the colour; shape 1 slanted, anything else round.
  void DrawInitial(cairo_t* cr, CGRect rect, const float* rgba, int slope, bool gradient,
                   bool threeD, int shape);
  // Moves the origin to the sample's lower left (y grows upward, x towards
  // the tab's outer end) and saves the state.
  void DrawStart();
  void DrawBookmark();
  void DrawEnd();

  // The shading factors of the colour for an input t in 0..1: the gradient
  // fill 1 - 0.35 t^4, the rim t / 4 + 0.3.
  static double NormalShade(double t);
  static double Rim3DShade(double t);
  // The gradient fill as a cairo pattern of that many stops along the line.
  static cairo_pattern_t* NormalShading(double x0, double y0, double x1, double y1,
                                        const float* rgb);

 private:
  struct P {
    double x, y;
  };
  // A closed polygon as the current path.
  void DrawRect(const P* points, int n);
  // Fills the current path with a shading: 0 the gradient fill along
  // (a, b), 1 the rim along (a, b), 2 the rim between circles of radius
  // slope + 5 and slope about a.
  void DrawShading(P a, P b, int type);
  void FillBody(double gradientEnd);
  void DrawRoundBookmarkNoShadow();
  void DrawRoundBookmarkWithShadow();
  void DrawTriangleBookmarkNoShadow();
  void DrawTriangleBookmarkWithShadow();

  cairo_t* m_Context = nullptr;
  double m_X = 0, m_Y = 0, m_W = 0, m_H = 0;
  float m_Colour[4] = {0, 0, 1, 1};
  int m_Slope = 0;
  int m_Shape = 0;
  bool m_Gradient = false;
  bool m_3D = false;
};
