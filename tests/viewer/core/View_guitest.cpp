// Views in a real window under X: clicks in view coordinates, the contextual
// menu and the event that announces it, the help tag, the save chooser, and a
// screenshot of a window drawn with the canvas, fonts and images.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/FileChooser.h"
#include "platform/HelpTag.h"
#include "platform/Menus.h"
#include "platform/Port.h"
#include "platform/WindowSupport.h"
#include "tests/support/GdkInput.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/core/Font.h"
#include "viewer/core/Image.h"
#include "viewer/core/SaveDialog.h"
#include "viewer/core/ToolTip.h"
#include "viewer/core/View.h"

namespace {

using PPx::CFString;
CFString S(const std::string& utf8) { return CFString::FromUtf8(utf8); }

using lt::test::Pump;
using lt::test::PumpFor;

// Records clicks and answers a chosen menu number.
class ProbeView : public CView {
 public:
  explicit ProbeView(short menu = 300) : m_menu(menu) {}
  void MouseClick(PPx::SysCarbonEvent& e, CGPoint& p) override {
    clicks.push_back(p);
    GetMouseEventParameter(e, modifiers, button);
  }
  short getMenuID(CGPoint p) override {
    menuPoint = p;
    return m_menu;
  }
  std::vector<CGPoint> clicks;
  CGPoint menuPoint{-1, -1};
  std::uint32_t modifiers = 0;
  std::uint16_t button = 0;

 private:
  short m_menu;
};

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window, 320, 220);
    gtk_window_move(window, 100, 80);
  }
  void TearDown() override {
    if (menu) {
      gtk_menu_popdown(menu);
      lt::gfx::SetContextMenu(300, nullptr);
    }
    views.clear();
    if (window) gtk_widget_destroy(GTK_WIDGET(window));
    PumpFor(50);
  }

  template <class V = ProbeView, class... A>
  V* AddView(CGRect frame, A... args) {
    auto v = std::make_unique<V>(args...);
    v->Initialize(nullptr, frame, true, true, 0);
    v->PlaceInWindow(window);
    V* raw = v.get();
    views.push_back(std::move(v));
    return raw;
  }

  void ShowAndSettle() {
    gtk_widget_show_all(GTK_WIDGET(window));
    ASSERT_TRUE(Pump([&] { return gtk_widget_get_mapped(views.back()->GetSysView()); }));
    PumpFor(200);
    for (auto& v : views) static_cast<CView*>(v.get())->InitCanvas();
  }

  // A click as the X server would deliver it to the view, made in this
  // process so that tests running side by side on one display cannot take
  // each other's clicks.
  void Click(CView* v, int x, int y, guint button) {
    lt::test::ClickWindow(gtk_widget_get_window(v->GetSysView()), x, y, button);
  }

  void AddMenu300() {
    menu = GTK_MENU(gtk_menu_new());
    GtkWidget* item = gtk_menu_item_new_with_label("Save Page Image");
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show(item);
    lt::gfx::SetContextMenu(300, menu);
  }

  GtkWindow* window = nullptr;
  GtkMenu* menu = nullptr;
  std::vector<std::unique_ptr<PPx::View>> views;
};

// The window's port follows the window's size: what was drawn stays where
// it was, and the part the window gained is white.
TEST_F(ViewTest, AResizedWindowPortKeepsItsPixelsAndGrowsWhite) {
  AddView(CGRect{{0, 0}, {100, 100}});
  ShowAndSettle();
  GtkWidget* root = lt::gfx::GetWindowRootWidget(window);
  auto pixel = [](GrafPtr port, int x, int y) {
    cairo_surface_flush(port->surface);
    const unsigned char* row = cairo_image_surface_get_data(port->surface) +
                               std::size_t(y) * cairo_image_surface_get_stride(port->surface);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFFu;
  };
  GrafPtr port = lt::gfx::GetWindowPort(window);
  const int w0 = port->Width(), h0 = port->Height();
  ASSERT_GT(w0, 20);
  ASSERT_GT(h0, 20);
  cairo_t* cr = cairo_create(port->surface);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);  // all of the old port red
  cairo_destroy(cr);

  gtk_window_resize(window, w0 + 60, h0 + 40);
  ASSERT_TRUE(Pump([&] {
    return gtk_widget_get_allocated_width(root) > w0 && gtk_widget_get_allocated_height(root) > h0;
  }));
  port = lt::gfx::GetWindowPort(window);
  const int w1 = port->Width(), h1 = port->Height();
  ASSERT_GT(w1, w0);
  ASSERT_GT(h1, h0);
  struct Probe {
    int x, y;
    std::uint32_t colour;
  };
  const Probe grown[] = {{0, 0, 0xFF0000},          {w0 - 1, h0 - 1, 0xFF0000},
                         {w0, 0, 0xFFFFFF},         {0, h0, 0xFFFFFF},
                         {w0 - 1, h0, 0xFFFFFF},    {w0, h0 - 1, 0xFFFFFF},
                         {w1 - 1, h1 - 1, 0xFFFFFF}};
  for (const Probe& p : grown)
    EXPECT_EQ(pixel(port, p.x, p.y), p.colour) << "at " << p.x << ", " << p.y;

  gtk_window_resize(window, w0 - 10, h0 - 10);
  ASSERT_TRUE(Pump([&] { return gtk_widget_get_allocated_width(root) < w0; }));
  port = lt::gfx::GetWindowPort(window);
  EXPECT_EQ(pixel(port, 0, 0), 0xFF0000u);
  EXPECT_EQ(pixel(port, port->Width() - 1, port->Height() - 1), 0xFF0000u)
      << "a shrunk port keeps what it still covers";
}

