// Layout of the thumbnail overview and its thumbnail pack as plain arithmetic,
// kept apart from drawing so that it runs without a display: the grid of cells
// on a page, the entries each overview page shows, a cell's picture area and
// regions, and the walk over a pack's records that hands each of a page's
// pictures to the caller.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/GraphicsTypes.h"

namespace lt::ov {

struct Grid {
  int thumbWidth = 0, thumbHeight = 0;  // a cell's picture
  int titleHeight = 0;                  // its name strip
  int cellWidth = 0, cellHeight = 0;    // pitch: picture + 6, picture + title + 8
  int columns = 0, rows = 0;
  int perPage = 0;  // rows x columns
};

// The grid of a width x height page for thumbnails of thumbWidth x
// thumbHeight with a title strip of titleHeight.
Grid MakeGrid(int width, int height, int thumbWidth, int thumbHeight, int titleHeight);
// Overview pages for count entries: one when fewer than two cells fit (that
// page shows the first entry alone, or nothing), else enough for all.
int PageCount(const Grid& g, int count);
// Entries [first, last] on overview page `page`; first > last when none.
void PageRange(const Grid& g, int count, int page, int& first, int& last);
// The frame of entry k's cell on its page: picture width, picture + title high.
CGRect CellFrame(const Grid& g, int k);

// A cell's picture area in its own coordinates for a frame of w x h and a
// title strip of titleHeight: (1, T + 1, trunc(w - 1) - 1, trunc(h - 1) - (T + 1)).
CGRect PictureRect(double w, double h, int titleHeight);
// 1 for a point above the title strip's lower edge (frame y + T), else 2.
int RegionAt(double frameY, int titleHeight, double pointY);

// The longest a pack is read, and the largest side of a thumbnail decoded.
inline constexpr std::size_t kMaxPackBytes = 256u << 20;
inline constexpr int kMaxThumbnailSide = 4096;

// Walks a thumbnail pack: records of a 32-bit little-endian signed length n
// and n bytes of picture (none when n < 1); record k belongs to entry k.
// For each record with data of an entry in [first, first + cells - 1],
// calls picture(k - first, data, n). Stops at the first record whose length
// field or data would pass the end of the pack, and after the page's last
// cell. Returns the number of pictures handed over.
int WalkPack(
    const unsigned char* bytes, std::size_t size, int first, int cells,
    const std::function<void(int cell, const unsigned char* data, std::size_t n)>& picture);

// Writes bytes as the whole file at path: into a temporary file beside it,
// renamed over it when complete, so a reader never sees part of a picture.
// False (and the old file kept) on failure.
bool WriteWholeFile(const std::string& path, const unsigned char* bytes, std::size_t size);

}  // namespace lt::ov
