/*
 * Keeps the modal loops now running in one list, which a ModalLoop joins when constructed and
 * leaves when destroyed, so that EndModalLoops can call each end function from a copy and then
 * answer the GTK dialogs.
 */
#include "platform/events/ModalLoop.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

namespace lt::event {
namespace {

std::vector<ModalLoop*>& Loops() {
  static auto* loops = new std::vector<ModalLoop*>;  // innermost last
  return *loops;
}

}  // namespace

ModalLoop::ModalLoop(std::function<void()> end) : m_End(std::move(end)) { Loops().push_back(this); }

ModalLoop::~ModalLoop() {
  auto& v = Loops();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void EndModalLoops() {
  // An end function may end (and so unregister) other loops: each is looked
  // up again before it is called.
  std::vector<ModalLoop*> running(Loops().rbegin(), Loops().rend());
  for (ModalLoop* loop : running) {
    auto& v = Loops();
    if (std::find(v.begin(), v.end(), loop) == v.end() || !loop->m_End) continue;
    // Copied because the call may destroy the loop, and m_End with it.
    const std::function<void()> end = loop->m_End;
    end();
  }
  if (!gdk_display_get_default()) return;
  GList* tops = gtk_window_list_toplevels();
  std::vector<GtkWidget*> dialogs;
  for (GList* l = tops; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (GTK_IS_DIALOG(w) && gtk_widget_get_visible(w) && gtk_window_get_modal(GTK_WINDOW(w))) {
      // GTK's list holds no references; this one keeps a dialog valid if answering an earlier one
      // destroys it.
      g_object_ref(w);
      dialogs.push_back(w);
    }
  }
  g_list_free(tops);
  for (GtkWidget* w : dialogs) {
    gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_DELETE_EVENT);
    g_object_unref(w);
  }
}

// The depth is 1 in a handler of the outermost loop and 2 in one nested inside it.
bool InNestedLoop() { return g_main_depth() > 1; }

}  // namespace lt::event
