/*
 * Does the overview's arithmetic and its file formats without touching a display. MakeGrid fixes
 * the cells, and PageCount, PageRange and CellFrame read that grid to split the entries into pages
 * and place them. WalkPack steps through a pack's records and hands out one page's pictures, while
 * WriteWholeFile replaces a file in one step.
 */
#include "viewer/pagetypes/overview/OvLayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "platform/FileWrite.h"

namespace lt::ov {

Grid MakeGrid(int width, int height, int thumbWidth, int thumbHeight, int titleHeight) {
  Grid g;
  g.thumbWidth = thumbWidth;
  g.thumbHeight = thumbHeight;
  g.titleHeight = titleHeight;
  g.cellWidth = thumbWidth + 6;
  g.cellHeight = thumbHeight + titleHeight + 8;
  g.columns = g.cellWidth > 0 ? std::max(width, 0) / g.cellWidth : 0;
  g.rows = g.cellHeight > 0 ? std::max(height, 0) / g.cellHeight : 0;
  g.perPage = g.rows * g.columns;
  return g;
}

int PageCount(const Grid& g, int count) {
  if (g.perPage < 2) return 1;
  if (count <= 0) return 0;
  // Rounds up: 25 entries at 12 a page give (25 + 11) / 12 = 3. The sum is made in 64 bits so it
  // cannot overflow.
  return int(((long long)count + g.perPage - 1) / g.perPage);
}

void PageRange(const Grid& g, int count, int page, int& first, int& last) {
  const long long f = (long long)g.perPage * std::max(page, 0);
  // With 25 entries at 12 a page, page 2 starts at 24 and its end is cut from 35 to 24.
  const long long l = std::min(f + g.perPage - 1, (long long)count - 1);
  if (g.perPage < 1 || f >= count) {
    first = 0;
    last = -1;
    return;
  }
  first = int(f);
  last = int(l);
}

CGRect CellFrame(const Grid& g, int k) {
  if (g.perPage < 1 || g.columns < 1) return CGRect{};
  // perPage is a multiple of columns, so k needs no reduction to its page first. With 4 columns
  // and 12 a page, entry 17 falls in column 1, row 1.
  const int column = k % g.columns;
  const int row = (k % g.perPage) / g.columns;
  return CGRectMake(double(g.cellWidth) * column, double(g.cellHeight) * row, g.thumbWidth,
                    g.thumbHeight + g.titleHeight);
}

CGRect PictureRect(double w, double h, int titleHeight) {
  // 16-bit integers, as the cell's drawing uses them.
  const short width = short(short(std::trunc(w - 1)) - 1);
  // For a frame 72 x 85 and a strip of 15 the area is 70 wide and 84 - 16 = 68 high.
  const short height = short(short(std::trunc(h - 1)) - (titleHeight + 1));
  return CGRectMake(1, titleHeight + 1, width, height);
}

int RegionAt(double frameY, int titleHeight, double pointY) {
  return pointY < titleHeight + frameY ? 1 : 2;
}

int WalkPack(const unsigned char* bytes, std::size_t size, int first, int cells,
             const std::function<void(int, const unsigned char*, std::size_t)>& picture) {
  if (!bytes || size < 1 || cells < 1) return 0;
  // Positions and lengths in 64 bits: a length near 2^31 cannot wrap.
  const long long end = (long long)std::min<std::size_t>(size, kMaxPackBytes);
  long long p = 0, k = 0;
  int handed = 0;
  for (;;) {
    // A length field that ends exactly at the pack's end is not read either, as no data could
    // follow it.
    if (p + 4 >= end) break;
    const std::int32_t n =
        std::int32_t(std::uint32_t(bytes[p]) | std::uint32_t(bytes[p + 1]) << 8 |
                     std::uint32_t(bytes[p + 2]) << 16 | std::uint32_t(bytes[p + 3]) << 24);
    p += 4;
    if (n < 1) {
      ++k;
      continue;
    }
    if (k < first) {
      if (n > end - p) break;
      p += n;
      ++k;
      continue;
    }
    // Comparing n with the bytes left, rather than adding it to p first, checks the data before
    // the callback sees it.
    if (k - first >= cells || n > end - p) break;
    picture(int(k - first), bytes + p, std::size_t(n));
    ++handed;
    p += n;
    ++k;
  }
  return handed;
}

bool WriteWholeFile(const std::string& path, const unsigned char* bytes, std::size_t size) {
  if (path.empty() || path.back() == '/') return false;
  // The temporary file shares the target's directory, so the rename stays within one file system.
  std::string temp = path + ".part-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = lt::io::WriteAll(fd, reinterpret_cast<const char*>(bytes), size);
  // close stands first so that the descriptor is released even after a failed write.
  ok = ::close(fd) == 0 && ok;
  // Cache files need no flush to the disk: a lost one is made again. The
  // rename alone keeps a half-written picture from ever showing.
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace lt::ov
