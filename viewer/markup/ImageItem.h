// CImageItem: a picture on a markup page. Loads its picture from a local
// path or a URL (the bundle's error picture for a missing local file), keeps
// an optional colour key, its effect widths and frame record, and draws the
// picture stretched to its rectangle, through the colour-key mask when set.
#pragma once
#include <memory>

#include "viewer/core/Image.h"
#include "viewer/markup/FrameImage.h"
#include "viewer/markup/Item.h"

// The frame record of a picture tag, as read from the markup: style and
// corner numbers, width, radius and four colour texts of at most 14 bytes.
struct _EImgFrame {
  int frmStyle;
  int frmCorner;
  int frmWidth;
  int frmRadius;
  char frmColor[15];
  char shwColor[15];
  char topsColor[15];
  char bottomsColor[15];
};

// All zero: no frame.
extern const _EImgFrame OriginFrame;

class CImageItem : public CItem {
 public:
  CImageItem(CFAString url, RGBColor& transparentColor, _EImgFrame& frame, bool threeD, bool shadow,
             Rect& bound, bool transparent, CFAString link, CView* parent);
  // An item over a copy of an existing picture, without frame or effects.
  CImageItem(Rect& bound, CImage& image, CView* parent);
  ~CImageItem() override;

  Rect getCurrentBound() override;
  void setCurrentBound(Rect r, int viewWidth, int viewHeight, int pageWidth,
                       int pageHeight) override;
  void GetResizObjPos(int& x, int& y) override;
  void Draw(CCanvas* canvas, Point point, CGRect frame, unsigned char useOriginal) override;
  void HandleObjResize(int viewWidth, int viewHeight, int pageWidth, int pageHeight) override;
  void HandleObjOrgPos(int viewWidth, int viewHeight, int pageWidth, int pageHeight) override;
  // m_Bound scaled and moved by point; the colour key is not applied.
  virtual void Print(CCanvas* canvas, Point point, double scale);

  // Loads m_ImgURL into the picture; nothing without a URL or a parent.
  void Load();
  void setImgURL(CFAString url);
  void setImage(CImage* image);
  CFAString getImgURL() const { return m_ImgURL; }
  CImage& getImage() { return m_Image; }
  void setTransparentColor(RGBColor& colour) { m_TransparentColor = colour; }
  RGBColor getTransparentColor() const { return m_TransparentColor; }
  void setRotateDegree(int degrees) { m_RotateDegree = degrees; }
  int getRotateDegree() const { return m_RotateDegree; }

  void setShadowProperty(bool on);
  void set3DEffectProperty(bool on);
  void setShadowWidth(int w);
  void set3DEffectWidth(int w);
  int getShadowWidth() const { return m_ShadowWidth; }
  int get3DEffectWidth() const { return m_3DEffectWidth; }
  bool getShadow() const { return m_Shadow; }
  bool get3DEffect() const { return m_3DEffect; }
  bool hasFrame() const { return m_HasFrame; }
  int getFrameWidth() const { return m_FrameWidth; }
  const _EImgFrame& getFrameData() const { return m_FrameData; }
  CFrameImage& getFrame() { return m_Frame; }
  // The shadow or 3-D composite of the last effect draw; null before one.
  const CImage* getEffectImage() const { return m_EffectImage.get(); }

  // The frame fields and the frame painter from the stored frame record.
  void DeployFrameData();
  // Draws the picture with its drop shadow (right and below, sw wide) into
  // dest grown by the shadow width. The composite, with the background it
  // fell on, is made once per drawn size and kept.
  void ShadowEffect(CCanvas* canvas, Rect source, Rect dest);
  // Draws the picture with darkened bottom and right and lightened top and
  // left edges into dest; the composite is kept like the shadow's.
  void Apply3dEffect(CCanvas* canvas, Rect source, Rect dest);
  // Fits the framed item into its resize area and sets up the frame box.
  void CountFramePosition();
  void GetAdjustPosition(int& x, int& y, int& width, int& height);

  // Places the item in the parent view's frame: centred (shrunk to fit when
  // larger) with centre, else fitted into width x height at its top-left.
  void FitImage(int imageWidth, int imageHeight, int width, int height, bool centre);

  // How pictures are read: CImage::Load unless replaced (the fuzz entry and
  // the benchmark read no pictures). Null restores the default.
  using PictureLoader = bool (*)(CImage& image, PPx::CFString& location, bool* cancel,
                                 const lt::gfx::PictureFit& fit);
  static void SetPictureLoader(PictureLoader loader);

 private:
  void BindWindow();
  // The size the picture is decoded at: the item's drawn size, within what
  // the page's pictures may still take.
  lt::gfx::PictureFit ShownFit() const;
  GrafPtr MaskPort();
  // What a decorated picture was made for.
  struct DecorationKey {
    int width, height, shadow, threeD, style, corner, frameWidth, radius;
    RGBColor colours[4];
    bool operator==(const DecorationKey& o) const {
      return width == o.width && height == o.height && shadow == o.shadow && threeD == o.threeD &&
             style == o.style && corner == o.corner && frameWidth == o.frameWidth &&
             radius == o.radius && colours[0] == o.colours[0] && colours[1] == o.colours[1] &&
             colours[2] == o.colours[2] && colours[3] == o.colours[3];
    }
  };
  DecorationKey MakeDecorationKey(const Rect& destination) const;
  // Where the decorated picture drawn at destination lies.
  Rect DecoratedArea(const Rect& destination) const;
  // The effect (or the plain picture) and the frame, drawn afresh.
  void DrawDecorations(CCanvas* canvas, Rect source, Rect destination);
  void PaintFrameAround(CCanvas* canvas, Rect destination);
  void ApplyFrameSettings();

  CFAString m_ImgURL;
  RGBColor m_TransparentColor{};
  CImage m_Image;
  bool m_3DEffect = false;
  bool m_Shadow = false;
  int m_CornerRadius = 0;
  int m_FrameWidth = 0;
  int m_FrameStyle = 0;
  int m_FrameCorner = 0;
  RGBColor m_FrameColor{}, m_ShadowColor{}, m_ColorHigh{}, m_ColorLow{};
  bool m_HasFrame = false;
  int m_FrameWidthAsRead = 0;
  int m_3DEffectWidth = 0;
  int m_ShadowWidth = 0;
  _EImgFrame m_FrameData{};
  int m_RotateDegree = 0;
  // False for an item with no picture source (a source a remote page may
  // not use): it draws nothing.
  bool m_HasPicture = false;
  // The colour-key mask, made on the first masked draw.
  std::unique_ptr<CImage> m_Mask;
  CFrameImage m_Frame;
  std::unique_ptr<CImage> m_EffectImage;
  // The destination size the composite was made for.
  int m_EffectWidth = 0, m_EffectHeight = 0;
  // The picture with its effect and frame over their background, and what
  // it was made for.
  std::unique_ptr<CImage> m_Decorated;
  DecorationKey m_DecorationKey{};
};
