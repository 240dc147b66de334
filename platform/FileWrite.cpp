/*
 * Pushes a buffer through a descriptor until nothing is left, and renames a file to a free name
 * beside it.
 */
#include "platform/FileWrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace lt::io {
bool WriteAll(int fd, const char* data, std::size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write just moves on: 4 of 10 bytes taken leaves 6 for the next pass.
    data += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string MoveAside(const std::string& path) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path + ".bad-" + stamp;
  for (int n = 1; n < 100; ++n) {
    const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
    struct stat st;
    // rename would silently replace an existing target, so taken names are skipped; lstat also
    // counts a dangling link as taken.
    if (::lstat(target.c_str(), &st) == 0) continue;
    return ::rename(path.c_str(), target.c_str()) == 0 ? target : "";
  }
  return "";
}
}  // namespace lt::io
