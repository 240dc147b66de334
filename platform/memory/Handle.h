// Relocatable memory blocks in the old platform's style: a Handle points to a
// master pointer that follows the block when it is resized, so holders of the
// handle keep a valid reference. Used for downloaded bytes handed to callers.
#pragma once

typedef char** Handle;

// A new block of size bytes (0 allowed); null when the memory cannot be had.
Handle NewHandle(long size);
// The block's size in bytes; 0 for a null handle.
long GetHandleSize(Handle h);
// Resizes the block, keeping its bytes; false (block unchanged) when the memory
// cannot be had or the handle is null.
bool SetHandleSize(Handle h, long size);
// Frees the block and its master pointer; null is ignored.
void DisposeHandle(Handle h);
