// The shelf view in a window: layout at a width, the click, Ctrl-click,
// double-click and right-click rules, the book menu's items, keys, the rubber
// band, the scroll after a zoom change, download bars, and the painted shelf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "library/app/StretchView.h"
#include "tests/support/GdkInput.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

using lt::library::BoxedFlag;
using lt::library::StretchView;
using lt::library::shelf::Rect;

namespace {

// A PNG of one colour.
std::shared_ptr<std::string> ColourPng(double r, double g, double b, int w = 60, int h = 80) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_paint(cr);
  cairo_destroy(cr);
  auto out = std::make_shared<std::string>(lt::test::PngBytes(s));
  cairo_surface_destroy(s);
  return out;
}

bool Selected(const InfoBook& b) { return b.isSelected() && b.isSelected()->value == 1; }

class StretchViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StretchView::Host host;
    host.readBook = [this] { ++reads; };
    host.removeBook = [this] { ++removes; };
    host.selectAllBooks = [this] { ++selectAlls; };
    host.openPropertyPanel = [] {};
    host.cancelDownloadBook = [] {};
    host.resumeDownloadBook = [] {};
    host.selectBookInRow = [this](int r) { rowsOn.push_back(r); };
    host.deselectBookInRow = [this](int r) { rowsOff.push_back(r); };
    host.receivedBytes = [this](const InfoBook& b) {
      auto it = received.find(&b);
      return it == received.end() ? -1LL : it->second;
    };
    view = std::make_unique<StretchView>(std::move(host));
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER,
                                   GTK_POLICY_ALWAYS);
    gtk_container_add(GTK_CONTAINER(scroll), view->widget());
    gtk_container_add(GTK_CONTAINER(window), scroll);
    view->setMagnification(1.8);
  }

  void TearDown() override {
    for (GtkWidget* menu : {view->bookMenu(), view->layoutMenu()}) gtk_menu_popdown(GTK_MENU(menu));
    gtk_widget_destroy(window);
    view.reset();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // Shows the window with the view `width` wide and books on it.
  void Show(int width, int height, std::size_t count) {
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_widget_show_all(window);
    ASSERT_TRUE(lt::test::WaitUntil([&] {
      return gtk_widget_get_allocated_width(view->widget()) > 1 &&
             gtk_layout_get_bin_window(GTK_LAYOUT(view->widget()));
    }));
    for (std::size_t i = 0; i < count; ++i) {
      auto b = std::make_shared<InfoBook>();
      b->setAll();
      b->setTitle("Book " + std::to_string(i + 1));
      b->setIsSelected(BoxedFlag::Int(0));
      books.push_back(b);
    }
    view->setImageForBooks(books);
  }

  // A pointer event on the view's content at (x, y).
  bool Send(GdkEventType type, double x, double y, guint button = 1, guint state = 0) {
    GdkWindow* bin = gtk_layout_get_bin_window(GTK_LAYOUT(view->widget()));
    GdkEvent* ev = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      ev->motion.window = GDK_WINDOW(g_object_ref(bin));
      ev->motion.x = x;
      ev->motion.y = y;
      ev->motion.state = state | GDK_BUTTON1_MASK;
      ev->motion.time = GDK_CURRENT_TIME;
    } else {
      ev->button.window = GDK_WINDOW(g_object_ref(bin));
      ev->button.x = x;
      ev->button.y = y;
      ev->button.button = button;
      ev->button.state = state;
      ev->button.time = GDK_CURRENT_TIME;
    }
    gdk_event_set_device(
        ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    const bool taken = gtk_widget_event(view->widget(), ev);
    gdk_event_free(ev);
    return taken;
  }
  void Click(double x, double y, guint state = 0, guint button = 1) {
    Send(GDK_BUTTON_PRESS, x, y, button, state);
    Send(GDK_BUTTON_RELEASE, x, y, button, state);
  }
  // The middle of book i.
  std::pair<double, double> Centre(std::size_t i) {
    Rect r = view->BookRect(i);
    return {r.x + r.w / 2, r.y + r.h / 2};
  }
  void ClickBook(std::size_t i, guint state = 0, guint button = 1) {
    auto [x, y] = Centre(i);
    Click(x, y, state, button);
  }
  std::vector<std::size_t> SelectedIndexes() {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < books.size(); ++i)
      if (Selected(*books[i])) out.push_back(i);
    return out;
  }
  bool Key(guint keyval, guint state = 0) {
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view->widget())));
    ev->key.keyval = keyval;
    ev->key.state = state;
    const bool taken = gtk_widget_event(view->widget(), ev);
    gdk_event_free(ev);
    return taken;
  }

  std::unique_ptr<StretchView> view;
  GtkWidget* window = nullptr;
  GtkWidget* scroll = nullptr;
  StretchView::BookList books;
  int reads = 0, removes = 0, selectAlls = 0;
  std::vector<int> rowsOn, rowsOff;
  // What each book's running download has written.
  std::map<const InfoBook*, long long> received;
};

