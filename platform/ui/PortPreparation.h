// The memory of a program's first window port, made ready on a thread while
// the program starts. A window port's surface lives in memory shared with the
// X server, taken from the drawing library's pool of such memory. The first
// surface of a window's size takes fresh pages one by one, which costs more
// than anything else in making the first port: some 20 ms for a window over
// the screen. The thread makes and drops a surface of the screen's work area,
// the size a book window opens at, so that the pool holds those pages touched
// and the window's port, no larger, is made from them. A second thread makes
// the book view's back buffer, of the same size, ready likewise.
#pragma once
#include <cairo.h>

#include <thread>

namespace lt::gfx {

// Lets threads other than the main one use the display connection. Call it
// first thing in main, before anything opens the display; a PortPreparation
// starts no thread without it.
void AllowDisplayThreads();

class PortPreparation {
 public:
  PortPreparation() = default;
  PortPreparation(const PortPreparation&) = delete;
  PortPreparation& operator=(const PortPreparation&) = delete;
  // Waits for the threads; lets the pool go (the ports made keep it).
  ~PortPreparation();

  // Starts the threads (once), on the main thread once the display is open.
  // Nothing on a display other than X11, or when AllowDisplayThreads did not
  // run first.
  void Start();
  // Waits for the preparation under way, if any. A window port's surface is
  // made only after it: made at the same time, both would take fresh pages.
  static void Wait();
  // Told once a port's surface is made: that surface holds the pool from then
  // on, and the preparation lets its own hold go.
  static void PortMade();

 private:
  void Prepare(cairo_surface_t* screen, int width, int height);
  void Join();
  void DropAnchor();

  std::thread m_thread;
  std::thread m_pixels;
  cairo_surface_t* m_screen = nullptr;
  cairo_surface_t* m_anchor = nullptr;  // holds the pool until a port does
};

}  // namespace lt::gfx
