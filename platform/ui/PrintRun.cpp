#include "platform/ui/PrintRun.h"

#include <cstdlib>

#include "platform/events/EventQueue.h"
#include "platform/events/ModalLoop.h"

namespace lt::print {
namespace {

const char* kRunKey = "lt-print-run";

// What the wait for one job knows of it.
struct Run {
  GtkPrintOperation* op;
  bool done = false;  // "done" came: the dialog and the pages are over
  GtkPrintOperationResult result = GTK_PRINT_OPERATION_RESULT_CANCEL;
  gint64 endAsked = 0;  // when the job was asked to end (monotonic µs), 0 while it was not
  gint64 doneAt = 0;

  void End() {
    if (!endAsked) endAsked = g_get_monotonic_time();
    gtk_print_operation_cancel(op);
  }
  // Whether the wait is over: the job has ended, or it was asked to end (or
  // its pages are all drawn) and has had its time.
  bool Over() const {
    const gint64 now = g_get_monotonic_time();
    if (endAsked && now - endAsked > gint64(kEndGraceMs) * 1000) return true;
    if (!done) return false;
    // The pages are handed to the printer after "done"; a cancelled or
    // failed job has nothing to hand over.
    if (result != GTK_PRINT_OPERATION_RESULT_APPLY || endAsked) return true;
    return gtk_print_operation_is_finished(op) || now - doneAt > gint64(kSendWaitMs) * 1000;
  }
};

void OnDone(GtkPrintOperation*, GtkPrintOperationResult result, gpointer data) {
  auto* run = static_cast<Run*>(data);
  run->done = true;
  run->result = result;
  run->doneAt = g_get_monotonic_time();
}

}  // namespace

const char* ExportFile() {
  const char* path = std::getenv("LT_PRINT_TO_PDF");
  return path && *path ? path : nullptr;
}

OSStatus RunPrintOperation(GtkPrintOperation* op, GtkPrintOperationAction action, GtkWindow* parent,
                           const char* what, OSStatus cancelled) {
  if (const char* pdf = ExportFile()) {
    gtk_print_operation_set_export_filename(op, pdf);
    action = GTK_PRINT_OPERATION_ACTION_EXPORT;
  }
  // The job runs beside the main loop (an export always runs inside its
  // own): nothing waits in GTK for a printer that never answers, and a quit
  // ends the wait here.
  gtk_print_operation_set_allow_async(op, TRUE);
  gtk_print_operation_set_show_progress(op, TRUE);
  Run run{op};
  const gulong doneId = g_signal_connect(op, "done", G_CALLBACK(OnDone), &run);
  g_object_set_data(G_OBJECT(op), kRunKey, &run);
  g_object_ref(op);
  GError* error = nullptr;
  GtkPrintOperationResult result;
  {
    lt::event::ModalLoop loop([&run] { run.End(); });
    result = gtk_print_operation_run(op, action, parent, &error);
    if (result == GTK_PRINT_OPERATION_RESULT_IN_PROGRESS) {
      while (!run.Over()) lt::event::RunLoopTurn(50);
      result = run.done ? run.result : GTK_PRINT_OPERATION_RESULT_CANCEL;
      if (result == GTK_PRINT_OPERATION_RESULT_ERROR && !error)
        gtk_print_operation_get_error(op, &error);
    }
  }
  g_object_set_data(G_OBJECT(op), kRunKey, nullptr);
  g_signal_handler_disconnect(op, doneId);
  if (!run.done) {
    // Given up on: GTK may still be making pages, but nothing of the
    // caller's (who frees what its handlers use) is called any more.
    for (const char* name : {"begin-print", "paginate", "request-page-setup", "draw-page",
                             "end-print", "custom-widget-apply", "status-changed"})
      g_signal_handlers_disconnect_matched(op, G_SIGNAL_MATCH_ID,
                                           g_signal_lookup(name, GTK_TYPE_PRINT_OPERATION), 0,
                                           nullptr, nullptr, nullptr);
  }
  g_object_unref(op);
  OSStatus status = noErr;
  if (result == GTK_PRINT_OPERATION_RESULT_CANCEL) {
    status = cancelled;
  } else if (result == GTK_PRINT_OPERATION_RESULT_ERROR) {
    status = error && error->code != 0 ? error->code : kGeneralError;
    g_warning("%s failed: %s", what, error ? error->message : "no reason given");
  }
  if (error) g_error_free(error);
  return status;
}

void CancelPrintOperation(GtkPrintOperation* op) {
  if (auto* run = static_cast<Run*>(g_object_get_data(G_OBJECT(op), kRunKey)))
    run->End();
  else
    gtk_print_operation_cancel(op);
}

}  // namespace lt::print
