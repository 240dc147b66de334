// IFlipView: what the page-curl renderer and the page-stack edges need of the
// book view that owns them: its canvas and the step that puts a copied picture
// on screen, the flip window above it, the window's size, and the page facts,
// texts and tooltip of the edges. The book view implements it.
#pragma once
#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"

class CCanvas;
class CFlipGL;
class CImage;
class CPage;

class IFlipView {
 public:
  virtual ~IFlipView() = default;

  // The view's canvas. Display copies finished pictures into its port (or
  // paints them onto its cairo context).
  virtual CCanvas* GetViewCanvas() = 0;
  // Present step: area of canvas (the view's or the flip window's) has just
  // been copied into and is to reach the screen.
  virtual void FlushCanvas(CCanvas* canvas, const Rect& area) = 0;
  // Height of the structure region of the view's window (title bar, toolbar
  // and view); 0 when the view is in no window.
  virtual int GetWindowStructureHeight() { return 0; }

  // The flip window laid over the view and the band above it; null when there
  // is none. Its bounds are global structure bounds.
  virtual CCanvas* GetFlipCanvas() { return nullptr; }
  virtual Rect GetFlipWindowBounds() { return {}; }
  virtual void SetFlipWindowBounds(const Rect&) {}
  // Shows the flip window (and the menu-bar mask), telling it the overshoot,
  // and starts its mouse timer; HideFlipWindow undoes all of it.
  virtual void ShowFlipWindow(int /*overshoot*/) {}
  virtual void HideFlipWindow() {}
  // Copies a global screen rectangle into image, scaled to its bounds; false
  // when the screen cannot be read (the image is then left as it was).
  virtual bool CopyScreen(const Rect& /*global*/, CImage* /*image*/) { return false; }
  virtual Point GetGlobalMouse() { return {}; }

  // The view's renderer (null before it exists).
  virtual CFlipGL* getFlipGL() = 0;
  // The book's page object for a page number (null without one).
  virtual CPage* GetPage(int /*pageNo*/) { return nullptr; }
  // String index of string list listId from the application's resources.
  virtual PPx::CFString GetResourceString(short /*listId*/, short /*index*/) { return {}; }
  // Sets the shared tooltip's text and shows it at the global mouse position
  // on side 0.
  virtual void ShowToolTip(const PPx::CFString& /*text*/) {}
};
