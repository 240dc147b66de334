#include "platform/LGWorld.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>

#include "tests/support/Screenshot.h"

namespace {

// Pixels that start on a 2 MB boundary can be given 2 MB pages by the
// system, which makes a fresh buffer far cheaper to touch the first time.
// Worlds that fill most of such pages get them; small ones, and ones that
// would leave much of a 2 MB page unused, do not.
TEST(LGWorldPixels, WorldsThatFillMostOfTheirTwoMegabytePagesStartOnOne) {
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  struct Case {
    short width, height;
    bool aligned;
  } cases[] = {
      {600, 800, true},    // a book page's image, 1.83 MB
      {1280, 994, true},   // the view's back buffer, 4.9 MB
      {1024, 960, true},   // 3.75 MB of 4
      {512, 512, false},   // 1 MB: half a 2 MB page would stay unused
      {1024, 600, false},  // 2.3 MB: rounding up to 4 MB wastes 40 %
      {20, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    LGWorld world(Rect{0, 0, c.height, c.width});
    cairo_surface_t* s = world.GetMacGWorld()->surface;
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(cairo_image_surface_get_width(s), c.width);
    const auto address = reinterpret_cast<std::uintptr_t>(cairo_image_surface_get_data(s));
    EXPECT_EQ(address % kHuge == 0, c.aligned);
  }
}

// A world made after its pixels were prepared takes the prepared buffer:
// an unerased world shows the white the preparation wrote, where fresh
// memory from the system would be black. The size is one no other test
// makes, so no buffer kept from another world answers instead.
TEST(LGWorldPixels, AWorldPreparedAheadTakesThePreparedBuffer) {
  constexpr short kWidth = 1999, kHeight = 1501;
  lt::gfx::PreparePixels(kWidth, kHeight);
  LGWorld world(Rect{0, 0, kHeight, kWidth}, 0, LGWorld::Unerased{});
  cairo_surface_t* s = world.GetMacGWorld()->surface;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(lt::test::CountNotWhite(s, 7, 13), 0);
}

// A buffer too large for the store to keep (a 4K screen's work area, over
// 16 MB) is not made at all: made, it would be touched page by page (a fault
// per 2 MB page at best) only to be freed again.
TEST(LGWorldPixels, PixelsTooLargeToKeepAreNotPrepared) {
  // A first call of another size takes the faults of the path's first run
  // (its code and data paged in), which are not the buffer's.
  lt::gfx::PreparePixels(3840, 2200);
  rusage before{}, after{};
  getrusage(RUSAGE_THREAD, &before);
  lt::gfx::PreparePixels(3840, 2133);
  getrusage(RUSAGE_THREAD, &after);
  EXPECT_LT(after.ru_minflt - before.ru_minflt, 4);
}

// A world drawn anew at each step of a window's resize keeps its pixel
// buffer while the new size fits in it, a little larger or smaller: a fresh
// buffer would cost a page fault per 4 kB at its first touch, every step.
// Growing past the room left takes a new buffer.
TEST(LGWorldPixels, AWorldResizedByStepsToRedrawKeepsItsBuffer) {
  LGWorld world(Rect{0, 0, 560, 860}, 0, LGWorld::Unerased{});
  auto pixels = [&] { return cairo_image_surface_get_data(world.GetMacGWorld()->surface); };
  ASSERT_TRUE(world.UpdateBoundsToRedraw(Rect{0, 0, 600, 900}));
  const unsigned char* first = pixels();
  struct Case {
    short width, height;
    bool kept;
  } cases[] = {
      {940, 620, true},
      {819, 500, true},
      {900, 600, true},
      {1400, 900, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    ASSERT_TRUE(world.UpdateBoundsToRedraw(Rect{0, 0, c.height, c.width}));
    cairo_surface_t* s = world.GetMacGWorld()->surface;
    EXPECT_EQ(cairo_image_surface_get_width(s), c.width);
    EXPECT_EQ(cairo_image_surface_get_height(s), c.height);
    EXPECT_EQ(pixels() == first, c.kept);
    // The whole buffer is there to draw in.
    world.EraseToWhite();
    EXPECT_EQ(lt::test::CountNotWhite(s, 1, 1), 0);
  }
}

}  // namespace
