// Clicks on the masks of playing media, in an active book window: a click on
// a sound's mask stops the sound; a click on a movie's bar plays it and
// leaves the mask up, a click elsewhere ends the playing. While the window
// is not active a click only brings it forward. (These run alone: they
// need the window to keep the focus.)
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/media/VideoStream.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/GdkInput.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "tests/viewer/markup/MediaPage.h"
#include "viewer/core/View.h"
#include "viewer/flip/MenubarMask.h"
#include "viewer/markup/MMItem.h"
#include "viewer/markup/MediaMask.h"
#include "viewer/markup/wFlp.h"
#include "viewer/pages/App.h"

namespace {

class MediaMaskClick : public lt::test::MediaPageTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MediaPageTest::SetUp());
    gtk_window_present(window);
    ASSERT_TRUE(lt::test::WaitUntil([&] { return gtk_window_is_active(window); }));
  }
  void TearDown() override {
    if (other) gtk_widget_destroy(other);
    MediaPageTest::TearDown();
  }
  // A media item, clicked.
  template <typename Item>
  Item* Add(const std::string& file) {
    auto* item = AddItem<Item>(file);
    ClickItem();
    return item;
  }
  // A click on the mask at (x, y) of the window's layers, once the layer
  // is laid out, delivered to its own input window as GTK would.
  static void ClickMask(CMediaMask* mask, int x, int y) {
    GtkWidget* layer = mask->GetLayer();
    GdkWindow* input = nullptr;
    ASSERT_TRUE(lt::test::WaitUntil([&] {
      GdkWindow* parent = gtk_widget_get_mapped(layer) ? gtk_widget_get_window(layer) : nullptr;
      for (GList* w = parent ? gdk_window_peek_children(parent) : nullptr; w; w = w->next) {
        gpointer owner = nullptr;
        gdk_window_get_user_data(GDK_WINDOW(w->data), &owner);
        if (owner == layer && gdk_window_is_viewable(GDK_WINDOW(w->data)))
          input = GDK_WINDOW(w->data);
      }
      return input != nullptr;
    }));
    lt::test::ClickWindow(input, x, y);
  }
  // Another window takes the focus.
  void Deactivate() {
    other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show_all(other);
    gtk_window_present(GTK_WINDOW(other));
    ASSERT_TRUE(lt::test::WaitUntil([&] { return !gtk_window_is_active(window); }));
  }

  GtkWidget* other = nullptr;
  std::string folder = lt::test::MakeTempDir("mediamask");
};

TEST_F(MediaMaskClick, AClickOnASoundsMaskStopsTheSound) {
  ASSERT_TRUE(lt::test::WriteTone(folder + "/long.wav", 30));
  auto* item = Add<CAudioItem>(folder + "/long.wav");
  ASSERT_NE(item->GetMask(), nullptr);
  ClickMask(item->GetMask(), 300, 250);
  EXPECT_TRUE(lt::test::WaitUntil([&] { return flp.GetActiveMMedia() == nullptr; }));
  EXPECT_EQ(item->GetMask(), nullptr);
  EXPECT_FALSE(item->IsPlaying());
  EXPECT_EQ(host.events, (std::vector<std::string>{"pause", "resume"}));
  EXPECT_FALSE(host.restricted);
}

TEST_F(MediaMaskClick, TheBarTakesItsClicksAnyOtherEndsTheMovie) {
  ASSERT_TRUE(lt::test::WriteMovie(folder + "/clip.avi", 20));
  auto* item = Add<CVideoItem>(folder + "/clip.avi");
  CVideoMask* mask = item->GetMask();
  ASSERT_NE(mask, nullptr);
  const GdkRectangle bar = mask->GetBarRect();
  ClickMask(mask, bar.x + 5, bar.y + 8);
  VideoStream* movie = item->GetMovie();
  EXPECT_TRUE(movie->IsPlaying());
  EXPECT_EQ(item->GetMask(), mask);
  EXPECT_TRUE(mask->IsVisible());
  ASSERT_TRUE(lt::test::WaitUntil([&] { return movie->Position() > 0.3; }));

  // On the movie itself, just above the bar: the end.
  ClickMask(mask, bar.x + 5, bar.y - 1);
  EXPECT_FALSE(mask->IsVisible());
  EXPECT_TRUE(lt::test::WaitUntil([&] { return flp.GetActiveMMedia() == nullptr; }));
  EXPECT_EQ(item->GetMask(), nullptr);
  EXPECT_EQ(item->GetMovie(), nullptr) << "the player goes with the mask";
  EXPECT_EQ(host.events, (std::vector<std::string>{"pause", "resume"}));
}

TEST_F(MediaMaskClick, WhileTheWindowIsNotActiveAClickOnlyBringsItForward) {
  ASSERT_TRUE(lt::test::WriteMovie(folder + "/clip.avi", 20));
  auto* item = Add<CVideoItem>(folder + "/clip.avi");
  ASSERT_NE(item->GetMask(), nullptr);
  Deactivate();
  ClickMask(item->GetMask(), 5, 5);
  lt::test::PumpFor(300);
  EXPECT_EQ(flp.GetActiveMMedia(), item);
  ASSERT_NE(item->GetMask(), nullptr);
  EXPECT_TRUE(item->GetMask()->IsVisible());
  EXPECT_TRUE(lt::test::WaitUntil([&] { return gtk_window_is_active(window); }))
      << "the book window comes forward";
}

}  // namespace
