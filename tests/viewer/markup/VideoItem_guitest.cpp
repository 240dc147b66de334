// A movie on a markup page: its first picture is the poster in the page
// (printed only once drawn); a click puts the movie and its bar over the
// item's place under a mask that pauses the book audio; the bar plays,
// pauses, seeks and sets the volume; the end-of-play event rewinds the
// movie and takes the mask away; a movie of sound only plays its sound; a
// movie that will not open ignores the click, as does one that failed while
// playing; one whose page makes its items again stops playing. A movie
// holds a player only while it is played.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/VideoStream.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "tests/viewer/markup/MediaPage.h"
#include "viewer/core/Image.h"
#include "viewer/core/View.h"
#include "viewer/flip/MenubarMask.h"
#include "viewer/markup/MMItem.h"
#include "viewer/markup/MediaMask.h"
#include "viewer/markup/wFlp.h"
#include "viewer/pages/App.h"

namespace {

constexpr std::uint32_t kBackground = 0x2060C0;

// Pixels of image inside r near rgb.
int CountNear(CImage& image, Rect r, std::uint32_t rgb) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(image.ScanLine(y))[x];
      bool near = true;
      for (int shift : {0, 8, 16})
        near = near && std::abs(int((p >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) < 24;
      n += near;
    }
  return n;
}

// The bytes of a picture.
std::string Bytes(cairo_surface_t* s) {
  if (!s) return std::string();
  cairo_surface_flush(s);
  std::string bytes(
      reinterpret_cast<const char*>(cairo_image_surface_get_data(s)),
      std::size_t(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s));
  cairo_surface_destroy(s);
  return bytes;
}

class VideoItemTest : public lt::test::MediaPageTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MediaPageTest::SetUp());
    ASSERT_TRUE(lt::test::Pump([&] { return gtk_widget_get_mapped(flp.GetSysView()); }));
  }
  void TearDown() override {
    MediaPageTest::TearDown();
    EXPECT_EQ(VideoStream::LiveCount(), 0);
  }
  CVideoItem* AddMovie(const std::string& file) { return AddItem<CVideoItem>(file); }
  // What a click on the mask beside the bar does: the mask hides and the
  // end of play is on its way.
  static void ClickBesideTheBar(CVideoItem* item) {
    item->GetMask()->Hide();
    item->PostEndOfPlay();
  }
  std::string Movie(const std::string& name, double seconds) {
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(lt::test::WriteMovie(path, seconds, kBackground)) << path;
    return path;
  }

  std::string folder = lt::test::MakeTempDir("videoitem");
};

TEST_F(VideoItemTest, ThePosterIsTheFirstPictureAndPrintsOnlyOnceDrawn) {
  CVideoItem* item = AddMovie(Movie("clip.avi", 1));
  ASSERT_TRUE(item->HasMovie());
  CImage page(200, 150, 32);
  item->Print(page.Canvas(), Point{}, 1.0);
  EXPECT_FALSE(item->HasPoster());
  EXPECT_EQ(CountNear(page, kItemPlace, kBackground), 0) << "nothing printed before the first draw";

  item->Draw(page.Canvas(), Point{}, CGRect{}, false);
  ASSERT_TRUE(item->HasPoster());
  // The ball covers a little of the picture; the background the rest.
  EXPECT_GT(CountNear(page, kItemPlace, kBackground), 120 * 90 * 3 / 4);
  CImage printed(200, 150, 32);
  item->Print(printed.Canvas(), Point{}, 1.0);
  EXPECT_GT(CountNear(printed, kItemPlace, kBackground), 120 * 90 * 3 / 4);
}

// Movies hold a player only while played: a page of many keeps none.
TEST_F(VideoItemTest, APageOfManyMoviesHoldsAPlayerOnlyForTheOnePlayed) {
  const std::string clip = Movie("many.avi", 2);
  std::vector<CVideoItem*> items;
  for (int i = 0; i < 12; ++i) items.push_back(AddMovie(clip));
  EXPECT_EQ(VideoStream::LiveCount(), 0);
  CImage page(200, 150, 32);
  for (CVideoItem* item : items) {
    ASSERT_TRUE(item->HasMovie());
    item->Draw(page.Canvas(), Point{}, CGRect{}, false);
    EXPECT_TRUE(item->HasPoster());
  }
  // The topmost item under the click plays.
  ClickItem();
  CVideoItem* played = dynamic_cast<CVideoItem*>(flp.GetActiveMMedia());
  ASSERT_NE(played, nullptr);
  EXPECT_EQ(VideoStream::LiveCount(), 1);
  ClickBesideTheBar(played);
  ASSERT_TRUE(lt::test::WaitUntil([&] { return flp.GetActiveMMedia() == nullptr; }));
  EXPECT_EQ(VideoStream::LiveCount(), 0);
  flp.CleanWidgetList();
  EXPECT_EQ(VideoStream::LiveCount(), 0);
}

