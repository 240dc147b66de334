// A sound on a markup page: a click plays it under a mask that pauses the
// window's book audio and restricts its commands; the mask goes soon after
// the sound ends (or when clicked) and the audio resumes; masks of two
// windows pause and resume each their own, and a window that goes first
// leaves no count; a sound that will not open ignores the click; the note
// icon lets the page show through its white.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/support/AudioFixtures.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "tests/viewer/markup/MediaPage.h"
#include "viewer/core/Image.h"
#include "viewer/flip/MenubarMask.h"
#include "viewer/markup/MMItem.h"
#include "viewer/markup/MediaMask.h"
#include "viewer/markup/wFlp.h"
#include "viewer/pages/App.h"

namespace {

using FakeWindow = lt::test::RecordingMaskedWindow;

class AudioItemTest : public testing::Test {
 protected:
  void SetUp() override {
    lt::test::UseSilentAudio();
    for (GtkWindow*& w : windows) {
      w = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
      gtk_window_set_default_size(w, 300, 200);
      gtk_widget_show_all(GTK_WIDGET(w));
    }
    CMediaMask::SetHostLookup([this](WindowRef w) { return &fakes[w]; });
  }
  void TearDown() override {
    CMediaMask::SetHostLookup(nullptr);
    for (GtkWindow* w : windows) gtk_widget_destroy(GTK_WIDGET(w));
  }
  // An audio item of a page shown in window.
  CAudioItem* AddSound(CpwFlp& flp, const std::string& file, GtkWindow* window) {
    flp.SetMainWindowRef(window);
    return lt::test::AddMediaItem<CAudioItem>(flp, file, Rect{10, 10, 42, 42});
  }
  void Click(CpwFlp& flp, CGPoint p) { lt::test::ClickPage(flp, p); }

  CApp app;
  GtkWindow* windows[2] = {};
  std::map<WindowRef, FakeWindow> fakes;
  std::string folder = lt::test::MakeTempDir("audioitem");
};

TEST_F(AudioItemTest, ASoundPlaysUnderAMaskUntilItEnds) {
  const std::string tone = folder + "/tone.wav";
  ASSERT_TRUE(lt::test::WriteTone(tone, 0.4));
  CpwFlp flp(nullptr);
  CAudioItem* item = AddSound(flp, tone, windows[0]);
  ASSERT_TRUE(item->HasMovie());
  Click(flp, CGPoint{20, 20});
  EXPECT_EQ(flp.GetActiveMMedia(), item);
  ASSERT_NE(item->GetMask(), nullptr);
  EXPECT_TRUE(item->GetMask()->IsVisible());
  FakeWindow& host = fakes[windows[0]];
  EXPECT_TRUE(host.restricted);
  EXPECT_EQ(host.events, std::vector<std::string>{"pause"});
  // The sound ends on its own; the next tick takes the mask away.
  EXPECT_TRUE(lt::test::Pump([&] { return flp.GetActiveMMedia() == nullptr; }));
  EXPECT_EQ(item->GetMask(), nullptr);
  EXPECT_FALSE(host.restricted);
  EXPECT_EQ(host.events, (std::vector<std::string>{"pause", "resume"}));
  EXPECT_FALSE(item->IsPlaying());
}

TEST_F(AudioItemTest, StopEndsThePlayingAtTheNextTick) {
  const std::string tone = folder + "/long.wav";
  ASSERT_TRUE(lt::test::WriteTone(tone, 30));
  CpwFlp flp(nullptr);
  CAudioItem* item = AddSound(flp, tone, windows[0]);
  Click(flp, CGPoint{20, 20});
  ASSERT_EQ(flp.GetActiveMMedia(), item);
  item->Stop();  // what a click on the mask does once the mask is hidden
  EXPECT_TRUE(lt::test::Pump([&] { return flp.GetActiveMMedia() == nullptr; }));
  EXPECT_EQ(fakes[windows[0]].events, (std::vector<std::string>{"pause", "resume"}));
}

TEST_F(AudioItemTest, MasksOfTwoWindowsPauseEachTheirOwnAudio) {
  auto a1 = std::make_unique<CAudioMask>(nullptr, windows[0]);
  auto a2 = std::make_unique<CAudioMask>(nullptr, windows[0]);
  auto b = std::make_unique<CAudioMask>(nullptr, windows[1]);
  EXPECT_EQ(CMediaMask::PauseCount(windows[0]), 2);
  EXPECT_EQ(fakes[windows[0]].events, std::vector<std::string>{"pause"});
  EXPECT_EQ(fakes[windows[1]].events, std::vector<std::string>{"pause"});
  a1.reset();
  EXPECT_EQ(fakes[windows[0]].events, std::vector<std::string>{"pause"});
  b.reset();
  EXPECT_EQ(fakes[windows[1]].events, (std::vector<std::string>{"pause", "resume"}));
  EXPECT_EQ(fakes[windows[0]].events, std::vector<std::string>{"pause"})
      << "the other window's audio stays paused";
  a2.reset();
  EXPECT_EQ(fakes[windows[0]].events, (std::vector<std::string>{"pause", "resume"}));

  // A window that goes before its mask leaves no count behind, for a new
  // window that may take its address.
  auto gone = std::make_unique<CAudioMask>(nullptr, windows[1]);
  GtkWindow* window = windows[1];
  gtk_widget_destroy(GTK_WIDGET(window));
  windows[1] = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gone.reset();
  EXPECT_EQ(CMediaMask::PauseCount(window), 0);
}

TEST_F(AudioItemTest, ASoundThatWillNotOpenIgnoresTheClick) {
  CpwFlp flp(nullptr);
  CAudioItem* item = AddSound(flp, folder + "/missing.wav", windows[0]);
  EXPECT_FALSE(item->HasMovie());
  Click(flp, CGPoint{20, 20});
  EXPECT_EQ(flp.GetActiveMMedia(), nullptr);
  EXPECT_EQ(item->GetMask(), nullptr);
  EXPECT_TRUE(fakes[windows[0]].events.empty());
}

TEST_F(AudioItemTest, TheNoteIconLetsThePageShowThroughItsWhite) {
  CpwFlp flp(nullptr);
  CAudioItem* item = AddSound(flp, folder + "/missing.wav", windows[0]);
  CImage page(64, 64, 32);
  page.Canvas();
  lt::gfx::PortSaver saver;
  lt::gfx::SetPort(page.GetMacGWorld());
  lt::gfx::RGBForeColor(RGBColor{0, 0, 65535});
  Rect all{0, 0, 64, 64};
  lt::gfx::PaintRect(all);
  item->Draw(page.Canvas(), Point{}, CGRect{}, false);
  auto pixel = [&](int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(page.ScanLine(y))[x] & 0xFFFFFF;
  };
  int blue = 0, black = 0;
  for (int y = 10; y < 42; ++y)
    for (int x = 10; x < 42; ++x) {
      blue += pixel(x, y) == 0x0000FF;
      black += pixel(x, y) == 0;
    }
  EXPECT_GT(blue, 32 * 32 / 2) << "white leaves the page";
  EXPECT_GT(black, 40) << "the note is drawn";
}

}  // namespace