TEST_F(StretchViewTest, LayoutFollowsTheWidthAndStoresPlaces) {
  Show(700, 300, 12);
  EXPECT_EQ(view->bookNoPerShelf(), 6);
  EXPECT_EQ(view->BookRect(0), (Rect{27, 27, 81, 101.25}));
  EXPECT_EQ(view->BookRect(6), (Rect{27, 155.25, 81, 101.25}));
  EXPECT_DOUBLE_EQ(*books[7]->xPosition(), 135);
  EXPECT_DOUBLE_EQ(*books[7]->yPosition(), 155.25);
  guint w = 0, h = 0;
  gtk_layout_get_size(GTK_LAYOUT(view->widget()), &w, &h);
  EXPECT_EQ(h, 484u);  // three rows are 411.75 tall

  // Tooltips come from the books' rectangles, edges included.
  GtkTooltip* tip = GTK_TOOLTIP(g_object_new(GTK_TYPE_TOOLTIP, nullptr));
  auto tooltip = [&](int x, int y) {
    gboolean shown = FALSE;
    g_signal_emit_by_name(view->widget(), "query-tooltip", x, y, FALSE, tip, &shown);
    return bool(shown);
  };
  EXPECT_TRUE(tooltip(27 + 40, 27 + 50));
  EXPECT_TRUE(tooltip(27 + 81, 27 + 101));
  EXPECT_FALSE(tooltip(20, 20));
  EXPECT_FALSE(tooltip(27 + 82, 50));
  g_object_unref(tip);

  // Narrower than one slot: no book is placed; the content is at least 484.
  gtk_widget_set_size_request(view->widget(), -1, -1);
  gtk_window_resize(GTK_WINDOW(window), 100, 300);
  gtk_widget_set_size_request(window, 100, 300);
  ASSERT_TRUE(lt::test::WaitUntil([&] { return view->bookNoPerShelf() == 0; }));
  EXPECT_EQ(view->BookRect(0), Rect{});
  gtk_layout_get_size(GTK_LAYOUT(view->widget()), &w, &h);
  EXPECT_EQ(h, 484u);
}

TEST_F(StretchViewTest, ClicksSelectToggleAndKeepTheSelection) {
  Show(700, 484, 12);
  ClickBook(0);
  EXPECT_EQ(SelectedIndexes(), (std::vector<std::size_t>{0}));
  EXPECT_EQ(rowsOn.back(), 0);
  // Ctrl-click adds a book; a plain click on a selected one keeps them all.
  ClickBook(2, GDK_CONTROL_MASK);
  ClickBook(0);
  EXPECT_EQ(SelectedIndexes(), (std::vector<std::size_t>{0, 2}));
  // Ctrl-click on a selected book takes it away alone.
  ClickBook(2, GDK_CONTROL_MASK);
  EXPECT_EQ(SelectedIndexes(), (std::vector<std::size_t>{0}));
  EXPECT_EQ(rowsOff.back(), 2);
  // A plain click on an unselected book leaves it the only one; the right
  // and bottom edges of an unselected book hit it.
  const Rect r1 = view->BookRect(1);
  Click(r1.x + r1.w, r1.y + 10);
  EXPECT_EQ(SelectedIndexes(), (std::vector<std::size_t>{1}));
  const Rect r8 = view->BookRect(8);
  Click(r8.x + 5, r8.y + r8.h);
  EXPECT_EQ(SelectedIndexes(), (std::vector<std::size_t>{8}));
  // Ctrl-click on empty space still clears the selection.
  Click(5, 5, GDK_CONTROL_MASK);
  EXPECT_TRUE(SelectedIndexes().empty());
  EXPECT_EQ(reads, 0);
}

