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
  static const std::string path = [] {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/bookmarkfuzz-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) std::abort();
    ::close(fd);
    std::atexit([] { std::filesystem::remove(path); });
    return pattern;
  }();
  lt::test::WriteFileBytes(path, std::string(reinterpret_cast<const char*>(data), size));
  CBookmarkItem style(eNo);
  CObList bookmarks;
  LocalPropertyIO().readBookmarkFromFile(&style, &bookmarks, PPx::CFString::FromUtf8(path));
  while (!bookmarks.IsEmpty()) delete bookmarks.RemoveHead();
  return 0;
}
