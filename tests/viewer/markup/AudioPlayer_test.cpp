// Audio players: one song to its end, paused and resumed, streamed from a
// server; song lists in order with looping, single rounds and seconders.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/HttpTestServer.h"
#include "tests/support/WarningCount.h"
#include "tests/viewer/markup/AudioFixture.h"

namespace lt::test {
namespace {

using std::chrono::milliseconds;

// Plays short generated tones through single players and through song lists, and checks how each
// one ends. A player is started once and then watched until it reports that it is finished, while
// its stream tells whether the sound really played or failed. A list goes from one player to the
// next, so its tests follow the current player, the count of songs begun and a log of names that
// has to be polled while the list runs. Resolving names needs no playback and is checked on lists
// that are never started.
TEST_F(AudioTest, APlayerEndsWithItsSongAndCountsWhatCannotPlayAsFinished) {
  CAudioPlayer tone(PPx::CFString(Tone("a.wav", 0.3).c_str()), nullptr);
  tone.Start(256);
  EXPECT_FALSE(tone.IsFinished());
  EXPECT_FALSE(tone.IsStreamed());
  EXPECT_EQ(tone.GetPlayingUri(), "file://" + Dir() + "/a.wav");
  ASSERT_TRUE(WaitUntil([&] { return tone.IsFinished(); }));
  EXPECT_FALSE(tone.GetMovieStream()->HasFailed());

  // A file that does not exist is settled inside Start: the player is finished at once and has no
  // stream, so GetMovieStream can return null and must be checked before use.
  CAudioPlayer missing(PPx::CFString((Dir() + "/none.wav").c_str()), nullptr);
  missing.Start(256);
  EXPECT_TRUE(missing.IsFinished());
  EXPECT_EQ(missing.GetMovieStream(), nullptr);

  const std::string text = Dir() + "/text.wav";
  // This file exists, so a stream is made and the failure shows only later. That is why the test
  // waits here, and why HasFailed is needed to tell this end from a normal one.
  WriteAll(text, "these bytes are no sound");
  CAudioPlayer garbage(PPx::CFString(text.c_str()), nullptr);
  garbage.Start(256);
  ASSERT_TRUE(WaitUntil([&] { return garbage.IsFinished(); }));
  EXPECT_TRUE(garbage.GetMovieStream()->HasFailed());

  // Five seconds of sound cannot run out between Start and Stop, so the finished state checked
  // below can only come from Stop.
  CAudioPlayer stopped(PPx::CFString(Tone("long.wav", 5).c_str()), nullptr);
  stopped.Start(256);
  stopped.Stop();
  EXPECT_TRUE(stopped.IsFinished());
}

TEST_F(AudioTest, MidiSongsPlayThroughTheSynthesizer) {
  if (!HasGstElement("fluiddec") || !HasGstElement("midiparse"))
    GTEST_SKIP() << "no MIDI synthesizer installed: MIDI songs count as unplayable";
  // The upper-case extension is deliberate: a song must be accepted whatever the case of its
  // extension.
  const std::string path = Dir() + "/tune.MID";
  WriteAll(path, MidiNote(0.3));
  CAudioPlayer tune(PPx::CFString(path.c_str()), nullptr);
  tune.Start(256);
  ASSERT_TRUE(WaitUntil([&] { return tune.IsFinished(); }));
  EXPECT_FALSE(tune.GetMovieStream()->HasFailed());
}

TEST_F(AudioTest, RemoteSongsStreamFromTheirEscapedAddress) {
  HttpTestServer server;
  // The server knows the song only under its escaped path, while the player is given the address
  // with a plain space. The song is found only if the player turns the space into %20 itself.
  server.AddFile("/music/my%20song.wav", ReadAll(Tone("remote.wav", 0.3)));
  const std::string url = server.Url("/music/my song.wav");
  CAudioPlayer remote(PPx::CFString(url.c_str()), nullptr);
  remote.Start(256);
  EXPECT_TRUE(remote.IsStreamed());
  EXPECT_EQ(remote.GetPlayingUri(), server.Url("/music/my%20song.wav"));
  ASSERT_TRUE(WaitUntil([&] { return remote.IsFinished(); }));
  EXPECT_FALSE(remote.GetMovieStream()->HasFailed());
  // Only a lower bound, because a stream may ask for the same file more than once.
  EXPECT_GE(server.RequestCount(), 1u);
}

TEST_F(AudioTest, PauseThenResumeGoesOnWithTheSameSong) {
  CStringList songs;
  // Two seconds leave room for the 0.3 s before the pause and the 0.2 s after it. The second song
  // is there so that a resume that moved on would show as another current player.
  songs.AddTail(PPx::CFString(Tone("first.wav", 2).c_str()));
  songs.AddTail(PPx::CFString(Tone("second.wav", 0.2).c_str()));
  CAudioListPlayer list(PPx::CFString(Dir().c_str()), &songs, nullptr, false);
  list.Start();
  CAudioPlayer* first = list.GetCurrentPlayer();
  ASSERT_NE(first, nullptr);
  auto position = [&] { return first->GetMovieStream()->Position(); };
  ASSERT_TRUE(WaitUntil([&] { return position() >= 0.3; }));

  list.Pause();
  TurnFor(milliseconds(300), LoopTurn);  // the pipeline settles in its pause
  const double pausedAt = position();
  // A song that was still running would move by about 0.6 s here, twelve times the tolerance of
  // 0.05 s allowed below.
  TurnFor(milliseconds(600), LoopTurn);
  EXPECT_FALSE(list.IsStopped());
  EXPECT_EQ(list.GetCurrentPlayer(), first);
  EXPECT_FALSE(first->IsFinished());
  EXPECT_NEAR(position(), pausedAt, 0.05) << "a paused song stands still";

  list.Resume();
  ASSERT_TRUE(WaitUntil([&] { return position() > pausedAt + 0.2; }));
  EXPECT_EQ(list.GetCurrentPlayer(), first);
  EXPECT_EQ(list.GetSongCount(), 1);
  list.Stop();
}

TEST_F(AudioTest, AListPlaysInOrderResolvesNamesAndSkipsWhatCannotPlay) {
  Tone("a.wav", 0.2);
  Tone("c.wav", 0.2, 660);
  const std::string absolute = Dir() + "/sub/b.wav";
  g_mkdir_with_parents((Dir() + "/sub").c_str(), 0700);
  ASSERT_TRUE(WriteTone(absolute, 0.2, 550));
  CStringList songs;
  // The four names cover a plain name, an absolute path inside the list's folder, a file that is
  // not there, and a plain name after it that must still be reached.
  for (const std::string& name :
       {std::string("a.wav"), absolute, std::string("missing.wav"), std::string("c.wav")})
    songs.AddTail(PPx::CFString(name.c_str()));
  CAudioListPlayer list(PPx::CFString(Dir().c_str()), &songs, nullptr, false);
  SongLog log;
  log.Watch("list", &list);
  list.Start();
  EXPECT_EQ(list.GetCurrentPlayer()->GetPath().GetUtf8(), Dir() + "/a.wav");
  ASSERT_TRUE(WaitUntil([&] {
    log.Poll();
    return list.IsStopped();
  }));
  // The missing song has an entry too: the list makes it the current one before passing on to
  // c.wav.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"list:a.wav", "list:b.wav", "list:missing.wav",
                                                   "list:c.wav"}));
}

