/*
 * Paints the open book and the turning page into two off-screen 32-bit images, pixel by pixel, and
 * copies the finished image to the book view's canvas and the flip layer's canvas. ChangeSize lays
 * everything out and must come first; a frame then runs LockBackBuffer, a clearing call, the
 * drawing calls, Display and ReleaseBackBuffer. Buffers carry m_Overshoot extra rows above the
 * book, so vertical positions in them are shifted by that amount. The first buffer serves as the
 * still book from which ClearFromOtherBackBuffer repairs the second between frames of a turn,
 * guided by the area the drawing calls reported through Touch. Page images at a device scale are
 * kept beside the first buffer, so that still pages reach the screen with their own pixels.
 */
#include "viewer/flip/FlipGL.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "viewer/core/Canvas.h"
#include "viewer/core/Image.h"
#include "viewer/core/StringFunc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pages/PageWidget.h"

int FlipBitmapBits = 32;

namespace {
// The channels are 16 bits wide but Word keeps just their high byte, so 0xEFFF is painted as 0xEF
// and the low byte has no effect on the buffers.
constexpr RGBColor Grey(unsigned short c) { return RGBColor{c, c, c}; }
}  // namespace

RGBColor BookShadowClr = Grey(0xEFFF);
RGBColor CoverShadowClr = Grey(0xEFFF);
RGBColor PageOutlineClr = Grey(0x80FF);
RGBColor InsideCoverClr = Grey(0xEFFF);
RGBColor ThicknessBotClrB = Grey(0x80FF);
RGBColor ThicknessBotClrA = Grey(0xEFFF);
RGBColor ThicknessSideClrB = Grey(0xEFFF);
RGBColor ThicknessSideClrA = Grey(0xFFFF);
RGBColor CoverOverhangClr = Grey(0xFFFF);
const RGBColor rgbWhite = Grey(0xFFFF);
const RGBColor rgbDkGray = Grey(0x80FF);
const RGBColor rgbBlack = Grey(0);

namespace {

// Halves round away from zero, so -2.5 becomes -3. Left and right turns therefore round as mirror
// images of each other.
int Round(double v) { return int(std::lround(v)); }
// Keeps the sign of p: 3.25 gives 0.25 and -3.25 gives -0.25.
float Fraction(float p) { return p - std::trunc(p); }
// Takes horizontal first although Point stores vertical first; use it rather than braces so that
// the two are not swapped. Values are narrowed to short.
Point Pt(int h, int v) { return Point{short(v), short(h)}; }

// Builds an opaque pixel in the native word layout of a 32-bit cairo image: alpha on top, then
// red, green and blue. A grey of 0x80FF gives 0xFF808080.
std::uint32_t Word(RGBColor c) {
  return 0xFF000000u | (std::uint32_t(c.red >> 8) << 16) | (std::uint32_t(c.green >> 8) << 8) |
         std::uint32_t(c.blue >> 8);
}

// Each colour channel times a / 256, alpha kept; a in 0 .. 256.
inline std::uint32_t Scale(std::uint32_t p, std::uint32_t a) {
  // Red and blue are multiplied together in one word. With a at most 256 a product needs 16 bits
  // at most, so blue cannot spill into red; a larger a would mix the channels. Example: 0xFFEFEFEF
  // with a = 128 gives 239 * 128 / 256 = 119, that is 0xFF777777.
  return (p & 0xFF000000u) | ((((p & 0xFF00FFu) * a) >> 8) & 0xFF00FFu) |
         ((((p & 0x00FF00u) * a) >> 8) & 0x00FF00u);
}

// A borrowed look at an image's pixels, not an owner. No surface is expressed as null data with
// zero sizes, so loops over the sizes do nothing.
struct Pixels {
  unsigned char* data = nullptr;
  int rowBytes = 0, width = 0, height = 0;
};

Pixels PixelsOf(CImage* image) {
  Pixels p;
  if (!image) return p;
  cairo_surface_t* s = image->GetMacGWorld()->surface;
  if (!s) return p;
  // Cairo may still hold drawing it has not written to memory; the flush must come before the data
  // pointer is used. Code that writes through the pointer calls MarkDirty afterwards, or cairo
  // could go on using what it cached.
  cairo_surface_flush(s);
  p.data = cairo_image_surface_get_data(s);
  p.rowBytes = cairo_image_surface_get_stride(s);
  p.width = cairo_image_surface_get_width(s);
  p.height = cairo_image_surface_get_height(s);
  if (!p.data) p = Pixels{};
  return p;
}

void MarkDirty(CImage* image) {
  if (image && image->GetMacGWorld()->surface)
    cairo_surface_mark_dirty(image->GetMacGWorld()->surface);
}

void Fill(CImage* image, RGBColor colour) {
  Pixels p = PixelsOf(image);
  std::uint32_t w = Word(colour);
  for (int y = 0; y < p.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(p.data + size_t(y) * p.rowBytes);
    std::fill(row, row + p.width, w);
  }
  MarkDirty(image);
}

// Copies rows [top, bottom) and columns [left, right) from one image to the
// same place of another, clipped to both.
void CopyArea(CImage* from, CImage* to, int top, int left, int bottom, int right,
              int toTop = INT32_MIN, int toLeft = INT32_MIN) {
  // INT32_MIN stands for "same place as the source"; any other value, negative ones included, is a
  // real destination.
  if (toTop == INT32_MIN) toTop = top;
  if (toLeft == INT32_MIN) toLeft = left;
  Pixels s = PixelsOf(from), d = PixelsOf(to);
  if (!s.data || !d.data) return;
  int dy = toTop - top, dx = toLeft - left;
  // Clipping is done in source coordinates, with dy and dx leading to the destination. Copying
  // from row 0 to row -10 gives dy = -10, so top becomes 10 and source row 10 lands on destination
  // row 0.
  top = std::max({top, 0, -dy});
  left = std::max({left, 0, -dx});
  bottom = std::min({bottom, s.height, d.height - dy});
  right = std::min({right, s.width, d.width - dx});
  if (right <= left) return;
  for (int y = top; y < bottom; ++y)
    std::memcpy(d.data + size_t(y + dy) * d.rowBytes + size_t(left + dx) * 4,
                s.data + size_t(y) * s.rowBytes + size_t(left) * 4, size_t(right - left) * 4);
  MarkDirty(to);
}

Rect BoundsOf(CImage* image) {
  Rect r;
  image->GetBounds(r);
  return r;
}

// Knots for curves of order 3. The first and last knot are repeated three times, which makes a
// curve start on its first control point and end on its last. A table of k knots goes with k - 3
// control points, so 6 knots need 3 points, 10 need 7 and 12 need 9; change tables and points
// together.
float kTipKnots[] = {0, 0, 0, 1, 1, 1};
float kDistKnots[] = {0, 0, 0, 0.38f, 0.4f, 0.55f, 0.62f, 1, 1, 1};
float kHeightKnots[] = {0, 0, 0, 0.15f, 0.43f, 0.5f, 0.5f, 0.57f, 0.85f, 1, 1, 1};
// FlipCurvDist and FlipCurvHeight read the vertical result alone, so the h values here and in the
// next table do not influence the page's shape.
Point kDistControl[] = {Pt(0, 20),  Pt(20, 20), Pt(45, 20), Pt(50, 45),
                        Pt(55, 20), Pt(80, 20), Pt(100, 20)};
// The knot 0.5 is doubled in kHeightKnots, which pulls the curve onto the fifth point exactly at
// the middle of a turn. FlipCurvHeight is therefore 0 there, between two humps made by the points
// with 150.
Point kHeightControl[] = {Pt(0, 0),    Pt(10, 35), Pt(35, 60), Pt(50, 150), Pt(50, 0),
                          Pt(50, 150), Pt(65, 60), Pt(90, 35), Pt(100, 0)};

// A zeroed scan-line table for a curve of n columns, with its weights.
struct ScanTable {
  // GenCurveNUBS replaces an entry when it finds a larger v, so the table has to start out zeroed
  // for the first value to win.
  std::vector<Point> table;
  // Weights come in groups of four equal values per column; DrawFlipShadow32Bit reads the first of
  // each group.
  std::vector<short> weights;
  explicit ScanTable(int n)
      : table(size_t(std::max(n, 0)) + 20), weights((size_t(std::max(n, 0)) * 8 + 160) / 2) {}
  int Capacity() const { return int(table.size()); }
};

}  // namespace

// ---------------------------------------------------------------- pixel shading

[[gnu::always_inline]] inline void CFlipGL::Darken(int x, int y, int a) {
  // The cast turns a negative coordinate into a huge unsigned number, so one comparison covers
  // both ends of the range. The cached target must have been set by BindTarget. A factor of 256
  // leaves the pixel as it is, 0 makes it black.
  if (unsigned(x) >= unsigned(m_BufWidth) || unsigned(y) >= unsigned(m_BufHeight)) return;
  a = std::clamp(a, 0, 256);
  auto* p = reinterpret_cast<std::uint32_t*>(m_Pixels + size_t(y) * m_RowBytes) + x;
  *p = Scale(*p, std::uint32_t(a));
}

// ---------------------------------------------------------------- object

CFlipGL::CFlipGL(IFlipView* view, CObject* animator)
    : m_View(view), m_Animator(dynamic_cast<IFlipExtent*>(animator)) {
  // Without a view there is no canvas, and an animator that does not implement IFlipExtent becomes
  // null; later uses of m_View and m_Animator test for both cases.
  m_ViewCanvas = m_View ? m_View->GetViewCanvas() : nullptr;
  m_CurrentCanvas = m_ViewCanvas;
  m_BackgroundImage = new CImage(10, 10, 0);
  m_BandImage = new CImage(0, 0, 0);
  m_BackBuffer0 = new CImage(0, 0, 0);
  m_BackBuffer1 = new CImage(0, 0, 0);
  m_BackgroundSource = new CImage(10, 10, 0);
  // Every screen here is 32 bits deep: the 32-bit routines are the only ones.
  BufferPixelFormat = 32;
  FlipBitmapBits = 32;
  // Drawing code calls these three routines through the member pointers, so a replacement has to
  // keep the same signature and work on 32-bit pixels.
  m_WarpRoutine = &CFlipGL::WarpImageNonG;
  m_CurveRoutine = &CFlipGL::DrawNUBSAntialiased32bit;
  m_ShadowRoutine = &CFlipGL::DrawFlipShadow32Bit;
  m_BytesPerPixel = 4;
}

CFlipGL::~CFlipGL() {
  // Dropping m_Self first makes the weak pointer held by a postponed ScheduleIdleLayout callback
  // expire, so that it finds nobody to call. An idle source that is already installed holds a raw
  // pointer and has to be removed by its id.
  m_Self.reset();
  if (m_IdleLayout) g_source_remove(m_IdleLayout);
  delete m_BackgroundImage;
  delete m_BandImage;
  delete m_BackBuffer0;
  delete m_BackBuffer1;
  delete m_BackgroundSource;
}

void CFlipGL::PaintWhite(CImage* image) { Fill(image, rgbWhite); }

// Index 0 gives the first buffer and any other value the second. The second may still wait for its
// new size, so fetch it here rather than through the member.
CImage* CFlipGL::getBackBuffer(int index) {
  if (index == 0) return m_BackBuffer0;
  PrepareSecondBuffer();
  return m_BackBuffer1;
}