TEST_F(StretchViewTest, DoubleClickReadsOnlyWithThePlainLeftButton) {
  Show(700, 484, 6);
  auto [x, y] = Centre(3);
  Click(x, y);
  Send(GDK_BUTTON_PRESS, x, y);
  Send(GDK_2BUTTON_PRESS, x, y);
  Send(GDK_BUTTON_RELEASE, x, y);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(SelectedIndexes(), (std::vector<std::size_t>{3}));
  // On empty space a double click reads nothing.
  Click(5, 5);
  Send(GDK_2BUTTON_PRESS, 5, 5);
  Send(GDK_BUTTON_RELEASE, 5, 5);
  // The menu button double-clicked opens the book menu and does not read.
  std::tie(x, y) = Centre(1);
  EXPECT_TRUE(lt::test::PopsUp(view->bookMenu(), [&] {
    Send(GDK_BUTTON_PRESS, x, y, 3);
    Send(GDK_2BUTTON_PRESS, x, y, 3);
  }));
  EXPECT_EQ(reads, 1);
}

TEST_F(StretchViewTest, RightClickOffersWhatTheBooksAllow) {
  Show(700, 484, 6);
  auto sensitive = [&](const char* key) {
    return bool(gtk_widget_get_sensitive(view->bookMenuItem(key)));
  };
  ClickBook(0);
  ClickBook(1, GDK_CONTROL_MASK);
  // One of several selected books: the selection stays, only Delete.
  ClickBook(1, 0, 3);
  EXPECT_EQ(SelectedIndexes(), (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(sensitive("Delete"));
  for (const char* key : {"Read", "Properties", "Cancel", "Resume"})
    EXPECT_FALSE(sensitive(key)) << key;
  gtk_menu_popdown(GTK_MENU(view->bookMenu()));

  // An unselected book replaces the selection; downloading and resumable,
  // it can be cancelled and resumed but not read.
  books[4]->setDownloadInProgress(BoxedFlag::Int(1));
  books[4]->setWillResume(BoxedFlag::Int(1));
  ClickBook(4, 0, 3);
  EXPECT_EQ(SelectedIndexes(), (std::vector<std::size_t>{4}));
  EXPECT_TRUE(sensitive("Cancel"));
  EXPECT_TRUE(sensitive("Resume"));
  EXPECT_TRUE(sensitive("Properties"));
  EXPECT_FALSE(sensitive("Read"));
  gtk_menu_popdown(GTK_MENU(view->bookMenu()));

  ClickBook(2, 0, 3);
  EXPECT_TRUE(sensitive("Read"));
  EXPECT_FALSE(sensitive("Cancel"));
  gtk_menu_popdown(GTK_MENU(view->bookMenu()));
  // Empty space: the layout menu.
  EXPECT_TRUE(lt::test::PopsUp(view->layoutMenu(), [&] { Send(GDK_BUTTON_PRESS, 5, 5, 3); }));
}

TEST_F(StretchViewTest, DeleteKeysRemoveCtrlASelectsAllLettersDoNothing) {
  Show(700, 484, 3);
  EXPECT_TRUE(Key(GDK_KEY_BackSpace));
  EXPECT_TRUE(Key(GDK_KEY_Delete));
  EXPECT_EQ(removes, 2);
  EXPECT_TRUE(Key(GDK_KEY_x));
  EXPECT_EQ(removes, 2);
  EXPECT_EQ(selectAlls, 0);
  EXPECT_TRUE(Key(GDK_KEY_a, GDK_CONTROL_MASK));
  EXPECT_EQ(selectAlls, 1);
}

// The arrows, Page Up/Down, Home and End move a single selection through
// the rows, scrolling it into sight; Return reads it.
TEST_F(StretchViewTest, KeysMoveTheSelectionAndReturnReads) {
  Show(700, 250, 40);
  const std::size_t row = std::size_t(view->bookNoPerShelf());
  ASSERT_GT(row, 1u);
  ASSERT_LT(row * 3, books.size());
  using V = std::vector<std::size_t>;
  struct Step {
    guint key;
    std::size_t want;
  };
  const std::size_t last = books.size() - 1;
  for (const Step& s :
       {Step{GDK_KEY_Down, 0},  // none selected: the first
        Step{GDK_KEY_Right, 1}, Step{GDK_KEY_Down, 1 + row}, Step{GDK_KEY_KP_Down, 1 + 2 * row},
        Step{GDK_KEY_Up, 1 + row}, Step{GDK_KEY_Left, row}, Step{GDK_KEY_Home, 0},
        Step{GDK_KEY_Left, 0}, Step{GDK_KEY_Up, 0}, Step{GDK_KEY_End, last},
        Step{GDK_KEY_Right, last}, Step{GDK_KEY_Down, last}}) {
    EXPECT_TRUE(Key(s.key));
    EXPECT_EQ(SelectedIndexes(), V{s.want}) << gdk_keyval_name(s.key);
  }
  // The last book is in sight.
  GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view->widget()));
  const Rect end = view->BookRect(last);
  EXPECT_GT(gtk_adjustment_get_value(v), 0);
  EXPECT_LE(end.y + end.h, gtk_adjustment_get_value(v) + gtk_adjustment_get_page_size(v) + 0.5);
  // A page is at least a row; Page Up and Page Down are each other's inverse.
  EXPECT_TRUE(Key(GDK_KEY_Home));
  EXPECT_TRUE(Key(GDK_KEY_Page_Down));
  ASSERT_EQ(SelectedIndexes().size(), 1u);
  const std::size_t page = SelectedIndexes()[0];
  EXPECT_GE(page, row);
  EXPECT_EQ(page % row, 0u);
  EXPECT_TRUE(Key(GDK_KEY_Page_Up));
  EXPECT_EQ(SelectedIndexes(), V{0});
  // The table follows; a click then a key goes on from the clicked book.
  ClickBook(5);
  EXPECT_TRUE(Key(GDK_KEY_Right));
  EXPECT_EQ(SelectedIndexes(), V{6});
  EXPECT_EQ(rowsOn.back(), 6);
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(Key(GDK_KEY_Return));
  EXPECT_TRUE(Key(GDK_KEY_KP_Enter));
  EXPECT_EQ(reads, 2);
  // With Ctrl or Alt held the keys are the window's.
  EXPECT_FALSE(Key(GDK_KEY_Down, GDK_CONTROL_MASK));
  EXPECT_EQ(SelectedIndexes(), V{6});
}

