// A movie stream holds its first picture once made, whether or not the file
// has sound, plays to its end handing over its pictures (each one stays as
// it was for as long as it is held), stays still at its end until played
// again, and answers at once, without a picture, for a file that has none
// or is no movie. A thread waiting for the first picture
// gives up when cancelled, and leaves nothing behind when deleted. Only
// file and http(s) URIs make a movie or a sound stream; one from the web
// shows its picture however slowly it comes. A playlist or manifest in a
// file, whatever its name, plays nothing and reaches none of the addresses
// it names.
#include "platform/media/VideoStream.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/AudioStream.h"
#include "platform/media/GstPipeline.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FnThread.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

namespace {

class VideoStreamTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { lt::test::UseSilentAudio(); }
  void TearDown() override { EXPECT_EQ(VideoStream::LiveCount(), 0); }
  std::string Uri(const std::string& name) {
    gchar* uri = g_filename_to_uri((folder + "/" + name).c_str(), nullptr, nullptr);
    std::string out = uri;
    g_free(uri);
    return out;
  }
  std::string folder = lt::test::MakeTempDir("videostream");
};

TEST_F(VideoStreamTest, OnlyFileAndWebUrisMakeAStream) {
  // Other schemes reach sources a book must not open (a descriptor, a
  // device, a network protocol, inline data), whatever the case or form.
  for (const char* uri :
       {"fd://0", "data:video/x-msvideo;base64,AAAA", "rtsp://host/clip", "ftp://host/clip.avi",
        "smb://host/share/clip.avi", "appsrc://", "dvd://", "v4l2:///dev/video0", "FD://0",
        "fileX:///tmp/clip.avi", "httpz://host/clip.avi", "/tmp/clip.avi", "clip.avi",
        " file:///tmp/clip.avi", ":///tmp/clip.avi", ""}) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(VideoStream::Create(uri), nullptr);
    EXPECT_EQ(AudioStream::Create(uri), nullptr);
  }
  // A file URI names a regular file: a named pipe would hold the player's
  // thread in open() for ever, a folder or a device plays nothing.
  ASSERT_EQ(::mkfifo((folder + "/pipe.avi").c_str(), 0600), 0);
  for (const std::string& uri : {Uri("pipe.avi"), Uri(""), std::string("file:///dev/zero")}) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(VideoStream::Create(uri), nullptr);
    EXPECT_EQ(AudioStream::Create(uri), nullptr);
  }
  // The scheme's case does not matter.
  ASSERT_TRUE(lt::test::WriteMovie(folder + "/clip.avi", 1));
  const std::string uri = "FILE" + Uri("clip.avi").substr(4);
  EXPECT_NE(VideoStream::Create(uri), nullptr);
  EXPECT_NE(AudioStream::Create(uri), nullptr);
}

// Players opened on several threads start the framework once, and none
// goes on before it has started: the framework says it has started while
// it still reads its plugin registry, and a thread that went on then found
// no element for a file nor a demuxer, and its movie never played.
TEST_F(VideoStreamTest, AThreadOpeningAPlayerWhileAnotherStartsTheFrameworkFindsItsElements) {
  if (gst_is_initialized()) GTEST_SKIP() << "the framework started before this test";
  // Not a movie: making one would start the framework here.
  lt::test::WriteAll(folder + "/clip.avi", "RIFF");
  const std::string uri = Uri("clip.avi");
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  threads.emplace_back([&] { lt::media::CanPlay(uri); });
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      // From the moment the framework says it has started.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!gst_is_initialized() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
      if (!lt::media::CanPlay(uri)) return;
      GstElement* source = gst_element_make_from_uri(GST_URI_SRC, uri.c_str(), nullptr, nullptr);
      GstElementFactory* demuxer = gst_element_factory_find("avidemux");
      if (source && demuxer) ++found;
      if (source) gst_object_unref(source);
      if (demuxer) gst_object_unref(demuxer);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(found, 4);
}

TEST_F(VideoStreamTest, ShowsTheFirstPictureAndPlaysToTheEndWithOrWithoutSound) {
  for (const bool withSound : {true, false}) {
    SCOPED_TRACE(withSound ? "with sound" : "without sound");
    const std::string name = withSound ? "sound.avi" : "mute.avi";
    ASSERT_TRUE(lt::test::WriteMovie(folder + "/" + name, 1, 0x2060C0, withSound));
    auto movie = VideoStream::Create(Uri(name));
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(movie->WaitForFirstFrame(30));
    cairo_surface_t* frame = movie->GetFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(frame), 160);
    EXPECT_EQ(cairo_image_surface_get_height(frame), 120);
    cairo_surface_destroy(frame);

    int pictures = 0;
    movie->SetListener([&] { ++pictures; });
    movie->Play();
    EXPECT_TRUE(lt::test::Pump([&] { return movie->IsDone(); }));
    EXPECT_FALSE(movie->HasFailed());
    EXPECT_GT(pictures, 5);
  }
}

