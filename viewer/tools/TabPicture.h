// A bookmark tab drawn once into a premultiplied ARGB picture and kept as
// runs of rows, so that each redraw of the book copies it onto the back
// buffer without going through cairo: opaque stretches are copied row by
// row, the few soft pixels composited, transparent ones skipped.
#pragma once
#include <cairo.h>

#include <memory>
#include <vector>

class TabPicture {
 public:
  // Takes over an ARGB32 image surface already drawn and finished.
  explicit TabPicture(cairo_surface_t* picture);

  int Width() const { return m_Width; }
  int Height() const { return m_Height; }
  // The picture over an RGB24 or ARGB32 image surface with its top-left
  // corner at (x, y), clipped to the surface: the pixels cairo's OVER paint
  // would give. The caller flushes the target before and marks it dirty
  // after.
  void PaintOnto(cairo_surface_t* target, int x, int y) const;

 private:
  // The same stretch of columns x0 .. x1 - 1 in rows row .. row + rows - 1.
  struct Run {
    int row = 0, rows = 1, x0 = 0, x1 = 0;
    bool opaque = false;
  };
  struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  };
  std::unique_ptr<cairo_surface_t, SurfaceFree> m_Surface;
  int m_Width = 0, m_Height = 0;
  std::vector<Run> m_Runs;
};
