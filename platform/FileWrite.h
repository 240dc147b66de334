// Writing a whole buffer to a file descriptor, across short writes and EINTR;
// moving a damaged file out of the way.
#pragma once
#include <cstddef>
#include <string>

namespace lt::io {
// Writes all count bytes; false on the first write error.
bool WriteAll(int fd, const char* data, std::size_t count);
// Renames the file at path to "<path>.bad-<local time>" (with "-2", "-3"...
// when that name is taken); the new path, or "" when it could not be moved.
std::string MoveAside(const std::string& path);
}  // namespace lt::io
