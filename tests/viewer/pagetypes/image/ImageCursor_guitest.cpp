// Image pages shown live in a book view in a window: the page widgets the view
// presents over the pages are image widgets, and the pointer over them takes
// the left-page or the right-page cursor, or the arrow while a menu is open.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/Menus.h"
#include "tests/support/BookStandins.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pagetypes/image/pfImage.h"
#include "viewer/pagetypes/image/wImage.h"

namespace {

using lt::test::Pump;
using lt::test::PumpFor;

// The named cursor a GDK window shows, compared through a fresh cursor of
// that name on the same display (GDK hands out one cursor per name).
bool ShowsCursor(GdkWindow* window, const char* name) {
  GdkCursor* expected = gdk_cursor_new_from_name(gdk_window_get_display(window), name);
  const bool same = expected && gdk_window_get_cursor(window) == expected;
  if (expected) g_object_unref(expected);
  return same;
}

}  // namespace

TEST(ImageCursor, LeftAndRightPagesTakeTheirCursors) {
  CApp app;
  CPluginPageFactory::PageFactories.RemoveAll();
  ImageInitialization();

  const std::string folder = lt::test::MakeTempDir("cursor");
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 30);
  gdk_pixbuf_fill(pixbuf, 0xFF0000FF);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, (folder + "/p.jpg").c_str(), "jpeg", nullptr, nullptr));
  g_object_unref(pixbuf);
  lt::test::FakeProvider provider;
  provider.base = folder + "/";
  for (int i = 0; i < 6; ++i)
    provider.items.push_back({"i" + std::to_string(i), "p.jpg", "image/jpeg"});
  auto* book = new CCustomOpf;
  book->Hold();
  book->setContentProvider(&provider);
  book->CPL_NewContents(&provider);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_default_size(window, 600, 400);
  gtk_widget_show_all(GTK_WIDGET(window));
  auto view = std::make_unique<CCustomFlipview>();
  view->AttachToWindow(window);
  view->CreateCtrl(nullptr, CGRectMake(0, 0, 600, 400));
  gtk_widget_show_all(GTK_WIDGET(window));
  ASSERT_TRUE(
      Pump([&] { return view->GetSysView() && gtk_widget_get_mapped(view->GetSysView()); }));
  book->getFlipdoc()->setActivatingView(view.get());
  view->SetOpf(book);
  view->ResetToPage(2);

  auto* left = dynamic_cast<CwImage*>(view->getObserver()->getLWidget());
  auto* right = dynamic_cast<CwImage*>(view->getObserver()->getRWidget());
  ASSERT_NE(left, nullptr) << "page 1 is presented as an image page";
  ASSERT_NE(right, nullptr) << "page 2 is presented as an image page";
  ASSERT_TRUE(view->IsLWidget(left));
  ASSERT_FALSE(view->IsLWidget(right));
  ASSERT_TRUE(Pump([&] { return gtk_widget_get_window(view->GetSysView()) != nullptr; }));
  GdkWindow* gdkWindow = gtk_widget_get_window(view->GetSysView());

  left->SetWidgetCursor(CGPoint{10, 10});
  EXPECT_TRUE(ShowsCursor(gdkWindow, "w-resize"));
  right->SetWidgetCursor(CGPoint{10, 10});
  EXPECT_TRUE(ShowsCursor(gdkWindow, "e-resize"));
  // While a menu is open: the arrow.
  GtkWidget* menu = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  lt::gfx::TrackMenuOpening(GTK_MENU(menu));
  gtk_widget_show(menu);
  EXPECT_EQ(app.IsMenuOpen(), 1);
  left->SetWidgetCursor(CGPoint{10, 10});
  EXPECT_TRUE(ShowsCursor(gdkWindow, "default"));
  gtk_widget_hide(menu);
  EXPECT_EQ(app.IsMenuOpen(), 0);
  left->SetWidgetCursor(CGPoint{10, 10});
  EXPECT_TRUE(ShowsCursor(gdkWindow, "w-resize"));
  gtk_widget_destroy(menu);
  g_object_unref(menu);
  right->SetWidgetCursor(CGPoint{10, 10});
  // A hidden widget leaves the cursor alone.
  left->SetVisible(false);
  left->SetWidgetCursor(CGPoint{10, 10});
  EXPECT_TRUE(ShowsCursor(gdkWindow, "e-resize"));

  // Detached while the view still listens, so the pages it listened to are
  // given back (its destructor leaves the listening manager first).
  view->SetOpf(nullptr);
  view.reset();
  book->Release();
  gtk_widget_destroy(GTK_WIDGET(window));
  PumpFor(50);
  UnRegisterPageFactory();
}