TEST_F(StretchViewTest, RubberBandReplacesTheSelection) {
  Show(700, 484, 12);
  ClickBook(8);
  // From empty space over the first three books of the first row.
  Send(GDK_BUTTON_PRESS, 5, 5);
  EXPECT_TRUE(SelectedIndexes().empty());
  Send(GDK_MOTION_NOTIFY, 250, 100);
  EXPECT_EQ(view->rubberband(), (Rect{5, 5, 245, 95}));
  EXPECT_EQ(SelectedIndexes(), (std::vector<std::size_t>{0, 1, 2}));
  // Shrinking the band lets books go again.
  Send(GDK_MOTION_NOTIFY, 120, 100);
  EXPECT_EQ(SelectedIndexes(), (std::vector<std::size_t>{0}));
  Send(GDK_BUTTON_RELEASE, 120, 100);
  EXPECT_TRUE(view->rubberband().IsZero());
  EXPECT_EQ(SelectedIndexes(), (std::vector<std::size_t>{0}));
}

TEST_F(StretchViewTest, ZoomChangeScrollsToTheLastSelectedBook) {
  Show(700, 250, 40);
  ClickBook(2);
  GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view->widget()));
  gtk_adjustment_set_value(v, gtk_adjustment_get_upper(v));
  ClickBook(30);  // row 5
  gtk_adjustment_set_value(v, 0);
  const Rect focus = view->focusRect();
  EXPECT_EQ(focus, view->BookRect(30));
  view->setMagnification(2.5);
  const double top = gtk_adjustment_get_value(v), page = gtk_adjustment_get_page_size(v);
  EXPECT_GE(focus.y, top - 0.5);
  EXPECT_LE(focus.y + focus.h, top + page + 0.5);
  EXPECT_GT(top, 0);
}

