// CFrameImage: the frame painter of a picture on a markup page. Paints a
// bevelled three-colour ring and colour gradients around a rectangle, with
// square or round corners, and converts the style and corner names of the
// markup to numbers and back.
#pragma once
#include <memory>
#include <vector>

#include "platform/GraphicsTypes.h"
#include "viewer/core/FAString.h"
#include "viewer/core/ObList.h"

class CCanvas;
class CImageItem;
typedef struct _cairo cairo_t;

enum EFrameStyle {
  kFrameNone = 0,
  kFrameGradient = 1,
  kFrameFlat = 2,
  kFrameGradientToFlat = 3,
  kFrameFlatToGradient = 4,
  kFrameInnerGradient = 5,
  kFrameOuterGradient = 6
};

enum EFrameCorner { kCornerNone = 0, kCornerSquare = 1, kCornerRound = 2 };

// An area made of rectangles and rounded rectangles (oval size 0 for a plain
// one); a point lies in it when it lies in an odd number of its shapes.
struct FrameRegion {
  struct Shape {
    Rect rect;
    int oval;
  };
  std::vector<Shape> shapes;
  bool IsEmpty() const;
  // Adds the shapes as a path (fill it with the even-odd rule).
  void AddPath(cairo_t* cr, double dx, double dy) const;
};
using FrameRgnHandle = std::unique_ptr<FrameRegion>;

class CFrameImage : public CObject {
 public:
  CFrameImage();
  ~CFrameImage() override;

  // Names as the markup writes them; white space around a name is ignored,
  // case counts. Unknown names give 0.
  static int StyleStrToInt(CFAString name);
  static int CornerStrToInt(CFAString name);
  static CFAString IntToFrmStyleStr(int style);
  static CFAString IntToFrmCornerStr(int corner);
  static EFrameStyle IntToFrmstyle(int style);
  static int FrmstyleToInt(EFrameStyle style);
  static EFrameCorner IntToFrmcorner(int corner);
  static int FrmcornerToInt(EFrameCorner corner);

  void setFrameColor(RGBColor c) { m_FrameColor = c; }
  void setShadowColor(RGBColor c) { m_ShadowColor = c; }
  void setColor_High(RGBColor c) { m_ColorHigh = c; }
  void setColor_Low(RGBColor c) { m_ColorLow = c; }
  void setFrameStyle(EFrameStyle style) { m_FrameStyle = style; }
  void setFrameCorner(EFrameCorner corner) { m_FrameCorner = corner; }
  void setActualSize(bool on) { m_ActualSize = on; }
  // Width clamped to 4..240; the radius then kept below four times it.
  void setFrameWidth(int w);
  // Radius clamped to 0..90 and kept below four times the width.
  void setCornerRadius(int r);
  void setPicture(CImageItem* item) {
    if (!m_Picture) m_Picture = item;
  }
  void setWidth(int w) { m_BoxWidth = w; }
  void setHeight(int h) { m_BoxHeight = h; }
  Rect getPicRect() const { return m_PicRect; }
  void setPicRect(Rect r) { m_PicRect = r; }
  void DrawPicture(CCanvas*, int, int) {}

  int getFrameWidth() const { return m_FrameWidth; }
  int getCornerRadius() const { return m_CornerRadius; }
  int getFrameStyle() const { return m_FrameStyle; }
  int getFrameCorner() const { return m_FrameCorner; }
  int getBoxWidth() const { return m_BoxWidth; }
  int getBoxHeight() const { return m_BoxHeight; }
  // The outer box of the last paint (top, left, bottom, right).
  Rect getOuterBox() const;
  const FrameRegion* getOuterRgn() const { return m_OuterRgn.get(); }
  const FrameRegion* getFrameRgn() const { return m_FrameRgn.get(); }

  // Paints the frame around rect (inside false: outside it, grown by the
  // width; inside true: within it).
  void PaintFrame(CCanvas* canvas, Rect rect, bool inside);
  // The rings of the gradients, at the radius given; they paint into the
  // canvas of the running PaintFrame.
  void GradientOuter(int radius);
  void GradientInner(int radius);
  // Places a width x height picture inside the frame box.
  void CalculatePicRect(int width, int height);

 private:
  // The colour of ring j of n between the shadow and the frame colour.
  RGBColor GradientColour(int j, int n) const;
  void FrameRing(Rect r, int oval, int pen, RGBColor colour);

  CImageItem* m_Picture = nullptr;
  RGBColor m_ColorHigh{0xE800, 0xE800, 0xE000};
  RGBColor m_ColorLow{0xA200, 0x8D00, 0x6800};
  RGBColor m_FrameColor{0x0F00, 0, 0};
  int m_FrameCorner = kCornerRound;
  int m_FrameStyle = kFrameGradient;
  int m_FrameWidth = 8;
  int m_CornerRadius = 10;
  RGBColor m_ShadowColor{0x8000, 0x8000, 0x8000};
  FrameRgnHandle m_OuterRgn, m_FrameRgn;
  bool m_ActualSize = false;
  int m_BoxHeight = 72, m_BoxWidth = 70;
  Rect m_PicRect{};
  int m_OuterLeft = 0, m_OuterRight = 0, m_OuterTop = 0, m_OuterBottom = 0;
  // The cairo context PaintFrame draws into while it runs.
  cairo_t* m_Cairo = nullptr;
};
