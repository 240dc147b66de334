// The web page window opened on a local page until it is shown and its page
// loaded (then closed), against a bare top-level window with a web view
// loading the same page to the same point, in the same run. Both are
// watched by the same 1 ms poll. Needs a display (run under Xvfb).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <utility>

#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/pages/App.h"
#include "viewer/pagetypes/html/HtmlWindow.h"

namespace {

struct Scene {
  Scene() {
    gtk_init_check(nullptr, nullptr);
    folder = lt::test::MakeTempDir("htmlwindow") + "/";
    const std::string page =
        "<!DOCTYPE html><html><head><title>page</title></head><body style='background:#36c'>"
        "<h1>A page outside the book</h1><p>Some text.</p></body></html>";
    g_file_set_contents((folder + "page.html").c_str(), page.c_str(), -1, nullptr);
    gchar* uri = g_filename_to_uri((folder + "page.html").c_str(), nullptr, nullptr);
    url = uri;
    g_free(uri);
  }
  CApp app;
  std::string folder, url;
};

Scene& TheScene() {
  static Scene* scene = new Scene;  // kept to the end: the web engine stays up
  return *scene;
}

bool ShownAndLoaded(GtkWidget* window, WebKitWebView* view) {
  return gtk_widget_get_mapped(window) && webkit_web_view_get_uri(view) &&
         !webkit_web_view_is_loading(view) &&
         webkit_web_view_get_estimated_load_progress(view) >= 1.0;
}

void BM_WebPageWindow(benchmark::State& state) {
  Scene& scene = TheScene();
  int closed = 0;
  // Closes the window as soon as its page is shown and loaded.
  const guint poll = g_timeout_add(
      1,
      [](gpointer count) -> gboolean {
        CHtmlWindow* w = CHtmlWindow::Current();
        if (w && w->IsRunning() && ShownAndLoaded(GTK_WIDGET(w->GetWindow()), w->GetWebView())) {
          w->DoWindowClose();
          ++*static_cast<int*>(count);
        }
        return G_SOURCE_CONTINUE;
      },
      &closed);
  for (auto _ : state)
    CHtmlWindow::PreviewWebPage(PPx::CFString::FromUtf8(scene.url), PPx::CFString(), false,
                                PPx::CFString::FromUtf8(scene.folder));
  g_source_remove(poll);
  if (closed != int(state.iterations())) state.SkipWithError("a window never loaded");
}
BENCHMARK(BM_WebPageWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BareWindowWithWebView(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, scene.url.c_str());
    bool done = false;
    using Watch = std::pair<GtkWidget*, bool*>;
    const guint poll = g_timeout_add_full(
        G_PRIORITY_DEFAULT, 1,
        [](gpointer p) -> gboolean {
          auto* d = static_cast<Watch*>(p);
          GtkWidget* w = d->first;
          auto* v = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(w)));
          if (ShownAndLoaded(w, v)) *d->second = true;
          return G_SOURCE_CONTINUE;
        },
        new Watch(window, &done), [](gpointer p) { delete static_cast<Watch*>(p); });
    const bool ok = lt::test::WaitUntil([&] { return done; });
    g_source_remove(poll);
    gtk_widget_destroy(window);
    if (!ok) {
      state.SkipWithError("the page never loaded");
      return;
    }
  }
}
BENCHMARK(BM_BareWindowWithWebView)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
