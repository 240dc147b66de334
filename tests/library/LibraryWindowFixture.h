// The library window's test fixture: a controller over a small library of
// three books and a few shelves, with recorded alerts and given answers.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <tuple>

#include "library/LTLibraryDataManager.h"
#include "library/LibraryPrefs.h"
#include "library/app/AppController.h"
#include "library/app/ContextMenu.h"
#include "library/app/LibrarySettings.h"
#include "library/app/StretchView.h"
#include "platform/Preferences.h"
#include "tests/library/LibraryHome.h"
#include "tests/support/LibraryStandin.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

namespace lt::test {

using lt::library::BoxedFlag;
using lt::library::ContextMenu;
using lt::library::LibrarySettings;
using lt::library::booklist::Command;

class LibraryWindowTest : public LibraryHomeTest {
 protected:
  // The default shelf shown, holding Stone, Rust (its file missing) and
  // Apple; below it shelf "A" with Stone and the children "Shelf #1" and
  // "shelf #2".
  AppController& Start(bool listMode = false) {
    LibrarySettings::SetInteger(lt::library::MLVViewMode, listMode ? 1 : 0);
    return StartOnShelves([&](InfoCategory& def, InfoCategory& a) {
      one = *InfoCategory::initWithName("Shelf #1", &a)->uuid();
      two = *InfoCategory::initWithName("shelf #2", &a)->uuid();
      defId = *def.uuid();
      shelfA = *a.uuid();
      int n = 0;
      for (auto [title, size, found] :
           {std::tuple{"Stone", 300, 1}, {"Rust", 100, 0}, {"Apple", 200, 1}}) {
        auto book = InfoBook::initWithUUID(++n);
        InfoBook::setBookUUIDCount(n);
        book->setTitle(std::string(title));
        book->setSize(size);
        book->setIsFileFound(BoxedFlag::Int(found));
        book->setIsOnline(BoxedFlag::Int(0));
        book->setIsSelected(BoxedFlag::Int(0));
        book->setAddDate(lt::library::LibNow() + std::chrono::seconds(n));
        def.addBook(book);
        if (n == 1) a.addBook(book);
      }
    });
  }

  void Show() {
    gtk_widget_show(controller->firstWin());
    ASSERT_TRUE(lt::test::WaitUntil([&] { return gtk_widget_get_mapped(controller->firstWin()); }));
    lt::test::PumpFor(100);
  }

  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (const auto& b : controller->booksInView()) out.push_back(b->title().value_or("?"));
    return out;
  }

  InfoCategory* Shelf(std::int32_t id) {
    return controller->rootCategory()->searchCategoryWithID(id);
  }

  // The outline's row of a shelf.
  GtkTreePath* RowOf(std::int32_t id) {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(controller->categoryView()));
    GtkTreePath* found = nullptr;
    struct S {
      std::int32_t id;
      GtkTreePath** found;
    } s{id, &found};
    gtk_tree_model_foreach(
        model,
        [](GtkTreeModel* m, GtkTreePath* p, GtkTreeIter* it, gpointer d) -> gboolean {
          auto* s = static_cast<S*>(d);
          gint v = -1;
          gtk_tree_model_get(m, it, AppController::kShelfId, &v, -1);
          if (v != s->id) return FALSE;
          *s->found = gtk_tree_path_copy(p);
          return TRUE;
        },
        &s);
    return found;
  }

  // The entry of the outline's or the table's cell being edited.
  GtkEntry* Editor() {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(controller->firstWin()));
    return focus && GTK_IS_ENTRY(focus) && !GTK_IS_SEARCH_ENTRY(focus) ? GTK_ENTRY(focus) : nullptr;
  }

  // Types text into the cell editor once it is there and ends the edit with
  // Return. The main loop does not turn while the editor is open: the tests
  // share a display without a window manager, where the focus follows the
  // pointer, so another test's window shown meanwhile would take the focus
  // from this one and the lost focus would cancel the edit.
  void TypeIntoEditor(const std::string& text) {
    ASSERT_TRUE(lt::test::WaitUntil([&] { return Editor() != nullptr; })) << "editing " << text;
    GtkEntry* entry = Editor();
    gtk_entry_set_text(entry, text.c_str());
    g_signal_emit_by_name(entry, "activate");
  }

  // A point inside a row of the book table, in its bin window.
  std::pair<double, double> TableRowPoint(int row) {
    GdkRectangle r;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_get_background_area(GTK_TREE_VIEW(controller->bookTable()), path, nullptr, &r);
    gtk_tree_path_free(path);
    return {r.x + 200.0, r.y + r.height / 2.0};
  }

  int SelectedRows() {
    return gtk_tree_selection_count_selected_rows(
        gtk_tree_view_get_selection(GTK_TREE_VIEW(controller->bookTable())));
  }

  // A key pressed on widget.
  static void Press(GtkWidget* widget, guint keyval, GdkModifierType state = GdkModifierType(0)) {
    GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    e->key.keyval = keyval;
    e->key.state = state;
    e->key.send_event = TRUE;
    gdk_event_set_device(
        e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(widget))));
    gtk_widget_event(widget, e);
    gdk_event_free(e);
  }

  // A button pressed on widget at a point of window (the widget's own when null).
  static gboolean PressButton(GtkWidget* widget, guint button, double x = 1, double y = 1,
                              GdkModifierType state = GdkModifierType(0),
                              GdkWindow* window = nullptr) {
    return SendButton(GDK_BUTTON_PRESS, widget, button, x, y, state, window);
  }

  // A button released on widget at a point of window (the widget's own when null).
  static void ReleaseButton(GtkWidget* widget, guint button, double x, double y,
                            GdkWindow* window = nullptr) {
    SendButton(GDK_BUTTON_RELEASE, widget, button, x, y, GdkModifierType(0), window);
  }

  // The time the next synthetic button event carries, in ms: each event
  // comes 10 ms after the one before, as from a quick hand, and Pause()
  // moves it on. The product judges double clicks by these times.
  static inline guint32 eventTime = 1000;

  // The hand rests for ms; the main loop turns meanwhile unless turnLoop is
  // false, as on a machine too busy to run the loop's timers in time.
  static void Pause(int ms, bool turnLoop = true) {
    eventTime += guint32(ms);
    if (turnLoop) lt::test::PumpFor(ms);
  }

  static gboolean SendButton(GdkEventType type, GtkWidget* widget, guint button, double x, double y,
                             GdkModifierType state, GdkWindow* window) {
    GdkEvent* e = gdk_event_new(type);
    e->button.time = eventTime;
    eventTime += 10;
    e->button.window = GDK_WINDOW(g_object_ref(window ? window : gtk_widget_get_window(widget)));
    e->button.button = button;
    e->button.x = x;
    e->button.y = y;
    e->button.state = state;
    e->button.send_event = TRUE;
    gdk_event_set_device(
        e, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget))));
    const gboolean handled = gtk_widget_event(widget, e);
    gdk_event_free(e);
    return handled;
  }

  // A point inside a row's cell of the book table's column, in its bin window.
  std::pair<double, double> TableCellPoint(int row, int column) {
    GdkRectangle r;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GtkTreeView* view = GTK_TREE_VIEW(controller->bookTable());
    gtk_tree_view_get_cell_area(view, path, gtk_tree_view_get_column(view, column), &r);
    gtk_tree_path_free(path);
    return {r.x + r.width / 2.0, r.y + r.height / 2.0};
  }

  bool Enabled(const char* action) {
    return g_action_group_get_action_enabled(controller->commands(), action);
  }

  std::int32_t defId = 0, shelfA = 0, one = 0, two = 0;
};

}  // namespace lt::test
