// CMediaMask: a transparent layer over the whole content of a book window
// while a clip of a markup page plays. It takes every click on the window;
// while it exists the window passes only its restricted commands and the
// book's own audio is paused (counted per window, so masks of two windows
// pause and resume each their own). CAudioMask stops its sound when
// clicked.
#pragma once
#include <gtk/gtk.h>

#include <functional>

#include "platform/GraphicsTypes.h"
#include "platform/events/EventTarget.h"

class CAudioItem;
class IMaskedWindow;

class CMediaMask : public PPx::EventTarget {
 public:
  explicit CMediaMask(WindowRef mainWindow);
  ~CMediaMask() override;
  CMediaMask(const CMediaMask&) = delete;
  CMediaMask& operator=(const CMediaMask&) = delete;

  // Shows the layer above the window's content and its other layers.
  void Show();
  void Hide();
  bool IsVisible() const { return m_Shown; }
  WindowRef GetMainWindow() const { return m_MainWindow; }
  // How many masks pause the book audio of window now.
  static int PauseCount(WindowRef window);
  // Where a mask finds its window's commands and audio: by default the
  // window's object (tests give their own); null restores it.
  using HostLookup = std::function<IMaskedWindow*(WindowRef)>;
  static void SetHostLookup(HostLookup lookup);

 protected:
  // A click on the layer, while the window is active; the window is brought
  // forward in any case.
  virtual void DoMouseDown() = 0;

 private:
  IMaskedWindow* Host() const;
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);

  WindowRef m_MainWindow = nullptr;
  GtkWidget* m_Widget = nullptr;
  bool m_Shown = false;
};

class CAudioMask : public CMediaMask {
 public:
  CAudioMask(CAudioItem* item, WindowRef mainWindow) : CMediaMask(mainWindow), m_Item(item) {}

 protected:
  // Hides the mask and stops the sound; the item's next tick removes it.
  void DoMouseDown() override;

 private:
  CAudioItem* m_Item;
};
