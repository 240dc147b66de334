// CMenubarMask: a transparent layer over the book window's own menu bar and
// toolbar, shown with the flip window and kept up while automatic flipping
// runs. A click on it stops automatic flipping and never reaches a menu;
// while it is up the main window passes only a few commands.
#pragma once
#include <gtk/gtk.h>

#include "platform/GraphicsTypes.h"
#include "platform/events/EventTarget.h"

class CFlipForm;

// What the mask asks of its main window; the book window implements it.
class IMaskedWindow {
 public:
  virtual ~IMaskedWindow() = default;
  virtual bool IsAutoFlipStarted() const = 0;
  virtual void OnAutoFlipStop() = 0;
  // Restricted-command mode on or off.
  virtual void SetCmdHandlers(bool on) = 0;
  // The menus look at their items' state again.
  virtual void InvalidateMenuEnabling() {}
  // The book's own audio stops for a while, and goes on.
  virtual void PauseAudio() {}
  virtual void ResumeAudio() {}
};

class CMenubarMask : public PPx::EventTarget {
 public:
  // mainWindow: the book window; its window object (or host, when given)
  // answers the calls of IMaskedWindow.
  explicit CMenubarMask(WindowRef mainWindow, IMaskedWindow* host = nullptr);
  ~CMenubarMask() override;
  CMenubarMask(const CMenubarMask&) = delete;
  CMenubarMask& operator=(const CMenubarMask&) = delete;

  // Makes the layer, hidden, with its shown, hidden and mouse-down handlers.
  void Initialize();
  // The book view's flip window, which keeps the mask up while it is shown.
  void SetFlipForm(CFlipForm* form) { m_FlipForm = form; }

  void Show();
  void Hide();
  bool IsVisible() const { return m_Shown; }
  // Stays up while automatic flipping runs or the flip window is shown;
  // otherwise hides.
  void TryToHide();

  OSStatus DoWindowShown();
  OSStatus DoMouseDown();
  OSStatus DoWindowHidden();

  GtkWidget* GetWidget() const { return m_Widget; }
  // The covered area in the window's layer coordinates: everything above the
  // views' root, the window's full width.
  GdkRectangle GetCoveredArea() const;

 private:
  IMaskedWindow* Host() const;
  void Place();
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);

  WindowRef m_MainWindow = nullptr;
  IMaskedWindow* m_Host = nullptr;
  CFlipForm* m_FlipForm = nullptr;
  GtkWidget* m_Widget = nullptr;
  bool m_Shown = false;
};