TEST_F(StretchViewTest, DownloadBarsShowPercentOrPulse) {
  Show(700, 484, 3);
  books[0]->setDownloadInProgress(BoxedFlag::Int(1));
  books[0]->setSize(1000);
  received[books[0].get()] = 500;
  // No length known: a pulsing bar with the kilobytes received.
  books[1]->setDownloadInProgress(BoxedFlag::Int(1));
  books[1]->setSize(-1);
  received[books[1].get()] = 25000;
  view->updateDownloadProgress();
  GtkWidget* bar0 = view->ProgressBarOf(*books[0]);
  GtkWidget* bar1 = view->ProgressBarOf(*books[1]);
  ASSERT_TRUE(bar0 && bar1);
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar0)), 0.5);
  EXPECT_STREQ(gtk_progress_bar_get_text(GTK_PROGRESS_BAR(bar1)), "25 KB");
  EXPECT_EQ(view->ProgressBarOf(*books[2]), nullptr);
  // Under the cover's rectangle (no cover: the whole book).
  gint x = 0, y = 0;
  gtk_container_child_get(GTK_CONTAINER(view->widget()), bar0, "x", &x, "y", &y, nullptr);
  const Rect r = view->BookRect(0);
  EXPECT_EQ(x, int(std::lround(r.x)));
  EXPECT_EQ(y, int(std::lround(r.y + r.h - 27 / 10.0)));
  lt::test::PumpFor(50);
  // A finished download's bar leaves the view.
  books[0]->setDownloadInProgress(BoxedFlag::Int(0));
  books[0]->setProgressIndicator(nullptr);
  view->setImageForBooks(books);
  EXPECT_EQ(view->ProgressBarOf(*books[0]), nullptr);
  EXPECT_NE(view->ProgressBarOf(*books[1]), nullptr);
}