void CFlipGL::PrepareSecondBuffer() {
  // ChangeSize just records the size and raises the flag; allocating and whitening happen on first
  // use or in the idle callback, whichever comes first. Later calls return at once.
  if (!m_Buffer1Stale) return;
  m_Buffer1Stale = false;
  m_BackBuffer1->ResizeToRedraw(m_Buffer1Bounds);
  PaintWhite(m_BackBuffer1);
}

CImage* CFlipGL::getBackgroundImage() {
  PrepareBackground();
  return m_BackgroundImage;
}

void CFlipGL::PrepareBackground() {
  // The flag is raised by ChangeSize and setBackground. Clearing it means that m_BackgroundImage
  // matches both the current size and the current source.
  if (!m_BackgroundStale) return;
  m_BackgroundStale = false;
  const Rect source = BoundsOf(m_BackgroundSource);
  if (source.right > source.left && source.bottom > source.top)
    m_BackgroundImage->ResizeToRedraw(m_BackgroundBounds);
  else
    m_BackgroundImage->Resize(m_BackgroundBounds);  // nothing to scale: white
  m_BackgroundSource->CopyImage(m_BackgroundImage->GetMacGWorld(), BoundsOf(m_BackgroundImage));
}

// Lets Clear paint a background that has not been scaled yet straight into the buffer, without
// first making the scaled copy. On this direct path m_BackgroundStale stays set, so the idle
// callback still builds m_BackgroundImage for later frames.
void CFlipGL::DrawBackgroundAt(CImage* image, int top) {
  const int width = m_BackgroundBounds.right - m_BackgroundBounds.left;
  const int height = m_BackgroundBounds.bottom - m_BackgroundBounds.top;
  Pixels d = PixelsOf(image);
  cairo_surface_t* target = image->GetMacGWorld()->surface;
  // The surface made below writes height rows directly into the buffer's memory, so the rows have
  // to lie wholly inside it and the width must fit.
  if (!d.data || top < 0 || top + height > d.height || width > d.width) {
    // Not the buffer the background was laid out for: copied as it is.
    PrepareBackground();
    CopyArea(m_BackgroundImage, image, 0, 0, height, width, top, 0);
    return;
  }
  // The rows the background covers, as an image of the background's size:
  // the picture is scaled exactly as into an image of its own.
  cairo_surface_t* rows = cairo_image_surface_create_for_data(
      d.data + size_t(top) * d.rowBytes, cairo_image_surface_get_format(target), width, height,
      d.rowBytes);
  {
    // The inner block ends the port's life before the surface it draws on is finished. That
    // surface borrows the buffer's memory and must not outlive its use here.
    GrafPort port;
    port.SetSurface(rows);
    const Rect source = BoundsOf(m_BackgroundSource);
    const Rect bounds{0, 0, short(height), short(width)};
    if (source.right > source.left && source.bottom > source.top) {
      m_BackgroundSource->CopyImage(&port, bounds);
    } else {
      // An empty source has nothing to scale; painting white keeps the result the same as
      // PrepareBackground's.
      cairo_t* cr = port.Cairo();
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
    }
  }
  cairo_surface_finish(rows);
  cairo_surface_destroy(rows);
  // The pixels were changed through a second surface over the same memory, which the buffer's own
  // surface cannot notice by itself.
  MarkDirty(image);
}

void CFlipGL::ScheduleIdleLayout() {
  // The flag stays set from the first request until the callback runs, including any wait before
  // the idle source exists, so several resizes in a row lead to one callback.
  if (m_IdleLayoutScheduled) return;
  m_IdleLayoutScheduled = true;
  // start may be run by the application object after this renderer is gone, so it captures a weak
  // pointer rather than this.
  std::weak_ptr<CFlipGL*> self = m_Self;
  auto start = [self] {
    std::shared_ptr<CFlipGL*> alive = self.lock();
    if (!alive) return;
    CFlipGL* me = *alive;
    // Below redraws and events: what the window has to draw goes first.
    me->m_IdleLayout = g_idle_add_full(G_PRIORITY_LOW, &CFlipGL::OnIdleLayout, me, nullptr);
  };
  if (CApp* app = CApp::getApp())
    app->AfterStartupHold(start);
  else
    start();
}

gboolean CFlipGL::OnIdleLayout(gpointer self) {
  auto* me = static_cast<CFlipGL*>(self);
  // Returning G_SOURCE_REMOVE destroys the source, so its id is forgotten first; otherwise the
  // destructor would try to remove it again. The scheduled flag is cleared as well, so a later
  // size change can ask for another run. Both preparations return at once if a frame has already
  // done the work.
  me->m_IdleLayout = 0;
  me->m_IdleLayoutScheduled = false;
  me->PrepareSecondBuffer();
  me->PrepareBackground();
  return G_SOURCE_REMOVE;
}

void CFlipGL::ChangeSize(int width, int height, int Xc, int Yc, int pageWidth, int pageHeight,
                         int minimumOvershoot, int, Rect) {
  m_Xc = Xc;
  m_Yc = Yc;
  m_PageWidth = pageWidth;
  m_PageHeight = pageHeight;
  // A turn's position runs from 0 (page flat on the left) to twice the page width (flat on the
  // right); the curve functions divide by this range.
  m_Range = 2 * pageWidth;

  // The overshoot is the room a lifted page needs above the view. It has to be computed before
  // m_Yc is shifted by it. With m_Yc = 500 and a page height of 460 the tip at mid-turn is at 440,
  // o is 440 - 460 - 20 = -40, and the overshoot starts as 40 rows.
  Point tip = FlipTipPosition(m_Range / 2);
  int o = tip.v - pageHeight - 20;
  m_Overshoot = o < 0 ? -o : 0;
  int freeRows = (m_View ? m_View->GetWindowStructureHeight() : 0) - height;
  // The largest of three needs wins: the lifted page, the caller's minimum, and the rows by which
  // the window's structure is taller than the view.
  m_Overshoot = std::max(m_Overshoot, minimumOvershoot);
  m_Overshoot = std::max(m_Overshoot, freeRows);
  // From here on m_Yc is the book's bottom in buffer rows, not in view rows. Methods that receive
  // positions in view rows, such as DrawOverlay, add m_Overshoot themselves.
  m_Yc += m_Overshoot;

  // Each buffer is covered in full right after its size changes.
  m_BandImage->ResizeToRedraw(Rect{0, 0, short(m_Overshoot), short(width)});
  PaintWhite(m_BandImage);
  // The background is scaled to the new size when next drawn.
  m_BackgroundBounds = Rect{0, 0, short(height), short(width)};
  m_BackgroundStale = true;
  Rect buffer{0, 0, short(m_Overshoot + height), short(width)};
  m_BackBuffer0->ResizeToRedraw(buffer);
  PaintWhite(m_BackBuffer0);
  // The buffer has just been whitened, so the kept page copies no longer describe anything visible
  // in it.
  ForgetSharpPages();
  m_Buffer1Bounds = buffer;
  m_Buffer1Stale = true;
  // The buffer in use cannot wait for the idle callback, as the next drawing call would still find
  // its old size.
  if (m_CurrentBuffer == m_BackBuffer1) PrepareSecondBuffer();  // a turn is drawing into it
  ScheduleIdleLayout();
  if (m_View)
    m_View->SetFlipWindowBounds(Rect{0, 0, short(m_Overshoot + height + 5), short(width)});
}

// ---------------------------------------------------------------- curves

void CFlipGL::NURBSbasis(float t, int knotCount, float* knots, int order, float* basis) {
  // Fills basis with the weight of each control point at t, by the Cox-de Boor recursion: first
  // the knot span holding t gets 1, then each round blends neighbours up to the wanted order.
  // basis needs room for knotCount - 1 values. For kTipKnots at t = 0.5 the weights are 0.25, 0.5
  // and 0.25.
  for (int i = 0; i <= knotCount - 2; ++i)
    basis[i] = (knots[i] <= t && t < knots[i + 1]) ? 1.0f : 0.0f;
  for (int j = 2; j <= order; ++j) {
    // Works in place: i rises, so basis[i + 1] still holds the value of the round before when it
    // is read.
    for (int i = 0; i <= knotCount - j - 1; ++i) {
      float a = 0, b = 0;
      // The zero tests are required, not a shortcut: at repeated knots the divisor is 0, and the
      // weight multiplied with it is 0 too.
      if (basis[i] != 0) a = (t - knots[i]) * basis[i] / (knots[i + j - 1] - knots[i]);
      if (basis[i + 1] != 0) b = (knots[i + j] - t) * basis[i + 1] / (knots[i + j] - knots[i + 1]);
      basis[i] = a + b;
    }
  }
  // Spans are open at their right end, so the last knot lies in none of them and the weights would
  // all be 0. Giving the last control point the full weight makes the curve end on it.
  if (t == knots[knotCount - 1]) basis[knotCount - order - 1] = 1;
}

void CFlipGL::CalcNUBSat(int position, float* knots, int knotCount, Point* controlPoints, int order,
                         T2DPoint* result) {
  float basis[32] = {};
  // Unsuitable knot counts leave result untouched; the basis array holds 32 values.
  if (knotCount < order + 1 || knotCount > 32) return;
  // A renderer that has not been laid out has no range: every curve starts.
  float t = m_Range != 0 ? float(double(position) / double(m_Range)) : 0.0f;
  // A position outside 0 .. m_Range falls in no knot span, which leaves all weights at 0 and gives
  // the point (0, 0). Callers have to keep positions within the range.
  NURBSbasis(t, knotCount, knots, order, basis);
  double x = 0, y = 0;
  for (int i = 0; i < knotCount - order; ++i) {
    x += double(basis[i]) * controlPoints[i].h;
    y += double(basis[i]) * controlPoints[i].v;
  }
  result->x = x;
  result->y = y;
}

Point CFlipGL::FlipTipPosition(int position) {
  // The outer lower corner of the turning page travels along this curve from one side of the book
  // to the other. The middle control point is 120 rows up but has a weight of one half at
  // mid-turn, so the page rises 60 rows at most.
  Point control[] = {Pt(m_Xc - m_PageWidth - 1, m_Yc), Pt(m_Xc, m_Yc - 120),
                     Pt(m_Xc + m_PageWidth + 1, m_Yc)};
  T2DPoint r;
  CalcNUBSat(position, kTipKnots, 6, control, 3, &r);
  return Pt(Round(r.x), Round(r.y));
}

float CFlipGL::FlipCurvDist(int position) {
  T2DPoint r;
  CalcNUBSat(position, kDistKnots, 10, kDistControl, 3, &r);
  // At both ends of a turn the curve's value is 20, which gives 0.3. DrawFlip uses the result as
  // the share of the way from spine to tip at which it puts the middle control point.
  return float(0.015 * r.y);
}

float CFlipGL::FlipCurvHeight(int position) {
  T2DPoint r;
  CalcNUBSat(position, kHeightKnots, 12, kHeightControl, 3, &r);
  // The result is how far the middle control point stands off the straight line from spine to tip,
  // as a share of that line's length. It is 0 at the start, the middle and the end of a turn,
  // where the page is straight.
  return float(0.0029 * r.y);
}

short* CFlipGL::AlignedWeights(short* buffer) {
  auto p = reinterpret_cast<std::uintptr_t>(buffer);
  // Moves forward by 1 to 16 bytes to a multiple of 16: addresses 32 and 34 both give 48.
  // GenCurveNUBS writes through the moved pointer, so readers must pass the same buffer through
  // here, as DrawFlipShadow does.
  return reinterpret_cast<short*>((p + 16) & ~std::uintptr_t(15));
}