TEST_F(VideoItemTest, TheBarPlaysPausesSeeksAndSetsTheVolume) {
  CVideoItem* item = AddMovie(Movie("long.avi", 20));
  ASSERT_TRUE(item->HasMovie());
  ClickItem();
  ASSERT_EQ(flp.GetActiveMMedia(), item);
  CVideoMask* mask = item->GetMask();
  ASSERT_NE(mask, nullptr);
  EXPECT_TRUE(mask->IsVisible());
  EXPECT_TRUE(host.restricted);
  EXPECT_EQ(host.events, std::vector<std::string>{"pause"});
  // The item's bounds, moved by the page's place in the window.
  const GdkRectangle movie = mask->GetMovieRect();
  EXPECT_EQ(movie.x, 30);
  EXPECT_EQ(movie.y, 40);
  EXPECT_EQ(movie.width, 120);
  EXPECT_EQ(movie.height, 90);
  VideoStream* stream = item->GetMovie();
  EXPECT_FALSE(stream->IsPlaying()) << "the bar starts the movie";

  const std::string first = Bytes(stream->GetFrame());
  mask->ClickBar(5);
  EXPECT_TRUE(stream->IsPlaying());
  EXPECT_TRUE(lt::test::WaitUntil([&] { return Bytes(stream->GetFrame()) != first; }))
      << "the ball moves";
  mask->ClickBar(5);
  EXPECT_FALSE(stream->IsPlaying());

  // The seek track runs from 20 to 68 of a 120-wide bar; its middle is the
  // movie's middle.
  mask->ClickBar(44);
  EXPECT_TRUE(lt::test::WaitUntil([&] { return std::abs(stream->Position() - 10) < 1; }))
      << stream->Position();
  // The volume track runs from 76 to 116.
  mask->ClickBar(86);
  EXPECT_NEAR(stream->GetVolume(), 0.25, 0.01);
  EXPECT_FALSE(stream->IsPlaying()) << "the tracks leave a paused movie paused";
}

TEST_F(VideoItemTest, TheEndOfPlayEventRewindsAndTakesTheMaskAway) {
  CVideoItem* item = AddMovie(Movie("clip.avi", 20));
  ClickItem();
  ASSERT_NE(item->GetMask(), nullptr);
  VideoStream* stream = item->GetMovie();
  item->GetMask()->ClickBar(5);
  ASSERT_TRUE(lt::test::WaitUntil([&] { return stream->Position() > 0.3; }));
  ClickBesideTheBar(item);
  EXPECT_TRUE(lt::test::WaitUntil([&] { return flp.GetActiveMMedia() == nullptr; }));
  EXPECT_EQ(item->GetMask(), nullptr);
  // The player goes with the mask; the next click opens the movie anew at
  // its beginning.
  EXPECT_EQ(item->GetMovie(), nullptr);
  EXPECT_EQ(VideoStream::LiveCount(), 0);
  EXPECT_FALSE(host.restricted);
  EXPECT_EQ(host.events, (std::vector<std::string>{"pause", "resume"}));
  ClickItem();
  ASSERT_NE(item->GetMovie(), nullptr);
  EXPECT_TRUE(lt::test::WaitUntil([&] { return item->GetMovie()->Position() >= 0; }));
  EXPECT_LT(item->GetMovie()->Position(), 0.1);
  ClickBesideTheBar(item);
  ASSERT_TRUE(lt::test::WaitUntil([&] { return flp.GetActiveMMedia() == nullptr; }));
  // The page draws its poster again.
  CImage page(200, 150, 32);
  item->Draw(page.Canvas(), Point{}, CGRect{}, false);
  EXPECT_GT(CountNear(page, kItemPlace, kBackground), 120 * 90 * 3 / 4);
}

TEST_F(VideoItemTest, AMovieOfSoundOnlyPlaysFromItsBar) {
  const std::string tone = folder + "/tone.wav";
  ASSERT_TRUE(lt::test::WriteTone(tone, 20));
  CVideoItem* item = AddMovie(tone);
  ASSERT_TRUE(item->HasMovie());
  CImage page(200, 150, 32);
  item->Draw(page.Canvas(), Point{}, CGRect{}, false);
  EXPECT_FALSE(item->HasPoster());
  ClickItem();
  ASSERT_NE(item->GetMask(), nullptr);
  item->GetMask()->ClickBar(5);
  VideoStream* stream = item->GetMovie();
  EXPECT_TRUE(stream->IsPlaying());
  EXPECT_TRUE(lt::test::WaitUntil([&] { return stream->Position() > 0.3; }));
}

