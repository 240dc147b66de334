// Pictures decoded at the size they are shown: the fitting rule, files that
// declare huge pictures in a few bytes (decoded scaled, or refused before
// their pixels are allocated), and decoding on an OS thread while a
// cooperative thread waits and the main loop goes on.
#include "platform/PictureDecode.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/GraphicsImporter.h"
#include "platform/ImageIO.h"
#include "platform/threads/OffThread.h"
#include "platform/threads/Semaphore.h"
#include "tests/support/BusyWorkers.h"
#include "tests/support/FnThread.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/ImageBook.h"
#include "tests/support/SolidBmp.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

namespace {

using lt::gfx::PictureFit;
using namespace std::string_literals;

std::uint32_t Middle(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const auto* row =
      cairo_image_surface_get_data(s) + std::size_t(cairo_image_surface_get_stride(s)) *
                                            std::size_t(cairo_image_surface_get_height(s) / 2);
  return reinterpret_cast<const std::uint32_t*>(row)[cairo_image_surface_get_width(s) / 2] &
         0xFFFFFF;
}

TEST(PictureFit, FitsIntoTheBoxWithinThePixelLimitAndNeverEnlarges) {
  struct Case {
    int w, h, boxW, boxH;
    long max;
    int wantW, wantH;
  } cases[] = {
      {10000, 10000, 40, 40, 1 << 24, 40, 40},    // shrunk into the box
      {4000, 1000, 400, 400, 1 << 24, 400, 100},  // keeping proportions
      {30, 20, 400, 400, 1 << 24, 30, 20},        // never enlarged
      {30, 20, 0, 0, 1 << 24, 30, 20},            // no box: its own size
      {10000, 10000, 0, 0, 1000000, 1000, 1000},  // within the pixel limit
      {32767, 1, 0, 0, 100, 100, 1},              // a line stays a line
      {100000, 10, 0, 0, 1L << 40, 32767, 3},     // no side past 32767
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    ASSERT_TRUE(lt::gfx::FitPictureSize(c.w, c.h, c.boxW, c.boxH, c.max, w, h));
    EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h;
    EXPECT_LE(long(w) * h, c.max);
  }
  int w = 0, h = 0;
  EXPECT_FALSE(lt::gfx::FitPictureSize(0, 10, 10, 10, 100, w, h));
}

// Small files that declare huge pictures are decoded at the fitted size or
// refused before their pixels exist; ordinary ones as they are.
TEST(PictureDecode, HugeDeclaredPicturesCostOnlyTheirFittedSize) {
  const std::string dir = lt::test::MakeTempDir("picturedecode");
  const std::string svg = dir + "/svg.png";  // an SVG under a PNG name
  std::ofstream(svg) << lt::test::HugeSvg(10000, 10000);
  const std::string bmp = dir + "/huge.bmp";
  ASSERT_TRUE(lt::test::WriteRle8Bmp(bmp, 20000, 20000));
  const std::string jpeg = dir + "/large.jpg";
  ASSERT_TRUE(lt::test::WriteLargeJpeg(jpeg, 6000, 4000, 0x80));
  const std::string plain = dir + "/plain.bmp";
  ASSERT_TRUE(lt::test::WriteSolidPicture(plain, 30, 20, 0x336699));
  struct Case {
    std::string path;
    PictureFit fit;
    int wantW, wantH;  // 0: refused
    std::uint32_t colour;
  } cases[] = {
      {svg, {40, 40}, 40, 40, 0x00AA00},
      {svg, {0, 0, 1000000}, 1000, 1000, 0x00AA00},
      {bmp, {40, 40}, 0, 0, 0},
      {jpeg, {600, 600}, 600, 400, 0x808080},
      {jpeg, {0, 0, 600000}, 948, 632, 0x808080},
      {plain, {400, 400}, 30, 20, 0x336699},
      {plain, {15, 15}, 15, 10, 0x336699},
      {dir, {40, 40}, 0, 0, 0},
      {dir + "/missing.png", {40, 40}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    cairo_surface_t* s = lt::gfx::DecodePictureFile(c.path, c.fit);
    if (!c.wantW) {
      EXPECT_EQ(s, nullptr) << c.path;
      if (s) cairo_surface_destroy(s);
      continue;
    }
    ASSERT_NE(s, nullptr) << c.path;
    EXPECT_EQ(cairo_image_surface_get_width(s), c.wantW) << c.path;
    EXPECT_EQ(cairo_image_surface_get_height(s), c.wantH) << c.path;
    const std::uint32_t m = Middle(s);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(int((m >> shift) & 0xFF), int((c.colour >> shift) & 0xFF), 3) << c.path;
    cairo_surface_destroy(s);
  }
  int w = 0, h = 0;
  ASSERT_TRUE(lt::gfx::PictureFileSize(bmp, w, h));
  EXPECT_EQ(w, 20000);
  EXPECT_EQ(h, 20000);
}

#ifndef LT_SANITIZE
// The most memory this process has held in mapped blocks at once, as the C
// library counts it: a reader's large request shows here even when it is
// freed at once and never touched.
long long MaxMappedBytes() {
  // malloc_stats writes its figures to standard error.
  std::fflush(stderr);
  char path[] = "/tmp/lt-mallocstats-XXXXXX";
  const int fd = mkstemp(path);
  const int saved = dup(2);
  if (fd < 0 || saved < 0) return -1;
  dup2(fd, 2);
  malloc_stats();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(fd);
  long long max = -1;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("max mmap bytes", 0) == 0) max = std::atoll(line.c_str() + line.find('=') + 1);
  std::remove(path);
  return max;
}
#endif

// An XPM of 8 x 8 pixels in one colour, its values string after text.
std::string Xpm(const std::string& before = "") {
  std::string s =
      "/* XPM */\n" + before + "static char * p[] = {\n\"8 8 1 1\",\n\"a c #336699\",\n";
  for (int row = 0; row < 8; ++row) s += "\"aaaaaaaa\",\n";
  return s + "};\n";
}

// A BMP of a few hundred bytes whose info header claims to be gigabytes
// long, or whose pixels claim to start gigabytes past its end, is no
// picture to any reader, and none of them asks for that memory; nor is an
// XPM whose values declare more pixels or colours than it can hold (its
// reader allocates them all before it tells the size), wherever its reader
// finds them. Real ones still read.
TEST(PictureDecode, AHeaderAskingPastItsFileAsksForNothing) {
  const std::string dir = lt::test::MakeTempDir("bmpheader");
  // A fuzz input: the width wraps to 184,298,150 pixels (a 2.9 GB picture).
  const std::string wrappedWidth =
      "/* XPM */\n{\n\"66666666666662 4 2 1\",\x01\x00` \xfc"
      "7\xf6"
      "6\"`S\",\n\"b\xfb"
      "6]\",{\n\"b\xfb"
      "4\xfb]\",\xa6\"ab\"\n\"\nab\"\"ba\"\n"s;
  struct Case {
    const char* name;
    std::string bytes;
    bool picture;
  } cases[] = {
      {"info header of 3 GB", lt::test::BmpWithHeaderFields(0xBBBBBB28u, 54), false},
      {"pixels 3 GB past the end", lt::test::BmpWithHeaderFields(40, 0xBBBBBB28u), false},
      {"info header longer than any", lt::test::BmpWithHeaderFields(4096, 54), false},
      {"real", lt::test::SolidBmp(0x336699, 8, 8), true},
      {"XPM of 2.9 GB in 82 bytes", wrappedWidth, false},
      {"XPM wider than any picture", "/* XPM */\n{\n\"40000 1 1 1\",\n}\n", false},
      {"XPM of more pixels than bytes", "/* XPM */\n{\n\"3000 3000 1 1\",\n}\n", false},
      {"XPM of 100 M colours", "/* XPM */\n{\n\"1 1 100000000 1\",\n}\n", false},
      {"XPM, small values in a comment, huge after", Xpm("/* {\"8 8 1 1\" */ {\"9000 9000 1 1\"\n"),
       false},
      {"real XPM", Xpm(), true},
      {"real XPM, huge values in a comment", Xpm("/* {\"9000 9000 1 1\" */\n"), true},
  };
  for (const Case& c : cases) {
    ASSERT_GT(c.bytes.size(), 18u) << c.name;
    const std::string path = dir + "/picture.bmp";
    std::ofstream(path, std::ios::binary) << c.bytes;
    const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
#ifndef LT_SANITIZE
    const long long before = MaxMappedBytes();
#endif
    EXPECT_EQ(lt::gfx::PictureFileHeaderSane(path), c.picture) << c.name;
    int w = 0, h = 0;
    EXPECT_EQ(lt::gfx::PictureFileSize(path, w, h), c.picture) << c.name;
    EXPECT_EQ(lt::gfx::PictureBytesSize(data, c.bytes.size(), w, h), c.picture) << c.name;
    for (cairo_surface_t* s : {lt::gfx::DecodePictureFile(path, {40, 40}),
                               lt::gfx::DecodePictureBytes(data, c.bytes.size(), {40, 40})}) {
      EXPECT_EQ(s != nullptr, c.picture) << c.name;
      if (s) cairo_surface_destroy(s);
    }
    GdkPixbuf* read = lt::gfx::ReadPicture(path);
    EXPECT_EQ(read != nullptr, c.picture) << c.name;
    if (read) g_object_unref(read);
    GraphicsImporter* imported = GraphicsImporter::FromBytes(data, long(c.bytes.size()), "");
    EXPECT_EQ(imported != nullptr, c.picture) << c.name;
    delete imported;
#ifndef LT_SANITIZE
    // A real picture of 8 x 8 pixels needs no mapped block at all.
    EXPECT_LT(MaxMappedBytes() - before, 64LL << 20) << c.name;
#endif
  }
}

// A decode no longer wanted stops at its next cancellation point and gives
// null. One wanted all along is asked at many points on its way: between
// the rows of a JPEG, between the chunks of a file the general reader takes.
TEST(PictureDecode, ACancelledDecodeStopsAtItsNextPoint) {
  const std::string dir = lt::test::MakeTempDir("picturecancel");
  const std::string jpeg = dir + "/rows.jpg";
  ASSERT_TRUE(lt::test::WriteLargeJpeg(jpeg, 4000, 3000, 0x80));
  const std::string bmp = dir + "/chunks.bmp";
  ASSERT_TRUE(lt::test::WriteSolidPicture(bmp, 1500, 1000, 0x336699));
  const PictureFit fit{0, 0, lt::gfx::kMaxShownPicturePixels};
  for (const std::string& path : {jpeg, bmp}) {
    SCOPED_TRACE(path);
    int asked = 0;
    cairo_surface_t* whole =
        lt::gfx::DecodePictureFile(path, fit, [&asked] { return ++asked, false; });
    ASSERT_NE(whole, nullptr);
    cairo_surface_destroy(whole);
    EXPECT_GT(asked, 200);
    for (const int stopAt : {1, asked / 2}) {
      int n = 0;
      cairo_surface_t* s = lt::gfx::DecodePictureFile(path, fit, [&] { return ++n >= stopAt; });
      EXPECT_EQ(s, nullptr) << stopAt;
      if (s) cairo_surface_destroy(s);
      EXPECT_LE(n, stopAt + 1) << "went on after it was cancelled";
    }
  }
}

// Work cancelled while it waits its turn is dropped unrun (its done still
// comes), so that the work queued after it goes first; a cooperative thread
// that stops waiting cancels its work, which ends where it looks.
TEST(OffThread, CancelledWorkIsDroppedOrStopsEarly) {
  auto yield = [] { std::this_thread::yield(); };
  lt::test::BusyWorkers busy;
  const int droppedBefore = lt::threads::DroppedWork();
  lt::threads::CancelToken stale;
  std::atomic<bool> staleRan{false}, currentRan{false};
  bool staleDone = false, currentDone = false;
  lt::threads::StartOffMainThread([&] { staleRan = true; }, [&] { staleDone = true; }, stale);
  lt::threads::StartOffMainThread([&] { currentRan = true; }, [&] { currentDone = true; });
  stale.Cancel();
  busy.Release();
  ASSERT_TRUE(lt::test::Pump([&] { return staleDone && currentDone; }));
  EXPECT_FALSE(staleRan);
  EXPECT_TRUE(currentRan);
  EXPECT_EQ(lt::threads::DroppedWork(), droppedBefore + 1);

  bool stop = false, ended = false, finished = true;
  std::atomic<bool> started{false}, sawCancel{false};
  lt::test::FnThread waiter([&] {
    const lt::threads::CancelToken token;
    finished = lt::threads::RunOffMainThread(
        [&, token] {
          started = true;
          sawCancel = lt::test::WaitUntil([&] { return token.IsCancelled(); },
                                          lt::test::kWaitDeadline, yield);
        },
        30000, &stop, token);
    ended = true;
  });
  waiter.Resume();
  ASSERT_TRUE(lt::test::Pump([&] { return started.load(); }));
  stop = true;
  ASSERT_TRUE(lt::test::Pump([&] { return ended; }));
  EXPECT_FALSE(finished);
  ASSERT_TRUE(lt::test::WaitUntil([] { return lt::threads::PendingWork() == 0; },
                                  lt::test::kWaitDeadline, yield));
  EXPECT_TRUE(sawCancel);
}

// Work handed off by a cooperative thread runs on another OS thread: the
// main loop goes on meanwhile (here it is what lets the work end).
TEST(OffThread, ACooperativeThreadWaitsWhileTheMainLoopGoesOn) {
  const std::thread::id main = std::this_thread::get_id();
  std::atomic<bool> released{false}, ran{false}, otherThread{false};
  bool ended = false, finished = false;
  lt::test::FnThread waiter([&] {
    finished = lt::threads::RunOffMainThread(
        [&] {
          otherThread = std::this_thread::get_id() != main;
          // Ends once the main loop has run (or, run in its place, at a
          // deadline).
          lt::test::WaitUntil([&] { return released.load(); }, std::chrono::seconds(5),
                              [] { std::this_thread::yield(); });
          ran = released.load();
        },
        30000);
    ended = true;
  });
  waiter.Resume();
  g_idle_add(
      [](gpointer data) {
        static_cast<std::atomic<bool>*>(data)->store(true);
        return G_SOURCE_REMOVE;
      },
      &released);
  ASSERT_TRUE(lt::test::Pump([&] { return ended; }));
  EXPECT_TRUE(finished);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(otherThread);

  // Inside a critical section no other thread may run: the work runs in
  // place.
  ended = false;
  lt::test::FnThread critical([&] {
    StCritical hold;
    finished = lt::threads::RunOffMainThread(
        [&] { otherThread = std::this_thread::get_id() != main; }, 30000);
    ended = true;
  });
  critical.Resume();
  ASSERT_TRUE(lt::test::Pump([&] { return ended; }));
  EXPECT_TRUE(finished);
  EXPECT_FALSE(otherThread);

  // A wait given up leaves the work to end alone.
  std::atomic<bool> release{false};
  ended = false;
  lt::test::FnThread quitter([&] {
    finished = lt::threads::RunOffMainThread(
        [&release] {
          lt::test::WaitUntil([&] { return release.load(); }, lt::test::kWaitDeadline,
                              [] { std::this_thread::yield(); });
        },
        50);
    ended = true;
  });
  quitter.Resume();
  ASSERT_TRUE(lt::test::Pump([&] { return ended; }));
  EXPECT_FALSE(finished);
  release = true;
  EXPECT_TRUE(lt::test::WaitUntil([] { return lt::threads::PendingWork() == 0; },
                                  lt::test::kWaitDeadline, [] { std::this_thread::yield(); }));
}

// Set only in the child of the quit test below: the work it queued waits
// for the program's own statics to be destroyed, and the program may end
// only once every piece of that work has ended.
std::atomic<bool> g_quitReleased{false};
bool g_quitting = false;

// Built before the program's other statics, so destroyed after them.
struct AfterStatics {
  ~AfterStatics() {
    if (!g_quitting) return;
    g_quitReleased = true;
    if (!lt::test::WaitUntil([] { return lt::threads::PendingWork() == 0; },
                             std::chrono::seconds(10), [] { std::this_thread::yield(); }))
      _exit(3);
  }
};
__attribute__((init_priority(101))) AfterStatics g_afterStatics;

// The program may end while work is still waiting its turn (quit during
// a decode): the workers still running go on to the waiting work safely.
TEST(OffThread, QuittingWhileWorkWaitsItsTurnIsSafe) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        g_quitting = true;
        for (int i = 0; i < lt::threads::kMaxWorkers + 3; ++i)
          lt::threads::StartOffMainThread(
              [] {
                lt::test::WaitUntil([] { return g_quitReleased.load(); }, std::chrono::seconds(10),
                                    [] { std::this_thread::yield(); });
              },
              [] {});
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
