// The context menus of the library manager's text: read-only texts offer
// none, editable fields only "Copy", "Paste" and "Cut".
#pragma once
#include <gtk/gtk.h>

namespace lt::library {

// A selectable label or a text view without a context menu.
void NoTextMenu(GtkWidget* text);
// An entry whose context menu holds only Copy, Paste and Cut, in that order.
void OfferCopyPasteCut(GtkWidget* entry);

}  // namespace lt::library
