// Golden frames of a page turn: a right-hand page turned over to the left in
// 40 frames, with 0, 2 and 3 sheets carried, compared at five positions with
// reference pictures. LT_UPDATE_FLIP_GOLDEN=1 writes the references anew.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/FlipScene.h"
#include "tests/support/Screenshot.h"

namespace {

// Both tests walk a FlipScene from position range down to 0, after DrawStatic has prepared it. The
// first writes chosen frames as PNG files and measures each against a stored picture. The second
// needs no stored pictures: it compares the back buffers of two scenes pixel by pixel, one drawn
// straight through and one cleared and redrawn before each frame.
constexpr int kFrames = 40;
// Frame numbers in ascending order, within 0..kFrames: the test waits for one shot at a time, so
// an entry out of order would never match. The literal 5s below are this array's length.
constexpr int kShots[] = {4, 12, 20, 28, 36};

std::string OutDir() {
  std::string dir = std::string(LT_BINARY_DIR) + "/flip_frames";
  std::filesystem::create_directories(dir);
  return dir;
}

class FlipGolden : public ::testing::TestWithParam<int> {};

TEST_P(FlipGolden, TurnMatchesReferenceFrames) {
  int carried = GetParam();
  lt::test::FlipScene scene(480, 320, carried);
  scene.DrawStatic();
  int range = scene.gl->GetRange();
  // Only the variable's presence counts, so even a value of 0 turns updating on.
  bool update = std::getenv("LT_UPDATE_FLIP_GOLDEN") != nullptr;
  int shot = 0;
  for (int i = 0; i <= kFrames; ++i) {
    // Multiplying before dividing keeps the rounding loss below one step and ends exactly at 0:
    // with a range of 420, frame 12 gives 420 - 5040 / 40 = 294.
    int position = range - range * i / kFrames;
    scene.DrawFrame(position);
    // The bound is tested first, as frames 37 to 40 would otherwise read past the end of kShots.
    if (shot < 5 && i == kShots[shot]) {
      std::string name = "turn_" + std::to_string(carried) + "_" + std::to_string(shot) + ".png";
      std::string out = OutDir() + "/" + name;
      ASSERT_TRUE(scene.WritePng(out));
      std::string reference = std::string(LT_TEST_DATA) + "/flip/" + name;
      if (update)
        std::filesystem::copy_file(out, reference,
                                   std::filesystem::copy_options::overwrite_existing);
      double d = lt::test::PngDifference(out, reference);
      EXPECT_GE(d, 0.0) << name << ": reference missing or of another size";
      // The limit is a fraction: 0.002 allows 0.2% of the pixels to differ.
      EXPECT_LE(d, 0.002) << name << " differs from its reference in " << d * 100
                          << "% of the pixels";
      ++shot;
    }
  }
  EXPECT_EQ(shot, 5);
}

INSTANTIATE_TEST_SUITE_P(PagesCarried, FlipGolden, ::testing::Values(0, 2, 3));

// A frame reached through a run of frames equals the same frame drawn on a
// freshly restored buffer: every frame restores what the last one painted.
TEST(FlipFrames, RunOfFramesLeavesNoTrace) {
  for (int carried : {0, 3}) {
    lt::test::FlipScene run(480, 320, carried);
    run.DrawStatic();
    lt::test::FlipScene fresh(480, 320, carried);
    fresh.DrawStatic();
    int range = run.gl->GetRange();
    for (int i = 0; i <= kFrames; ++i) {
      int position = range - range * i / kFrames;
      run.DrawFrame(position);
      // The fresh scene starts each frame from a full restore.
      fresh.gl->LockBackBuffer(0);
      fresh.gl->BeginDrawing();
      fresh.gl->Clear();
      fresh.gl->EndDrawing();
      fresh.gl->ReleaseBackBuffer();
      fresh.DrawStatic();
      fresh.DrawFrame(position);
      CImage* a = run.gl->getBackBuffer(1);
      CImage* b = fresh.gl->getBackBuffer(1);
      long differing = 0;
      int maxDiff = 0;
      // Starts inside out, in the order top, left, bottom, right, so the first differing pixel
      // sets all four edges.
      Rect bounds, where{32767, 32767, -1, -1};
      a->GetBounds(bounds);
      for (int y = 0; y < bounds.bottom; ++y) {
        auto* ra = reinterpret_cast<const std::uint32_t*>(a->ScanLine(y));
        auto* rb = reinterpret_cast<const std::uint32_t*>(b->ScanLine(y));
        for (int x = 0; x < bounds.right; ++x)
          if ((ra[x] & 0xFFFFFF) != (rb[x] & 0xFFFFFF)) {
            ++differing;
            // Each shift picks one 8-bit channel; the top byte is left out, as in the comparison
            // above.
            for (int sh : {0, 8, 16})
              maxDiff = std::max(maxDiff,
                                 std::abs(int((ra[x] >> sh) & 0xFF) - int((rb[x] >> sh) & 0xFF)));
            where = Rect{std::min(where.top, short(y)), std::min(where.left, short(x)),
                         std::max(where.bottom, short(y)), std::max(where.right, short(x))};
          }
      }
      EXPECT_EQ(differing, 0) << "carried " << carried << ", frame " << i << " (position "
                              << position << ") differs in rows " << where.top << ".."
                              << where.bottom << ", columns " << where.left << ".." << where.right
                              << ", by up to " << maxDiff;
    }
  }
}

}  // namespace
