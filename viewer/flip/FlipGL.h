// CFlipGL: the software renderer of the open book and of the page curl. It
// lays the book out, evaluates the turn curves, draws the static pages, the
// turning pages, their shadows and the page-stack edges into two back buffers
// with its own 32-bit pixel routines, and copies finished pictures to the view.
#pragma once
#include <glib.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "platform/Port.h"
#include "viewer/core/ObList.h"
#include "viewer/flip/FlipView.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/pages/PageParameters.h"

class CCanvas;
class CImage;

// One curve evaluation: x then y.
struct T2DPoint {
  double x = 0;
  double y = 0;
};

// What the renderer asks of the flip animator: out[0] and out[1] bound the
// positions of all running flips, out[2] is the one closest to mid-turn.
class IFlipExtent {
 public:
  virtual ~IFlipExtent() = default;
  virtual void GetThreePosition(int* out) = 0;
};

// Pixel depth the page buffers are drawn at (32 on every screen here).
extern int FlipBitmapBits;

// The renderer's colours (grey, 16-bit components).
extern RGBColor BookShadowClr;
extern RGBColor CoverShadowClr;
extern RGBColor PageOutlineClr;
extern RGBColor InsideCoverClr;
extern RGBColor ThicknessBotClrB;
extern RGBColor ThicknessBotClrA;
extern RGBColor ThicknessSideClrB;
extern RGBColor ThicknessSideClrA;
extern RGBColor CoverOverhangClr;
extern const RGBColor rgbWhite;
extern const RGBColor rgbDkGray;
extern const RGBColor rgbBlack;

class CFlipGL : public CObject {
 public:
  // view: the book view that owns the renderer; animator: the flip animator
  // (an IFlipExtent), or null.
  CFlipGL(IFlipView* view, CObject* animator);
  ~CFlipGL() override;
  CFlipGL(const CFlipGL&) = delete;
  CFlipGL& operator=(const CFlipGL&) = delete;

  // Geometry (Xc and Yc in view coordinates; the stored Yc adds the overshoot).
  void ChangeSize(int width, int height, int Xc, int Yc, int pageWidth, int pageHeight,
                  int minimumOvershoot, int coverOverhang = 0, Rect spreadRect = {});
  int GetXc() const { return m_Xc; }
  int GetYc() const { return m_Yc; }
  int GetPageWidth() const { return m_PageWidth; }
  int GetPageHeight() const { return m_PageHeight; }
  int getOvershootSize() const { return m_Overshoot; }
  int GetRange() const { return m_Range; }

  // Turn curves of a flip position 0 .. range.
  Point FlipTipPosition(int position);
  float FlipCurvDist(int position);
  float FlipCurvHeight(int position);

  // Non-uniform quadratic B-splines.
  static void NURBSbasis(float t, int knotCount, float* knots, int order, float* basis);
  void CalcNUBSat(int position, float* knots, int knotCount, Point* controlPoints, int order,
                  T2DPoint* result);
  // One entry per pixel column of the curve: the lowest point and a weight
  // 0 .. 8 four times per column. table holds capacity zeroed entries (at
  // least the column span + 20); weights 8 bytes per entry + 160.
  static void GenCurveNUBS(Point* table, short* weights, float* knots, int knotCount,
                           Point* controlPoints, int order, int steps, int capacity);
  // The 16-byte aligned start of the weight rows inside a weight buffer.
  static short* AlignedWeights(short* buffer);

  // Back buffers.
  void LockBackBuffer(int index);
  void ReleaseBackBuffer();
  void BeginDrawing();
  void EndDrawing();
  CImage* getCurrentBuffer() const { return m_CurrentBuffer; }
  // Draws over the still book within area (a search mark, or the clean page
  // put back): draw(cr) paints in back-buffer units, into the current buffer
  // and again over the screen's pixels kept for the shown pages, so what lies
  // under a mark stays as sharp as the rest of its page.
  void DrawOverBook(const Rect& area, const std::function<void(cairo_t*)>& draw);
  GrafPtr getCurrCanvas() const;
  // The second buffer serves turns only: it takes its size and white fill
  // when first asked for, or in an idle moment once the start-up hold is
  // over, so that the first picture does not wait for it.
  CImage* getBackBuffer(int index);
  // Whether the second buffer has the size and fill of the last layout.
  bool SecondBufferReady() const { return !m_Buffer1Stale; }
  CImage* getBandImage() const { return m_BandImage; }
  // The book's background scaled to the view. Like the second buffer it is
  // made when first asked for or when idle after the start-up hold; until
  // then Clear scales the background straight into the back buffer.
  CImage* getBackgroundImage();
  bool BackgroundReady() const { return !m_BackgroundStale; }
  Rect getDirtyRect() const { return m_DirtyRect; }

