// The library window's shelf mode: the books of the shown shelf as covers
// standing in rows on shelf strips, drawn with cairo on a GtkLayout inside a
// scrolled window. Selection (click, Ctrl-click, rubber band) lives in the
// books' isSelected and is mirrored to the controller row by row; a double
// click or Return reads, the right button opens the book or layout menu, the
// selection can be dragged onto a shelf, the arrows, Page Up/Down, Home and
// End move it, and the Delete keys ask to remove.
#pragma once
#include <cairo.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/InfoBook.h"
#include "library/app/ShelfLayout.h"

namespace lt::library {

class ContextMenu;

// The drag type of books dragged from the shelf view.
inline constexpr const char* kBooksDragType = "application/x-ltlib-books";

class StretchView {
 public:
  using BookList = std::vector<std::shared_ptr<InfoBook>>;
  // What the view asks of the application controller.
  struct Host {
    std::function<void()> readBook, removeBook, openPropertyPanel, cancelDownloadBook,
        resumeDownloadBook, selectAllBooks, showShelf, showList;
    std::function<void(int row)> selectBookInRow, deselectBookInRow;
    // A sort item of the layout menu was chosen (the menu item).
    std::function<void(GtkWidget* item)> orderBy;
    // The bytes the book's running download has written; negative: none runs.
    std::function<long long(const InfoBook& book)> receivedBytes;
  };

  explicit StretchView(Host host);
  ~StretchView();
  StretchView(const StretchView&) = delete;
  StretchView& operator=(const StretchView&) = delete;

  // The GtkLayout; put it into a scrolled window.
  GtkWidget* widget() const { return m_layout; }

  void setImageForBooks(BookList books);
  void setMagnification(double zoom);
  // The wallpaper, read at most kMaxWallpaperSide pixels wide and high.
  void setBgImage(const std::string& path);
  static constexpr int kMaxWallpaperSide = 4096;
  void useDefaultBg();
  // Moves the download bars to what the books received.
  void updateDownloadProgress();

  // Paints the content into cr (in content coordinates) for the visible
  // rectangle, as a redraw does. The layout is made beforehand, whenever the
  // books, their selection, the zoom or the width change: GTK allows no
  // resizing or moving of children while it draws.
  void Draw(cairo_t* cr, const shelf::Rect& visible);

  const BookList& booksInView() const { return m_books; }
  const shelf::Metrics& metrics() const { return m_metrics; }
  int bookNoPerShelf() const { return m_bookNoPerShelf; }
  const shelf::Rect& focusRect() const { return m_focusRect; }
  const shelf::Rect& rubberband() const { return m_rubberbandRect; }
  bool usesDefaultBackground() const { return m_useDefault; }
  GdkPixbuf* backgroundImage() const { return m_bgImage; }
  const std::string& dragToken() const { return m_file; }
  // The menu shown last ("bookMenu" or "layoutMenu" kind), for tests.
  GtkWidget* bookMenu() const { return m_bookMenu; }
  GtkWidget* layoutMenu() const { return m_layoutMenu; }
  // The book menu's item with that title key.
  GtkWidget* bookMenuItem(const std::string& key) const;
  // The drawn rectangle of the book at index i (after a layout).
  shelf::Rect BookRect(std::size_t i) const;
  GtkWidget* ProgressBarOf(const InfoBook& book) const;

  // Input as the event handlers take it (content coordinates); the tests
  // drive the view through these and through real GDK events alike.
  // toggle: Ctrl held.
  void mouseDown(double x, double y, bool toggle, int clickCount, const GdkEvent* event);
  void rightMouseDown(double x, double y, const GdkEvent* event);
  void mouseDragged(double x, double y, const GdkEvent* event);
  void mouseUp(double x, double y);
  // True when the key was taken.
  bool keyDown(guint keyval, GdkModifierType state);

 private:
  // A picture kept at the size it was last drawn, so that a redraw copies it
  // rather than scaling it again.
  struct Scaled {
    cairo_surface_t* surface = nullptr;
    int w = 0, h = 0;
    void Reset();
  };
  struct Cover {
    std::weak_ptr<InfoBook> book;
    const void* source = nullptr;
    cairo_surface_t* surface = nullptr;
    bool failed = false;
    Scaled scaled;
  };

  void Relayout();
  void UpdateContentSize();
  void PlaceProgressBars();
  void DrawBook(cairo_t* cr, InfoBook& book, const shelf::Rect& r);
  // Paints picture into r through its kept scaled copy.
  static void PaintKept(cairo_t* cr, cairo_surface_t* picture, Scaled& kept, const shelf::Rect& r);
  cairo_surface_t* CoverFor(InfoBook& book);
  // The state every click starts from: focus, no band or drag, the point.
  void BeginClick(double x, double y);
  void SelectBook(std::size_t i, bool on);
  void SelectIntersectingBooks();
  // The arrows, Page Up/Down, Home and End: the selection becomes the book
  // one step away. False for any other key.
  bool MoveSelection(guint keyval);
  void ShowBookMenu(const GdkEvent* event);
  void ShowLayoutMenu(const GdkEvent* event);
  void BuildMenus();
  void Autoscroll(double x, double y);
  void InvalidateContent(const shelf::Rect& r);
  void ScrollToRect(const shelf::Rect& r);
  double ScrollHeight() const;

  static gboolean OnDraw(GtkWidget* w, cairo_t* cr, gpointer self);
  static gboolean OnButtonPress(GtkWidget* w, GdkEventButton* e, gpointer self);
  static gboolean OnButtonRelease(GtkWidget* w, GdkEventButton* e, gpointer self);
  static gboolean OnMotion(GtkWidget* w, GdkEventMotion* e, gpointer self);
  static gboolean OnKeyPress(GtkWidget* w, GdkEventKey* e, gpointer self);
  static gboolean OnQueryTooltip(GtkWidget* w, gint x, gint y, gboolean keyboard, GtkTooltip* tip,
                                 gpointer self);
  static void OnSizeAllocate(GtkWidget* w, GdkRectangle* a, gpointer self);

  Host m_host;
  GtkWidget* m_layout = nullptr;
  GdkPixbuf* m_bgImage = nullptr;
  cairo_surface_t* m_shelfImage = nullptr;
  cairo_surface_t* m_image = nullptr;
  cairo_surface_t* m_iconNo = nullptr;
  Scaled m_frameSelected, m_frameUnselected;
  GdkPixbuf* m_dragImage = nullptr;
  bool m_useDefault = true;
  shelf::Metrics m_metrics = shelf::Metrics::ForZoom(1.0);
  int m_bookNoPerShelf = shelf::kInitialBooksPerShelf;
  shelf::Rect m_focusRect;
  BookList m_books;
  bool m_haveBooks = false;
  std::vector<shelf::Rect> m_rects;
  std::unordered_map<const InfoBook*, Cover> m_covers;
  std::vector<GtkWidget*> m_bars;  // the progress bars inside the view
  PangoFontDescription* m_font = nullptr;

  std::unique_ptr<ContextMenu> m_menus;
  GtkWidget* m_bookMenu = nullptr;
  GtkWidget* m_layoutMenu = nullptr;
  double m_downX = 0, m_downY = 0, m_currentX = 0, m_currentY = 0;
  bool m_dragBook = false;
  bool m_tracking = false;
  int m_countSelected = 0;
  // The book the last key or click went to.
  std::size_t m_keyIndex = static_cast<std::size_t>(-1);
  shelf::Rect m_rubberbandRect;
  std::string m_file = "../Resources/bookcover.png";
};

}  // namespace lt::library