TEST_F(VideoStreamTest, APictureTakenStaysAsItWasWhileTheMoviePlaysOnAndAfterItGoes) {
  ASSERT_TRUE(lt::test::WriteMovie(folder + "/clip.avi", 1));
  auto movie = VideoStream::Create(Uri("clip.avi"));
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie->WaitForFirstFrame(30));
  auto bytes = [](cairo_surface_t* s) {
    cairo_surface_flush(s);
    return std::string(
        reinterpret_cast<const char*>(cairo_image_surface_get_data(s)),
        std::size_t(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s));
  };
  cairo_surface_t* first = movie->GetFrame();
  ASSERT_NE(first, nullptr);
  const std::string before = bytes(first);
  movie->Play();
  ASSERT_TRUE(lt::test::Pump([&] { return movie->IsDone(); }));
  cairo_surface_t* last = movie->GetFrame();
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(bytes(last) != before) << "the ball moves";
  cairo_surface_destroy(last);
  EXPECT_TRUE(bytes(first) == before) << "changed while the movie played on";
  // Back at the beginning, the decoder makes the first picture anew while
  // the one taken before is still held.
  movie->Rewind();
  EXPECT_TRUE(lt::test::Pump([&] {
    cairo_surface_t* again = movie->GetFrame();
    const bool shown = again != first && bytes(again) == before;
    cairo_surface_destroy(again);
    return shown;
  }));
  EXPECT_TRUE(bytes(first) == before) << "changed by the rewind";
  movie.reset();
  EXPECT_TRUE(bytes(first) == before) << "changed once the movie went";
  cairo_surface_destroy(first);
}

TEST_F(VideoStreamTest, AtItsEndTheMovieStaysStillUntilPlayedAgain) {
  ASSERT_TRUE(lt::test::WriteMovie(folder + "/clip.avi", 1));
  auto movie = VideoStream::Create(Uri("clip.avi"));
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie->WaitForFirstFrame(30));
  movie->Play();
  ASSERT_TRUE(lt::test::Pump([&] { return movie->IsDone(); }));
  // Moving through an ended movie leaves it still, as its bar shows it.
  movie->SeekTo(0.2);
  lt::test::PumpFor(1000);
  EXPECT_FALSE(movie->IsPlaying());
  EXPECT_FALSE(movie->IsDone()) << "it played on to its end";
  EXPECT_LT(movie->Position(), 0.6);
  movie->Play();
  EXPECT_TRUE(lt::test::Pump([&] { return movie->IsDone(); }));
  EXPECT_FALSE(movie->HasFailed());
}

TEST_F(VideoStreamTest, AThreadWaitingForTheFirstPictureCanBeCancelledOrDeleted) {
  if (!lt::test::HasGstElement("souphttpsrc")) GTEST_SKIP() << "no http source";
  lt::test::HttpTestServer server;
  server.AddHang("/slow.avi");
  for (const bool cancelled : {true, false}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "deleted");
    auto movie = VideoStream::Create(server.Url("/slow.avi"));
    ASSERT_NE(movie, nullptr);
    bool cancel = false;
    std::optional<bool> answer;
    auto waiting = std::make_unique<lt::test::FnThread>(
        [&] { answer = movie->WaitForFirstFrame(60, &cancel); });
    waiting->Resume();
    // The thread runs until it sleeps, waiting for the server.
    lt::test::ThreadTurn();
    ASSERT_FALSE(answer.has_value());
    if (cancelled) {
      cancel = true;
      EXPECT_TRUE(lt::test::Pump([&] { return answer.has_value(); }, std::chrono::seconds(10)));
      EXPECT_EQ(answer, false);
    } else {
      waiting->DeleteThread();
      waiting.reset();
      // The stream's news, once the server goes, wakes no thread.
      server.Stop();
      EXPECT_TRUE(lt::test::Pump([&] { return movie->IsDone(); }));
      lt::test::PumpFor(300);
    }
  }
}

TEST_F(VideoStreamTest, AMovieFromTheWebShowsItsPictureWhenItComesSlowly) {
  if (!lt::test::HasGstElement("souphttpsrc")) GTEST_SKIP() << "no http source";
  ASSERT_TRUE(lt::test::WriteMovie(folder + "/clip.avi", 1));
  ASSERT_TRUE(lt::test::WriteTone(folder + "/tone.wav", 1));
  const std::string clip = lt::test::ReadAll(folder + "/clip.avi");
  const std::string tone = lt::test::ReadAll(folder + "/tone.wav");
  lt::test::HttpTestServer server;
  server.AddFile("/clip.avi", clip);
  server.AddTrickle("/slow.avi", clip, std::chrono::milliseconds(20), 4096);
  server.AddTrickle("/slow.wav", tone, std::chrono::milliseconds(20), 4096);
  // A source that streams in its data must not pass for a file whose
  // reader gave up without streams.
  for (const char* path : {"/clip.avi", "/slow.avi", "/slow.wav"}) {
    SCOPED_TRACE(path);
    const bool picture = std::string(path) != "/slow.wav";
    auto movie = VideoStream::Create(server.Url(path));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->WaitForFirstFrame(30), picture);
    EXPECT_FALSE(movie->HasFailed());
    EXPECT_TRUE(movie->HasSound());
  }
}

