// The property panel of one book: publisher, title, kind, location, size and
// date received, as selectable texts in a modal dialog.
#pragma once
#include <gtk/gtk.h>

#include <string>

#include "library/InfoBook.h"

namespace lt::library {

// The six values the panel shows, in its order.
struct BookPropertyValues {
  std::string author, title, type, location, size, received;
};
BookPropertyValues PropertyValuesOf(const InfoBook& book);

class BookProperty {
 public:
  BookProperty() = default;
  ~BookProperty();
  BookProperty(const BookProperty&) = delete;
  BookProperty& operator=(const BookProperty&) = delete;

  // Builds the panel for the book over parent (which may be null) and runs it
  // modally until it is closed.
  void displayPropertyPanel(const InfoBook& book, GtkWindow* parent);
  // Builds the panel (an earlier one is closed first) without running it.
  GtkWidget* buildPanel(const InfoBook& book, GtkWindow* parent);
  GtkWidget* propertyPanel() const { return m_propertyPanel; }

 private:
  GtkWidget* m_propertyPanel = nullptr;
};

}  // namespace lt::library
