/*
 * Shows a single tooltip-styled popup that is built on first use, then reused with new text and a
 * new position. Hiding keeps the window for the next call, and the shared Tag record is emptied if
 * the window is destroyed.
 */
#include "platform/HelpTag.h"

#include <gtk/gtk.h>

namespace lt::gfx {
namespace {

struct Tag {
  GtkWidget* window = nullptr;
  GtkWidget* label = nullptr;
};

Tag& TheTag() {
  static Tag tag;
  return tag;
}

}  // namespace

void ShowHelpTag(const std::string& text, const Rect& hot, short side) {
  if (!gtk_init_check(nullptr, nullptr)) return;
  Tag& t = TheTag();
  if (!t.window) {
    t.window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_type_hint(GTK_WINDOW(t.window), GDK_WINDOW_TYPE_HINT_TOOLTIP);
    gtk_style_context_add_class(gtk_widget_get_style_context(t.window), "tooltip");
    t.label = gtk_label_new(nullptr);
    gtk_widget_set_margin_start(t.label, 6);
    gtk_widget_set_margin_end(t.label, 6);
    gtk_widget_set_margin_top(t.label, 4);
    gtk_widget_set_margin_bottom(t.label, 4);
    gtk_container_add(GTK_CONTAINER(t.window), t.label);
    gtk_widget_show(t.label);
    // Clears both pointers when the window goes, so the next call builds a new one instead of
    // using dead widgets.
    g_signal_connect(t.window, "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer) { TheTag() = Tag{}; }), nullptr);
  }
  gtk_label_set_text(GTK_LABEL(t.label), text.c_str());
  GtkRequisition size;
  // Measured after the text is set, since the placement below depends on the tag's size.
  gtk_widget_get_preferred_size(t.window, nullptr, &size);
  int cx = (hot.left + hot.right) / 2;
  // Centred unless the side says otherwise: a rectangle from 100 to 200 and a tag 60 wide give cx
  // 150 and x 120.
  int x = cx - size.width / 2, y = hot.top;
  switch (side) {
    case kTagBelowLeftAligned:
      x = hot.left;
      y = hot.bottom;
      break;
    case kTagBelowRightAligned:
      x = hot.right - size.width;
      y = hot.bottom;
      break;
    case kTagInsideBottomCentred:
      y = hot.bottom - size.height;
      break;
    default:
      break;  // inside, top, centred
  }
  // Moved before it is shown, so a hidden tag does not first appear at its old place.
  gtk_window_move(GTK_WINDOW(t.window), x, y);
  gtk_widget_show(t.window);
}

void HideHelpTag() {
  if (TheTag().window) gtk_widget_hide(TheTag().window);
}

bool HelpTagVisible() { return TheTag().window && gtk_widget_get_visible(TheTag().window); }

bool HelpTagPosition(int* x, int* y) {
  if (!HelpTagVisible()) return false;
  gtk_window_get_position(GTK_WINDOW(TheTag().window), x, y);
  return true;
}

}  // namespace lt::gfx
