// CFlipForm: the flip window, a transparent layer over the book window's
// content (menu bar, toolbar and book view) shown while a page turns. The
// layer reaches over the band above the book view (where it takes clicks),
// but shows what the renderer paints only inside the book view: a lifted page
// is cut at the view's edge and never covers the toolbar. Everything else of
// the layer stays transparent. It forwards clicks and mouse movement to its book view and
// turns clicks beside the pages into main-window events.
#pragma once
#include <gtk/gtk.h>

#include "platform/GraphicsTypes.h"
#include "platform/Port.h"
#include "platform/events/EventTarget.h"
#include "platform/events/MouseEvents.h"
#include "platform/events/Timer.h"
#include "platform/events/WindowEvents.h"
#include "viewer/core/events/MainframeEvents.h"

class CCanvas;
class CImage;
class CView;

class CFlipForm : public PPx::EventTarget, public PPx::Timer {
 public:
  // view: the book view whose window the layer lies in; not owned.
  explicit CFlipForm(CView* view);
  ~CFlipForm() override;
  CFlipForm(const CFlipForm&) = delete;
  CFlipForm& operator=(const CFlipForm&) = delete;

  // Makes the layer with global (screen) bounds, hidden, and installs its
  // shown and mouse-down handlers. The layer joins the view's window as soon
  // as the view is in one.
  void Initialize(const Rect& bounds);

  CCanvas* Canvas() { return m_Canvas; }
  CView* GetView() const { return m_View; }
  GtkWidget* GetWidget() const { return m_Widget; }
  // Nothing of the canvas is shown until the renderer paints it again.
  void Clear();
  // area (canvas coordinates) of the canvas was painted and is to be shown.
  void Flush(const Rect& area);
  // What the renderer painted and the layer shows (empty after Clear).
  Rect GetPaintedArea() const { return m_Painted; }

  void Show();
  void Hide();
  bool IsVisible() const;
  // Global (screen) bounds; the size also sizes the canvas.
  Rect GetStructureBounds() const { return m_Bounds; }
  void SetStructureBounds(const Rect& bounds);
  void SetOverShoot(int overshoot) { m_OverShoot = overshoot; }
  int GetOverShoot() const { return m_OverShoot; }

  // The mouse timer: while the layer is up it reports the mouse over it to
  // the view (first after 0.1 s, then every 0.3 s).
  void StartTimer();
  void StopTimer();
  // Asks the main window to stop automatic flipping when it runs.
  void OnAutoFlipStop();

  OSStatus DoWindowShown();
  // point: the mouse location of the event, global.
  OSStatus DoMouseDown(PPx::SysCarbonEvent& event, const CGPoint& point);
  void DoTimer() override;

  // Copies a global rectangle of what the view's window shows (without its
  // layers) into image, scaled to its bounds; false when it cannot be read.
  bool CopyScreen(const Rect& global, CImage* image);
  // The pointer on the screen.
  static Point GetGlobalMouse();
  // The top-left corner of a view on the screen.
  static Point ScreenOrigin(CView* view);
  // A global point in the view's coordinates.
  CGPoint GlobalToView(CGPoint global) const;

 protected:
  // What the layer asks of the book view beyond CView's mouse entries.
  virtual bool IsViewAutoFlipRunning();
  virtual bool ViewPointInPages(CGPoint point);

 private:
  // Joins the view's window as a layer once the view is in one; false
  // while it is in none.
  bool Attach();
  void Place();
  // The book view's allocation in the layer's coordinates; false while
  // either is not realized.
  bool ViewAreaInLayer(GdkRectangle* area) const;
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);

  int m_OverShoot = 0;
  CCanvas* m_Canvas = nullptr;
  CView* m_View = nullptr;
  GtkWidget* m_Widget = nullptr;
  WindowRef m_Window = nullptr;
  GrafPort m_Port;
  Rect m_Bounds{};
  Rect m_Painted{};
  bool m_Shown = false;
};
