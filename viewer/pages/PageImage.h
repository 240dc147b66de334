// The off-screen image of one page, the size of the whole page: the page
// background, the page number and file name, and the widget's rendering on
// top. The book view and the renderer draw page images (or snapshots of them),
// never widgets.
#pragma once
#include "viewer/core/Image.h"
#include "viewer/pages/ILoadAgent.h"

class CGeometry;
class CPage;

class CPageImage : public CImage {
 public:
  CPageImage(CPage* page, int width, int height);
  // A page image whose pixels are left unset until its maker paints it whole
  // (then PixelsSet) or asks for white (EnsurePixelsSet).
  CPageImage(CPage* page, int width, int height, Unerased);
  ~CPageImage() override = default;

  // Draws the widget into the image; with force, or when the content size
  // changed, the image is resized and the background and decorations are
  // painted first. Callers hold the page lock.
  void CopyImage(CGeometry* geometry, bool force);
  // Paints the page's background over the whole image; false when the page
  // has no background (nothing painted).
  bool FillPage();
  // The whole image has been painted.
  void PixelsSet() { m_Unerased = false; }
  // Erases the image to white unless all its pixels have been set.
  void EnsurePixelsSet();
  // An image of another scale than PageImageScale (the screen's changed) is
  // made anew at that scale: white and not loaded, so that it is drawn
  // again. Callers hold the page lock.
  void FollowPageImageScale();
  // Copies the source rectangle of this image onto destination of port, scaled.
  void CopyPart(GrafPtr port, const Rect& source, const Rect& destination);

  CPage* getPage() const { return m_Page; }
  ELoadStatus getLoadStatus() const { return m_LoadStatus; }
  void setLoadStatus(ELoadStatus status) { m_LoadStatus = status; }
  int getLastUpdateAge() const { return m_LastUpdateAge; }
  int getUpdateCount() const { return m_UpdateCount; }
  void RaiseUpdateCount() { ++m_UpdateCount; }
  int getContentWidth() const { return m_ContentWidth; }
  int getContentHeight() const { return m_ContentHeight; }
  int getProgress() const { return m_Progress; }
  int& HoldCount() { return m_HoldCount; }

  using LGWorld::CopyImage;

 private:
  int m_HoldCount = 0;
  bool m_Unerased = false;
  CPage* m_Page;
  int m_UpdateCount = 0;
  int m_LastUpdateAge = 0;
  int m_ContentWidth = 0;
  int m_ContentHeight = 0;
  ELoadStatus m_LoadStatus = eLoadNotLoaded;
  int m_Progress = 0;
};