// Names are joined to the book's folder or address; a song the book may not
// reach (outside its folder, on the reader's machine, of another scheme) is
// no song.
TEST(AudioListPlayer, NamesAreResolvedAgainstTheBookAndKeptToWhatItMayReach) {
  const std::string root = MakeTempDir("songs");
  const std::string book = root + "/book", outside = root + "/outside/o.mp3";
  g_mkdir_with_parents((book + "/sound").c_str(), 0700);
  g_mkdir_with_parents((root + "/outside").c_str(), 0700);
  // Three bytes are enough, since these files are only looked up and never played.
  for (const std::string& file : {book + "/sound/a.mp3", book + "/a.mp3", outside})
    WriteAll(file, "ID3");
  CStringList none;
  struct Case {
    std::string base, name, full;
  } cases[] = {
      {book, "sound/a.mp3", book + "/sound/a.mp3"},
      {book + "/", "a.mp3", book + "/a.mp3"},
      {book, book + "/a.mp3", book + "/a.mp3"},
      {book, "missing.mp3", book + "/missing.mp3"},
      {book, outside, ""},
      {book, "../outside/o.mp3", ""},
      {book, "http://example.org/a.mp3", "http://example.org/a.mp3"},
      {book, "http://127.0.0.1:8080/bg.mp3", ""},
      {book, "ftp://example.org/a.mp3", ""},
      {"http://example.org/book", "a.mp3", "http://example.org/book/a.mp3"},
      {"http://127.0.0.1:8080/book/", "a.mp3", "http://127.0.0.1:8080/book/a.mp3"},
      {"http://127.0.0.1:8080/book/", "http://localhost:8080/a.mp3", ""},
      {"http://example.org/book", outside, ""},
  };
  // The base is fixed when a list is constructed, so each case needs a list of its own.
  for (const Case& c : cases) {
    CAudioListPlayer list(PPx::CFString(c.base.c_str()), &none, nullptr, false);
    EXPECT_EQ(list.GetFullPath(PPx::CFString(c.name.c_str())).GetUtf8(), c.full)
        << c.base << " " << c.name;
  }
}

