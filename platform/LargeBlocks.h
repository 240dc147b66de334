// How the process's allocator treats large blocks (page buffers, decoded
// pictures): each comes from the system on its own and goes back to it when
// freed, so that turning through a book leaves no heap grown to the peak of
// its pictures.
#pragma once
#include <cstddef>

namespace lt::mem {

// Blocks of at least this size come from the system on their own.
inline constexpr std::size_t kLargeBlockBytes = std::size_t(256) << 10;

// Pins the allocator's threshold for such blocks at kLargeBlockBytes. Left
// alone, the allocator raises it to the largest block freed so far (up to
// 32 MB), so that later blocks of that size are carved from the heap and,
// freed between smaller ones that stay, are never given back. Call once at
// program start, before other threads run.
void KeepLargeBlocksOutsideHeap();

}  // namespace lt::mem
