// Audio players of a book window: the end notice posted to the window, songs
// of a server that needs a login fetched once into the cache (and the fetch
// cancelled by a stop), and a right-to-left book's pages taking turns.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/events/EventTarget.h"
#include "platform/ui/Window.h"
#include "tests/support/HttpTestServer.h"
#include "tests/viewer/markup/AudioFixture.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/core/BookWindow.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/Paths.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/markup/AudioManager.h"
#include "viewer/pages/Content.h"

namespace lt::test {
namespace {

// Runs players, lists and the audio manager against a fake book window built from this small
// description. The suite writes the description to a temporary resource folder before the first
// window is made, and each test then gets a fresh window whose reference it hands to the audio
// code. Two switches on the window steer the tests: one makes a server's song go through the cache
// before it plays, the other reverses the order of the pages. Results are read from the players,
// the events sent to the window, the server's request count and the cache folder.
const char* kDescription = R"(<?xml version="1.0" encoding="UTF-8"?>
<interface>
  <object class="GtkWindow" id="window">
    <property name="name">CFakeBookWindow</property>
  </object>
</interface>
)";

// A book window as the audio players see it.
class CFakeBookWindow : public PPx::Window, public IBookWindow {
 public:
  // The same name stands in the description, in the name of the .ui file and in the call that
  // creates the window, so a rename has to change them all.
  const char* ClassName() const override { return "CFakeBookWindow"; }
  void SetProxyOrAuth(bool on) override { proxy = on; }
  bool IsProxyOrAuth() const override { return proxy; }
  PPx::CFString GetCurrentBookUrl() const override { return PPx::CFString(); }
  bool IsStandardDirection() const override { return standard; }
  // Tests set this directly. When it is true, a player given a server's address fetches the song
  // before playing it instead of streaming it.
  bool proxy = false;
  bool standard = true;
};

class AudioWindowTest : public AudioTest {
 protected:
  static void SetUpTestSuite() {
    // This function hides the one of the base class, and the test framework calls only this one,
    // so the base's set-up must be called by hand.
    AudioTest::SetUpTestSuite();
    const std::string dir = MakeTempDir("res");
    mkdir((dir + "/ui").c_str(), 0700);
    // The temporary stream is closed at the end of the statement, so the description is complete
    // on disk before a window is built from it.
    std::ofstream(dir + "/ui/CFakeBookWindow.ui") << kDescription;
    setenv("LT_RESOURCE_DIR", dir.c_str(), 1);
  }
  static void TearDownTestSuite() { unsetenv("LT_RESOURCE_DIR"); }

