/*
 * Ties a view object to one GTK widget and keeps the widget's size and position in step with the
 * stored frame. Initialize takes the widget and links the view to its super view; a view without
 * one is put into a window later by PlaceInWindow, and both call Place. Views point to each other
 * without ownership, so the destructor unhooks the view from its sub views and its super view.
 */
#include "platform/PPxView.h"

#include <algorithm>
#include <cmath>

#include "platform/WindowSupport.h"

namespace PPx {

View::View() = default;

View::~View() {
  for (View* sub : mSubViews) sub->mSuperView = nullptr;
  if (mSuperView) {
    auto& s = mSuperView->mSubViews;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
  }
  if (mSysView) {
    // The widget outlives the view if others hold references, so its back pointer is cleared
    // first.
    g_object_set_data(G_OBJECT(mSysView), "lt-view", nullptr);
    if (GtkWidget* parent = gtk_widget_get_parent(mSysView))
      gtk_container_remove(GTK_CONTAINER(parent), mSysView);
    g_object_unref(mSysView);
  }
}

void View::Initialize(GtkWidget* sysView, View* superView, const CGRect& frame, bool visible,
                      bool enabled) {
  if (!sysView || mSysView) return;
  // This reference keeps the pointer valid even after the window destroys its widgets.
  mSysView = GTK_WIDGET(g_object_ref_sink(sysView));
  g_object_set_data(G_OBJECT(mSysView), "lt-view", this);
  mFrame = frame;
  mEnabled = enabled;
  gtk_widget_set_sensitive(mSysView, enabled);
  if (superView) {
    mSuperView = superView;
    superView->mSubViews.push_back(this);
    if (GtkWidget* host = superView->GetSysView(); host && GTK_IS_FIXED(host))
      gtk_fixed_put(GTK_FIXED(host), mSysView, 0, 0);
  }
  Place();
  gtk_widget_set_visible(mSysView, visible);
}

void View::InitState(const DataReader& reader, GtkWidget* sysView) {
  CGRect frame{};
  bool visible = true, enabled = true;
  reader.ReadOptional("frame", frame);
  reader.ReadOptional("visible", visible);
  reader.ReadOptional("enabled", enabled);
  Initialize(sysView, nullptr, frame, visible, enabled);
}

void View::WriteState(DataWriter& writer) const {
  writer.WriteValue("frame", mFrame);
  writer.WriteValue("visible", mSysView ? bool(gtk_widget_get_visible(mSysView)) : false);
  writer.WriteValue("enabled", mEnabled);
}

void View::PlaceInWindow(WindowRef window) {
  if (!mSysView || !window || gtk_widget_get_parent(mSysView)) return;
  GtkWidget* root = lt::gfx::GetWindowRootWidget(window);
  if (root && GTK_IS_FIXED(root)) gtk_fixed_put(GTK_FIXED(root), mSysView, 0, 0);
  Place();
}

void View::Place() {
  if (!mSysView) return;
  // Rounded to the nearest pixel, halves away from zero: x 10.5 becomes 11, width 99.4 becomes 99.
  // A negative size becomes 0, since GTK reads -1 as no request.
  int x = int(std::lround(mFrame.origin.x)), y = int(std::lround(mFrame.origin.y));
  int w = std::max(0, int(std::lround(mFrame.size.width)));
  int h = std::max(0, int(std::lround(mFrame.size.height)));
  gtk_widget_set_size_request(mSysView, w, h);
  GtkWidget* parent = gtk_widget_get_parent(mSysView);
  if (parent && GTK_IS_FIXED(parent)) gtk_fixed_move(GTK_FIXED(parent), mSysView, x, y);
}

WindowRef View::GetOwnerWindow() const {
  if (!mSysView) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(mSysView);
  // For a widget not yet in a window GTK returns the topmost ancestor, possibly the widget itself,
  // hence the type check.
  return (top && GTK_IS_WINDOW(top)) ? GTK_WINDOW(top) : nullptr;
}

void View::SetVisible(bool visible) {
  if (mSysView) gtk_widget_set_visible(mSysView, visible);
}

bool View::IsVisible() const { return mSysView && gtk_widget_get_visible(mSysView); }

void View::SetFrame(const CGRect& frame) {
  // Before Initialize the new frame is dropped; GetFrame likewise leaves the caller's value
  // untouched.
  if (!mSysView) return;
  mFrame = frame;
  Place();
}

void View::GetFrame(CGRect& frame) const {
  if (mSysView) frame = mFrame;
}

CGRect View::GetLocalFrame() const {
  return CGRectMake(0, 0, mFrame.size.width, mFrame.size.height);
}

}  // namespace PPx
