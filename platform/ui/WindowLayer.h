// Layers over a window's content: widgets stacked above everything the window
// shows (menu bar, toolbar, views), placed at rectangles of their own and
// taking the mouse where they lie. The window's child is moved into a
// GtkOverlay (the layer host) the first time a layer is added. Also the
// screen facts the layers need: the pointer's position and a picture of the
// window's content.
#pragma once
#include <gtk/gtk.h>

#include "platform/GraphicsTypes.h"

namespace lt::gfx {

// The GtkOverlay that holds the window's content; made on first use (the
// window's root widget stays what it was). Null for a null window.
GtkOverlay* GetWindowLayerHost(WindowRef window);
// Puts layer (one reference taken) above the window's content, hidden, at
// an empty rectangle until PlaceWindowLayer.
void AddWindowLayer(WindowRef window, GtkWidget* layer);
// Places a layer at a rectangle of the host's coordinates; a layer may reach
// beyond the host (the part outside is not shown).
void PlaceWindowLayer(GtkWidget* layer, int x, int y, int width, int height);
// Stacks a layer above the window's other layers.
void RaiseWindowLayer(GtkWidget* layer);
// Screen position of the host's top-left corner (the window's content when
// no host was made yet); false while the window is not realized.
bool GetWindowLayerOrigin(WindowRef window, int* x, int* y);

// The pointer's position on the screen; false without a display.
bool GetPointerOnScreen(int* x, int* y);
// A new RGB24 surface the size of the window's content with the content
// drawn into it (layers left out); null when the window is not realized.
cairo_surface_t* SnapshotWindowContent(WindowRef window);

}  // namespace lt::gfx
