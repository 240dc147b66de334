// CView: base of the viewer's custom views (page widgets, the book view, the
// book-edge controls). A system view of the one class "PPx::CView", a canvas
// on its window's port, clicks turned into MouseClick in view coordinates,
// one overridable drawing operation and a contextual menu chosen by point.
#pragma once
#include <cstdint>

#include "platform/GraphicsTypes.h"
#include "platform/PPxView.h"
#include "platform/events/CarbonEvent.h"
#include "platform/events/ControlEvents.h"
#include "platform/events/MouseEvents.h"
#include "platform/ui/Window.h"
#include "viewer/core/Canvas.h"
#include "viewer/core/events/MainframeEvents.h"

class CView : public PPx::View {
 public:
  CView();
  ~CView() override;

  const char* ClassName() const override { return "PPx::CView"; }

  // features |= GetFeatureFlags(); creates the system view, puts it under
  // superView, and installs the click and contextual-menu handlers.
  virtual void Initialize(PPx::View* superView, const CGRect& frame, bool visible, bool enabled,
                          std::uint32_t features);
  // The same without a super view (the owner places the view).
  virtual void Initialize(const CGRect& frame, std::uint32_t features);
  // From a description: features = the optional "features" value |
  // GetFeatureFlags(); then the class library's state with CreateSysView().
  virtual void InitState(PPx::DataReader& reader);
  // Writes "features", then the class library's state.
  virtual void WriteState(PPx::DataWriter& writer);
  // Draws the view now.
  virtual void Update();
  // Shows what the port holds as the view's drawing at its present size,
  // for a view that has just drawn itself another way.
  void ShowDrawn();
  // True while the view has a drawing of its own at its present size coming
  // (a layout for a new size under way): a paint at a new size then asks for
  // none.
  virtual bool DrawingComing() const { return false; }
  virtual std::uint32_t GetFeatureFlags() { return 0; }
  // One system view of the class "PPx::CView" with the features field.
  virtual GtkWidget* CreateSysView();
  void SetVisible(bool visible) override;
  void SetFrame(const CGRect& frame) override;
  void GetFrame(CGRect& frame) const override;
  virtual void MouseMove(CGPoint&) {}
  virtual void MouseClick(PPx::SysCarbonEvent&, CGPoint&) {}
  // rect is the view's local frame; context is null when drawing goes to the
  // canvas's port, which is current.
  virtual void DrawSelf(CGContextRef, Rect&) {}
  virtual bool DrawControl();
  virtual void SetupPopupMenu();
  virtual OSStatus DoControlClick(PPx::SysCarbonEvent& event, ControlRef control,
                                  const CGPoint& point);
  // The contextual menu for a point in view coordinates; -1 for none.
  virtual short getMenuID(CGPoint) { return 300; }

  // Binds the canvas to the window's port; call once the view sits in a window.
  void InitCanvas();
  CCanvas* Canvas() { return m_canvas; }
  std::uint32_t GetFeatures() const { return m_features; }

  static void GetMouseEventParameter(PPx::SysCarbonEvent& event, std::uint32_t& modifiers,
                                     std::uint16_t& button);

  bool Contains(CGPoint& point);
  CView* FindDeepSubViewContaining(CGPoint& point);
  // The local frame in the root view's (window) coordinates.
  CGRect GetLocalFrameRect();

 private:
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton*, gpointer view);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion*, gpointer view);
  static gboolean OnDraw(GtkWidget*, cairo_t*, gpointer view);
  // Connects the system view's signals, the control-click doer and the
  // contextual-menu handler.
  void InstallHandlers();
  // Offset of this view's system view in the window's root widget.
  bool OffsetInWindow(int* x, int* y);

  CCanvas* m_canvas = nullptr;
  GtkWidget* m_rootView = nullptr;
  std::uint32_t m_features = 0;
  int m_drawnW = -1, m_drawnH = -1;     // size of the last drawing in the port
  guint m_idleDraw = 0;                 // pending first drawing
  const GdkEvent* m_trigger = nullptr;  // the button event being handled
};

// The contextual-menu handler: for 'cntl' kind 12 it calls the view's
// SetupPopupMenu. It reports every event as handled.
OSStatus PopupMenuEventsHandler(PPx::EventHandlerCall& call, PPx::SysCarbonEvent& event,
                                void* view);