TEST_F(VideoStreamTest, AFileWithoutPicturesAnswersAtOnce) {
  ASSERT_TRUE(lt::test::WriteTone(folder + "/tone.wav", 1));
  lt::test::WriteAll(folder + "/garbage.avi", std::string("RIFF\x10\0\0\0AVI no movie", 20));
  // A damaged movie opened again and again: once the decoding threads are
  // warm, its demuxer can give up before the decoder has finished starting
  // it, and the decoder then drops its error. The waits on the main thread
  // and on a cooperative one must both see that it ended without streams.
  struct Case {
    const char* name;
    bool onThread;
    bool damaged;
  };
  std::vector<Case> cases = {{"missing.avi", false, false}};
  for (int i = 0; i < 150; ++i) {
    cases.push_back({"tone.wav", false, false});
    cases.push_back({"garbage.avi", i % 3 == 2, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.onThread ? " on a thread" : " on the main thread"));
    auto movie = VideoStream::Create(Uri(c.name));
    // A file that cannot be read gives no stream at all.
    if (!movie) continue;
    // Far less than the time allowed: the stream knows when it has paused
    // or failed without a picture.
    const auto start = std::chrono::steady_clock::now();
    std::optional<bool> answer;
    if (c.onThread) {
      lt::test::FnThread waiting([&] { answer = movie->WaitForFirstFrame(60); });
      waiting.Resume();
      // Longer than the wait's own bound: the thread ends before it goes.
      ASSERT_TRUE(lt::test::Pump([&] { return answer.has_value(); }, std::chrono::seconds(70)));
    } else {
      answer = movie->WaitForFirstFrame(60);
    }
    EXPECT_EQ(answer, false);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_EQ(movie->GetFrame(), nullptr);
    EXPECT_EQ(movie->HasFailed(), c.damaged);
    if (took >= std::chrono::seconds(20)) break;
  }
}

}  // namespace

namespace {

std::string Playlist(const std::string& segment) {
  return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + segment +
         "\n#EXT-X-ENDLIST\n";
}

std::string Manifest(const std::string& segment) {
  return "<?xml version=\"1.0\"?>\n"
         "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
         "mediaPresentationDuration=\"PT1S\" minBufferTime=\"PT1S\" "
         "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\"><Period>"
         "<AdaptationSet mimeType=\"audio/mp4\"><Representation id=\"a\" bandwidth=\"64000\" "
         "codecs=\"mp4a.40.2\"><BaseURL>" +
         segment +
         "</BaseURL><SegmentBase indexRange=\"0-99\"/></Representation>"
         "</AdaptationSet></Period></MPD>\n";
}

}  // namespace

TEST_F(VideoStreamTest, APlaylistPlaysNothingAndReachesNoneOfItsAddresses) {
  if (!lt::test::HasGstElement("souphttpsrc")) GTEST_SKIP() << "no http source";
  lt::test::HttpTestServer server;
  server.AddFile("/seg", std::string(4096, '\0'));
  ASSERT_TRUE(lt::test::WriteTone(folder + "/tone.wav", 1));
  lt::test::WriteAll(folder + "/list.mp3", Playlist(server.Url("/seg")));
  lt::test::WriteAll(folder + "/list.mov", Playlist(server.Url("/seg")));
  lt::test::WriteAll(folder + "/manifest.wav", Manifest(server.Url("/seg")));
  struct Case {
    const char* name;
    std::vector<const char*> plugins;  // any one of them reads it
    bool plays;
  };
  const Case cases[] = {
      {"list.mp3", {"hlsdemux", "hlsdemux2"}, false},
      {"list.mov", {"hlsdemux", "hlsdemux2"}, false},
      {"manifest.wav", {"dashdemux", "dashdemux2"}, false},
      {"tone.wav", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.plugins.empty() &&
        std::none_of(c.plugins.begin(), c.plugins.end(), lt::test::HasGstElement))
      continue;
    {
      auto sound = AudioStream::Create(Uri(c.name));
      ASSERT_NE(sound, nullptr);
      sound->Start();
      EXPECT_TRUE(lt::test::Pump([&] { return sound->IsDone(); }));
      EXPECT_EQ(sound->HasFailed(), !c.plays);
    }
    {
      auto movie = VideoStream::Create(Uri(c.name));
      if (movie) {
        // A file of sound alone has no picture; a refused one none either.
        EXPECT_FALSE(movie->WaitForFirstFrame(30));
        movie->Play();
        EXPECT_TRUE(lt::test::Pump([&] { return movie->IsDone(); }));
        EXPECT_EQ(movie->HasFailed(), !c.plays);
      } else {
        EXPECT_FALSE(c.plays);
      }
    }
    EXPECT_EQ(server.RequestCount(), 0u);
  }
}