void CFlipGL::GenCurveNUBS(Point* table, short* weights, float* knots, int knotCount,
                           Point* controlPoints, int order, int steps, int capacity) {
  if (steps <= 0 || knotCount > 32 || knotCount < order + 1) return;
  // Turns the curve into one entry per pixel column: it samples steps + 1 points and fills the
  // columns between neighbouring samples by straight interpolation. Entry 0 is the column of the
  // first control point. Only stretches running to the right fill columns, so control points have
  // to be given from left to right.
  short* w = AlignedWeights(weights);
  float basis[32] = {};
  int start = 0, prevCol = 0;
  float prevX = 0, prevY = 0;
  for (int i = 0; i <= steps; ++i) {
    float t = float(i) / float(steps);
    NURBSbasis(t, knotCount, knots, order, basis);
    float x = 0, y = 0;
    for (int c = 0; c < knotCount - order; ++c) {
      x += basis[c] * controlPoints[c].h;
      y += basis[c] * controlPoints[c].v;
    }
    if (i == 0) {
      // The first sample just sets the starting point: its column difference is 0, so nothing is
      // filled until the second one.
      start = prevCol = int(x);
      prevX = x;
      prevY = y;
    }
    float dx = float(int(x) - prevCol);
    // Each stretch stops before the column of its end sample, which belongs to the next stretch.
    // The last stretch has no successor and takes one column more.
    if (i == steps) dx += 1;
    int count = Round(dx);
    for (int j = 0; j < count; ++j) {
      float yp = (y - prevY) * (float(j) - Fraction(prevX)) / dx + prevY;
      int index = std::max(0, prevCol - start + j);
      if (index >= capacity) break;
      // Where several stretches reach the same column, the lowest point on the screen, with the
      // largest v, is kept.
      if (table[index].v < yp) {
        table[index].h = short(prevCol + j);
        table[index].v = short(int(yp));
        // The weight, 8 down to 0, tells how little of the next row the edge covers: yp = 12.25 is
        // stored as row 12 with weight 6. The shadow uses it to soften its upper edge.
        short weight = short(Round(8 * (1 - (yp - std::trunc(yp)))));
        for (int k = 0; k < 4; ++k) w[index * 4 + k] = weight;
      }
    }
    prevCol = int(x);
    prevX = x;
    prevY = y;
  }
}

// ---------------------------------------------------------------- buffers

void CFlipGL::LockBackBuffer(int index) {
  // The flip canvas is locked before a buffer still held is released, and ReleaseBackBuffer
  // unlocks it once, so switching buffers leaves one lock outstanding. An index other than 0 or 1
  // locks the canvas without selecting a buffer; it needs its release as well.
  CCanvas* flip = m_View ? m_View->GetFlipCanvas() : nullptr;
  if (flip) flip->Lock();
  if (m_CurrentBuffer) ReleaseBackBuffer();
  if (index == 0 || index == 1) {
    CImage* buffer = getBackBuffer(index);
    buffer->Canvas()->Lock();
    m_CurrentBuffer = buffer;
  }
}

void CFlipGL::ReleaseBackBuffer() {
  if (m_CurrentBuffer) {
    m_CurrentBuffer->Canvas()->Unlock();
    m_CurrentBuffer = nullptr;
  }
  CCanvas* flip = m_View ? m_View->GetFlipCanvas() : nullptr;
  if (flip) flip->Unlock();
}

void CFlipGL::BeginDrawing() {
  // Directs the graphics port to the buffer and remembers the previous one. There is a single slot
  // for the saved port, so pairs must not be nested; ClearFromOtherBackBuffer and DrawBlank open a
  // pair of their own.
  if (!m_CurrentBuffer) return;
  m_SavedPort = lt::gfx::GetPort();
  lt::gfx::SetPort(m_CurrentBuffer->GetMacGWorld());
  m_Drawing = true;
}

void CFlipGL::EndDrawing() {
  // Without a current buffer nothing is restored, so EndDrawing has to come before
  // ReleaseBackBuffer.
  if (!m_CurrentBuffer || !m_Drawing) return;
  lt::gfx::SetPort(m_SavedPort);
  m_Drawing = false;
}

GrafPtr CFlipGL::getCurrCanvas() const {
  return m_CurrentCanvas ? m_CurrentCanvas->Port() : nullptr;
}

void CFlipGL::Clear() {
  if (!m_CurrentBuffer) return;
  Rect b = BoundsOf(m_CurrentBuffer);
  int width = b.right - b.left, height = b.bottom - b.top;
  // The rows above the book are filled only while the flip layer is the current canvas. Otherwise
  // Display leaves those rows out, and their content does not matter.
  if (m_CurrentCanvas != m_ViewCanvas)
    CopyArea(m_BandImage, m_CurrentBuffer, 0, 0, m_Overshoot, width);
  // The background covers the lowest bgHeight rows. In a buffer of 640 rows with an overshoot of
  // 40 it starts at row 40.
  const int bgHeight = m_BackgroundBounds.bottom - m_BackgroundBounds.top;
  if (m_BackgroundStale)
    DrawBackgroundAt(m_CurrentBuffer, height - bgHeight);
  else
    CopyArea(m_BackgroundImage, m_CurrentBuffer, 0, 0, bgHeight, width, height - bgHeight, 0);
  // After a full repaint the whole buffer counts as dirty for the next ClearFromOtherBackBuffer,
  // while the record of painted pixels is reset; left beyond right marks that record as empty.
  m_DirtyRect = Rect{0, 0, short(height), short(width)};
  m_PaintLeft = 0;
  m_PaintRight = -1;
  if (m_CurrentBuffer == m_BackBuffer0) ForgetSharpPages();
}

Rect CFlipGL::GetNewPaintRect() {
  // The animator supplies three values: the left and right extent of the turn, measured from the
  // left page's outer edge, and the tip's position. Without an animator they are 0.
  int p[3] = {0, 0, 0};
  if (m_Animator) m_Animator->GetThreePosition(p);
  Point tip = FlipTipPosition(p[2]);
  int top = m_Yc - m_PageHeight, left = m_Xc - m_PageWidth + p[0], bottom = tip.v,
      right = m_Xc - m_PageWidth + p[1];
  // When both edges lie on one side of the spine, the rectangle is stretched to the spine, where
  // the page is attached. With m_Xc = 500, a page width of 400 and extents 50 and 200 the edges
  // are 150 and 300, and the right one becomes 500.
  if (left > m_Xc && right > m_Xc)
    left = m_Xc;
  else if (left < m_Xc && right < m_Xc)
    right = m_Xc;
  return Rect{short(top), short(left), short(bottom), short(right)};
}

void CFlipGL::RestoreRows(CImage* other, std::initializer_list<int> edges) {
  Pixels s = PixelsOf(other), d = PixelsOf(m_CurrentBuffer);
  if (!s.data || !d.data) return;
  int width = std::min(s.width, d.width), height = std::min(s.height, d.height);
  // The rectangles (top, left, bottom, right), clipped to both buffers.
  int rects[8][4];
  // Starting with first at the bottom and last at the top makes the row loop empty when no
  // rectangle survives the clipping. Edges come in groups of four, and at most eight rectangles
  // are taken.
  int count = 0, first = height, last = 0;
  for (auto e = edges.begin(); e + 3 < edges.end() && count < 8; e += 4) {
    int top = std::max(e[0], 0), left = std::max(e[1], 0), bottom = std::min(e[2], height),
        right = std::min(e[3], width);
    if (right <= left || bottom <= top) continue;
    rects[count][0] = top;
    rects[count][1] = left;
    rects[count][2] = bottom;
    rects[count][3] = right;
    ++count;
    first = std::min(first, top);
    last = std::max(last, bottom);
  }
  // Row by row, the union of the rectangles' spans is copied; runs of whole
  // rows go in one block when the rows lie back to back.
  bool contiguous = s.rowBytes == d.rowBytes && s.rowBytes == width * 4 && s.width == d.width;
  int blockStart = -1;
  auto flush = [&](int end) {
    if (blockStart < 0) return;
    std::memcpy(d.data + size_t(blockStart) * d.rowBytes, s.data + size_t(blockStart) * s.rowBytes,
                size_t(end - blockStart) * size_t(d.rowBytes));
    blockStart = -1;
  };
  for (int y = first; y < last; ++y) {
    struct Span {
      int left, right;
    } spans[8];
    int n = 0;
    for (int i = 0; i < count; ++i)
      if (y >= rects[i][0] && y < rects[i][2]) {
        spans[n++] = Span{rects[i][1], rects[i][3]};
      }
    // The row's spans are sorted by their left end and joined where they overlap or touch, so that
    // no pixel is copied twice: 0-40 and 30-60 become 0-60, while 0-40 and 50-60 stay apart.
    for (int i = 1; i < n; ++i)
      for (int j = i; j > 0 && spans[j].left < spans[j - 1].left; --j)
        std::swap(spans[j], spans[j - 1]);
    int merged = 0;
    for (int i = 0; i < n; ++i) {
      if (merged > 0 && spans[i].left <= spans[merged - 1].right)
        spans[merged - 1].right = std::max(spans[merged - 1].right, spans[i].right);
      else
        spans[merged++] = spans[i];
    }
    // Full-width rows are not copied now but collected into a block. Any other row, or the end of
    // the loop, writes the collected block out through flush.
    if (contiguous && merged == 1 && spans[0].left == 0 && spans[0].right == width) {
      if (blockStart < 0) blockStart = y;
      continue;
    }
    flush(y);
    for (int i = 0; i < merged; ++i)
      std::memcpy(d.data + size_t(y) * d.rowBytes + size_t(spans[i].left) * 4,
                  s.data + size_t(y) * s.rowBytes + size_t(spans[i].left) * 4,
                  size_t(spans[i].right - spans[i].left) * 4);
  }
  flush(last);
  MarkDirty(m_CurrentBuffer);
}

