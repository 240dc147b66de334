// Book music against a bare playbin in the same run, both into a fakesink
// that keeps time:
// - the gap between songs: a list of short tones played by a list player,
//   against one playbin that is given the next song the moment it posts its
//   end; gap_ms = (time for the whole list - the songs' own length) / songs;
// - the process's CPU time while a 3 s song plays as book music (audio
//   manager, list player and its half-second polls), against the same song
//   on a bare playbin.
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "bench/CpuTime.h"
#include "platform/media/AudioStream.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/markup/AudioListPlayer.h"
#include "viewer/markup/AudioManager.h"
#include "viewer/markup/AudioPlayer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSongs = 5;
constexpr double kSongSeconds = 0.3;
constexpr double kLongSongSeconds = 3;

struct Songs {
  std::string dir;
  std::vector<std::string> paths;
  std::string longSong;
  Songs() {
    lt::test::UseSilentAudio();
    dir = lt::test::MakeTempDir("bench-audio");
    for (int i = 0; i < kSongs; ++i) {
      paths.push_back(dir + "/s" + std::to_string(i) + ".wav");
      lt::test::WriteTone(paths.back(), kSongSeconds, 300 + 100 * i);
    }
    longSong = dir + "/long.wav";
    lt::test::WriteTone(longSong, kLongSongSeconds);
  }
};

const Songs& TheSongs() {
  static Songs songs;
  return songs;
}

using lt::bench::CpuSeconds;
double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One playbin that starts the next song as soon as the current one ends.
struct BarePlayer {
  GstElement* playbin;
  std::vector<std::string> uris;
  std::size_t next = 0;
  bool done = false;
  unsigned watch;

  explicit BarePlayer(std::vector<std::string> list) : uris(std::move(list)) {
    playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", TRUE, nullptr);
    g_object_set(playbin, "audio-sink", sink, "flags", 0x12, nullptr);
    GstBus* bus = gst_element_get_bus(playbin);
    watch = gst_bus_add_watch(bus, &BarePlayer::OnMessage, this);
    gst_object_unref(bus);
    PlayNext();
  }
  ~BarePlayer() {
    g_source_remove(watch);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
  }
  void PlayNext() {
    if (next == uris.size()) {
      done = true;
      return;
    }
    gst_element_set_state(playbin, GST_STATE_NULL);
    g_object_set(playbin, "uri", uris[next++].c_str(), nullptr);
    gst_element_set_state(playbin, GST_STATE_PLAYING);
  }
  static gboolean OnMessage(GstBus*, GstMessage* msg, gpointer self) {
    auto* p = static_cast<BarePlayer*>(self);
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS || GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR)
      p->PlayNext();
    return G_SOURCE_CONTINUE;
  }
};

void BM_SongGap_BarePlaybin(benchmark::State& state) {
  const Songs& songs = TheSongs();
  std::vector<std::string> uris;
  for (const std::string& p : songs.paths) uris.push_back(lt::test::FileUri(p));
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    BarePlayer player(uris);
    lt::test::WaitUntil([&] { return player.done; });
    total += Since(start);
  }
  const double perRun = total / state.iterations();
  state.counters["gap_ms"] = (perRun - kSongs * kSongSeconds) / kSongs * 1000;
}
BENCHMARK(BM_SongGap_BarePlaybin)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SongGap_ListPlayer(benchmark::State& state) {
  const Songs& songs = TheSongs();
  CStringList list;
  for (const std::string& p : songs.paths) list.AddTail(PPx::CFString(p.c_str()));
  double total = 0;
  for (auto _ : state) {
    CAudioListPlayer player(PPx::CFString(songs.dir.c_str()), &list, nullptr, false);
    const auto start = Clock::now();
    player.Start();
    // Until the last song has ended (not until the next poll notices it).
    lt::test::WaitUntil([&] {
      CAudioPlayer* song = player.GetCurrentPlayer();
      return player.GetSongCount() == kSongs && song && song->IsFinished();
    });
    total += Since(start);
    player.Stop();
  }
  const double perRun = total / state.iterations();
  state.counters["gap_ms"] = (perRun - kSongs * kSongSeconds) / kSongs * 1000;
}
BENCHMARK(BM_SongGap_ListPlayer)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_MusicCpu_BarePlaybin(benchmark::State& state) {
  const Songs& songs = TheSongs();
  double cpu = 0;
  for (auto _ : state) {
    const double before = CpuSeconds();
    BarePlayer player({lt::test::FileUri(songs.longSong)});
    lt::test::WaitUntil([&] { return player.done; });
    cpu += CpuSeconds() - before;
  }
  state.counters["cpu_ms"] = cpu / state.iterations() * 1000;
}
BENCHMARK(BM_MusicCpu_BarePlaybin)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_MusicCpu_BookMusic(benchmark::State& state) {
  const Songs& songs = TheSongs();
  CStringList book;
  book.AddTail(PPx::CFString(songs.longSong.c_str()));
  double cpu = 0;
  for (auto _ : state) {
    const double before = CpuSeconds();
    CAudioManager manager(PPx::CFString(songs.dir.c_str()), nullptr, &book, nullptr);
    manager.StartAllAudio(0, 1);
    // The book list loops: the song has ended when it is finished or its
    // next round has begun.
    CAudioListPlayer* list = manager.GetBookPlayer();
    lt::test::WaitUntil([&] {
      CAudioPlayer* song = list->GetCurrentPlayer();
      return list->GetSongCount() > 1 || (song && song->IsFinished());
    });
    manager.StopAllAudio();
    cpu += CpuSeconds() - before;
  }
  state.counters["cpu_ms"] = cpu / state.iterations() * 1000;
}
BENCHMARK(BM_MusicCpu_BookMusic)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
