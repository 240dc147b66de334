// CFullScreen: one page picture over a whole screen. The page's image is
// fitted into a screen picture (never enlarged, centred) over an optional
// background stretched to the screen; the window shows that picture and a
// click anywhere hides it. One window serves the run.
#pragma once
#include <gtk/gtk.h>

#include <memory>

#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "platform/ui/Window.h"

class CImage;

class CFullScreen : public PPx::Window {
 public:
  // The window over the main screen.
  CFullScreen();
  // The window over bounds (screen coordinates).
  explicit CFullScreen(const Rect& bounds);
  ~CFullScreen() override;
  const char* ClassName() const override { return "CFullScreen"; }

  // The single window, made on first use.
  static CFullScreen* getFullScreenW();
  static void ResetFullScreenW();
  static CFullScreen* PeekFullScreenW() { return m_FullScreen; }

  // Makes the undecorated full-screen window with the title and installs
  // its shown and mouse-down handlers. The class and attributes of the old
  // overlay window are accepted and not used.
  void Initialize(int windowClass, unsigned long attributes, const Rect& bounds,
                  const PPx::CFString& title);

  // Fills the screen picture: the background (may be null) stretched over
  // it, then the page fitted in. Both images stay the caller's. A page
  // without width or height is not shown.
  void setContent(CImage* page, CImage* background);
  // Shown: the screen picture goes on the window unless no content was set.
  OSStatus DoWindowShown();
  // A click anywhere hides the window.
  OSStatus DoMouseDown();
  // Nothing of the screen picture is shown until the window is shown again.
  void Clear();

  // Moves the window over the monitor that shows window (the main screen
  // when none does); the screen picture takes that size at the next
  // setContent.
  void PlaceOnMonitorOf(WindowRef window);
  // The window's bounds from its top-left corner: the screen picture's size.
  Rect GetPortBounds() const;
  CImage* GetScreenPicture() const { return m_Picture.get(); }
  // Whether the window shows the screen picture (not just its background).
  bool IsShowingContent() const { return m_Copied; }

 private:
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static void OnShow(GtkWidget*, gpointer self);
  static void OnHide(GtkWidget*, gpointer self);
  static gboolean OnActivityCheck(gpointer self);
  void SetBounds(const Rect& bounds);

  static CFullScreen* m_FullScreen;

  std::unique_ptr<CImage> m_Picture;
  Rect m_Bounds{};
  GtkWidget* m_Area = nullptr;
  bool m_Copied = false;
  // While shown: the look, a few times a second, whether the program still
  // has the focus, and whether it had it at the last look.
  guint m_ActivityCheck = 0;
  bool m_ViewerActive = false;
  int m_InactiveLooks = 0;
};

// The main screen's bounds in screen coordinates; 0 x 0 without a display.
Rect MainScreenBounds();
