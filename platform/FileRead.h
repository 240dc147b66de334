// Reading local files that come from outside: only regular files are opened,
// and finding out never blocks (a named pipe or a device in a book's place
// would otherwise hold the thread in open() until something writes to it).
// Small files can be read whole, with a size bound.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace lt::io {
// A read-only, close-on-exec descriptor of the regular file at path (links
// followed), in blocking mode; -1 when it is missing (errno ENOENT), cannot
// be opened, or is anything but a regular file (errno EINVAL). The open
// itself never waits.
int OpenRegularFile(const std::string& path);
// Whether path names a regular file (links followed), by its status alone:
// for code that hands the path to a library that opens it.
bool IsRegularFile(const std::string& path);
// The bytes of a regular file of at most limit bytes; null when the path is
// missing, unreadable, larger, or not a regular file. Opening never blocks,
// so a named pipe or a device in its place is refused, not waited on.
std::shared_ptr<std::string> ReadSmallFile(const std::string& path, std::size_t limit);
}  // namespace lt::io
