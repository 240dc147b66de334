#include "platform/FileWrite.h"

#include <unistd.h>

#include <cerrno>

namespace lt::io {
bool WriteAll(int fd, const char* data, std::size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}
}  // namespace lt::io