  void Clear();
  void ClearFromOtherBackBuffer();
  Rect GetNewPaintRect();
  void Display();
  void DisplayMostRecent(CCanvas* canvas, Point offset);
  void DrawBlank(int width, int height);
  void setBackground(PPx::CFString path, RGBColor colour);
  void EnableFlipCanvas(Point topLeft);
  void DisableFlipCanvas();
  bool FlipCanvasEnabled() const { return m_CurrentCanvas != m_ViewCanvas; }
  bool OutSide();

  // Drawing into the current back buffer (back-buffer coordinates).
  void DrawFlip(CImage* image, int firstColumn, int endColumn, int overhang, int position,
                int pages, unsigned char flag, Rect band1, Rect band2);
  void DrawBookPages(PageParameters* left, PageParameters* right);
  void DrawPageOutline(int x1, int x2, int yTop, int yBottom, unsigned char centerfold,
                       unsigned char cover);
  void DrawLine(int x1, int y1, int x2, int y2, RGBColor colour);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);

  // Page-stack edges (view coordinates; the overshoot is added to every y).
  void DrawLeftCoverOverhang(int leftThickness, int rightThickness, float slant, int coverOverhang,
                             int inner, int outer, int top, int bottom);
  void DrawRightCoverOverhang(int leftThickness, int rightThickness, float slant, int coverOverhang,
                              int inner, int outer, int top, int bottom);
  void DrawLeftCoverOverhangShadow(int leftThickness, float slant, int coverOverhang, int inner,
                                   int outer, int top, int bottom);
  void DrawRightCoverOverhangShadow(int rightThickness, float slant, int coverOverhang, int inner,
                                    int outer, int top, int bottom);
  void DrawOverlay(int thickness, float slant, int coverOverhang, int inner, int outer, int top,
                   int bottom, ESide side, unsigned char closed);
  static int CalcCurveAmt(int sheet, unsigned char closed, int thickness, float slant);

 private:
  using CurveRoutine = void (CFlipGL::*)(float* knots, int knotCount, Point* controlPoints,
                                         int order, int steps, int base);
  using ShadowRoutine = void (CFlipGL::*)(unsigned char* firstRow, int pageWidth, int pageHeight,
                                          int offset, int direction, int n, Point* table,
                                          short* weights);
  using WarpRoutine = void (CFlipGL::*)(CImage* image, int firstColumn, int endColumn, int n,
                                        Point* table, Rect band1, Rect band2);

  void DrawThicknessAndShadow(int pages, int overhang, Point* P, int direction);
  void DrawFlipShadow(int direction, int n, int offset, Point* table, short* weights);
  void DrawFlipShadow32Bit(unsigned char* firstRow, int pageWidth, int pageHeight, int offset,
                           int direction, int n, Point* table, short* weights);
  void DrawNUBSAntialiased32bit(float* knots, int knotCount, Point* controlPoints, int order,
                                int steps, int base);
  void ChangeIntensityInDrawNUBSAntialiased32bit(int x, int y, int a);
  void WarpImageNonG(CImage* image, int firstColumn, int endColumn, int n, Point* table, Rect band1,
                     Rect band2);
  void PerformWarpNonG(CImage* image, const int* map, Point* table, Rect band);
  // Table columns first .. last, all shifted down by v rows, written from
  // offset columns right of the band's first destination column.
  struct WarpRun {
    int first, last, v, offset;
  };
  void WarpNonP4Src32Dest32(const unsigned char* srcRow, int y, const int* map, const WarpRun* runs,
                            int runCount, int firstX);

  // Pixel helpers on the current back buffer; BindTarget takes its pixels
  // and answers false when no back buffer is current.
  bool BindTarget();
  // Grows the painted extent by rows top .. bottom and columns left .. right.
  void Touch(int top, int left, int bottom, int right);
  void PaintRect(int top, int left, int bottom, int right, RGBColor colour);
  // A line from the pen in the foreground colour; the pixels must be bound.
  void PenLineTo(int x, int y);
  void SetPixel(int x, int y, RGBColor colour);
  void Plot(int x, int y, std::uint32_t word);
  void Darken(int x, int y, int a);
  // Copies the union of rectangles (top, left, bottom, right, ...) from other
  // into the current back buffer.
  void RestoreRows(CImage* other, std::initializer_list<int> edges);
  void CopyToCanvas(CCanvas* canvas, const Rect& source, const Rect& destination);
  // A page image drawn at a device scale keeps its own pixels for a port at
  // that scale: the part shown at dest (back-buffer units) and what the copy
  // into the back buffer left there. Forgotten when the book is drawn anew.
  void KeepSharpPage(CImage* image, const Rect& part, const Rect& dest);
  void ForgetSharpPages() { m_SharpCount = 0; }
  // Over a copy of source (back-buffer units) to port at destination: every
  // pixel of a kept page that still holds what its copy left there is
  // replaced by that page's own scale x scale pixels.
  void PaintSharpPages(GrafPtr port, const Rect& source, const Rect& destination);
  void PaintWhite(CImage* image);
  void PrepareSecondBuffer();
  void PrepareBackground();
  // Draws the background as its prepared image would be copied, rows top
  // onward of image.
  void DrawBackgroundAt(CImage* image, int top);
  void ScheduleIdleLayout();
  static gboolean OnIdleLayout(gpointer self);

  struct SharpPage {
    Rect dest{};
    std::unique_ptr<CImage> pixels;  // the page part at its scale, at the shown size
    std::unique_ptr<CImage> left;    // what the copy into the back buffer left
  };
  SharpPage m_Sharp[2];
  int m_SharpCount = 0;

  IFlipView* m_View = nullptr;
  IFlipExtent* m_Animator = nullptr;
  CCanvas* m_CurrentCanvas = nullptr;
  CCanvas* m_ViewCanvas = nullptr;
  int m_Xc = 0;
  int m_Yc = 0;
  int m_PageWidth = 0;
  int m_PageHeight = 0;
  int m_Overshoot = 0;
  CImage* m_BandImage = nullptr;
  CImage* m_BackgroundImage = nullptr;
  CImage* m_BackgroundSource = nullptr;
  // The view's size for the background image, not yet applied while stale.
  Rect m_BackgroundBounds{0, 0, 10, 10};
  bool m_BackgroundStale = false;
  CImage* m_BackBuffer0 = nullptr;
  CImage* m_BackBuffer1 = nullptr;
  CImage* m_CurrentBuffer = nullptr;
  // The second buffer's bounds from the last layout, not yet applied while
  // stale; the idle source and the hold's task that apply them and the
  // background's.
  Rect m_Buffer1Bounds{};
  bool m_Buffer1Stale = false;
  bool m_IdleLayoutScheduled = false;
  guint m_IdleLayout = 0;
  // Expires with this renderer: a task left waiting for the hold finds it gone.
  std::shared_ptr<CFlipGL*> m_Self = std::make_shared<CFlipGL*>(this);
  int m_Range = 0;
  int m_BytesPerPixel = 4;
  CurveRoutine m_CurveRoutine = nullptr;
  ShadowRoutine m_ShadowRoutine = nullptr;
  WarpRoutine m_WarpRoutine = nullptr;
  Rect m_DirtyRect{};
  // Bounds of everything drawn into the current back buffer since the last
  // restore (inclusive; empty when left > right).
  int m_PaintTop = 0, m_PaintLeft = 0, m_PaintBottom = -1, m_PaintRight = -1;

  // Pen and foreground of the QuickDraw-style lines.
  Point m_Pen{};
  RGBColor m_ForeColor{};
  // Pixels of the current back buffer while drawing.
  unsigned char* m_Pixels = nullptr;
  int m_RowBytes = 0;
  int m_BufWidth = 0;
  int m_BufHeight = 0;
  GrafPtr m_SavedPort = nullptr;
  bool m_Drawing = false;
};