TEST_F(ViewTest, ClickReachesMouseClickInViewCoordinates) {
  ProbeView* v = AddView(CGRectMake(20, 30, 200, 100));
  ShowAndSettle();
  Click(v, 0, 0, 1);
  ASSERT_TRUE(Pump([&] { return v->clicks.size() == 1; }));
  EXPECT_EQ(v->clicks[0].x, 0);
  EXPECT_EQ(v->clicks[0].y, 0);
  EXPECT_EQ(v->button, 1);
  // Moved elsewhere on the screen, the same pixel is still (0, 0).
  int before = 0, after = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(v->GetSysView()), &before, &y);
  gtk_window_move(window, 400, 300);
  ASSERT_TRUE(Pump([&] {
    gdk_window_get_origin(gtk_widget_get_window(v->GetSysView()), &after, &y);
    return after != before;
  }));
  Click(v, 0, 0, 1);
  Click(v, 13, 21, 1);
  ASSERT_TRUE(Pump([&] { return v->clicks.size() == 3; }));
  EXPECT_EQ(v->clicks[1].x, 0);
  EXPECT_EQ(v->clicks[1].y, 0);
  EXPECT_EQ(v->clicks[2].x, 13);
  EXPECT_EQ(v->clicks[2].y, 21);
}

TEST_F(ViewTest, RightClickAnnouncesPointToWindowBeforeMenuShows) {
  ProbeView* v = AddView(CGRectMake(20, 30, 200, 100));
  AddMenu300();
  ShowAndSettle();
  struct Seen {
    int count = 0;
    CGPoint point{};
    bool menuVisible = false;
  } seen;
  lt::gfx::GetWindowEventTarget(window)->InstallHandler(
      {{FourCC("QLMF"), 41}}, [&](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) {
        ++seen.count;
        e.GetParameter(FourCC("mloc"), FourCC("hipt"), seen.point);
        seen.menuVisible = gtk_widget_get_visible(GTK_WIDGET(menu));
        return noErr;
      });
  // Clicked again only when another test's grab kept the menu from showing.
  ASSERT_TRUE(lt::test::PopsUp(GTK_WIDGET(menu), [&] {
    const int before = seen.count;
    Click(v, 5, 7, 3);
    ASSERT_TRUE(Pump([&] { return seen.count == before + 1; }));
  }));
  EXPECT_EQ(seen.point.x, 25);  // window coordinates
  EXPECT_EQ(seen.point.y, 37);
  EXPECT_FALSE(seen.menuVisible);
  EXPECT_EQ(v->menuPoint.x, 5);  // the menu is chosen in view coordinates
  EXPECT_EQ(v->menuPoint.y, 7);
  EXPECT_TRUE(v->clicks.empty());
}

TEST_F(ViewTest, NoMenuForMinusOneButTheEventIsSent) {
  ProbeView* v = AddView(CGRectMake(10, 10, 100, 100), short(-1));
  AddMenu300();
  ShowAndSettle();
  int count = 0;
  lt::gfx::GetWindowEventTarget(window)->InstallHandler(
      {{FourCC("QLMF"), 41}}, [&](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) {
        ++count;
        return noErr;
      });
  Click(v, 50, 50, 3);
  ASSERT_TRUE(Pump([&] { return count == 1; }));
  PumpFor(200);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(menu)));
  // A menu number nobody registered ends quietly too.
  ProbeView* w = AddView(CGRectMake(150, 10, 50, 50), short(4242));
  gtk_widget_show_all(GTK_WIDGET(window));
  PumpFor(200);
  Click(w, 3, 3, 3);
  ASSERT_TRUE(Pump([&] { return count == 2; }));
}

