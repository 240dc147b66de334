#include "platform/LargeBlocks.h"

#include <malloc.h>

namespace lt::mem {

void KeepLargeBlocksOutsideHeap() {
  // Setting the threshold also stops the allocator from moving it (and the
  // heap's trim threshold with it) as blocks are freed.
  mallopt(M_MMAP_THRESHOLD, int(kLargeBlockBytes));
}

}  // namespace lt::mem
