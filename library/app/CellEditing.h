// Editing a cell of the library manager's tables and outline in place.
#pragma once
#include <gtk/gtk.h>

namespace lt::library {

// Return ends the edit of cell's text without moving on, and the view keeps
// the keyboard focus; any other end of the edit (Escape, a click elsewhere)
// takes its usual course.
void ReturnKeepsFocus(GtkWidget* view, GtkCellRenderer* cell);

}  // namespace lt::library