TEST_F(ViewTest, FrameAndVisibility) {
  CView bare;
  CGRect f = CGRectMake(1, 2, 3, 4);
  bare.GetFrame(f);  // no system view: unchanged
  EXPECT_EQ(f, CGRectMake(1, 2, 3, 4));
  bare.SetFrame(CGRectMake(9, 9, 9, 9));
  bare.GetFrame(f);
  EXPECT_EQ(f, CGRectMake(1, 2, 3, 4));
  EXPECT_STREQ(bare.ClassName(), "PPx::CView");
  EXPECT_EQ(bare.getMenuID(CGPoint{}), 300);

  ProbeView* v = AddView(CGRectMake(20, 30, 200, 100));
  ShowAndSettle();
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(v->GetSysView()), "PPx+CView");
  v->SetFrame(CGRectMake(40, 50, 60, 70));
  v->GetFrame(f);
  EXPECT_EQ(f, CGRectMake(40, 50, 60, 70));
  Pump([&] { return v->GetLocalFrameRect() == CGRectMake(40, 50, 60, 70); });
  EXPECT_EQ(v->GetLocalFrameRect(), CGRectMake(40, 50, 60, 70));
  CGPoint in{59, 69}, out{60, 10};
  EXPECT_TRUE(v->Contains(in));
  EXPECT_FALSE(v->Contains(out));
  v->SetVisible(false);
  EXPECT_FALSE(v->Contains(in));
}

// A view whose class asks for a feature of its own.
class FeaturedView : public ProbeView {
 public:
  std::uint32_t GetFeatureFlags() override { return 0x10; }
};

TEST_F(ViewTest, StateRoundTripsThroughADescription) {
  // Without "features" the field is the class's own flags; the frame and
  // flags come from the description, and the view takes clicks.
  FeaturedView fromBare;
  PPx::DataReader empty(PPx::DataValues{});
  fromBare.InitState(empty);
  EXPECT_EQ(fromBare.GetFeatures(), 0x10u);

  PPx::DataWriter description;
  description.WriteValue("features", std::uint32_t(0x3));
  description.WriteValue("frame", CGRectMake(10, 20, 120, 80));
  description.WriteValue("enabled", false);
  PPx::DataReader reader(description);
  auto made = std::make_unique<FeaturedView>();
  made->InitState(reader);
  EXPECT_EQ(made->GetFeatures(), 0x13u);
  EXPECT_FALSE(made->IsEnabled());
  CGRect f{};
  made->GetFrame(f);
  EXPECT_EQ(f, CGRectMake(10, 20, 120, 80));

  // WriteState always writes "features", then the view's own state.
  PPx::DataWriter written;
  made->WriteState(written);
  std::uint32_t features = 0;
  bool enabled = true;
  CGRect frame{};
  PPx::DataReader back(written);
  EXPECT_TRUE(back.ReadOptional("features", features));
  EXPECT_TRUE(back.ReadOptional("enabled", enabled));
  EXPECT_TRUE(back.ReadOptional("frame", frame));
  EXPECT_EQ(features, 0x13u);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(frame, CGRectMake(10, 20, 120, 80));

  // The form without a super view ORs the flags too; both kinds of view
  // reach MouseClick once placed in a window.
  auto plain = std::make_unique<FeaturedView>();
  plain->Initialize(CGRectMake(150, 20, 100, 80), 0x100);
  EXPECT_EQ(plain->GetFeatures(), 0x110u);
  PPx::DataWriter enabledDescription;
  enabledDescription.WriteValue("frame", CGRectMake(10, 120, 100, 80));
  PPx::DataReader enabledReader(enabledDescription);
  auto described = std::make_unique<FeaturedView>();
  described->InitState(enabledReader);
  for (FeaturedView* v : {plain.get(), described.get()}) v->PlaceInWindow(window);
  FeaturedView* p = plain.get();
  FeaturedView* d = described.get();
  views.push_back(std::move(plain));
  views.push_back(std::move(described));
  ShowAndSettle();
  Click(p, 5, 6, 1);
  Click(d, 7, 8, 1);
  ASSERT_EQ(p->clicks.size(), 1u);
  ASSERT_EQ(d->clicks.size(), 1u);
  EXPECT_EQ(d->clicks[0].x, 7);
  EXPECT_EQ(d->clicks[0].y, 8);
}

