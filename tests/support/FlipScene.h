// A book scene for the page-curl renderer without a window: a view and a flip
// window over off-screen images, a one-flip animator, synthetic printed pages,
// and the calling orders the book view and the animator use for the static
// book and for animation frames.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "viewer/core/Image.h"
#include "viewer/flip/FlipGL.h"
#include "viewer/flip/FlipView.h"
#include "viewer/flip/Overlay.h"
#include "viewer/pages/PageParameters.h"

namespace lt::test {

// The book view's side: its canvas is an image of the view's size.
class FakeFlipView : public IFlipView {
 public:
  FakeFlipView(int width, int height);
  CCanvas* GetViewCanvas() override { return m_ViewImage.Canvas(); }
  void FlushCanvas(CCanvas* canvas, const Rect& area) override {
    flushes.push_back({canvas, area});
  }
  int GetWindowStructureHeight() override { return structureHeight; }
  CCanvas* GetFlipCanvas() override { return hasFlipWindow ? m_FlipImage.Canvas() : nullptr; }
  Rect GetFlipWindowBounds() override { return flipBounds; }
  void SetFlipWindowBounds(const Rect& r) override { flipBounds = r; }
  void ShowFlipWindow(int overshoot) override {
    flipShown = true;
    shownOvershoot = overshoot;
  }
  void HideFlipWindow() override { flipShown = false; }
  bool CopyScreen(const Rect& global, CImage* image) override;
  Point GetGlobalMouse() override { return mouse; }
  CFlipGL* getFlipGL() override { return gl; }
  PPx::CFString GetResourceString(short listId, short index) override;
  void ShowToolTip(const PPx::CFString& text) override { toolTips.push_back(text); }

  CImage& ViewImage() { return m_ViewImage; }
  CImage& FlipImage() { return m_FlipImage; }

  struct Flush {
    CCanvas* canvas;
    Rect area;
  };
  std::vector<Flush> flushes;
  std::vector<PPx::CFString> toolTips;
  std::vector<Rect> screenCopies;
  int structureHeight = 0;
  bool hasFlipWindow = true;
  bool flipShown = false;
  int shownOvershoot = -1;
  Rect flipBounds{};
  Point mouse{};
  CFlipGL* gl = nullptr;

 private:
  CImage m_ViewImage;
  CImage m_FlipImage;
};

// One running flip, reporting its extent as the animator does.
class FakeAnimator : public CObject, public IFlipExtent {
 public:
  void GetThreePosition(int* out) override;
  int range = 0;
  int position = 0;
  int pages = 0;
};

// A page-sized picture: paper in a tint, a heading, lines of "text" and a
// page number block, so a curl shows as a bent printed page.
std::unique_ptr<CImage> MakePrintedPage(int width, int height, int tint, int pageNo);

// A two-page spread in a view, with page-stack edges, ready to turn its
// right-hand page over to the left.
struct FlipScene {
  FlipScene(int viewWidth, int viewHeight, int pagesCarried);
  // The static book (pages 1 and 4 lying flat) into back buffer 0, shown.
  void DrawStatic();
  // One animation frame of the turning leaf (front page 2, back page 3),
  // shown in the view unless display is false.
  void DrawFrame(int position, bool display = true);
  // The last frame, band above the view included, as a PNG file.
  bool WritePng(const std::string& path);

  int width, height, pageWidth, pageHeight, Xc, pageBottom, pagesCarried;
  FakeFlipView view;
  FakeAnimator animator;
  std::unique_ptr<CFlipGL> gl;
  COverlay overlay;
  std::unique_ptr<CImage> pages[5];
};

}  // namespace lt::test
