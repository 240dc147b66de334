// Reading small local files whole, with a size bound.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace lt::io {
// The bytes of a regular file of at most limit bytes; null when the path is
// missing, unreadable, larger, or not a regular file. Opening never blocks,
// so a named pipe or a device in its place is refused, not waited on.
std::shared_ptr<std::string> ReadSmallFile(const std::string& path, std::size_t limit);
}  // namespace lt::io