TEST_F(ViewTest, ToolTipSidesAndReset) {
  CToolTip::ResetToolTip();
  CToolTip* t = CToolTip::getToolTip();
  EXPECT_EQ(CToolTip::GetDelay(), 0.5);
  EXPECT_TRUE(t->getContent().IsEmpty());
  t->setContent(S("Chapter 3: \xe6\x97\xa5\xe6\x9c\xac"));
  t->Show(Point{300, 200}, 0);
  EXPECT_EQ(t->getSide(), 18);
  EXPECT_EQ(t->getHotRect(), (Rect{280, 180, 320, 220}));
  ASSERT_TRUE(Pump([] { return lt::gfx::HelpTagVisible(); }));
  t->Show(Point{300, 200}, 1);
  EXPECT_EQ(t->getSide(), 9);
  t->Show(Point{300, 200}, 7);
  EXPECT_EQ(t->getSide(), 9);
  t->Show(Point{300, 200}, -1);
  EXPECT_EQ(t->getSide(), 10);
  t->Show(Point{300, 200}, -2);
  EXPECT_EQ(t->getSide(), 17);
  PumpFor(100);
  int x = 0, y = 0;
  ASSERT_TRUE(lt::gfx::HelpTagPosition(&x, &y));
  EXPECT_GT(y, 280);  // inside the hot rectangle, at its bottom
  EXPECT_LT(y, 320);
  CToolTip::ResetToolTip();
  EXPECT_FALSE(lt::gfx::HelpTagVisible());
  EXPECT_TRUE(CToolTip::getToolTip()->getContent().IsEmpty());
  EXPECT_EQ(CToolTip::getToolTip()->getSide(), 18);
  CToolTip::SetDelay(1.2345);
  EXPECT_EQ(CToolTip::GetDelay(), 1.234);
  CToolTip::ResetToolTip();
}

// The GTK chooser itself, answered from a timer as a person would: fill in
// the folder and name, wait for the chooser to take them, then answer; keep
// answering until the chooser is gone, and cancel after ten seconds.
struct ChooserPlan {
  std::string dir;
  bool accept;
  int ticks = 0;
  GtkWidget* dialog = nullptr;  // the chooser this plan answers
};

