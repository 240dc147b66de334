// The flip window and the menu-bar mask as layers of a real book window under
// X: which layer a click at a screen point reaches, the view coordinates a
// click on the pages arrives with, the main-window events of a click beside
// them, transparency outside what is painted over the view, the band
// snapshot, the mouse timer and the mask's life with automatic flipping.
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/WindowSupport.h"
#include "platform/ui/WindowLayer.h"
#include "tests/support/GdkInput.h"
#include "tests/support/Wait.h"
#include "viewer/core/Canvas.h"
#include "viewer/core/Image.h"
#include "viewer/core/View.h"
#include "viewer/flip/FlipForm.h"
#include "viewer/flip/MenubarMask.h"

namespace {

using lt::test::Pump;
using lt::test::PumpFor;

class ProbeView : public CView {
 public:
  void MouseClick(PPx::SysCarbonEvent&, CGPoint& p) override { clicks.push_back(p); }
  void MouseMove(CGPoint& p) override { moves.push_back(p); }
  std::vector<CGPoint> clicks, moves;
};

// The pages lie at (20, 20) .. (380, 280) of the view.
class TestForm : public CFlipForm {
 public:
  using CFlipForm::CFlipForm;
  bool autoFlip = false;

 protected:
  bool IsViewAutoFlipRunning() override { return autoFlip; }
  bool ViewPointInPages(CGPoint p) override {
    return p.x >= 20 && p.x < 380 && p.y >= 20 && p.y < 280;
  }
};

class FakeMainWindow : public IMaskedWindow {
 public:
  bool IsAutoFlipStarted() const override { return autoFlip; }
  void OnAutoFlipStop() override {
    autoFlip = false;
    ++stops;
  }
  void SetCmdHandlers(bool on) override { restricted.push_back(on); }
  void InvalidateMenuEnabling() override { ++invalidated; }
  bool autoFlip = false;
  int stops = 0;
  int invalidated = 0;
  std::vector<bool> restricted;
};

gboolean PaintBlue(GtkWidget* w, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w));
  cairo_fill(cr);
  return TRUE;
}

// A book window: a menu bar, a 40-pixel blue strip standing for the
// toolbar, and the views' root holding a 400 x 300 book view.
class FlipFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_move(window, 60, 50);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    menubar = gtk_menu_bar_new();
    GtkWidget* item = gtk_menu_item_new_with_label("File");
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label("Open"));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menubar), item);
    toolbar = gtk_drawing_area_new();
    gtk_widget_set_size_request(toolbar, 400, 40);
    g_signal_connect(toolbar, "draw", G_CALLBACK(PaintBlue), nullptr);
    GtkWidget* root = gtk_fixed_new();
    gtk_widget_set_size_request(root, 400, 300);
    gtk_box_pack_start(GTK_BOX(box), menubar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), toolbar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), root, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    lt::gfx::SetWindowRootWidget(window, root);
    view = std::make_unique<ProbeView>();
    view->Initialize(nullptr, CGRectMake(0, 0, 400, 300), true, true, 0);
    view->PlaceInWindow(window);
    form = std::make_unique<TestForm>(view.get());
    form->Initialize(Rect{400, 400, 500, 500});
    mask = std::make_unique<CMenubarMask>(window, &host);
    mask->Initialize();
    mask->SetFlipForm(form.get());
    gtk_widget_show_all(GTK_WIDGET(window));
    ASSERT_TRUE(Pump([&] { return gtk_widget_get_mapped(view->GetSysView()); }));
    PumpFor(200);
    view->InitCanvas();
    gdk_window_get_origin(gtk_widget_get_window(view->GetSysView()), &vx, &vy);
    gtk_widget_translate_coordinates(root, GTK_WIDGET(window), 0, 0, nullptr, &overshoot);
  }
  void TearDown() override {
    mask.reset();
    form.reset();
    view.reset();
    if (window) gtk_widget_destroy(GTK_WIDGET(window));
    PumpFor(50);
  }

  // Shows the flip window over the view and the band above it, as the
  // renderer does when a turn starts.
  void ShowForm() {
    form->SetStructureBounds(
        Rect{short(vy - overshoot), short(vx), short(vy + 300 + 5), short(vx + 400)});
    form->SetOverShoot(overshoot);
    mask->Show();
    form->Show();
    ASSERT_TRUE(Pump([&] { return gtk_widget_get_mapped(form->GetWidget()); }));
    PumpFor(100);
  }

  std::vector<PPx::SysCarbonEvent> MainWindowEvents() {
    auto* seen = &mainEvents;
    lt::gfx::GetWindowEventTarget(window)->InstallHandler(
        {{FourCC("QLMF"), 4}, {FourCC("QLMF"), 40}},
        [seen](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) {
          seen->push_back(e);
          return noErr;
        });
    return {};
  }

  GtkWindow* window = nullptr;
  GtkWidget* menubar = nullptr;
  GtkWidget* toolbar = nullptr;
  std::unique_ptr<ProbeView> view;
  std::unique_ptr<TestForm> form;
  FakeMainWindow host;
  std::unique_ptr<CMenubarMask> mask;
  int vx = 0, vy = 0, overshoot = 0;
  std::vector<PPx::SysCarbonEvent> mainEvents;
};

