// The first text a program measures, made ready on a thread of its own:
// fontconfig's configuration and caches, a pango font map, and the interface
// font loaded and shaped as GTK lays out a widget's text. Pango's default
// font map belongs to a thread, so the prepared map is handed over to the
// thread that adopts it.
#pragma once
#include <pango/pango.h>

#include <thread>

namespace lt::gfx {

class FontPreparation {
 public:
  FontPreparation() = default;
  FontPreparation(const FontPreparation&) = delete;
  FontPreparation& operator=(const FontPreparation&) = delete;
  // Waits for the thread; a map never adopted goes with the object.
  ~FontPreparation();

  // Starts the thread (once). It reads the locale and the environment: start
  // it once the locale is set, and never while another thread changes the
  // environment.
  void Start();
  // Waits for the thread and makes its font map the calling thread's default,
  // the one GTK's widgets take their text from. Does nothing when not started.
  void Adopt();
  // The context the thread laid its text out in: GTK's for a widget on a
  // display without desktop font settings. Null until the thread has ended.
  PangoContext* Context() const { return m_thread.joinable() ? nullptr : m_context; }

 private:
  std::thread m_thread;
  PangoFontMap* m_map = nullptr;
  PangoContext* m_context = nullptr;
};

}  // namespace lt::gfx
