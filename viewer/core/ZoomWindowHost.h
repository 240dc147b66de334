// IZoomWindowHost: what the window toolbar needs of a zoom window, the
// target of its image view, which takes the toolbar's 'ZOMW' requests. The
// zoom window registers itself on its GTK window.
#pragma once
#include <gtk/gtk.h>

#include "platform/events/EventTarget.h"

constexpr OSType kEventClassZoomWindow = FourCC("ZOMW");
enum : std::uint32_t { kZoomWindowTool = 1, kZoomWindowExit = 2, kZoomWindowPrint = 3 };

class IZoomWindowHost {
 public:
  virtual ~IZoomWindowHost() = default;
  // Null while the window has no image view.
  virtual PPx::EventTarget* GetImageViewTarget() = 0;

  // Registers (or with null forgets) the host of a window.
  static void Attach(GtkWindow* window, IZoomWindowHost* host) {
    if (window) g_object_set_data(G_OBJECT(window), "lt-zoom-window-host", host);
  }
  static IZoomWindowHost* FromWindow(GtkWindow* window) {
    return window ? static_cast<IZoomWindowHost*>(
                        g_object_get_data(G_OBJECT(window), "lt-zoom-window-host"))
                  : nullptr;
  }
};
