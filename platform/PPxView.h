// PPx::View: a view of the class library: an event target with one system
// view (a GTK widget that has its own input window), placed in its super
// view's widget or in its window's root widget, with a frame in the super
// view's coordinates.
#pragma once
#include <gtk/gtk.h>

#include <vector>

#include "platform/DataStream.h"
#include "platform/GraphicsTypes.h"
#include "platform/events/EventTarget.h"

namespace PPx {

class View : public EventTarget {
 public:
  View();
  ~View() override;

  // Takes sysView (one reference) and puts it under superView, or, without a
  // super view, leaves it for the owner to place (PlaceInWindow).
  void Initialize(GtkWidget* sysView, View* superView, const CGRect& frame, bool visible,
                  bool enabled);
  // Initialize from a description: "frame" (else empty), "visible" and
  // "enabled" (else true); no super view.
  void InitState(const DataReader& reader, GtkWidget* sysView);
  // Writes "frame", "visible" and "enabled".
  void WriteState(DataWriter& writer) const;
  // Puts a view without a super view into a window's root widget.
  void PlaceInWindow(WindowRef window);

  GtkWidget* GetSysView() const { return mSysView; }
  View* GetSuperView() const { return mSuperView; }
  // The top-level window the system view sits in, or null.
  WindowRef GetOwnerWindow() const;

  virtual void SetVisible(bool visible);
  bool IsVisible() const;
  bool IsEnabled() const { return mEnabled; }
  virtual void SetFrame(const CGRect& frame);
  virtual void GetFrame(CGRect& frame) const;
  // (0, 0, width, height).
  CGRect GetLocalFrame() const;
  const std::vector<View*>& GetSubViews() const { return mSubViews; }

  virtual const char* ClassName() const { return "PPx::View"; }

 private:
  void Place();

  GtkWidget* mSysView = nullptr;
  View* mSuperView = nullptr;
  std::vector<View*> mSubViews;
  CGRect mFrame{};
  bool mEnabled = true;
};

}  // namespace PPx
