/*
 * Turns a book into six display strings and lays them out as a two-column grid in a modal GTK
 * dialog. PropertyValuesOf makes the strings, buildPanel puts them into labels, and
 * displayPropertyPanel runs the result. The object keeps one dialog in m_propertyPanel, and the
 * dialog's "destroy" handler clears that pointer, so it does not outlive the widget.
 */
#include "library/app/BookProperty.h"

#include <chrono>

#include "library/app/MessagePack.h"
#include "library/app/TextMenus.h"
#include "platform/Encoding.h"

namespace lt::library {

namespace {

// Shown as text: a path in another encoding than UTF-8 reads as the system
// encoding does.
std::string OrDash(const InfoBook::Text& text) {
  if (!text || text->empty()) return "-";
  return lt::text::IsValidUtf8(*text) ? *text
                                      : lt::text::EncodeSystem(lt::text::DecodeSystem(*text));
}

std::string DateText(LibDate date) {
  // Fractions of a second are dropped. GLib returns null for a time it can't represent, and the
  // text is then empty.
  const gint64 seconds =
      std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
  GDateTime* dt = g_date_time_new_from_unix_local(seconds);
  if (!dt) return "";
  gchar* text = g_date_time_format(dt, "%Y-%m-%d %H:%M:%S %z");
  std::string out = text ? text : "";
  g_free(text);
  g_date_time_unref(dt);
  return out;
}

// With value false this makes a caption, aligned right towards its value; with true, a selectable
// text aligned left that takes the spare width.
GtkWidget* Label(const std::string& text, bool value) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_selectable(GTK_LABEL(label), value);
  // The texts can be selected, but offer no context menu.
  if (value) lt::library::NoTextMenu(label);
  gtk_label_set_xalign(GTK_LABEL(label), value ? 0.0f : 1.0f);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
  if (value) gtk_widget_set_hexpand(label, TRUE);
  return label;
}

}  // namespace

BookPropertyValues PropertyValuesOf(const InfoBook& book) {
  BookPropertyValues v;
  // An unset flag counts as offline, so the location is then the path and not the URL.
  const bool online = book.isOnline() && book.isOnline()->value == 1;
  v.author = OrDash(book.publisher());
  v.title = OrDash(book.title());
  v.type = Localized(online ? "Online" : "Offline");
  v.location = OrDash(online ? book.url() : book.path());
  // Counts 1000 bytes to a KB and drops the rest: 1999 gives "1 KB". An unknown size leaves the
  // text empty, without a dash.
  if (book.size()) v.size = std::to_string(*book.size() / 1000) + " KB";
  if (book.addDate()) v.received = DateText(*book.addDate());
  return v;
}

BookProperty::~BookProperty() {
  // Destroying the dialog runs the "destroy" handler while this object still exists; a dialog left
  // alive would later call it with a dangling pointer.
  if (m_propertyPanel) gtk_widget_destroy(m_propertyPanel);
}

GtkWidget* BookProperty::buildPanel(const InfoBook& book, GtkWindow* parent) {
  const BookPropertyValues v = PropertyValuesOf(book);
  // One panel at a time: the one left from an earlier opening goes.
  if (m_propertyPanel) gtk_widget_destroy(m_propertyPanel);
  m_propertyPanel = gtk_dialog_new();
  GtkWidget* panel = m_propertyPanel;
  g_signal_connect(panel, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                     auto* me = static_cast<BookProperty*>(self);
                     // The comparison keeps a late "destroy" of an older dialog from clearing the
                     // pointer to a newer one.
                     if (me->m_propertyPanel == w) me->m_propertyPanel = nullptr;
                   }),
                   this);
  gtk_window_set_title(GTK_WINDOW(panel), v.title.c_str());
  gtk_window_set_modal(GTK_WINDOW(panel), TRUE);
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(panel), parent);
  gtk_window_set_default_size(GTK_WINDOW(panel), 430, 205);

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 10);
  g_object_set(grid, "margin", 10, nullptr);
  const std::pair<const char*, const std::string*> rows[] = {
      {"Author", &v.author},     {"Title", &v.title}, {"Pagefold Type", &v.type},
      {"Location", &v.location}, {"Size", &v.size},   {"Received", &v.received}};
  int row = 0;
  for (const auto& [key, value] : rows) {
    // True once, on reaching Location: the separator takes row 3, and Location, Size and Received
    // move to rows 4, 5 and 6.
    if (row == 3) {
      // The line between the book's facts and where it is.
      gtk_grid_attach(GTK_GRID(grid), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 0, row, 2, 1);
      ++row;
    }
    gtk_grid_attach(GTK_GRID(grid), Label(Localized(key), false), 0, row, 1, 1);
    GtkWidget* text = Label(*value, true);
    // Compares addresses, so another value with the same text is not mistaken for the location.
    if (value == &v.location) {
      // A long location wraps and pushes the rows below down.
      gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
      // Paths and URLs often have no spaces, so breaks inside a word must be allowed too.
      gtk_label_set_line_wrap_mode(GTK_LABEL(text), PANGO_WRAP_WORD_CHAR);
      gtk_label_set_max_width_chars(GTK_LABEL(text), 40);
    }
    gtk_widget_set_name(text, key);
    gtk_grid_attach(GTK_GRID(grid), text, 1, row, 1, 1);
    ++row;
  }
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(panel))), grid);
  // Shows only the contents; the dialog itself stays hidden until gtk_dialog_run shows it.
  gtk_widget_show_all(grid);
  return panel;
}

void BookProperty::displayPropertyPanel(const InfoBook& book, GtkWindow* parent) {
  GtkWidget* panel = buildPanel(book, parent);
  gtk_dialog_run(GTK_DIALOG(panel));
  // Hidden, not gone, until the next opening.
  if (m_propertyPanel == panel) gtk_widget_hide(panel);
}

}  // namespace lt::library
