// Large blocks come from the system on their own and go back when freed,
// whatever larger blocks were freed before them.
#include "platform/LargeBlocks.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {

TEST(LargeBlocks, ABlockAfterALargerOneFreedStaysOutsideTheHeap) {
#ifdef LT_SANITIZE
  GTEST_SKIP() << "the sanitizer's allocator keeps its own blocks";
#endif
  lt::mem::KeepLargeBlocksOutsideHeap();
  // A page buffer freed (the allocator would take its size as its new
  // threshold), then a decoded picture a little smaller.
  void* page = std::malloc(std::size_t(8) << 20);
  ASSERT_NE(page, nullptr);
  std::memset(page, 1, std::size_t(8) << 20);
  std::free(page);
  const struct mallinfo2 before = mallinfo2();
  const std::size_t bytes = std::size_t(4) << 20;
  void* picture = std::malloc(bytes);
  ASSERT_NE(picture, nullptr);
  std::memset(picture, 1, bytes);
  const struct mallinfo2 during = mallinfo2();
  std::free(picture);
  const struct mallinfo2 after = mallinfo2();
  EXPECT_GE(during.hblkhd, before.hblkhd + bytes) << "the block was carved from the heap";
  EXPECT_LT(during.arena, before.arena + bytes) << "the heap grew for the block";
  EXPECT_EQ(after.hblkhd, before.hblkhd) << "the block was not given back";
}

}  // namespace
