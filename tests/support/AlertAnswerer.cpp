/*
 * A repeating GLib timeout looks through the top-level windows, records the texts of each visible
 * alert and sends it the chosen response. It runs only while a main loop turns, which includes the
 * nested loop of a blocking dialog. The timeout holds a bare pointer to the answerer, so the
 * destructor has to remove it.
 */
#include "tests/support/AlertAnswerer.h"

#include <gtk/gtk.h>

namespace lt::test {
namespace {

// GTK's progress window of a print job (not modal, its one button Cancel)
// is no alert: answering it would cancel the job.
bool IsPrintProgress(GtkWidget* dialog) {
  return !gtk_window_get_modal(GTK_WINDOW(dialog)) &&
         gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL) &&
         !gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
}

}  // namespace

AlertAnswerer::AlertAnswerer() { m_Source = g_timeout_add(50, &AlertAnswerer::Tick, this); }

AlertAnswerer::~AlertAnswerer() { Stop(); }

void AlertAnswerer::Stop() {
  if (m_Source) g_source_remove(m_Source);
  // Zero marks the timeout as gone, so the destructor's call after an explicit Stop does nothing.
  m_Source = 0;
}

gboolean AlertAnswerer::Tick(gpointer self) {
  auto* answerer = static_cast<AlertAnswerer*>(self);
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
        !IsPrintProgress(GTK_WIDGET(l->data))) {
      gchar* text = nullptr;
      gchar* detail = nullptr;
      // g_object_get hands back copies, freed below. A null text is stored as "", which keeps
      // texts and details the same length, index for index.
      g_object_get(l->data, "text", &text, "secondary-text", &detail, nullptr);
      answerer->texts.push_back(text ? text : "");
      answerer->details.push_back(detail ? detail : "");
      g_free(text);
      g_free(detail);
      gtk_dialog_response(GTK_DIALOG(l->data), answerer->answer);
    }
  g_list_free(all);
  return G_SOURCE_CONTINUE;
}

}  // namespace lt::test