TEST_F(FlipFormTest, ClickOnThePagesReachesTheViewAtTheSameCoordinates) {
  ASSERT_GT(overshoot, 40);
  // Without the flip window the click lands in the view itself.
  EXPECT_EQ(lt::test::ClickAt(window, vx + 50, vy + 60), view->GetSysView());
  ShowForm();
  EXPECT_EQ(lt::test::ClickAt(window, vx + 50, vy + 60), form->GetWidget());
  EXPECT_EQ(lt::test::ClickAt(window, vx + 379, vy + 279), form->GetWidget());
  ASSERT_EQ(view->clicks.size(), 3u);
  EXPECT_EQ(view->clicks[0], (CGPoint{50, 60}));
  EXPECT_EQ(view->clicks[1], (CGPoint{50, 60}));
  EXPECT_EQ(view->clicks[2], (CGPoint{379, 279}));
}

TEST_F(FlipFormTest, ClickBesideThePagesStopsAutoFlippingThenTellsTheMainWindow) {
  MainWindowEvents();
  ShowForm();
  form->autoFlip = true;
  lt::test::ClickAt(window, vx + 5, vy + 100);
  ASSERT_EQ(mainEvents.size(), 2u);
  EXPECT_EQ(mainEvents[0].GetKind(), 4u);
  EXPECT_EQ(mainEvents[1].GetKind(), 40u);
  CGPoint where{};
  EXPECT_EQ(mainEvents[1].GetParameter(FourCC("mloc"), FourCC("hipt"), where), noErr);
  EXPECT_EQ(where, (CGPoint{double(vx + 5), double(vy + 100)})) << "the click's own global point";
  // In the band over the toolbar, without automatic flipping: only kind 40.
  form->autoFlip = false;
  mainEvents.clear();
  EXPECT_EQ(lt::test::ClickAt(window, vx + 200, vy - 10), form->GetWidget());
  ASSERT_EQ(mainEvents.size(), 1u);
  EXPECT_EQ(mainEvents[0].GetKind(), 40u);
  EXPECT_TRUE(view->clicks.empty());
}

// The same book window with its windows at a device scale (as GDK_SCALE sets).
class FlipFormAtScaleTest : public FlipFormTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    GdkDisplay* display = gdk_display_get_default();
    ASSERT_TRUE(GDK_IS_X11_DISPLAY(display));
    gdk_x11_display_set_window_scale(display, GetParam());
    FlipFormTest::SetUp();
  }
  void TearDown() override {
    FlipFormTest::TearDown();
    gdk_x11_display_set_window_scale(gdk_display_get_default(), 1);
  }
};

TEST_P(FlipFormAtScaleTest, OnlyWhatIsPaintedOverTheViewShowsAndTheSnapshotLeavesLayersOut) {
  const int scale = GetParam();
  ASSERT_EQ(gtk_widget_get_scale_factor(GTK_WIDGET(window)), scale);
  ShowForm();
  // The band snapshot: the blue toolbar strip behind the band.
  CImage band(400, short(overshoot), 32);
  ASSERT_TRUE(
      form->CopyScreen(Rect{short(vy - overshoot), short(vx), short(vy), short(vx + 400)}, &band));
  EXPECT_EQ(band.GetPixel(200, overshoot - 20), (RGBColor{0, 0, 0xFFFF}));

  // The renderer paints the whole canvas red and flushes the band with the
  // view's first 100 rows, as a page lifted above the view is flushed.
  CCanvas* canvas = form->Canvas();
  canvas->Lock();
  cairo_t* cr = cairo_create(canvas->Port()->surface);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  canvas->Unlock();
  form->Flush(Rect{0, 0, short(overshoot + 100), 400});
  PumpFor(100);
  // What the window shows at its scale, drawn off the screen (other test
  // programs' windows may cover this one on the shared display); the
  // centre of the device pixels of a window point.
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &ox, &oy);
  auto pixel = [&](int x, int y) {
    int w = gtk_widget_get_allocated_width(GTK_WIDGET(window)),
        h = gtk_widget_get_allocated_height(GTK_WIDGET(window));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w * scale, h * scale);
    cairo_surface_set_device_scale(s, scale, scale);
    cairo_t* wcr = cairo_create(s);
    gtk_widget_draw(GTK_WIDGET(window), wcr);
    cairo_destroy(wcr);
    cairo_surface_flush(s);
    auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                       ((y - oy) * scale + scale / 2) *
                                                           cairo_image_surface_get_stride(s));
    std::uint32_t rgb = row[(x - ox) * scale + scale / 2] & 0xFFFFFF;
    cairo_surface_destroy(s);
    return rgb;
  };
  EXPECT_EQ(pixel(vx + 200, vy + 50), 0xFF0000u) << "painted over the view";
  EXPECT_EQ(pixel(vx + 200, vy), 0xFF0000u) << "the view's first row";
  EXPECT_EQ(pixel(vx + 200, vy + 150), 0xFFFFFFu) << "the view shows through";
  // Nothing painted above the view covers the toolbar or the menu bar.
  EXPECT_EQ(pixel(vx + 200, vy - 1), 0x0000FFu) << "the toolbar's last row";
  EXPECT_EQ(pixel(vx + 200, vy - 20), 0x0000FFu) << "the toolbar";
  int mx = 0, my = 0;
  gdk_window_get_origin(gtk_widget_get_window(menubar), &mx, &my);
  GtkAllocation a;
  gtk_widget_get_allocation(menubar, &a);
  EXPECT_NE(pixel(mx + a.x + 200, my + a.y + a.height / 2), 0xFF0000u) << "the menu bar";
  // A snapshot taken now still sees the toolbar, not the layer.
  ASSERT_TRUE(
      form->CopyScreen(Rect{short(vy - overshoot), short(vx), short(vy), short(vx + 400)}, &band));
  EXPECT_EQ(band.GetPixel(200, overshoot - 20), (RGBColor{0, 0, 0xFFFF}));
  // Shown again, it starts transparent.
  form->Hide();
  form->Show();
  EXPECT_EQ(form->GetPaintedArea(), Rect{});
  PumpFor(200);
  EXPECT_EQ(pixel(vx + 200, vy + 50), 0xFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Scales, FlipFormAtScaleTest, ::testing::Values(1, 2));