TEST_F(VideoItemTest, ThePageMakingItsItemsAgainEndsThePlaying) {
  CVideoItem* item = AddMovie(Movie("clip.avi", 20));
  ClickItem();
  ASSERT_NE(item->GetMask(), nullptr);
  item->GetMask()->ClickBar(5);
  // The items are made again (the page took a new size) while the end of
  // play is on its way: the event finds no playing item.
  ClickBesideTheBar(item);
  flp.CleanWidgetList();
  EXPECT_EQ(flp.GetActiveMMedia(), nullptr);
  EXPECT_FALSE(host.restricted);
  EXPECT_EQ(host.events, (std::vector<std::string>{"pause", "resume"}));
  lt::test::PumpFor(200);

  // The new movie plays when clicked.
  CVideoItem* again = AddMovie(Movie("again.avi", 5));
  ClickItem();
  EXPECT_EQ(flp.GetActiveMMedia(), again);
  EXPECT_NE(again->GetMask(), nullptr);
}

// A stopped page load does not wait for a local movie's first picture
// either (decoding it may take long): the item is left without its movie,
// and the page's next load waits for it.
TEST_F(VideoItemTest, AStoppedLoadDoesNotWaitForALocalMoviesFirstPicture) {
  const std::string clip = Movie("stopped.avi", 1);
  flp.SetCancelled(true);
  EXPECT_FALSE(AddMovie(clip)->HasMovie());
  flp.SetCancelled(false);
  EXPECT_TRUE(AddMovie(clip)->HasMovie());
}

TEST_F(VideoItemTest, AMovieThatWillNotOpenIgnoresTheClick) {
  const std::string garbage = folder + "/garbage.avi";
  lt::test::WriteAll(garbage, "RIFF\x10\0\0\0AVI not a movie at all");
  for (const std::string& file : {garbage, folder + "/missing.avi"}) {
    CVideoItem* item = AddMovie(file);
    EXPECT_FALSE(item->HasMovie()) << file;
    ClickItem();
    EXPECT_EQ(flp.GetActiveMMedia(), nullptr) << file;
    EXPECT_EQ(item->GetMask(), nullptr) << file;
    flp.CleanWidgetList();
  }
  EXPECT_TRUE(host.events.empty());
}

TEST_F(VideoItemTest, AMovieThatFailedWhilePlayingIgnoresLaterClicks) {
  if (!lt::test::HasGstElement("souphttpsrc")) GTEST_SKIP() << "no http source";
  const std::string movie = lt::test::ReadAll(Movie("cut.avi", 5));
  // The server sends the first half of the movie and closes; the request
  // for the rest is held until the test lets it fail.
  std::atomic<bool> fail{false};
  lt::test::HttpTestServer server;
  server.On("/cut.avi", [&](const lt::test::HttpTestRequest& request) {
    lt::test::HttpTestResponse response;
    if (request.Header("range").empty()) {
      response.body = movie.substr(0, movie.size() / 2);
      response.contentLength = movie.size();
      response.headers = {{"Accept-Ranges", "bytes"}};
    } else {
      lt::test::WaitUntil([&] { return fail.load(); }, std::chrono::seconds(30),
                          [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
      response.status = 500;
    }
    return response;
  });
  // Lets a held request go before the server waits for it.
  struct Release {
    std::atomic<bool>& fail;
    ~Release() { fail = true; }
  } release{fail};

  CVideoItem* item = AddMovie(server.Url("/cut.avi"));
  ASSERT_TRUE(item->HasMovie());
  ClickItem();
  ASSERT_NE(item->GetMask(), nullptr);
  item->GetMask()->ClickBar(5);
  VideoStream* stream = item->GetMovie();
  ASSERT_TRUE(lt::test::WaitUntil([&] { return stream->Position() > 0.3; }));
  fail = true;
  ASSERT_TRUE(lt::test::WaitUntil([&] { return stream->HasFailed(); }));
  EXPECT_FALSE(stream->IsPlaying());

  ClickBesideTheBar(item);
  ASSERT_TRUE(lt::test::WaitUntil([&] { return flp.GetActiveMMedia() == nullptr; }));
  EXPECT_FALSE(item->HasMovie());
  ClickItem();
  EXPECT_EQ(flp.GetActiveMMedia(), nullptr);
  EXPECT_EQ(item->GetMask(), nullptr);
  EXPECT_FALSE(host.restricted);
  EXPECT_EQ(host.events, (std::vector<std::string>{"pause", "resume"}));
}

}  // namespace
