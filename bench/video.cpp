// Movies of markup pages against a bare decodebin ! appsink pipeline of the
// same file, in the same run, the sound into a fakesink that keeps time:
// - the first picture: a movie stream made until it holds its first
//   picture, and a movie item of a page loaded and drawn until the page
//   holds that picture, against the bare pipeline reaching its first sample
//   (a click then shows the picture the item already holds);
// - the process's CPU time while a 3 s movie plays in its stream, its
//   pictures handed to a main loop that sleeps between them, against the
//   bare pipeline, paused at its first picture too, decoding the same file
//   in real time and pulling each picture on the main thread.
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <chrono>
#include <ctime>
#include <string>

#include "bench/CpuTime.h"
#include "platform/media/VideoStream.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/core/Image.h"
#include "viewer/markup/MMItem.h"

namespace {

constexpr double kMovieSeconds = 3;

const std::string& TheMovie() {
  static const std::string path = [] {
    lt::test::UseSilentAudio();
    const std::string p = lt::test::MakeTempDir("bench-video") + "/clip.avi";
    lt::test::WriteMovie(p, kMovieSeconds);
    return p;
  }();
  return path;
}

using lt::bench::CpuSeconds;
// filesrc ! decodebin ! videoconvert ! appsink (BGRx), the sound into a
// fakesink, as the baseline.
struct BarePipeline {
  GstElement* pipeline = nullptr;
  GstElement* sink = nullptr;
  explicit BarePipeline(const std::string& path) {
    gchar* description = g_strdup_printf(
        "filesrc location=\"%s\" ! decodebin name=d d. ! queue ! videoconvert ! "
        "video/x-raw,format=BGRx ! appsink name=out sync=true d. ! queue ! audioconvert ! "
        "fakesink sync=true",
        path.c_str());
    pipeline = gst_parse_launch(description, nullptr);
    g_free(description);
    sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  }
  ~BarePipeline() {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
  }
  bool FirstSample() {
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    GstSample* sample = nullptr;
    g_signal_emit_by_name(sink, "try-pull-preroll", GstClockTime(30 * GST_SECOND), &sample);
    if (sample) gst_sample_unref(sample);
    return sample != nullptr;
  }
  // Plays to the end, taking every picture.
  void PlayToEnd() {
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (;;) {
      GstSample* sample = nullptr;
      g_signal_emit_by_name(sink, "try-pull-sample", GstClockTime(30 * GST_SECOND), &sample);
      if (!sample) break;
      gst_sample_unref(sample);
    }
  }
};

void BM_FirstPicture_Stream(benchmark::State& state) {
  const std::string uri = lt::test::FileUri(TheMovie());
  for (auto _ : state) {
    auto movie = VideoStream::Create(uri);
    if (!movie || !movie->WaitForFirstFrame(30)) state.SkipWithError("no picture");
    cairo_surface_t* frame = movie ? movie->GetFrame() : nullptr;
    if (frame) cairo_surface_destroy(frame);
  }
}
BENCHMARK(BM_FirstPicture_Stream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstPicture_Item(benchmark::State& state) {
  const CFAString path(TheMovie().c_str());
  CImage page(200, 150, 32);
  for (auto _ : state) {
    Rect bounds{10, 10, 100, 130};
    CVideoItem item(path, bounds, nullptr);
    item.Load();
    item.Draw(page.Canvas(), Point{}, CGRect{}, false);
    if (!item.HasPoster()) state.SkipWithError("no poster");
  }
}
BENCHMARK(BM_FirstPicture_Item)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstPicture_Bare(benchmark::State& state) {
  const std::string& path = TheMovie();
  for (auto _ : state) {
    BarePipeline bare(path);
    if (!bare.FirstSample()) state.SkipWithError("no sample");
  }
}
BENCHMARK(BM_FirstPicture_Bare)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlayCpu_Stream(benchmark::State& state) {
  const std::string uri = lt::test::FileUri(TheMovie());
  double cpu = 0;
  for (auto _ : state) {
    auto movie = VideoStream::Create(uri);
    if (!movie || !movie->WaitForFirstFrame(30)) {
      state.SkipWithError("no picture");
      break;
    }
    int pictures = 0;
    movie->SetListener([&] { ++pictures; });
    const double start = CpuSeconds();
    movie->Play();
    // The main loop sleeps until there is news, as the program's does (a
    // polling wait would cost CPU of its own); the time-out only wakes it
    // for the deadline.
    const guint wake = g_timeout_add_seconds(
        1, [](gpointer) { return int(G_SOURCE_CONTINUE); }, nullptr);
    lt::test::WaitUntil([&] { return movie->IsDone(); }, std::chrono::seconds(30),
                        [] { g_main_context_iteration(nullptr, TRUE); });
    g_source_remove(wake);
    cpu += CpuSeconds() - start;
    state.counters["pictures_shown"] = pictures;
  }
  state.counters["cpu_s"] = cpu / state.iterations();
}
BENCHMARK(BM_PlayCpu_Stream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlayCpu_Bare(benchmark::State& state) {
  const std::string& path = TheMovie();
  double cpu = 0;
  for (auto _ : state) {
    BarePipeline bare(path);
    // Paused at its first picture first, as the movie stream is when it
    // starts playing.
    if (!bare.FirstSample() || gst_element_get_state(bare.pipeline, nullptr, nullptr,
                                                     30 * GST_SECOND) != GST_STATE_CHANGE_SUCCESS) {
      state.SkipWithError("no sample");
      break;
    }
    const double start = CpuSeconds();
    bare.PlayToEnd();
    cpu += CpuSeconds() - start;
  }
  state.counters["cpu_s"] = cpu / state.iterations();
}
BENCHMARK(BM_PlayCpu_Bare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
