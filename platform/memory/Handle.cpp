/*
 * Stores each block's size in a small record next to its data pointer and hands out that pointer's
 * address, so a resize can move the bytes while the handle stays the same.
 */
#include "platform/memory/Handle.h"

#include <cstdlib>

namespace {
// The master pointer comes first, so a Handle is the record's address.
struct HandleRecord {
  char* data;
  long size;
};
}  // namespace

Handle NewHandle(long size) {
  if (size < 0) return nullptr;
  auto* rec = static_cast<HandleRecord*>(std::malloc(sizeof(HandleRecord)));
  if (!rec) return nullptr;
  // One byte is asked for even for an empty block, as malloc(0) may return null and look like a
  // failure.
  rec->data = static_cast<char*>(std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1));
  if (!rec->data) {
    std::free(rec);
    return nullptr;
  }
  rec->size = size;
  return &rec->data;
}

long GetHandleSize(Handle h) { return h ? reinterpret_cast<HandleRecord*>(h)->size : 0; }

bool SetHandleSize(Handle h, long size) {
  if (!h || size < 0) return false;
  auto* rec = reinterpret_cast<HandleRecord*>(h);
  char* grown =
      static_cast<char*>(std::realloc(rec->data, size > 0 ? static_cast<std::size_t>(size) : 1));
  if (!grown) return false;
  rec->data = grown;
  rec->size = size;
  return true;
}

void DisposeHandle(Handle h) {
  if (!h) return;
  auto* rec = reinterpret_cast<HandleRecord*>(h);
  std::free(rec->data);
  std::free(rec);
}
