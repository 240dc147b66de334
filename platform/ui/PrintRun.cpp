#include "platform/ui/PrintRun.h"

#include <cstdlib>

#include "platform/events/ModalLoop.h"

namespace lt::print {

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
  GError* error = nullptr;
  lt::event::ModalLoop loop([op] { gtk_print_operation_cancel(op); });
  const GtkPrintOperationResult result = gtk_print_operation_run(op, action, parent, &error);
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

}  // namespace lt::print
