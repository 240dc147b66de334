// Ending the modal loops for a quit: the loops that registered are ended
// innermost first (and only while they run), and a GTK dialog running its
// own loop is answered as its close box answers.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/events/ModalLoop.h"

namespace {

TEST(EndModalLoopsTest, EndsTheRunningLoopsInnermostFirst) {
  std::string ended;
  {
    lt::event::ModalLoop outer([&] { ended += "outer "; });
    {
      lt::event::ModalLoop gone([&] { ended += "gone "; });
    }
    lt::event::ModalLoop inner([&] { ended += "inner "; });
    lt::event::EndModalLoops();
  }
  EXPECT_EQ(ended, "inner outer ");
  lt::event::EndModalLoops();
  EXPECT_EQ(ended, "inner outer ") << "a loop that returned is not ended again";
}

// A dialog run by GTK from a handler of the main loop, and a handler of the
// dialog's loop that asks for the end; a deadline answers the dialog
// otherwise.
TEST(EndModalLoopsTest, AnswersADialogRunningItsOwnLoop) {
  struct Run {
    GtkWidget* dialog = nullptr;
    GMainLoop* outer = nullptr;
    bool outerNested = true, asked = false, innerNested = false;
    int response = 0;
  } run;
  run.dialog = gtk_dialog_new();
  gtk_dialog_add_button(GTK_DIALOG(run.dialog), "OK", GTK_RESPONSE_OK);
  run.outer = g_main_loop_new(nullptr, FALSE);
  const guint ask = g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto* run = static_cast<Run*>(data);
        run->asked = true;
        run->innerNested = lt::event::InNestedLoop();
        lt::event::EndModalLoops();
        return G_SOURCE_REMOVE;
      },
      &run);
  const guint deadline = g_timeout_add(
      30000,
      [](gpointer data) -> gboolean {
        gtk_dialog_response(GTK_DIALOG(static_cast<Run*>(data)->dialog), GTK_RESPONSE_OK);
        return G_SOURCE_REMOVE;
      },
      &run);
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* run = static_cast<Run*>(data);
        run->outerNested = lt::event::InNestedLoop();
        run->response = gtk_dialog_run(GTK_DIALOG(run->dialog));
        g_main_loop_quit(run->outer);
        return G_SOURCE_REMOVE;
      },
      &run);
  g_main_loop_run(run.outer);
  EXPECT_EQ(run.response, GTK_RESPONSE_DELETE_EVENT);
  EXPECT_FALSE(run.outerNested);
  EXPECT_TRUE(run.innerNested);
  g_source_remove(deadline);
  if (!run.asked) g_source_remove(ask);
  gtk_widget_destroy(run.dialog);
  g_main_loop_unref(run.outer);
}

}  // namespace