void CFlipGL::ClearFromOtherBackBuffer() {
  static short s_cleared = 0;
  if (!m_CurrentBuffer) return;
  // The other buffer must show the finished still book, because its pixels replace what the last
  // frame drew. getBackBuffer also prepares the second buffer if that was still pending.
  CImage* other = getBackBuffer(m_CurrentBuffer == m_BackBuffer1 ? 0 : 1);
  Rect N = GetNewPaintRect();
  Rect D = m_DirtyRect;
  // The last frame's shadow strip, thickness lines and edges reach beyond the
  // paint rectangle it was given: the dirty rectangle takes in all it drew.
  if (m_PaintLeft <= m_PaintRight) {
    // The painted extent names its last pixel while a Rect ends one past it, hence the + 1 at the
    // bottom and right.
    D.top = short(std::min<int>(D.top, m_PaintTop));
    D.left = short(std::min<int>(D.left, m_PaintLeft));
    D.bottom = short(std::max<int>(D.bottom, m_PaintBottom + 1));
    D.right = short(std::max<int>(D.right, m_PaintRight + 1));
  }
  Rect b = BoundsOf(m_CurrentBuffer);
  int width = b.right - b.left, height = b.bottom - b.top;

  struct R {
    int top, left, bottom, right;
  };
  // Above, below, left and right of the new paint rectangle: what the old frame covered and the
  // new one will not.
  R r1{D.top, D.left, N.top, D.right};
  R r2{N.bottom, D.left, D.bottom, D.right};
  R r3{N.top, D.left, N.bottom, N.left};
  R r4{N.top, N.right, N.bottom, D.right};
  // When the turn has drawn back from an edge, the rows are restored out to the buffer's border on
  // that side.
  if (N.left > D.left) r1.left = r2.left = r3.left = 0;
  if (D.right > N.right) r1.right = r2.right = r4.right = width;
  // The strip below is taken down to the last row and starts 10 rows inside the new rectangle.
  r2.bottom = height;
  r2.top = N.bottom - 10;

  other->Canvas()->Lock();
  BeginDrawing();
  // Inside the paint rectangle the new frame does not overwrite every pixel
  // (it darkens some and leaves a few columns at its ends), so the part of
  // the dirty rectangle inside it is restored as well.
  R r5{std::max(D.top, N.top), std::max(D.left, N.left), std::min(D.bottom, N.bottom),
       std::min(D.right, N.right)};
  RestoreRows(other, {r1.top,    r1.left,  r1.bottom, r1.right,  r2.top,    r2.left, r2.bottom,
                      r2.right,  r3.top,   r3.left,   r3.bottom, r3.right,  r4.top,  r4.left,
                      r4.bottom, r4.right, r5.top,    r5.left,   r5.bottom, r5.right});
  if (s_cleared == 0) {
    s_cleared = 1;
  } else if (r3.right - r3.left == 1) {
    CopyArea(other, m_CurrentBuffer, m_Yc - m_Overshoot - m_PageHeight, m_Xc - m_Overshoot / 8,
             m_Yc, m_Xc);
  } else if (r4.right - r4.left == 1) {
    CopyArea(other, m_CurrentBuffer, m_Yc - m_Overshoot - m_PageHeight, m_Xc, m_Yc,
             m_Xc + m_Overshoot / 8);
  }
  EndDrawing();
  other->Canvas()->Unlock();
  // The new rectangle, one column wider on both sides and reaching down to the book's bottom, is
  // what the next frame has to clean. The painted extent is emptied so that it collects this
  // frame's drawing alone, which means that drawing has to follow this call.
  m_DirtyRect.left = short(N.left - 1);
  m_DirtyRect.right = short(N.right + 1);
  m_DirtyRect.bottom = short(m_Yc);
  m_PaintLeft = 0;
  m_PaintRight = -1;
}