TEST_F(FlipFormTest, MouseTimerReportsOnlyAPointerOverTheWindow) {
  Point m = CFlipForm::GetGlobalMouse();
  // Bounds that leave the pointer out.
  form->SetStructureBounds(
      Rect{short(m.v + 10), short(m.h + 10), short(m.v + 100), short(m.h + 100)});
  form->DoTimer();
  EXPECT_TRUE(view->moves.empty());
  // The pointer on the bounds' edge counts as inside.
  form->SetStructureBounds(Rect{short(m.v - 50), short(m.h - 50), m.v, m.h});
  form->DoTimer();
  ASSERT_EQ(view->moves.size(), 1u);
  EXPECT_EQ(view->moves[0], (CGPoint{double(m.h - vx), double(m.v - vy)}));
  // Installed once, removed by StopTimer.
  form->StartTimer();
  form->StartTimer();
  EXPECT_TRUE(form->IsInstalled());
  form->StopTimer();
  EXPECT_FALSE(form->IsInstalled());
}

TEST_F(FlipFormTest, MaskCoversMenuBarAndToolbarAndSwallowsClicks) {
  host.autoFlip = true;
  mask->Show();
  PumpFor(100);
  ASSERT_EQ(host.restricted, std::vector<bool>{true});
  GdkRectangle covered = mask->GetCoveredArea();
  EXPECT_EQ(covered.y, 0);
  EXPECT_EQ(covered.height, overshoot);
  EXPECT_EQ(covered.width, gtk_widget_get_allocated_width(GTK_WIDGET(window)));
  int mx = 0, my = 0;
  gdk_window_get_origin(gtk_widget_get_window(menubar), &mx, &my);
  GtkAllocation a;
  gtk_widget_get_allocation(menubar, &a);
  // A click on the menu bar reaches the mask, never the menu.
  EXPECT_EQ(lt::test::ClickAt(window, mx + a.x + 10, my + a.y + a.height / 2), mask->GetWidget());
  EXPECT_EQ(host.stops, 1);
  EXPECT_FALSE(gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menubar)));
  EXPECT_EQ(lt::test::ClickAt(window, vx + 100, vy - 5), mask->GetWidget()) << "the toolbar";
  EXPECT_EQ(host.stops, 1) << "automatic flipping already stopped";
}

TEST_F(FlipFormTest, MaskStaysWhileAutoFlippingOrAFlipRuns) {
  host.autoFlip = true;
  ShowForm();
  // The flip ends; automatic flipping goes on.
  form->Hide();
  mask->TryToHide();
  EXPECT_TRUE(mask->IsVisible());
  // Automatic flipping stops while a flip is under way.
  host.autoFlip = false;
  form->Show();
  mask->TryToHide();
  EXPECT_TRUE(mask->IsVisible());
  form->Hide();
  mask->TryToHide();
  EXPECT_FALSE(mask->IsVisible());
  EXPECT_EQ(host.restricted, (std::vector<bool>{true, false}));
  EXPECT_EQ(host.invalidated, 1);
  // The main window's object answers when no host is given.
  CMenubarMask plain(window);
  plain.Initialize();
  plain.Show();
  plain.TryToHide();
  EXPECT_FALSE(plain.IsVisible());
}

}  // namespace
