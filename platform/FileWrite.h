// Writing a whole buffer to a file descriptor, across short writes and EINTR.
#pragma once
#include <cstddef>

namespace lt::io {
// Writes all count bytes; false on the first write error.
bool WriteAll(int fd, const char* data, std::size_t count);
}  // namespace lt::io
