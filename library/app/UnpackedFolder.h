// The folder of unpacked books ("OPZ/" below the temporary-files folder),
// as the library manager clears and moves it. Entries the viewer has in use
// (a marked book folder and its lock file) are never removed or moved, no
// symbolic link is followed, and a move loses nothing: what cannot be moved
// stays where it was.
#pragma once
#include <cstddef>
#include <string>

namespace lt::library::unpacked {

// Whether the entry name of folder is in use by the viewer: a folder with the
// locked mark, or the ".lock" file beside such a folder.
bool InUse(const std::string& folder, const std::string& name);

// Removes every entry of folder that is not in use (a link goes, never what
// it points to). Nothing happens unless folder is a real folder (not a
// link). Answers the number of entries left.
std::size_t Clear(const std::string& folder);

// Whether a and b are the same folder or one lies inside the other, judged by
// their real paths (the deepest existing parent of a path that is missing).
bool Overlap(const std::string& a, const std::string& b);

struct MoveReport {
  std::size_t moved = 0;
  // Entries left in the source: in use, or their move failed.
  std::size_t inUse = 0, failed = 0;
  bool sourceRemoved = false;
};

// Moves the entries of the real folder from into to (made when missing):
// as one rename when nothing is in use and to is missing or empty, else
// entry by entry, replacing an entry of the same name in to unless that one
// is in use. A move to another file system copies and then removes; a
// failed copy is taken back and the original stays. from is removed once it
// is empty. Nothing happens when the two overlap.
MoveReport Move(const std::string& from, const std::string& to);

}  // namespace lt::library::unpacked
