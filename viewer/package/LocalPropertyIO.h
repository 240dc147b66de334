// Writes and reads a book's bookmark file: an XML property list holding the
// style of the bookmark tabs and the reader's bookmarks. Holds no state.
#pragma once
#include <string>

#include "platform/CFString.h"
#include "viewer/core/ObList.h"

class CBookmarkItem;

class LocalPropertyIO {
 public:
  // Replaces the file at path with the style and the list of CPageBookmark
  // records; written under a temporary name and renamed into place, so a
  // failed write leaves the previous file as it was. True when written.
  // A failed write is logged, why (when given) gets its reason, and what the
  // file should hold is kept for the run: reading the file gives it, and
  // the next write that works (of any bookmark file) or
  // WritePendingBookmarks writes it.
  bool writeBookmarktoFile(CBookmarkItem* style, CObList* bookmarks, PPx::CFString path,
                           std::string* why = nullptr);
  // Writes the kept contents of the files whose last write failed; true when
  // none is left (why gets the reason of the last failure).
  static bool WritePendingBookmarks(std::string* why);
  // Reads the file into style (each value found replaces the style's) and
  // appends one new CPageBookmark per stored bookmark; the caller owns them.
  // A missing or malformed file, or ill-typed values, change nothing. The
  // file is outside data: one larger than kMaxFileBytes, nested deeper than
  // kMaxDepth, not an XML property list, or holding more than kMaxBookmarks
  // entries counts as malformed. False only for a file that exists and is
  // malformed.
  bool readBookmarkFromFile(CBookmarkItem* style, CObList* bookmarks, PPx::CFString path);
  // A bookmark takes about 200 bytes: 2 MB hold ten thousand, far beyond
  // any reader's, and parse on the main thread in a fraction of a second.
  static constexpr long kMaxFileBytes = 2L << 20;
  static constexpr int kMaxDepth = 16;
  static constexpr unsigned kMaxBookmarks = 10000;
};
