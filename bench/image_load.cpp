// Loading a 4000 x 3000 JPEG into a CImage, against decoding it with
// gdk-pixbuf alone (the floor CImage::Load builds on).
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "viewer/core/Image.h"

namespace {

// The picture, written once per run into a temporary folder removed at exit.
struct TempPicture {
  std::string dir, file;
  // The error code overload keeps a failed removal from throwing out of a destructor.
  ~TempPicture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const std::string& Picture() {
  // The lambda's result is built directly in the static. A temporary copy would delete the folder
  // in its destructor before the picture was ever read.
  static TempPicture picture = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "lt-bench-XXXXXX").string();
    // mkdtemp creates the folder and writes its final name over the X characters in dir, so dir
    // must be read after this call.
    if (!mkdtemp(dir.data())) std::abort();
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4000, 3000);
    guchar* px = gdk_pixbuf_get_pixels(pb);
    int stride = gdk_pixbuf_get_rowstride(pb);
    for (int y = 0; y < 3000; ++y)
      for (int x = 0; x < 4000; ++x) {
        // Rows are stepped by the stride, which may exceed 4000 * 3 bytes because of padding.
        guchar* p = px + size_t(y) * stride + size_t(x) * 3;
        // Red grows from 0 to 254 across the width, with 127 at x = 2000; green does the same down
        // the height.
        p[0] = guchar(x * 255 / 4000);
        p[1] = guchar(y * 255 / 3000);
        p[2] = guchar((x ^ y) & 0xFF);
      }
    std::string file = dir + "/big.jpg";
    if (!gdk_pixbuf_save(pb, file.c_str(), "jpeg", nullptr, "quality", "90", nullptr)) std::abort();
    g_object_unref(pb);
    return TempPicture{dir, file};
  }();
  return picture.file;
}

void BM_PixbufAlone(benchmark::State& state) {
  // Fetched before the loop, so writing the JPEG is never timed.
  const std::string& file = Picture();
  for (auto _ : state) {
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
    benchmark::DoNotOptimize(pb);
    g_object_unref(pb);
  }
}
BENCHMARK(BM_PixbufAlone)->Unit(benchmark::kMillisecond);

void BM_CImageLoad(benchmark::State& state) {
  PPx::CFString file = PPx::CFString::FromUtf8(Picture());
  for (auto _ : state) {
    // A new image each round, so its destruction is timed too, as the unref is in the baseline.
    CImage img;
    if (!img.Load(file, nullptr)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(img.ScanLine(0));
  }
}
BENCHMARK(BM_CImageLoad)->Unit(benchmark::kMillisecond);

}  // namespace