TEST_F(AudioTest, AOneSongLoopRepeatsUntilSingleRoundEndsItAfterOnePass) {
  CStringList songs;
  songs.AddTail(PPx::CFString("beep.wav"));
  Tone("beep.wav", 0.2);
  for (bool singleRound : {false, true}) {
    SCOPED_TRACE(singleRound ? "single round" : "loop");
    CAudioListPlayer list(PPx::CFString(Dir().c_str()), &songs, nullptr, true);
    // Both modes use a looping list; the single round has to override the loop flag given to the
    // constructor.
    list.SetSingleRound(singleRound);
    list.Start();
    if (singleRound) {
      ASSERT_TRUE(WaitUntil([&] { return list.IsStopped(); }));
      EXPECT_EQ(list.GetSongCount(), 1);
    } else {
      // A count of 3 with one song in the list means that it was begun again twice. Nothing but
      // Stop ends this list.
      ASSERT_TRUE(WaitUntil([&] { return list.GetSongCount() >= 3; }));
      EXPECT_FALSE(list.IsStopped());
      list.Stop();
      EXPECT_TRUE(list.IsStopped());
    }
  }
}

// A looping list whose songs all fail ends after one round, having warned
// once per song, instead of trying them again every poll for ever.
TEST_F(AudioTest, ALoopingListInWhichNothingPlaysEndsAfterOneRound) {
  // The length is given because the literal contains zero bytes; without it the string would end
  // after its first four characters.
  WriteAll(Dir() + "/bad.mp3", std::string("ID3\x03\0\0\0\0\0\x0a", 10) + "no frames at all");
  const struct {
    const char* what;
    std::vector<std::string> songs;
  } cases[] = {
      {"missing", {"none.mp3"}},
      {"corrupt", {"bad.mp3"}},
      {"both", {"none.mp3", "bad.mp3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CStringList songs;
    for (const std::string& name : c.songs) songs.AddTail(PPx::CFString(name.c_str()));
    // Made inside the loop and before the list starts, so each case counts from zero and misses no
    // warning of its first round.
    WarningCount warnings(".mp3");
    CAudioListPlayer list(PPx::CFString(Dir().c_str()), &songs, nullptr, true);
    list.Start();
    ASSERT_TRUE(WaitUntil([&] { return list.IsStopped(); }));
    TurnFor(milliseconds(1200), LoopTurn);  // two more polls
    EXPECT_TRUE(list.IsStopped());
    // With both songs the count stays at 2 and so do the warnings; a second round would raise
    // them.
    EXPECT_EQ(list.GetSongCount(), int(c.songs.size()));
    EXPECT_EQ(warnings.count, int(c.songs.size()));
  }
}

// One missing song in a looping list warns once; the others go on looping.
TEST_F(AudioTest, ALoopingListPassesOverASongThatCannotPlay) {
  Tone("a.wav", 0.2);
  Tone("c.wav", 0.2, 660);
  CStringList songs;
  for (const char* name : {"a.wav", "none.mp3", "c.wav"}) songs.AddTail(PPx::CFString(name));
  WarningCount missing("none.mp3");
  CAudioListPlayer list(PPx::CFString(Dir().c_str()), &songs, nullptr, true);
  SongLog log;
  log.Watch("list", &list);
  list.Start();
  // Seven entries are a first round of three songs and two more rounds of two, 3 + 2 + 2, as
  // none.mp3 is left out after its first failure.
  ASSERT_TRUE(log.WaitFor(7));
  // The list goes on looping and may have logged more by now, so only the first seven entries are
  // compared.
  EXPECT_EQ(std::vector<std::string>(log.entries.begin(), log.entries.begin() + 7),
            (std::vector<std::string>{"list:a.wav", "list:none.mp3", "list:c.wav", "list:a.wav",
                                      "list:c.wav", "list:a.wav", "list:c.wav"}));
  EXPECT_FALSE(list.IsStopped());
  EXPECT_EQ(missing.count, 1);
  list.Stop();
}

TEST_F(AudioTest, EachRoundRestartsTheSeconderAndStoppingStopsIt) {
  CStringList main, second;
  main.AddTail(PPx::CFString(Tone("short.wav", 0.2).c_str()));
  second.AddTail(PPx::CFString(Tone("x.wav", 10).c_str()));
  second.AddTail(PPx::CFString(Tone("y.wav", 0.2).c_str()));
  CAudioListPlayer primary(PPx::CFString(Dir().c_str()), &main, nullptr, true);
  CAudioListPlayer seconder(PPx::CFString(Dir().c_str()), &second, nullptr, false);
  primary.Start();
  // The seconder is attached to a primary that is already running, and the test starts it itself.
  primary.SetSeconder(&seconder);
  seconder.Start();
  SongLog log;
  log.Watch("second", &seconder);
  // The first song of the seconder lasts longer than two rounds of the
  // primary: it starts over at each round before it could end.
  ASSERT_TRUE(WaitUntil([&] {
    log.Poll();
    return primary.GetSongCount() >= 3;
  }));
  // An entry for y.wav would mean that the seconder had gone on to its next song instead of
  // starting over.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"second:x.wav", "second:x.wav"}));
  // Only the primary is stopped here; the seconder must stop through it.
  primary.Stop();
  EXPECT_TRUE(seconder.IsStopped());
}

}  // namespace
}  // namespace lt::test
