// CMediaMask: a transparent layer over the whole content of a book window
// while a clip of a markup page plays. It takes every click on the window;
// while it exists the window passes only its restricted commands and the
// book's own audio is paused (counted per window, so masks of two windows
// pause and resume each their own). CAudioMask stops its sound when
// clicked. CVideoMask shows the movie and its bar under the mask: a click on
// the bar is the bar's, any other click ends the playing.
#pragma once
#include <gtk/gtk.h>

#include <functional>

#include "platform/GraphicsTypes.h"
#include "platform/events/EventTarget.h"

class CAudioItem;
class CVideoItem;
class IMaskedWindow;

class CMediaMask : public PPx::EventTarget {
 public:
  explicit CMediaMask(WindowRef mainWindow);
  ~CMediaMask() override;
  CMediaMask(const CMediaMask&) = delete;
  CMediaMask& operator=(const CMediaMask&) = delete;

  // Shows the layer above the window's content and its other layers.
  virtual void Show();
  virtual void Hide();
  bool IsVisible() const { return m_Shown; }
  WindowRef GetMainWindow() const { return m_MainWindow; }
  // The layer that takes the clicks (its points are the window's layer
  // coordinates).
  GtkWidget* GetLayer() const { return m_Widget; }
  // How many masks pause the book audio of window now.
  static int PauseCount(WindowRef window);
  // Where a mask finds its window's commands and audio: by default the
  // window's object (tests give their own); null restores it.
  using HostLookup = std::function<IMaskedWindow*(WindowRef)>;
  static void SetHostLookup(HostLookup lookup);

 protected:
  // A click on the layer at (x, y) of the window's layer coordinates, while
  // the window is active; the window is brought forward in any case.
  virtual void DoMouseDown(double x, double y) = 0;

 private:
  IMaskedWindow* Host() const;
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);

  // Null once the window is gone.
  WindowRef m_MainWindow = nullptr;
  // The window whose pause this mask counts, kept to give the count back
  // even when the window went first.
  WindowRef m_Counted = nullptr;
  GtkWidget* m_Widget = nullptr;
  bool m_Shown = false;
};

class CAudioMask : public CMediaMask {
 public:
  CAudioMask(CAudioItem* item, WindowRef mainWindow) : CMediaMask(mainWindow), m_Item(item) {}

 protected:
  // Hides the mask and stops the sound; the item's next tick removes it.
  void DoMouseDown(double x, double y) override;

 private:
  CAudioItem* m_Item;
};

class CVideoMask : public CMediaMask {
 public:
  static constexpr int kBarHeight = 16;

  CVideoMask(CVideoItem* item, WindowRef mainWindow);
  ~CVideoMask() override;

  // The movie at rect of the window's layer coordinates, its bar below.
  void SetMovieRect(const GdkRectangle& rect) { m_Movie = rect; }
  const GdkRectangle& GetMovieRect() const { return m_Movie; }
  GdkRectangle GetBarRect() const;
  // Shows the movie and its bar, then the mask above them.
  void Show() override;
  void Hide() override;
  // A click at x of the bar: the button at its left plays or pauses, the
  // track moves through the movie, the short track at its right sets the
  // volume.
  void ClickBar(double x);

 protected:
  void DoMouseDown(double x, double y) override;

 private:
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  void DrawBar(cairo_t* cr, double width);

  CVideoItem* m_Item;
  GtkWidget* m_Area = nullptr;
  GdkRectangle m_Movie{};
};
