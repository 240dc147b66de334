// The widget of an image page: loads the page's picture on the loading thread
// and draws it centred on the page, scaled down to fit (never enlarged), into
// the page image, a print or zoom area, or a preview. It gives the picture to
// the save-picture command and chooses the picture or page context menu.
#pragma once
#include "viewer/pages/PluginPageWidget.h"

class CImage;

class CwImage : public CPluginPageWidget {
 public:
  // Style 0: loaded on the loading thread. The picture starts as 1 x 1.
  explicit CwImage(CObject* page);
  ~CwImage() override;

  // The widget's own view draws nothing: an image page reaches the screen
  // only through its page image.
  void DrawSelf(CGContextRef, Rect&) override {}
  // 301 (picture menu) on the picture as it would fill the frame, else 302.
  short getMenuID(CGPoint point) override;
  void DrawOnto(CCanvas* canvas, Point origin) override;
  void PrintOnto(CCanvas* canvas, Point origin, int width, int height) override;
  bool PrintCovers(Point origin, int width, int height, Rect& covered) override;
  // The page background with the picture centred on it, shrunk to fit.
  void GetPreviewPage(CImage* preview) override;
  // The whole page is one picture: hands out the widget's own picture (still
  // owned by the widget) whatever the point. PictureLocation() names it.
  bool getImageURLUnderMouse(CGPoint point, CImage** picture) override;
  // The picture's location, with no image while the widget has not read it.
  PPx::CFString PictureUrlUnderMouse(CGPoint point, CImage** picture) override;
  void SetWidgetCursor(CGPoint point) override;
  ELoadStatus FastLoad() override { return ThreadedLoad(nullptr); }
  // Reads the picture: 1 (also when the file is missing or unreadable: the
  // page keeps the picture it had), 0 only after a download cancelled
  // through the widget's cancel flag, which is then cleared.
  ELoadStatus ThreadedLoad(ILoadThread* thread) override;

  // Maps rectangle r laid out in fw x fh into tw x th.
  void HandleObjResize(int fw, int fh, int tw, int th, Rect r, Rect* result);
  // The full path or URL of the page's picture; empty for a page without one
  // or one its book may not read.
  PPx::CFString PictureLocation() const;
  CImage* getPicture() const { return m_Picture; }

 private:
  // Copies the whole picture into destination of the canvas, scaled.
  void CopyPicture(CCanvas* canvas, const Rect& destination, bool recolour);
  void PictureSize(int& width, int& height) const;

  CImage* m_Picture;
};