// The painted shelf: covers in their places, a title where there is no
// cover, the paused mark, a download bar, the shelf strips and white ground.
TEST_F(StretchViewTest, PaintedShelfShowsCoversMarksAndBars) {
  const double colours[][3] = {{0.9, 0.1, 0.1}, {0.1, 0.7, 0.1}, {0.1, 0.2, 0.9}};
  Show(700, 484, 12);
  for (std::size_t i = 0; i < books.size(); ++i)
    if (i != 5)
      books[i]->setThumbnail(ColourPng(colours[i % 3][0], colours[i % 3][1], colours[i % 3][2]));
  books[5]->setTitle("A very long title");
  books[3]->setDownloadInProgress(BoxedFlag::Int(1));
  books[3]->setSize(10000);
  books[3]->setDownloadData(std::make_shared<std::string>(5000, 'x'));
  books[4]->setWillResume(BoxedFlag::Int(1));
  view->setImageForBooks(books);
  lt::test::PumpFor(100);
  const std::string png = lt::test::MakeTempDir("shelf") + "/shelf.png";
  ASSERT_TRUE(lt::test::Screenshot(GTK_WINDOW(window), png));
  cairo_surface_t* shot = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
  int ox = 0, oy = 0;
  gtk_widget_translate_coordinates(view->widget(), window, 0, 0, &ox, &oy);
  auto pixel = [&](double x, double y) {
    const unsigned char* data = cairo_image_surface_get_data(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    const int px = ox + int(x), py = oy + int(y);
    return *reinterpret_cast<const std::uint32_t*>(data + py * stride + px * 4) & 0xFFFFFF;
  };
  auto rgb = [](const double* c) {
    return (std::uint32_t(std::lround(c[0] * 255)) << 16) |
           (std::uint32_t(std::lround(c[1] * 255)) << 8) | std::uint32_t(std::lround(c[2] * 255));
  };
  for (std::size_t i : {0, 1, 2, 6, 7, 11}) {
    const Rect c = lt::library::shelf::CoverRect(view->BookRect(i));
    EXPECT_TRUE(lt::test::NearColour(pixel(c.x + c.w / 2, c.y + c.h / 3), rgb(colours[i % 3]), 12))
        << "book " << i;
  }
  // The paused mark's middle is red.
  const Rect mark = lt::library::shelf::PausedMark(view->BookRect(4));
  EXPECT_TRUE(lt::test::NearColour(pixel(mark.x + 2, mark.y + mark.h / 2), 0xCC1A1A, 40));
  // Background white above the first row; a strip below it.
  EXPECT_TRUE(lt::test::NearColour(pixel(300, 10), 0xFFFFFF, 4));
  EXPECT_FALSE(lt::test::NearColour(pixel(300, 128.25 + 13), 0xFFFFFF, 30));
  cairo_surface_destroy(shot);
  EXPECT_NE(view->ProgressBarOf(*books[3]), nullptr);
}

// The relative luminance of an sRGB colour and the contrast ratio of two.
double Luminance(std::uint32_t rgb) {
  double l = 0;
  const double weights[] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    const double c = ((rgb >> (16 - 8 * i)) & 0xFF) / 255.0;
    l += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return l;
}
double Contrast(std::uint32_t a, std::uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(StretchViewTest, ATitleWithoutACoverIsLegibleOnTheCoversLabel) {
  Show(700, 484, 1);
  auto render = [&](const std::string& title) {
    books[0]->setTitle(title);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 700, 484);
    cairo_t* cr = cairo_create(s);
    view->Draw(cr, Rect{0, 0, 700, 484});
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
  };
  auto pixel = [](cairo_surface_t* s, int x, int y) {
    const unsigned char* row =
        cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return *reinterpret_cast<const std::uint32_t*>(row + x * 4) & 0xFFFFFF;
  };
  for (double zoom : {1.0, 1.8, 4.0}) {
    view->setMagnification(zoom);
    cairo_surface_t* with = render("Legible title");
    cairo_surface_t* without = render("");
    const Rect book = view->BookRect(0);
    // The default cover picture (67 x 85) has its light label at 8..58 x 10..40.
    const Rect label{book.x + book.w * 8 / 67, book.y + book.h * 10 / 85, book.w * 51 / 67,
                     book.h * 31 / 85};
    // The title's pixels: where the two drawings differ.
    int ink = 0, strong = 0, offLabel = 0;
    for (int y = int(book.y); y < int(book.y + book.h); ++y)
      for (int x = int(book.x); x < int(book.x + book.w); ++x) {
        const std::uint32_t a = pixel(with, x, y), b = pixel(without, x, y);
        if (a == b) continue;
        ++ink;
        if (x + 1 < label.x || x > label.x + label.w || y + 1 < label.y || y > label.y + label.h)
          ++offLabel;
        if (Contrast(a, b) >= 4.5) ++strong;
      }
    EXPECT_GT(ink, 20) << zoom;
    EXPECT_EQ(offLabel, 0) << zoom;
    // The glyphs' cores, at least, stand out from the label by 4.5:1.
    EXPECT_GE(strong, 5) << zoom;
    cairo_surface_destroy(with);
    cairo_surface_destroy(without);
  }
}

TEST_F(StretchViewTest, DamagedAndOversizedCoversDrawNothingAndDoNotCrash) {
  Show(700, 484, 3);
  books[0]->setThumbnail(std::make_shared<std::string>("\x89PNG\r\n\x1a\nbroken"));
  // A PNG header claiming 40000 × 40000 pixels.
  std::string huge = *ColourPng(1, 0, 0, 2, 2);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) huge[at + k] = char((v >> (24 - 8 * k)) & 0xFF);
  };
  put32(16, 40000);
  put32(20, 40000);
  books[1]->setThumbnail(std::make_shared<std::string>(huge));
  view->setImageForBooks(books);
  const std::string png = lt::test::MakeTempDir("shelf") + "/damaged.png";
  EXPECT_TRUE(lt::test::Screenshot(GTK_WINDOW(window), png));
  // Nothing was kept for them.
  EXPECT_EQ(books[0]->tempThumbnail(), nullptr);
  EXPECT_EQ(books[1]->tempThumbnail(), nullptr);
}

}  // namespace
