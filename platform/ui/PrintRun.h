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

// How long a job that was asked to end (a quit, its window closing) may
// take to stop before the wait for it gives up.
inline constexpr int kEndGraceMs = 2000;
// How long a job whose pages are all drawn may take to hand them to the
// printer before the wait for it gives up (the job goes on by itself).
inline constexpr int kSendWaitMs = 30000;

// Runs op with action (or exported to ExportFile() when that is set) over
// parent, as a modal loop that turns the main loop until the job has ended:
// its dialog (the job prints what the dialog was answered with, through the
// printer chosen there), its pages and their sending. GTK's progress window,
// with its Cancel, shows while the pages are made. Ending the loop from
// outside (EndModalLoops, a quit) cancels the job; the wait ends then within
// kEndGraceMs whatever the printer does. Returns noErr, `cancelled` when the
// job was cancelled, or the error's code (kGeneralError when it has none);
// an error is logged as "<what> failed".
OSStatus RunPrintOperation(GtkPrintOperation* op, GtkPrintOperationAction action, GtkWindow* parent,
                           const char* what, OSStatus cancelled);

// Cancels the job RunPrintOperation runs on op, as its Cancel would.
void CancelPrintOperation(GtkPrintOperation* op);

}  // namespace lt::print