void CFlipGL::CopyToCanvas(CCanvas* canvas, const Rect& source, const Rect& destination) {
  if (!canvas || !m_CurrentBuffer) return;
  // The port is switched below; the saver puts the caller's port back on every way out.
  lt::gfx::PortSaver saver;
  canvas->Lock();
  GrafPtr port = canvas->Port();
  CGContextRef cr = canvas->Context();
  Pixels s = PixelsOf(m_CurrentBuffer);
  int w = std::min(source.right - source.left, destination.right - destination.left);
  int h = std::min(source.bottom - source.top, destination.bottom - destination.top);
  if (port && port->surface && s.data) {
    lt::gfx::SetPort(port);
    cairo_surface_t* d = port->surface;
    cairo_surface_flush(d);
    unsigned char* dd = cairo_image_surface_get_data(d);
    int dStride = cairo_image_surface_get_stride(d);
    int dw = cairo_image_surface_get_width(d), dh = cairo_image_surface_get_height(d);
    int sx = source.left, sy = source.top, tx = destination.left, ty = destination.top;
    // x0 and y0 are the columns and rows to skip because the source or the destination starts at a
    // negative position. With sx = -3 and tx = 2 the copy begins at offset 3.
    int x0 = std::max({0, -sx, -tx}), y0 = std::max({0, -sy, -ty});
    int x1 = std::min({w, s.width - sx, dw - tx}), y1 = std::min({h, s.height - sy, dh - ty});
    if (port->Scale() != 1) {
      // A port at a device scale: the buffer is enlarged into it as the
      // screen would enlarge it, then the pages drawn at that scale are
      // put in with their own pixels.
      dw = port->Width(), dh = port->Height();
      x1 = std::min({w, s.width - sx, dw - tx}), y1 = std::min({h, s.height - sy, dh - ty});
      if (x1 > x0 && y1 > y0) {
        cairo_t* pc = port->Cairo();
        cairo_save(pc);
        cairo_set_operator(pc, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(pc, m_CurrentBuffer->GetMacGWorld()->surface, tx - sx, ty - sy);
        cairo_rectangle(pc, tx + x0, ty + y0, x1 - x0, y1 - y0);
        cairo_fill(pc);
        cairo_restore(pc);
        PaintSharpPages(port, Rect{short(sy + y0), short(sx + x0), short(sy + y1), short(sx + x1)},
                        Rect{short(ty + y0), short(tx + x0), short(ty + y1), short(tx + x1)});
      }
    } else if (dd && x1 > x0) {
      // At scale 1 a pixel of the buffer is a pixel of the canvas, and rows can be copied as they
      // are. An empty row range copies nothing.
      for (int y = y0; y < y1; ++y)
        std::memcpy(dd + size_t(ty + y) * dStride + size_t(tx + x0) * 4,
                    s.data + size_t(sy + y) * s.rowBytes + size_t(sx + x0) * 4,
                    size_t(x1 - x0) * 4);
      cairo_surface_mark_dirty(d);
    }
  } else if (cr && s.data) {
    // No surface with directly accessible pixels: the same copy goes through the canvas's drawing
    // context, and cairo does the clipping.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, m_CurrentBuffer->GetMacGWorld()->surface,
                             destination.left - source.left, destination.top - source.top);
    cairo_rectangle(cr, destination.left, destination.top, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  canvas->Unlock();
  if (m_View) m_View->FlushCanvas(canvas, destination);
}

void CFlipGL::KeepSharpPage(CImage* image, const Rect& part, const Rect& dest) {
  const int scale = image ? image->GetScale() : 1;
  // Keeps one page at device scale for PaintSharpPages. It applies to the still book in the first
  // buffer and to at most two pages. The page must already have been drawn into the buffer,
  // because its appearance there is recorded below.
  if (scale < 2 || m_CurrentBuffer != m_BackBuffer0 || m_SharpCount >= 2) return;
  const int pw = part.right - part.left, ph = part.bottom - part.top;
  const int w = dest.right - dest.left, h = dest.bottom - dest.top;
  Pixels from = PixelsOf(image);
  // part is given in points and the image's memory in device pixels, hence the multiplication by
  // scale before comparing. A part reaching beyond the image would be read out of bounds.
  if (pw <= 0 || ph <= 0 || w <= 0 || h <= 0 || !from.data || (part.right * scale > from.width) ||
      (part.bottom * scale > from.height) || part.left < 0 || part.top < 0)
    return;
  SharpPage& keep = m_Sharp[m_SharpCount];
  // The slot's images from an earlier page are reused when size and scale still match; otherwise
  // new ones are made, without erasing, as they are fully overwritten.
  const auto fits = [w, h](const std::unique_ptr<CImage>& i, int s) {
    Rect b{};
    if (i) i->GetBounds(b);
    return i && i->GetScale() == s && b.right == w && b.bottom == h;
  };
  if (!fits(keep.pixels, scale))
    keep.pixels = std::make_unique<CImage>(short(w), short(h), 0, CImage::Unerased{}, scale);
  if (!fits(keep.left, 1))
    keep.left = std::make_unique<CImage>(short(w), short(h), 0, CImage::Unerased{});
  Pixels to = PixelsOf(keep.pixels.get());
  if (!to.data || to.width != w * scale || to.height != h * scale) return;
  // Same size in points: device rows are copied one by one. A page 400 points wide at scale 2 has
  // rows of 800 pixels, 3200 bytes, and twice as many rows as points.
  if (pw == w && ph == h) {
    for (int y = 0; y < h * scale; ++y)
      std::memcpy(
          to.data + size_t(y) * to.rowBytes,
          from.data + size_t(part.top * scale + y) * from.rowBytes + size_t(part.left) * scale * 4,
          size_t(w) * scale * 4);
    MarkDirty(keep.pixels.get());
  } else {
    // A page shown at another size than its image's (a window smaller than
    // the book's pages): scaled at the device scale, as the screen shows it,
    // rather than through the buffer's one pixel per point.
    cairo_t* cr = cairo_create(keep.pixels->GetMacGWorld()->surface);
    cairo_scale(cr, double(w) / pw, double(h) / ph);
    cairo_set_source_surface(cr, image->GetMacGWorld()->surface, -part.left, -part.top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Padding repeats the border pixels outward; without it the filter would blend the page's
    // edges with transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, 0, 0, pw, ph);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(keep.pixels->GetMacGWorld()->surface);
  }
  // Remembers how the page looks in the buffer at this moment. A later pixel that differs from
  // this copy has been drawn over and must be shown from the buffer.
  CopyArea(m_CurrentBuffer, keep.left.get(), dest.top, dest.left, dest.bottom, dest.right, 0, 0);
  keep.dest = dest;
  // Counted last, so an attempt given up above leaves the slot free.
  ++m_SharpCount;
}

void CFlipGL::DrawOverBook(const Rect& area, const std::function<void(cairo_t*)>& draw) {
  // Draws on the still book without losing the device-scale pages: the drawing goes into the
  // buffer and is repeated on each kept page it touches. draw can thus run up to three times and
  // must give the same picture each time; it works in buffer coordinates.
  CImage* buffer = m_CurrentBuffer;
  cairo_t* cr = buffer ? buffer->GetMacGWorld()->Cairo() : nullptr;
  if (!cr || area.right <= area.left || area.bottom <= area.top) return;
  // Which pixels of each kept page still showed that page: those go on
  // showing it, with what is drawn now.
  const bool sharp = buffer == m_BackBuffer0 && m_SharpCount > 0;
  std::vector<std::vector<std::uint8_t>> showing(std::size_t(sharp ? m_SharpCount : 0));
  Pixels now = PixelsOf(buffer);
  // Intersects area, page and buffer. It captures now by reference, so after the drawing it works
  // with the newly fetched pixels.
  const auto within = [&](const SharpPage& page, Rect& r) {
    r = Rect{std::max(area.top, page.dest.top), std::max(area.left, page.dest.left),
             std::min(area.bottom, page.dest.bottom), std::min(area.right, page.dest.right)};
    r.top = short(std::max<int>(r.top, 0));
    r.left = short(std::max<int>(r.left, 0));
    r.bottom = short(std::min<int>(r.bottom, now.height));
    r.right = short(std::min<int>(r.right, now.width));
    return now.data && r.right > r.left && r.bottom > r.top;
  };
  for (int i = 0; sharp && i < m_SharpCount; ++i) {
    const SharpPage& page = m_Sharp[i];
    Rect r{};
    if (!within(page, r)) continue;
    Pixels left = PixelsOf(page.left.get());
    // One entry per pixel in row order, 1 where the buffer still shows the kept page. It must be
    // filled before anything is drawn, since afterwards changed pixels cannot be told from pixels
    // that were already covered. Alpha is left out of the comparison.
    auto& same = showing[std::size_t(i)];
    same.reserve(std::size_t(r.bottom - r.top) * std::size_t(r.right - r.left));
    for (int y = r.top; y < r.bottom; ++y) {
      const auto* b = reinterpret_cast<const std::uint32_t*>(now.data + size_t(y) * now.rowBytes);
      const auto* l = reinterpret_cast<const std::uint32_t*>(left.data + size_t(y - page.dest.top) *
                                                                             left.rowBytes);
      for (int x = r.left; x < r.right; ++x)
        same.push_back(((b[x] ^ l[x - page.dest.left]) & 0xFFFFFF) == 0);
    }
  }
  cairo_save(cr);
  cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
  cairo_clip(cr);
  draw(cr);
  cairo_restore(cr);
  MarkDirty(buffer);
  // Fetching the pixels again flushes what cairo has drawn; the comparison copy is updated from
  // them below.
  now = PixelsOf(buffer);
  for (int i = 0; sharp && i < m_SharpCount; ++i) {
    SharpPage& page = m_Sharp[i];
    Rect r{};
    if (!within(page, r) || showing[std::size_t(i)].empty()) continue;
    cairo_t* pc = cairo_create(page.pixels->GetMacGWorld()->surface);
    // The kept page starts at its own (0, 0); shifting by its place lets draw use the same
    // coordinates as on the buffer.
    cairo_translate(pc, -page.dest.left, -page.dest.top);
    cairo_rectangle(pc, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(pc);
    draw(pc);
    cairo_destroy(pc);
    cairo_surface_flush(page.pixels->GetMacGWorld()->surface);
    Pixels left = PixelsOf(page.left.get());
    const auto& same = showing[std::size_t(i)];
    // Walks the flags in the same order in which they were recorded. Pixels that still showed the
    // page take over the new look as their reference and go on counting as page; pixels covered
    // earlier keep their difference and are still shown from the buffer.
    std::size_t at = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      const auto* b = reinterpret_cast<const std::uint32_t*>(now.data + size_t(y) * now.rowBytes);
      auto* l =
          reinterpret_cast<std::uint32_t*>(left.data + size_t(y - page.dest.top) * left.rowBytes);
      for (int x = r.left; x < r.right; ++x)
        if (same[at++]) l[x - page.dest.left] = b[x];
    }
    MarkDirty(page.left.get());
  }
}

void CFlipGL::PaintSharpPages(GrafPtr port, const Rect& source, const Rect& destination) {
  // Either buffer: a turn's frame is the still book copied from the first
  // with the turning pages drawn over it, so the pixels it left as they
  // were still show the still pages.
  if (!m_CurrentBuffer || !port || !port->surface) return;
  // Source and destination are in points and must already be clipped to the port, as CopyToCanvas
  // does; the row copies below do not check the port's size.
  const int scale = port->Scale();
  Pixels buffer = PixelsOf(m_CurrentBuffer);
  cairo_surface_t* d = port->surface;
  cairo_surface_flush(d);
  unsigned char* dd = cairo_image_surface_get_data(d);
  const int dStride = cairo_image_surface_get_stride(d);
  if (!buffer.data || !dd) return;
  const int dx = destination.left - source.left, dy = destination.top - source.top;
  for (int i = 0; i < m_SharpCount; ++i) {
    const SharpPage& page = m_Sharp[i];
    // A page kept for another scale is skipped, and the enlarged buffer stays visible there.
    if (page.pixels->GetScale() != scale) continue;
    Pixels hi = PixelsOf(page.pixels.get()), left = PixelsOf(page.left.get());
    const int top = std::max({int(source.top), int(page.dest.top), 0});
    const int bottom = std::min({int(source.bottom), int(page.dest.bottom), buffer.height});
    const int l = std::max({int(source.left), int(page.dest.left), 0});
    const int r = std::min({int(source.right), int(page.dest.right), buffer.width});
    for (int y = top; y < bottom; ++y) {
      const auto* now =
          reinterpret_cast<const std::uint32_t*>(buffer.data + size_t(y) * buffer.rowBytes);
      const auto* was = reinterpret_cast<const std::uint32_t*>(
          left.data + size_t(y - page.dest.top) * left.rowBytes);
      // Runs of pixels the page copy left as they were, each put in whole.
      for (int x = l; x < r;) {
        // A pixel that differs from the recorded one belongs to something drawn over the page, so
        // the enlarged buffer pixel stays.
        if ((now[x] ^ was[x - page.dest.left]) & 0xFFFFFF) {
          ++x;
          continue;
        }
        int end = x + 1;
        while (end < r && !((now[end] ^ was[end - page.dest.left]) & 0xFFFFFF)) ++end;
        // One buffer row covers scale rows of the screen. At scale 2 a run of 5 points copies 10
        // pixels, 40 bytes, into two rows.
        for (int k = 0; k < scale; ++k)
          std::memcpy(dd + size_t((y + dy) * scale + k) * dStride + size_t(x + dx) * scale * 4,
                      hi.data + size_t((y - page.dest.top) * scale + k) * hi.rowBytes +
                          size_t(x - page.dest.left) * scale * 4,
                      size_t(end - x) * scale * 4);
        x = end;
      }
    }
  }
  cairo_surface_mark_dirty(d);
}

void CFlipGL::Display() {
  if (!m_CurrentBuffer) return;
  // The book itself goes to the view's canvas, which is made current for that copy, and the rows
  // above it go to the flip layer's canvas if that one was current. With 640 buffer rows and an
  // overshoot of 40, rows 40 to 640 land on rows 0 to 600 of the view.
  CCanvas* remembered = m_CurrentCanvas;
  m_CurrentCanvas = m_ViewCanvas;
  Rect b = BoundsOf(m_CurrentBuffer);
  int width = b.right - b.left, height = b.bottom - b.top;
  Rect source = b;
  source.top = short(source.top + m_Overshoot);
  CopyToCanvas(m_ViewCanvas, source, Rect{0, 0, short(height - m_Overshoot), short(width)});
  if (remembered != m_ViewCanvas) {
    m_CurrentCanvas = remembered;
    Rect band{0, 0, short(m_Overshoot), short(width)};
    CopyToCanvas(remembered, band, band);
  }
}

void CFlipGL::DisplayMostRecent(CCanvas*, Point) {}

void CFlipGL::DrawBlank(int width, int height) {
  // Works on the buffer chosen by LockBackBuffer. height is that of the view; the overshoot rows
  // are added here.
  if (!m_CurrentBuffer) return;
  m_CurrentBuffer->ResizeToRedraw(Rect{0, 0, short(m_Overshoot + height), short(width)});
  if (m_CurrentBuffer == m_BackBuffer0) ForgetSharpPages();
  m_CurrentBuffer->Canvas()->Lock();
  BeginDrawing();
  PaintWhite(m_CurrentBuffer);
  EndDrawing();
  m_CurrentBuffer->Canvas()->Unlock();
}

void CFlipGL::setBackground(PPx::CFString path, RGBColor colour) {
  if (path.IsEmpty()) {
    // One pixel of the colour, scaled to any size, is the colour everywhere.
    m_BackgroundSource->Resize(Rect{0, 0, 1, 1});
    Fill(m_BackgroundSource, colour);
    m_BackgroundStale = true;
    ScheduleIdleLayout();
    return;
  }
  CImage loaded;
  // A file that cannot be loaded is replaced by the default background; if that fails too, the
  // previous background remains. The picture is stored at its own size, and scaling is left to
  // PrepareBackground or DrawBackgroundAt.
  bool ok = loaded.Load(path, nullptr);
  if (!ok) {
    PPx::CFString fallback =
        StringFunc::GetDefaultBookBg(StringFunc::GetCurrentBundleResourcePath());
    ok = loaded.Load(fallback, nullptr);
  }
  if (!ok) return;
  Rect own = BoundsOf(&loaded);
  m_BackgroundSource->Resize(own);
  CopyArea(&loaded, m_BackgroundSource, own.top, own.left, own.bottom, own.right);
  m_BackgroundStale = true;
  ScheduleIdleLayout();
}

void CFlipGL::EnableFlipCanvas(Point topLeft) {
  if (!m_View) return;
  Rect b = m_View->GetFlipWindowBounds();
  // topLeft is the book view's corner on the screen. The flip window starts m_Overshoot rows
  // higher, so that buffer row 0 and the window's top row coincide.
  int left = topLeft.h, top = topLeft.v - m_Overshoot;
  int width = b.right - b.left, height = b.bottom - b.top;
  if (b.left != left || b.top != top)
    m_View->SetFlipWindowBounds(
        Rect{short(top), short(left), short(top + height), short(left + width)});
  // What lies above the book is captured before the flip window is shown. Clear puts this picture
  // behind the lifted page.
  if (m_Overshoot > 0) {
    m_BandImage->Canvas()->Lock();
    m_View->CopyScreen(
        Rect{short(topLeft.v - m_Overshoot), topLeft.h, topLeft.v, short(topLeft.h + width)},
        m_BandImage);
    m_BandImage->Canvas()->Unlock();
  }
  // From now on Clear fills the rows above the book and Display sends them to the layer;
  // DisableFlipCanvas ends both.
  if (CCanvas* flip = m_View->GetFlipCanvas()) m_CurrentCanvas = flip;
  m_View->ShowFlipWindow(m_Overshoot);
}

void CFlipGL::DisableFlipCanvas() {
  m_CurrentCanvas = m_ViewCanvas;
  if (m_View) m_View->HideFlipWindow();
}

bool CFlipGL::OutSide() {
  if (!m_View) return false;
  Rect b = m_View->GetFlipWindowBounds();
  // Without a flip window the pointer is never outside it.
  if (b.right <= b.left || b.bottom <= b.top) return false;
  Point m = m_View->GetGlobalMouse();
  return !(m.h >= b.left && m.h < b.right && m.v >= b.top && m.v < b.bottom);
}

// ---------------------------------------------------------------- pixels

bool CFlipGL::BindTarget() {
  // Caches the current buffer's memory for the pixel routines. Entry points call it anew because
  // the buffer may have been switched or resized since. Without a buffer the sizes are 0, so Plot
  // and Darken reject every coordinate.
  Pixels p = PixelsOf(m_CurrentBuffer);
  m_Pixels = p.data;
  m_RowBytes = p.rowBytes;
  m_BufWidth = p.width;
  m_BufHeight = p.height;
  return m_Pixels != nullptr;
}

// Does not report the pixel to Touch; callers report the whole shape once, which is cheaper.
void CFlipGL::Plot(int x, int y, std::uint32_t word) {
  if (unsigned(x) >= unsigned(m_BufWidth) || unsigned(y) >= unsigned(m_BufHeight)) return;
  reinterpret_cast<std::uint32_t*>(m_Pixels + size_t(y) * m_RowBytes)[x] = word;
}

void CFlipGL::SetPixel(int x, int y, RGBColor colour) {
  Touch(y, x, y, x);
  Plot(x, y, Word(colour));
}

void CFlipGL::Touch(int top, int left, int bottom, int right) {
  // Grows the extent of what this frame has painted; the bounds include their last row and column.
  // Values beyond the buffer are allowed, since RestoreRows clips. A drawing routine that forgot
  // to report here would leave traces in the next frame.
  if (left > right || top > bottom) return;
  if (m_PaintLeft > m_PaintRight) {
    m_PaintTop = top;
    m_PaintLeft = left;
    m_PaintBottom = bottom;
    m_PaintRight = right;
    return;
  }
  m_PaintTop = std::min(m_PaintTop, top);
  m_PaintLeft = std::min(m_PaintLeft, left);
  m_PaintBottom = std::max(m_PaintBottom, bottom);
  m_PaintRight = std::max(m_PaintRight, right);
}

void CFlipGL::PaintRect(int top, int left, int bottom, int right, RGBColor colour) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, m_BufHeight);
  right = std::min(right, m_BufWidth);
  if (right <= left) return;
  // bottom and right are exclusive here but inclusive in Touch. An empty row range arrives as top
  // > bottom and is ignored there.
  Touch(top, left, bottom - 1, right - 1);
  std::uint32_t w = Word(colour);
  for (int y = top; y < bottom; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(m_Pixels + size_t(y) * m_RowBytes);
    std::fill(row + left, row + right, w);
  }
}

void CFlipGL::MoveTo(int x, int y) { m_Pen = Pt(x, y); }

void CFlipGL::PenLineTo(int x, int y) {
  // A one-pixel pen: every pixel from the pen to the end, both included.
  int x0 = m_Pen.h, y0 = m_Pen.v;
  m_Pen = Pt(x, y);
  // The pen has already moved, so a chain of lines keeps its positions even with nothing to draw
  // on.
  if (!m_Pixels) return;
  Touch(std::min(y0, y), std::min(x0, x), std::max(y0, y), std::max(x0, x));
  std::uint32_t w = Word(m_ForeColor);
  // Vertical lines, which page edges and sheets consist of, are clipped once and written straight
  // down.
  if (x0 == x) {
    int a = std::max(std::min(y0, y), 0), b = std::min(std::max(y0, y), m_BufHeight - 1);
    if (unsigned(x) >= unsigned(m_BufWidth)) return;
    for (int yy = a; yy <= b; ++yy)
      reinterpret_cast<std::uint32_t*>(m_Pixels + size_t(yy) * m_RowBytes)[x] = w;
    return;
  }
  // Bresenham's line, with dy kept negative so that one error term serves both axes. From (0, 0)
  // to (3, 1) it plots (0, 0), (1, 0), (2, 1) and (3, 1).
  int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
  int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Plot(x0, y0, w);
    if (x0 == x && y0 == y) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void CFlipGL::LineTo(int x, int y) {
  if (!BindTarget()) {
    m_Pen = Pt(x, y);
    return;
  }
  // Drawn in the foreground colour of the current port, as a pen move is.
  lt::gfx::GetForeColor(&m_ForeColor);
  PenLineTo(x, y);
  m_ForeColor = rgbBlack;
  MarkDirty(m_CurrentBuffer);
}

void CFlipGL::DrawLine(int x1, int y1, int x2, int y2, RGBColor colour) {
  if (!BindTarget()) return;
  m_ForeColor = colour;
  MoveTo(x1, y1);
  PenLineTo(x2, y2);
  m_ForeColor = rgbBlack;
  // The port's own colour is reset only between BeginDrawing and EndDrawing, when the current port
  // is the buffer's.
  if (m_Drawing) lt::gfx::RGBForeColor(rgbBlack);
  MarkDirty(m_CurrentBuffer);
}

// ---------------------------------------------------------------- the flip

void CFlipGL::ChangeIntensityInDrawNUBSAntialiased32bit(int x, int y, int a) { Darken(x, y, a); }

void CFlipGL::DrawNUBSAntialiased32bit(float* knots, int knotCount, Point* controlPoints, int order,
                                       int steps, int base) {
  // Darkens a thin line along a curve instead of painting it. base is the strongest darkening as a
  // factor of 256: 0 gives black and 180 a light line. The curve is cut into steps straight
  // pieces.
  if (steps <= 0 || knotCount > 32 || knotCount < order + 1) return;
  // The curve lies within the hull of its control points; each pixel pair
  // reaches one further right and down.
  int hullTop = controlPoints[0].v, hullLeft = controlPoints[0].h, hullBottom = hullTop,
      hullRight = hullLeft;
  for (int c = 1; c < knotCount - order; ++c) {
    hullTop = std::min<int>(hullTop, controlPoints[c].v);
    hullBottom = std::max<int>(hullBottom, controlPoints[c].v);
    hullLeft = std::min<int>(hullLeft, controlPoints[c].h);
    hullRight = std::max<int>(hullRight, controlPoints[c].h);
  }
  Touch(hullTop - 1, hullLeft - 1, hullBottom + 2, hullRight + 2);
  float basis[32] = {};
  float px = 0, py = 0;
  for (int i = 0; i <= steps; ++i) {
    NURBSbasis(float(i) / float(steps), knotCount, knots, order, basis);
    float cx = 0, cy = 0;
    for (int c = 0; c < knotCount - order; ++c) {
      cx += basis[c] * controlPoints[c].h;
      cy += basis[c] * controlPoints[c].v;
    }
    if (i > 0) {
      float sx = px, sy = py, ex = cx, ey = cy;
      float dx = ex - sx, dy = ey - sy;
      int ax = std::abs(int(dx)), ay = std::abs(int(dy));
      // A steep piece is walked row by row and a flat one column by column, so that the line has
      // no gaps.
      if (ax <= ay) {
        // The ends are swapped so that the walk runs downward; px and py are set from the
        // unswapped sample, so the next piece still starts in the right place.
        if (dy < 0) {
          std::swap(sx, ex);
          std::swap(sy, ey);
          dx = -dx;
          dy = -dy;
        }
        int count = std::abs(int(ey) - int(sy));
        for (int j = 0; j < count; ++j) {
          float xp = dy != 0 ? sx + float(j) * dx / dy : ex;
          // The two neighbouring pixels share the darkening according to where the line passes
          // between them. With base 100 and a fraction of 0.25 the nearer pixel gets 39 + 100 =
          // 139 and the other 256 + 100 - 139 = 217.
          int a = Round(Fraction(xp) * float(256 - base)) + base;
          ChangeIntensityInDrawNUBSAntialiased32bit(int(xp), int(sy) + j, a);
          ChangeIntensityInDrawNUBSAntialiased32bit(int(xp) + 1, int(sy) + j, 256 + base - a);
        }
      } else {
        if (dx < 0) {
          std::swap(sx, ex);
          std::swap(sy, ey);
          dx = -dx;
          dy = -dy;
        }
        int count = std::abs(int(ex) - int(sx));
        for (int j = 0; j < count; ++j) {
          float yp = dx != 0 ? sy + float(j) * dy / dx : ey;
          int a = Round(Fraction(yp) * float(256 - base)) + base;
          ChangeIntensityInDrawNUBSAntialiased32bit(int(sx) + j, int(yp), a);
          ChangeIntensityInDrawNUBSAntialiased32bit(int(sx) + j, int(yp) + 1, 256 + base - a);
        }
      }
    }
    px = cx;
    py = cy;
  }
}

void CFlipGL::DrawFlipShadow32Bit(unsigned char*, int pageWidth, int pageHeight, int offset,
                                  int direction, int n, Point* table, short* weights) {
  if (pageWidth <= 0) return;
  // A bundle of many sheets reaches beyond the page width; its shadow is then
  // the narrowest one rather than a negative width.
  int d = std::max(0, n < pageWidth / 2 ? n : pageWidth - n);
  // The shadow is widest at a quarter and three quarters of a turn's range, where half a page
  // width is covered, and narrowest when flat or upright. For a page width of 400 and n = 100 it
  // is L = 10 rows deep, and W = 11 columns are held in a strip of M = 12.
  int L = d * 20 / pageWidth + 5;
  int W = d / 20 + 6;
  int M = 4 * (W / 4 + 1);
  std::vector<int> I(size_t(M), 256);
  // Factors for the strip beside the page, rising from 220 next to the page towards 256, which
  // changes nothing. The strip is mirrored for a page on the left, so its dark side faces the page
  // there too.
  for (int k = 0; k < M; ++k) {
    int v = k < W ? k * 36 / W + 220 : 256;
    I[size_t(direction == 1 ? k : M - 1 - k)] = v;
  }
  int x0, y0;
  if (direction == 0) {
    x0 = table[0].h - M;
    y0 = table[0].v - pageHeight - offset;
  } else {
    x0 = table[n - 1].h + 1;
    y0 = table[n - 1].v - pageHeight - offset;
  }
  int middle = 2 * offset + pageHeight - 32;
  Touch(y0, x0, y0 + 31 + std::max(middle, 0) + L, x0 + M - 1);
  int shadowTop = table[0].v, shadowBottom = table[0].v;
  for (int k = 0; k < n; ++k) {
    shadowTop = std::min<int>(shadowTop, table[k].v);
    shadowBottom = std::max<int>(shadowBottom, table[k].v);
  }
  Touch(shadowTop + offset, table[0].h, shadowBottom + offset + L, table[0].h + n - 1);
  // Row by row over the strip's columns: 31 rows fading in, the middle rows
  // at the column's intensity, L rows fading out.
  int cFirst = std::max(0, -x0), cLast = std::min(M - 1, m_BufWidth - 1 - x0);
  int rows = 31 + std::max(middle, 0) + L;
  for (int r = 0; r < rows; ++r) {
    int y = y0 + r;
    if (unsigned(y) >= unsigned(m_BufHeight)) continue;
    auto* row = reinterpret_cast<std::uint32_t*>(m_Pixels + size_t(y) * m_RowBytes) + x0;
    if (r <= 30) {
      for (int c = cFirst; c <= cLast; ++c) {
        int ic = I[size_t(c)];
        // Blends from no darkening to the column's factor: with ic = 220 row 0 gives 256, row 15
        // gives 238 and row 30 gives 220.
        row[c] = Scale(row[c], std::uint32_t((256 - ic) * (30 - r) / 30 + ic));
      }
    } else if (r < 31 + middle) {
      for (int c = cFirst; c <= cLast; ++c) row[c] = Scale(row[c], std::uint32_t(I[size_t(c)]));
    } else {
      int k = r - 31 - std::max(middle, 0);
      for (int c = cFirst; c <= cLast; ++c) {
        int ic = I[size_t(c)];
        row[c] = Scale(row[c], std::uint32_t((256 - ic) * k / L + ic));
      }
    }
  }
  for (int k = 0; k < n; ++k) {
    int x = table[0].h + k;
    if (unsigned(x) >= unsigned(m_BufWidth)) continue;
    // The shadow under the lower edge tapers towards the spine, where up to 10 of its rows are
    // left out. With L = 10 and k halfway along a right-hand page, s is 5 and rows 6 to 9 remain.
    float s = direction == 1 ? 10.0f - 10.0f * float(k) / float(n) : 10.0f * float(k) / float(n);
    int si = int(s);
    int f = int((s - float(si)) * 8 + 0.5f);
    int w = weights[k * 4];
    for (int r = si + 1; r <= L - 1; ++r) {
      // Darkest at the page and fading downward. With L = 10, w = 8 and f = 0, row 6 gives 21 + 3
      // + 220 = 244 and row 9 gives 255; w and f smooth the steps between columns.
      int a = std::min(256, r * 36 / L + (w + f) * 36 / (8 * L) + 220);
      Darken(x, table[k].v + offset + (r - si - 1), a);
    }
  }
}

void CFlipGL::DrawFlipShadow(int direction, int n, int offset, Point* table, short* weights) {
  if (n <= 0) return;
  (this->*m_ShadowRoutine)(m_Pixels, m_PageWidth, m_PageHeight, offset, direction, n, table,
                           AlignedWeights(weights));
}

void CFlipGL::DrawThicknessAndShadow(int pages, int overhang, Point* P, int direction) {
  // Draws the edges of the sheets turning along with the page, stacked outward from it, and then
  // the shadow of the whole bundle. P holds the page's upper edge from left to right, so the outer
  // end is P[2] on the right side and P[0] on the left.
  int step = direction == 1 ? 1 : -1;
  int outer = direction == 1 ? 2 : 0;
  Point R[3] = {P[0], P[1], P[2]};
  // Moves the curve from the page's upper edge down to its lower one, where the sheets show.
  for (Point& p : R) p.v = short(p.v + m_PageHeight + overhang);
  int offset = overhang;
  if (pages > 0) {
    for (int i = 0; i <= pages; ++i) {
      for (Point& p : R) p.h = short(p.h + step);
      // The bundle sinks one row for every four sheets, beginning with the first.
      if (i % 4 == 0) R[outer].v = short(R[outer].v + 1);
      (this->*m_CurveRoutine)(kTipKnots, 6, R, 3, 10, 180);
      m_ForeColor = (i % 2) ? rgbDkGray : Grey(0xDC00);
      MoveTo(R[outer].h, R[outer].v);
      PenLineTo(R[outer].h, R[outer].v - m_PageHeight);
    }
    // An even count ends on a light line, so one more dark line closes the bundle.
    if (pages % 2 == 0) {
      for (Point& p : R) p.h = short(p.h + step);
      m_ForeColor = rgbDkGray;
      MoveTo(R[outer].h, R[outer].v);
      PenLineTo(R[outer].h, R[outer].v - m_PageHeight);
    }
    m_ForeColor = rgbBlack;
    // The sheets have no cover overhang, so their shadow starts directly at the curve.
    offset = 0;
  }
  // The inner end has moved outward with the sheets and is taken back to the spine, so that the
  // shadow covers the bundle's full width. With 3 sheets it moved 4 columns and returns 4.
  if (direction == 1) R[0].h = short(R[0].h - (pages + 1));
  int n = std::abs(R[outer].h - m_Xc);
  ScanTable t(n);
  GenCurveNUBS(t.table.data(), t.weights.data(), kTipKnots, 6, R, 3, 10, t.Capacity());
  DrawFlipShadow(direction, n, offset, t.table.data(), t.weights.data());
}

void CFlipGL::WarpNonP4Src32Dest32(const unsigned char* srcRow, int y, const int* map,
                                   const WarpRun* runs, int runCount, int firstX) {
  // Copies one image row, shifting each run by its own number of rows. Runs leaving the buffer at
  // the top or bottom are skipped here; columns must already be clipped by the caller.
  const auto* src = reinterpret_cast<const std::uint32_t*>(srcRow);
  for (int r = 0; r < runCount; ++r) {
    const WarpRun& run = runs[r];
    int dy = y + run.v;
    if (unsigned(dy) >= unsigned(m_BufHeight)) continue;
    auto* dst =
        reinterpret_cast<std::uint32_t*>(m_Pixels + size_t(dy) * m_RowBytes) + firstX + run.offset;
    for (int i = run.first; i <= run.last; ++i) *dst++ = src[map[i]];
  }
}

void CFlipGL::PerformWarpNonG(CImage* image, const int* map, Point* table, Rect band) {
  Pixels s = PixelsOf(image);
  if (!s.data) return;
  int left = band.left, right = band.right;
  if (left < 0 || right < left) return;
  if (right >= 1) {
    // A band may end on column n, which the curve does not have to reach. An entry still at 0 is
    // continued from its neighbour.
    if (table[right].h < 1) table[right].h = short(table[right - 1].h + 1);
    if (table[right].v < 1) table[right].v = table[right - 1].v;
  }
  int firstX = table[left].h;
  // Columns whose destination or source lies outside either image are skipped.
  int lo = std::max(left, left - firstX);
  int hi = std::min(right, left + (m_BufWidth - 1 - firstX));
  while (lo <= hi && unsigned(map[lo]) >= unsigned(s.width)) ++lo;
  while (hi >= lo && unsigned(map[hi]) >= unsigned(s.width)) --hi;
  if (hi < lo) return;
  int top = std::max<int>(band.top, 0), bottom = std::min<int>(band.bottom, s.height);
  if (bottom <= top) return;
  // Neighbouring columns shifted by the same number of rows are copied as one
  // run per image row.
  std::vector<WarpRun> runs;
  int vMin = table[lo].v, vMax = table[lo].v;
  for (int i = lo; i <= hi; ++i) {
    int v = table[i].v;
    vMin = std::min(vMin, v);
    vMax = std::max(vMax, v);
    if (!runs.empty() && runs.back().v == v)
      runs.back().last = i;
    else
      runs.push_back(WarpRun{i, i, v, i - left});
  }
  // A table entry's v is the row on which image row 0 lands, so the painted rows run from top plus
  // the smallest shift to the last row plus the largest.
  Touch(top + vMin, firstX + (lo - left), bottom - 1 + vMax, firstX + (hi - left));
  for (int y = top; y < bottom; ++y)
    WarpNonP4Src32Dest32(s.data + size_t(y) * s.rowBytes, y, map, runs.data(), int(runs.size()),
                         firstX);
}

void CFlipGL::WarpImageNonG(CImage* image, int firstColumn, int endColumn, int n, Point* table,
                            Rect band1, Rect band2) {
  // At least two columns are needed, as the step below divides by n - 1.
  if (BufferPixelFormat != 32 || n < 2 || !image) return;
  std::vector<int> map(size_t(n) + 1);
  float x = float(firstColumn);
  // Spreads the source columns over n destination columns so that the first and last ones are hit
  // exactly. Cut-off fractions are summed, and once they reach 1 the next source column is taken.
  // Columns 0 to 7 on n = 5 give a step of 1.75 and the map 0, 1, 4, 5, 7.
  float step = float(endColumn - firstColumn - 1) / float(n - 1);
  float acc = 0;
  for (int i = 0; i < n; ++i) {
    acc += Fraction(x);
    map[size_t(i)] = int(x);
    x += step;
    if (acc >= 1) {
      map[size_t(i)] += 1;
      acc -= 1;
    }
  }
  map[size_t(n)] = map[size_t(n) - 1];
  // Bands index the table's n + 1 columns.
  auto clampBand = [n](Rect b) {
    b.right = short(std::min<int>(b.right, n));
    return b;
  };
  PerformWarpNonG(image, map.data(), table, clampBand(band1));
  // A left of -1 in band2 means that there is no second band.
  if (band2.left != -1) PerformWarpNonG(image, map.data(), table, clampBand(band2));
}

void CFlipGL::DrawFlip(CImage* image, int firstColumn, int endColumn, int overhang, int position,
                       int pages, unsigned char, Rect band1, Rect band2) {
  if (!BindTarget()) return;

  Point tip = FlipTipPosition(position);
  float D = FlipCurvDist(position);
  float H = FlipCurvHeight(position);
  // dy is how many rows the tip is lifted and dx how far it is from the spine, negative on the
  // left.
  int dy = m_Yc - tip.v;
  int dx = tip.h - m_Xc;
  int top = m_Yc - m_PageHeight - overhang;
  // The upper edge as three control points, always from left to right as GenCurveNUBS needs them.
  // The middle one lies D of the way to the tip, moved off that line by H times its length. With
  // dx = 200, dy = 40, D = 0.3 and H = 0.1 it is 56 columns from the spine and 32 rows above top;
  // dx = -200 gives the mirror image.
  Point P[3];
  int direction;
  if (dx < 1) {
    direction = 0;
    P[0] = Pt(m_Xc + dx + 1, top - dy);
    P[1] =
        Pt(m_Xc + Round(float(dy) * H + float(dx) * D), top - Round(float(dy) * D - float(dx) * H));
    P[2] = Pt(m_Xc, top);
  } else {
    direction = 1;
    P[0] = Pt(m_Xc, top);
    P[1] =
        Pt(m_Xc + Round(float(dx) * D - float(dy) * H), top - Round(float(dx) * H + float(dy) * D));
    P[2] = Pt(m_Xc + dx - 1, top - dy);
  }

  // Drawn before the page, which then covers the inner part of the sheets and shadow. The darkened
  // edges come last because they work on the page's pixels.
  DrawThicknessAndShadow(pages, overhang, P, direction);

  int n = std::abs(dx);
  ScanTable t(n);
  GenCurveNUBS(t.table.data(), t.weights.data(), kTipKnots, 6, P, 3, 10, t.Capacity());
  if (n > 1) (this->*m_WarpRoutine)(image, firstColumn, endColumn, n, t.table.data(), band1, band2);

  (this->*m_CurveRoutine)(kTipKnots, 6, P, 3, 10, 100);
  // The same curve at the lower edge, drawn with base 0 and so darker than the upper one. An
  // overhang counts twice, once above and once below the page.
  for (Point& p : P) p.v = short(p.v + m_PageHeight + 2 * overhang);
  (this->*m_CurveRoutine)(kTipKnots, 6, P, 3, 10, 0);

  m_ForeColor = PageOutlineClr;
  MoveTo(tip.h, m_Yc - dy + overhang);
  PenLineTo(tip.h, top - dy);
  m_ForeColor = rgbBlack;
  MarkDirty(m_CurrentBuffer);
}

// ---------------------------------------------------------------- the book

void CFlipGL::DrawBookPages(PageParameters* left, PageParameters* right) {
  if (!m_CurrentBuffer) return;
  // The kept copies belong to the pages about to be replaced; KeepSharpPage fills the two slots
  // again below.
  if (m_CurrentBuffer == m_BackBuffer0) ForgetSharpPages();
  auto draw = [this](PageParameters* page, bool isLeft) {
    if (!page || !page->drawFlag) return;
    int ov = page->coverOverhang;
    bool cover = page->coverFlag && ov > 0;
    // A right page leaves the spine column free for the outline unless it is half of a centerfold,
    // whose halves must meet. With m_Xc = 500, m_Yc = 460, pages of 400 by 400 and an overhang of
    // 5, the left page covers columns 95 to 500 and rows 55 to 465.
    int x = isLeft ? m_Xc - m_PageWidth - ov : (page->centerfold ? m_Xc : m_Xc + 1);
    int y = m_Yc - m_PageHeight - ov;
    Rect dest{short(y), short(x), short(y + m_PageHeight + 2 * ov), short(x + m_PageWidth + ov)};
    const auto sameSize = [&dest](const Rect& b) {
      return b.right - b.left == dest.right - dest.left &&
             b.bottom - b.top == dest.bottom - dest.top;
    };
    if (CImage* own = page->ownImage) {
      Rect b = BoundsOf(own);
      if (sameSize(b))
        CopyArea(own, m_CurrentBuffer, 0, 0, b.bottom - b.top, b.right - b.left, dest.top,
                 dest.left);
      else
        own->CopyImage(m_CurrentBuffer->GetMacGWorld(), dest);
    } else if (CPageImage* image = page->pageImage) {
      // The static book: the page image itself, or its page's half of a
      // centerfold spread, held by the record and locked against its loader.
      const Rect part = ShownPart(page);
      const Rect whole = BoundsOf(image);
      CCanvas* canvas = image->Canvas();
      if (canvas) canvas->Lock();
      // A page image at a device scale is reduced into the buffer (which
      // the turns work on) and keeps its own pixels for the screen.
      const bool scaled = image->GetScale() != 1;
      if (sameSize(part) && !scaled)
        CopyArea(image, m_CurrentBuffer, part.top, part.left, part.bottom, part.right, dest.top,
                 dest.left);
      else if (part.left == whole.left && part.right == whole.right)
        image->CopyImage(m_CurrentBuffer->GetMacGWorld(), dest);
      else
        image->CopyPart(m_CurrentBuffer->GetMacGWorld(), part, dest);
      // Has to follow the copy above and precede the outline: the record must show the page alone,
      // so that anything drawn on it later is seen as different.
      if (scaled) KeepSharpPage(image, part, dest);
      if (canvas) canvas->Unlock();
    }
    if (isLeft)
      DrawPageOutline(m_Xc, x - 1, y - 1, y + m_PageHeight + 2 * ov, page->centerfold, cover);
    else
      DrawPageOutline(m_Xc, m_Xc + m_PageWidth + ov + 1, y - 1, y + m_PageHeight + 2 * ov,
                      page->centerfold, cover);
  };
  draw(left, true);
  draw(right, false);
}

void CFlipGL::DrawPageOutline(int x1, int x2, int yTop, int yBottom, unsigned char centerfold,
                              unsigned char cover) {
  if (!BindTarget()) return;
  // x1 is the spine and x2 the outer edge, on either side. The pen runs along the top, down the
  // outer edge and back along the bottom; the line at the spine closes it except in a centerfold,
  // whose picture continues there.
  m_ForeColor = cover ? InsideCoverClr : Grey(0xA0FF);
  MoveTo(x1, yTop);
  PenLineTo(x2, yTop);
  if (!cover) m_ForeColor = PageOutlineClr;
  PenLineTo(x2, yBottom);
  PenLineTo(x1, yBottom);
  if (!centerfold) {
    m_ForeColor = Grey(0x7DFF);
    PenLineTo(x1, yTop);
  }
  m_ForeColor = rgbBlack;
  MarkDirty(m_CurrentBuffer);
}

// ---------------------------------------------------------------- page-stack edges

int CFlipGL::CalcCurveAmt(int sheet, unsigned char closed, int thickness, float slant) {
  // Gives the sideways shift of a sheet in the stack, in columns. It also guards the divisions by
  // thickness below.
  if (thickness <= 0) return 0;
  if (!closed) {
    float t = float(sheet) / float(thickness);
    // Open book: the shift grows quickly at first and then levels off, reaching slant * thickness
    // at the last sheet. With thickness 10 and slant 0.5 sheet 5 moves 3 columns and sheet 10
    // moves 5.
    return Round(slant * (1.5f * t - 0.5f * t * t) * float(thickness));
  }
  if (thickness == 1) return Round(float(sheet) * slant);
  const double pi = 3.1415926536;
  // Closed book: a bulge of up to 5 columns is taken off the slanted line. With thickness 10 and
  // slant 1 sheet 5 stays at 0, while sheet 10 has moved 10.
  return Round(std::min(thickness, 5) * std::sin(-pi * sheet / thickness) + sheet * slant);
}

void CFlipGL::DrawOverlay(int N, float slant, int ov, int inner, int outer, int, int bottom,
                          ESide side, unsigned char closed) {
  if (N <= 0 || !BindTarget()) return;
  bottom += m_Overshoot;
  bool left = side == eLeftSide;
  int step = left ? -1 : 1;
  // Marks where a sheet's lower edge ends towards the spine: overhang colour, then shadow, with
  // one outline pixel between them.
  auto innerMarks = [this, ov](int x, int yb, RGBColor first) {
    m_ForeColor = first;
    MoveTo(x, yb);
    PenLineTo(x, yb + ov + 1);
    m_ForeColor = BookShadowClr;
    PenLineTo(x, yb + ov + 3);
    SetPixel(x, yb + ov + 1, PageOutlineClr);
  };
  // From the deepest sheet to the top one, so that nearer sheets cover those behind. Sheet k lies
  // k rows lower and c columns further out.
  for (int k = N; k >= 0; --k) {
    int c = CalcCurveAmt(k, closed, N, slant);
    int xa, xb;
    if (left) {
      xa = outer - c;
      // The lower line is a page width long but stops at the spine side's limit, inner.
      xb = std::min(xa + m_PageWidth, inner);
    } else {
      xa = outer + c;
      xb = std::max(xa - m_PageWidth, inner);
    }
    int yb = bottom + k, yt = yb - m_PageHeight;
    m_ForeColor = (k % 2) ? ThicknessSideClrA : ThicknessSideClrB;
    MoveTo(xa, yt);
    PenLineTo(xa, yb);
    m_ForeColor = (k % 2) ? ThicknessBotClrA : ThicknessBotClrB;
    PenLineTo(xb, yb);
    innerMarks(xb, yb, k == N - 1 ? InsideCoverClr : CoverOverhangClr);
    SetPixel(xb, yb, PageOutlineClr);
    if (k > 0) {
      // When neighbouring sheets are more than one column apart, the columns between them are
      // filled: c = 6 and next = 3 fill 5 and 4.
      int next = CalcCurveAmt(k - 1, closed, N, slant);
      for (int j = c - 1; j >= next + 1; --j) {
        m_ForeColor = Grey(0xE0FF);
        MoveTo(outer + step * j, yt);
        PenLineTo(outer + step * j, yb);
        int x = xb - step * c + step * j;
        innerMarks(x, yb, CoverOverhangClr);
        SetPixel(x, yb, PageOutlineClr);
      }
    }
  }
  innerMarks(inner, bottom, InsideCoverClr);
  m_ForeColor = rgbBlack;
  MarkDirty(m_CurrentBuffer);
}

void CFlipGL::DrawLeftCoverOverhang(int leftT, int rightT, float slant, int ov, int xi, int xo,
                                    int top, int bottom) {
  if (!BindTarget()) return;
  top += m_Overshoot;
  bottom += m_Overshoot;
  // The cover lies under the whole stack: A rows lower and s columns further out. A stack of 5
  // with slant 0.5 gives A = 4 and s = 2.
  int A = leftT - 1, s = Round(float(A) * slant);
  if (ov > 0) {
    // The part of the cover showing beyond the pages: a strip at the outer side, one above and one
    // below.
    PaintRect(top + A, xo - s - ov, bottom + A + 1, xo - s, CoverOverhangClr);
    PaintRect(top + A - ov, xo - s - ov, top + A, xi - s + 1, CoverOverhangClr);
    PaintRect(bottom + A + 1, xo - s - ov, bottom + A + ov + 1, xi - s + 1, CoverOverhangClr);
  }
  m_ForeColor = PageOutlineClr;
  MoveTo(xo - s - ov - 1, top + A - ov - 1);
  PenLineTo(xo - s - ov - 1, bottom + A + ov + 1);
  PenLineTo(xi - s, bottom + A + ov + 1);
  // The shadow lies just outside the outline, two columns at the side and two rows below, and so
  // must not overlap the line drawn before it.
  PaintRect(top + A - ov, xo - s - ov - 3, bottom + A + ov + 3, xo - s - ov - 1, BookShadowClr);
  PaintRect(bottom + A + ov + 2, xo - s - ov - 2, bottom + A + ov + 4, xi - s, BookShadowClr);
  if (ov > 0) {
    // Diagonals at the two outer corners, from the pages' corner to the cover's.
    m_ForeColor = InsideCoverClr;
    MoveTo(xo - s, top + A);
    PenLineTo(xo - s - ov, top + A - ov);
    MoveTo(xo - s, bottom + A);
    PenLineTo(xo - s - ov, bottom + A + ov);
  }
  if (rightT > 1) {
    m_ForeColor = CoverShadowClr;
    // A small triangle beside the spine above the pages, each line starting one row lower than the
    // one before. It is drawn when the other side has a stack as well.
    for (int i = 0; i <= ov; ++i) {
      MoveTo(xi - s + i, top + A - ov + i - 1);
      PenLineTo(xi - s + i, top + A);
    }
  }
  m_ForeColor = rgbBlack;
  MarkDirty(m_CurrentBuffer);
}

void CFlipGL::DrawRightCoverOverhang(int leftT, int rightT, float slant, int ov, int xi, int xo,
                                     int top, int bottom) {
  if (!BindTarget()) return;
  top += m_Overshoot;
  bottom += m_Overshoot;
  // The left cover's counterpart with columns counted outward to the right. It is not an exact
  // mirror: its three overhang fills begin one row higher, so a change on one side cannot simply
  // be copied to the other.
  int B = rightT - 1, s = Round(float(B) * slant);
  if (ov > 0) {
    PaintRect(top + B - 1, xo + s, bottom + B + 1, xo + s + ov + 1, CoverOverhangClr);
    PaintRect(top + B - ov - 1, xi + s - 1, top + B, xo + s + ov + 1, CoverOverhangClr);
    PaintRect(bottom + B, xi + s - 1, bottom + B + ov + 1, xo + s + ov + 1, CoverOverhangClr);
  }
  m_ForeColor = PageOutlineClr;
  MoveTo(xo + s + ov + 1, top + B - ov - 1);
  PenLineTo(xo + s + ov + 1, bottom + B + ov + 1);
  PenLineTo(xi + s, bottom + B + ov + 1);
  PaintRect(top + B - ov, xo + s + ov + 2, bottom + B + ov + 3, xo + s + ov + 4, BookShadowClr);
  PaintRect(bottom + B + ov + 2, xi + s + 1, bottom + B + ov + 4, xo + s + ov + 3, BookShadowClr);
  if (ov > 0) {
    m_ForeColor = InsideCoverClr;
    MoveTo(xo + s, top + B);
    PenLineTo(xo + s + ov, top + B - ov);
    MoveTo(xo + s, bottom + B);
    PenLineTo(xo + s + ov, bottom + B + ov);
  }
  if (leftT > 1) {
    m_ForeColor = CoverShadowClr;
    for (int i = 0; i <= ov; ++i) {
      MoveTo(xi + s - i, top + B - ov + i - 1);
      PenLineTo(xi + s - i, top + B);
    }
  }
  m_ForeColor = rgbBlack;
  MarkDirty(m_CurrentBuffer);
}

void CFlipGL::DrawLeftCoverOverhangShadow(int leftT, float slant, int ov, int xi, int xo, int top,
                                          int bottom) {
  if (!BindTarget()) return;
  // Draws just the upper line and the strip beside the cover, at the same places as
  // DrawLeftCoverOverhang would. bottom is still in view rows, hence the overshoot added in the
  // call below.
  top += m_Overshoot;
  int A = leftT - 1, s = Round(float(A) * slant);
  m_ForeColor = CoverShadowClr;
  MoveTo(xi - s, top + A - ov - 1);
  PenLineTo(xo - s - ov - 1, top + A - ov - 1);
  PaintRect(top + A - ov, xo - s - ov - 3, bottom + m_Overshoot + A + ov + 3, xo - s - ov - 1,
            BookShadowClr);
  m_ForeColor = rgbBlack;
  MarkDirty(m_CurrentBuffer);
}

void CFlipGL::DrawRightCoverOverhangShadow(int rightT, float slant, int ov, int xi, int xo, int top,
                                           int bottom) {
  if (!BindTarget()) return;
  // The same for the right side: here too bottom gets its overshoot only in the PaintRect call,
  // while top is shifted at once.
  top += m_Overshoot;
  int B = rightT - 1, s = Round(float(B) * slant);
  m_ForeColor = CoverShadowClr;
  MoveTo(xi + s, top + B - ov - 1);
  PenLineTo(xo + s + ov + 1, top + B - ov - 1);
  PaintRect(top + B - ov, xo + s + ov + 2, bottom + m_Overshoot + B + ov + 3, xo + s + ov + 4,
            BookShadowClr);
  m_ForeColor = rgbBlack;
  MarkDirty(m_CurrentBuffer);
}
