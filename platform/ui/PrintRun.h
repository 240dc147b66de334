// Running a print job: exported to a PDF file instead when a test asks for
// it, inside a modal loop, its outcome as a status the programs report.
#pragma once
#include <gtk/gtk.h>

#include "platform/GraphicsTypes.h"

namespace lt::print {

// Printing errors without a code of their own.
inline constexpr OSStatus kGeneralError = -30870;

// Test setting: LT_PRINT_TO_PDF names a PDF file that jobs export to
// instead of printing, without a dialog; null when it is unset or empty.
const char* ExportFile();

// Runs op with action (or exported to ExportFile() when that is set) over
// parent, as a modal loop: ending the loop from outside cancels the job.
// Returns noErr, `cancelled` when the job was cancelled, or the error's code
// (kGeneralError when it has none); an error is logged as "<what> failed".
OSStatus RunPrintOperation(GtkPrintOperation* op, GtkPrintOperationAction action, GtkWindow* parent,
                           const char* what, OSStatus cancelled);

}  // namespace lt::print
