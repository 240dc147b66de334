// One status pass over a book window's menu bar and the contextual menus
// (every command item asks its command for its state, as when its menu
// opens), against setting the same items' sensitivity directly with no
// rules (each item set to the state the pass leaves it in), and against
// changing every item's state. The book is open on a middle spread. The application's menu
// rebuilders (Open Recent, the bookmark list) are left out: they rebuild
// menus rather than state an item. Goal: a ratio of at most 3.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Menus.h"
#include "platform/Preferences.h"
#include "platform/events/EventQueue.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/Menubar.h"
#include "viewer/app/MyDocument.h"
#include "viewer/core/Application.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

constexpr short kContextMenus[] = {300, 301, 302, 304};

bool Rebuilder(OSType command) { return command == FourCC("ClMu") || command == FourCC("BFTB"); }

struct Fixture {
  std::unique_ptr<DocumentApp> app;
  CMainframe* window = nullptr;
  std::vector<GtkWidget*> menus;
  // Every command item with the state the status pass leaves it in.
  std::vector<std::pair<GtkWidget*, bool>> items;

  bool Open(benchmark::State& state) {
    if (!gtk_init_check(nullptr, nullptr)) {
      state.SkipWithError("no display");
      return false;
    }
    lt::prefs::SetString("com.quillmark.macleafturner", "CheckForUpdates", "0");
    ImageInitialization();
    InitContextMenus();
    app = std::make_unique<DocumentApp>();
    window = app->DoNewCommand()->GetMainframe();
    const std::string path = lt::test::MakeTempDir("menu-bench") + "/book.opz";
    lt::test::WriteImageBookArchive(path, "book", 12, 60, 80);
    window->OpenExistingFile(PPx::CFString::FromUtf8(path), "", "", "", "");
    const gint64 end = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    CCustomFlipview* view = nullptr;
    while (g_get_monotonic_time() < end &&
           !((view = window->GetFlipView()) && view->IsRPagePresent() &&
             !window->IsTimerInstalled() && !view->IsFlipping())) {
      lt::event::RunLoopTurn(10);
      CApplication::RunPendingCalls();
    }
    if (!view || !view->IsRPagePresent()) {
      state.SkipWithError("the book did not open");
      return false;
    }
    view->ResetToPage(5);
    menus.push_back(window->GetMenubar());
    for (short id : kContextMenus) {
      GtkMenu* menu = lt::gfx::GetContextMenu(id);
      lt::gfx::SetMenuOwner(menu, window->GetSysWindow());
      menus.push_back(GTK_WIDGET(menu));
    }
    Pass();
    for (GtkWidget* menu : menus) Collect(menu);
    return true;
  }
  void Pass() {
    for (GtkWidget* menu : menus)
      UpdateMenuStatus(menu, [](OSType command) { return !Rebuilder(command); });
  }
  void Collect(GtkWidget* widget) {
    if (GTK_IS_MENU_ITEM(widget)) {
      const std::string name = gtk_widget_get_name(widget);
      if (name.size() == 8 && name.rfind("cmd:", 0) == 0 && name != "cmd:ClMu" &&
          name != "cmd:BFTB")
        items.emplace_back(widget, gtk_widget_get_sensitive(widget));
      if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) Collect(sub);
    } else if (GTK_IS_CONTAINER(widget)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
      for (GList* l = children; l; l = l->next) Collect(GTK_WIDGET(l->data));
      g_list_free(children);
    }
  }
  ~Fixture() {
    if (!app) return;
    while (app->GetDocumentCount() > 0) app->GetDocumentAt(0)->CloseDocument();
    app.reset();
    for (short id : kContextMenus) lt::gfx::SetContextMenu(id, nullptr);
    UnRegisterPageFactory();
  }
};

void BM_StatusPass(benchmark::State& state) {
  Fixture f;
  if (!f.Open(state)) return;
  for (auto _ : state) f.Pass();
  state.counters["items"] = double(f.items.size());
}

void BM_SensitivityOnly(benchmark::State& state) {
  Fixture f;
  if (!f.Open(state)) return;
  for (auto _ : state)
    for (const auto& [item, on] : f.items) gtk_widget_set_sensitive(item, on);
  state.counters["items"] = double(f.items.size());
}

// The same items' sensitivity changed each time (every set a real change),
// what GTK spends when a menu's items do change state.
void BM_SensitivityChanges(benchmark::State& state) {
  Fixture f;
  if (!f.Open(state)) return;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    for (const auto& [item, on] : f.items) gtk_widget_set_sensitive(item, on != flip);
  }
  state.counters["items"] = double(f.items.size());
}

BENCHMARK(BM_StatusPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SensitivityOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SensitivityChanges)->Unit(benchmark::kMicrosecond);

}  // namespace