  // A member initializer runs anew for each test, after the suite's set-up has named the resource
  // folder.
  std::unique_ptr<CFakeBookWindow> m_Window{
      PPx::Window::CreateFromDescription<CFakeBookWindow>("CFakeBookWindow")};
  WindowRef Ref() const { return m_Window->GetSysWindow(); }
};

// Names of the files in the cache folder that begin with prefix.
std::vector<std::string> CacheFiles(const std::string& prefix) {
  std::vector<std::string> names;
  const std::string folder = StringFunc::GetCacheDir().GetUtf8();
  // A cache folder that cannot be opened gives an empty list, the same answer as a folder without
  // matching files.
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST_F(AudioWindowTest, TheEndOfAListAskedForIsPrintedOnceAndPostedToTheWindow) {
  int notices = 0;
  m_Window->InstallHandler({{kEventClassMainframe, kMainframeAutoFlipTrigger}},
                           [&](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) {
                             ++notices;
                             return noErr;
                           });
  CStringList songs;
  songs.AddTail(PPx::CFString(Tone("end.wav", 0.2).c_str()));
  CAudioListPlayer list(PPx::CFString(Dir().c_str()), &songs, Ref(), true);
  list.SetNotifyWhenStopFlag(true);
  testing::internal::CaptureStdout();
  list.Start();
  // The result is kept and asserted only after the captured output has been taken back; a failed
  // assertion here would leave the test with the capture still on.
  const bool ended = WaitUntil([&] { return notices > 0; });
  // Time for a second notice or a second printed line to turn up, so that the counts of one below
  // mean something.
  TurnFor(std::chrono::milliseconds(1200), LoopTurn);
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ended);
  EXPECT_EQ(printed, "song list end\n");
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(list.IsStopped()) << "a looping list ends when its end is asked for";
  // The request is used up by the notice: it has to be set again for another one.
  EXPECT_FALSE(list.GetNotifyWhenStopFlag());
  EXPECT_EQ(list.GetSongCount(), 1);
}

TEST_F(AudioWindowTest, ASongOfAServerThatNeedsALoginIsFetchedOnceIntoTheCache) {
  DocumentApp app;  // its login service makes the downloads
  HttpTestServer server;
  server.AddFile("/songs/tone.wav", ReadAll(Tone("tone.wav", 0.3)));
  const PPx::CFString url(server.Url("/songs/tone.wav").c_str());
  // This is the cache name with its extension, the full path the finished download plays from.
  const std::string cached = GetCacheFilename(url, false).GetUtf8();
  m_Window->proxy = true;

  CAudioPlayer first(url, Ref());
  first.Start(256);
  EXPECT_TRUE(first.IsFetching());
  EXPECT_FALSE(first.IsFinished());
  // The playing address stays empty during the fetch, so its first value marks the moment the song
  // is in the cache.
  ASSERT_TRUE(WaitUntil([&] { return !first.GetPlayingUri().empty(); }));
  EXPECT_EQ(first.GetPlayingUri(), "file://" + cached);
  EXPECT_FALSE(first.IsStreamed());
  ASSERT_TRUE(WaitUntil([&] { return first.IsFinished(); }));
  EXPECT_FALSE(first.GetMovieStream()->HasFailed());

  // A new player for the same address finds the cached file within Start; the request count of 1
  // shows that the server was not asked again.
  CAudioPlayer second(url, Ref());
  second.Start(256);
  EXPECT_FALSE(second.IsFetching());
  EXPECT_EQ(second.GetPlayingUri(), "file://" + cached);
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(AudioWindowTest, StoppingAFetchingPlayerCancelsTheFetch) {
  DocumentApp app;
  HttpTestServer server;
  // The song is sent slowly, so that the fetch is still under way when the test stops it.
  server.AddTrickle("/songs/slow.wav", std::string(200000, 'x'), std::chrono::milliseconds(20),
                    100);
  const PPx::CFString url(server.Url("/songs/slow.wav").c_str());
  // The cache file's name without its extension: a partial file begins so too.
  const std::string cached = BaseName(GetCacheFilename(url, true).GetUtf8());
  m_Window->proxy = true;
  CAudioPlayer player(url, Ref());
  player.Start(256);
  ASSERT_TRUE(WaitUntil([&] { return server.RequestCount() == 1; }));
  TurnFor(std::chrono::milliseconds(200), LoopTurn);  // some of it has arrived
  ASSERT_TRUE(player.IsFetching());
  player.Stop();
  EXPECT_FALSE(player.IsFetching());
  EXPECT_TRUE(player.IsFinished());
  // No stream was made, because a stream comes only after the fetch has finished.
  EXPECT_EQ(player.GetMovieStream(), nullptr);
  EXPECT_TRUE(CacheFiles(cached).empty()) << "neither the song nor a partial file stays behind";

  // Started again, it fetches again rather than staying silent.
  player.Start(256);
  EXPECT_TRUE(player.IsFetching());
  EXPECT_FALSE(player.IsFinished());
  // The second request proves that the fetch really began again, beyond what IsFetching reports.
  ASSERT_TRUE(WaitUntil([&] { return server.RequestCount() == 2; }));
  player.Stop();
  EXPECT_TRUE(CacheFiles(cached).empty());
}

TEST_F(AudioWindowTest, ARightToLeftBookPlaysItsRightPageFirst) {
  m_Window->standard = false;
  CContent* root = new CContent("root", nullptr);
  for (int i = 0; i < 2; ++i) {
    auto* page = new CContent("page", nullptr);
    // This test writes neither file: it only looks at which side gets a current player, straight
    // after the start.
    page->Attribute()->getPrimaryList()->AddTail(i == 0 ? "left.wav" : "right.wav");
    root->AddContent(page, false);
    page->_Release();
  }
  {
    // The manager works on the raw root pointer, so the inner block ends its life before root is
    // released.
    CAudioManager manager(PPx::CFString(Dir().c_str()), root, Ref());
    manager.StartAllAudio(0, 1);
    EXPECT_EQ(manager.GetPlayingSide(), ePageAudioRight);
    EXPECT_TRUE(manager.GetPagePlayer(ePageAudioRight, true)->GetCurrentPlayer());
    EXPECT_FALSE(manager.GetPagePlayer(ePageAudioLeft, true)->GetCurrentPlayer());
    // The left page plays last: it gives the end notice.
    EXPECT_TRUE(manager.SetNotifyWhenStopFlag(true));
    EXPECT_TRUE(manager.GetPagePlayer(ePageAudioLeft, true)->GetNotifyWhenStopFlag());
  }
  root->_Release();
}

}  // namespace
}  // namespace lt::test
