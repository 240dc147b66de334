// Fuzz entry point of the bookmark file reader: the input is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/OpzWriter.h"
#include "viewer/core/ObList.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/LocalPropertyIO.h"
#include "viewer/package/PageBookmark.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Never destroyed: the exit handler that deletes the file still needs it.
  static const std::string* file = [] {
    auto* pattern =
        new std::string(std::filesystem::temp_directory_path().string() + "/bookmarkfuzz-XXXXXX");
    int fd = ::mkstemp(pattern->data());
    if (fd < 0) std::abort();
    ::close(fd);
    std::atexit([] { std::filesystem::remove(*file); });
    return pattern;
  }();
  const std::string& path = *file;
  lt::test::WriteFileBytes(path, std::string(reinterpret_cast<const char*>(data), size));
  CBookmarkItem style(eNo);
  CObList bookmarks;
  LocalPropertyIO().readBookmarkFromFile(&style, &bookmarks, PPx::CFString::FromUtf8(path));
  while (!bookmarks.IsEmpty()) delete bookmarks.RemoveHead();
  return 0;
}