gboolean AnswerChooser(gpointer p) {
  auto* plan = static_cast<ChooserPlan*>(p);
  GtkWidget* dialog = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      dialog = GTK_WIDGET(l->data);
  g_list_free(tops);
  if (!dialog) return plan->dialog ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  if (!plan->dialog) plan->dialog = dialog;
  if (dialog != plan->dialog) return G_SOURCE_REMOVE;  // ours is gone
  GtkFileChooser* fc = GTK_FILE_CHOOSER(dialog);
  ++plan->ticks;
  if (plan->ticks == 1 && plan->accept) {
    gtk_file_chooser_set_current_folder(fc, plan->dir.c_str());
    gtk_file_chooser_set_current_name(fc, "Page 7.png");
  } else if (plan->ticks >= 5) {
    bool accept = plan->accept && plan->ticks < 200;
    gtk_dialog_response(GTK_DIALOG(dialog), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
  }
  return G_SOURCE_CONTINUE;
}

TEST_F(ViewTest, GtkSaveChooserChoosesAndCancels) {
  std::string dir = lt::test::MakeTempDir("chosen");
  gtk_widget_show_all(GTK_WIDGET(window));
  ChooserPlan accept{dir, true};
  g_timeout_add(50, AnswerChooser, &accept);
  CFString result;
  EXPECT_EQ(DoOpenSaveDialog(S("Page.png"), window, &result), 0);
  EXPECT_EQ(result.GetUtf8(), dir + "/Page 7.png");
  PumpFor(200);
  ChooserPlan cancel{dir, false};
  g_timeout_add(50, AnswerChooser, &cancel);
  CFString unchanged = S("keep");
  EXPECT_EQ(DoOpenSaveDialog(S("Page.png"), window, &unchanged), -128);
  EXPECT_EQ(unchanged.GetUtf8(), "keep");
  PumpFor(200);  // lets both timers see the choosers gone
}

// A view that draws with the pieces of this library: a background, a tiled
// picture, a picture through its colour-key mask and a centred line of text.
class PaintedView : public CView {
 public:
  PaintedView() : tile(20, 20, 32), sprite(16, 16, 32) {
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        tile.SetPixel(x, y,
                      (x < 10) == (y < 10) ? RGBColor{0xC000, 0x2000, 0x2000}
                                           : RGBColor{0xF000, 0xE000, 0x4000});
    for (int y = 4; y < 12; ++y)
      for (int x = 4; x < 12; ++x) sprite.SetPixel(x, y, RGBColor{0x1000, 0x6000, 0xF000});
    sprite.GetMask(RGBColor{0xFFFF, 0xFFFF, 0xFFFF}, &mask);
  }
  void DrawSelf(CGContextRef, Rect& r) override {
    lt::gfx::RGBBackColor(RGBColor{0xE000, 0xF000, 0xE000});
    lt::gfx::EraseRect(r);
    Rect band{0, 0, 50, short(r.right)};
    tile.TiledCopyImage(lt::gfx::GetPort(), band);
    Rect d{60, 10, 92, 42}, m{0, 0, 16, 16};
    sprite.CopyImageWithMask(lt::gfx::GetPort(), mask.GetMacGWorld(), d, m, srcCopy, nullptr);
    CFont f;
    f.setFontFamily(S("DejaVu Sans Mono"));
    f.setSize(16);
    f.setBold(true);
    f.setFontColor(RGBColor{0x2000, 0x2000, 0x8000});
    CFont::SetFont(&f);
    CFont::DrawText(S("Leaf 12"), CGRectMake(50, 60, 150, 40), true);
    ++draws;
  }
  CImage tile, sprite, mask;
  int draws = 0;
};

TEST_F(ViewTest, ScreenshotMatchesOffscreenDrawing) {
  PaintedView* v = AddView<PaintedView>(CGRectMake(10, 10, 240, 120));
  ShowAndSettle();
  ASSERT_TRUE(Pump([&] { return v->draws > 0; }));
  PumpFor(300);

  // What the window shows: the window drawn to a surface the way GTK paints
  // it on the screen (reading the X screen back would also see the windows
  // of tests running beside this one).
  int ox = 0, oy = 0;
  ASSERT_TRUE(
      gtk_widget_translate_coordinates(v->GetSysView(), GTK_WIDGET(window), 0, 0, &ox, &oy));
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(window), &a);
  cairo_surface_t* whole = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
  cairo_t* wcr = cairo_create(whole);
  gtk_widget_draw(GTK_WIDGET(window), wcr);
  cairo_destroy(wcr);
  GdkPixbuf* shot = gdk_pixbuf_get_from_surface(whole, ox, oy, 240, 120);
  cairo_surface_destroy(whole);
  ASSERT_NE(shot, nullptr);
  std::string out = lt::test::MakeTempDir("shot") + "/view.png";
  gdk_pixbuf_save(shot, out.c_str(), "png", nullptr, nullptr);

  // The same drawing made off screen.
  CImage expected(240, 120, 32);
  {
    lt::gfx::PortSaver saver;
    lt::gfx::SetPort(expected.GetMacGWorld());
    Rect r{0, 0, 120, 240};
    v->DrawSelf(nullptr, r);
  }
  int differing = 0, ink = 0;
  const guchar* px = gdk_pixbuf_get_pixels(shot);
  int stride = gdk_pixbuf_get_rowstride(shot), n = gdk_pixbuf_get_n_channels(shot);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 240; ++x) {
      const guchar* p = px + y * stride + x * n;
      RGBColor e = expected.GetPixel(x, y);
      int d = std::max({std::abs(p[0] - (e.red >> 8)), std::abs(p[1] - (e.green >> 8)),
                        std::abs(p[2] - (e.blue >> 8))});
      if (d > 8) ++differing;
      if (y >= 60 && y < 100 && p[2] > 0x60 && p[0] < 0x60 && p[1] < 0x60) ++ink;
    }
  EXPECT_LE(differing, 240 * 120 / 200) << "screenshot kept in " << out;
  // Absolute facts: the tiles alternate every 10 pixels, the sprite's key
  // colour lets the background through, and the text has ink.
  auto at = [&](int x, int y) {
    const guchar* p = px + y * stride + x * n;
    return (int(p[0]) << 16) | (int(p[1]) << 8) | p[2];
  };
  EXPECT_EQ(at(5, 5), 0xC02020);
  EXPECT_EQ(at(15, 5), 0xF0E040);
  EXPECT_EQ(at(235, 45), 0xF0E040);  // last tile cut at the right edge
  EXPECT_EQ(at(25, 70), 0x1060F0);   // sprite centre
  EXPECT_EQ(at(12, 62), 0xE0F0E0);   // sprite's white corner: background
  EXPECT_GT(ink, 50);
  g_object_unref(shot);
}

}  // namespace
