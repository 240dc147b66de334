// FSRef: a resolved reference to an object on disk, as handed to the media
// players and returned by the process-location query: its absolute path in
// the file system's bytes (UTF-8). An empty path names nothing.
#pragma once
#include <string>

struct FSRef {
  std::string path;
};
