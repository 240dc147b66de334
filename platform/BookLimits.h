// What opening a book may cost, whatever its files declare: the limits on
// unpacking a book archive, on a book's package document (kept by both
// programs) and on files downloaded into memory. A small file can declare a
// huge book; these keep its work, memory and disk use bounded.
#pragma once
#include <cstdint>

namespace lt::limits {

// ---- unpacking a book archive ----

// Files and folders one archive may make, its folder entries and the folders
// on the way to its files included.
inline constexpr std::int64_t kMaxUnpackEntries = 100'000;
// Bytes an archive may unpack to: this many times its own size, ...
inline constexpr std::int64_t kMaxUnpackRatio = 100;
// ... though never less than this (a small archive of well-packed text) ...
inline constexpr std::int64_t kMinUnpackBytes = std::int64_t{16} << 20;
// ... and never more than this (4 GiB). A folder counts as kUnpackFolderBytes,
// what it takes on the disk: a book of many folders is bounded as one of
// many small files is.
inline constexpr std::int64_t kMaxUnpackBytes = std::int64_t{4} << 30;
inline constexpr std::int64_t kUnpackFolderBytes = 4096;
// Free space an unpack leaves on the disk of the work folder: checked before
// the first file (with the archive's size on top), before each file (with the
// file's size on top) and after every kUnpackSpaceCheckBytes written.
inline constexpr std::int64_t kUnpackFreeSpaceReserve = std::int64_t{64} << 20;
inline constexpr std::int64_t kUnpackSpaceCheckBytes = std::int64_t{32} << 20;

// The bytes of the largest archive unpacked.
constexpr std::int64_t MaxUnpackBytes(std::int64_t archiveBytes) {
  if (archiveBytes < 0) archiveBytes = 0;
  if (archiveBytes >= kMaxUnpackBytes / kMaxUnpackRatio) return kMaxUnpackBytes;
  std::int64_t bytes = archiveBytes * kMaxUnpackRatio;
  return bytes < kMinUnpackBytes ? kMinUnpackBytes : bytes;
}

// ---- a book's package document (.opf) ----

// Largest package document read, local or downloaded (64 MiB).
inline constexpr std::int64_t kMaxPackageDocumentBytes = std::int64_t{64} << 20;
// Most items a package document's spine may list.
inline constexpr std::int64_t kMaxSpineItems = 200'000;
// Most elements of an XML document the viewer reads into a tree: a manifest
// and a spine of kMaxSpineItems each, and room for the rest.
inline constexpr long kMaxPackageElements = 4 * kMaxSpineItems + 100'000;
// Most attributes of such a document, all elements together: three an
// element on average.
inline constexpr long kMaxPackageAttributes = 3 * kMaxPackageElements;
// Most bytes of element text such a document may hold, all elements
// together (16 MiB): a package's texts are titles and descriptions; the
// blanks between elements do not count.
inline constexpr long long kMaxPackageTextBytes = 16LL << 20;

// ---- downloads into memory ----

// Longest a download into memory may take, connection included (2 minutes).
inline constexpr long kMaxDownloadMs = 120'000;
// Largest download into memory of any kind: a package document.
inline constexpr long long kMaxDownloadBytes = kMaxPackageDocumentBytes;
// Largest markup page, local or remote (8 MiB).
inline constexpr long kMaxRemotePageBytes = 8L << 20;

// ---- unpacked books kept between opens ----

// Unpacked archives stay as a cache, so that opening the same archive again
// unpacks nothing. At a start alone on the home folder those not opened for
// this long (30 days) are deleted, then the least recently opened until the
// rest take at most kUnpackedCacheBytes (512 MiB). A book a window shows is
// never deleted; one deleted is unpacked again when it is opened.
inline constexpr std::int64_t kUnpackedCacheMaxAgeSeconds = std::int64_t{30} * 24 * 3600;
inline constexpr std::int64_t kUnpackedCacheBytes = std::int64_t{512} << 20;

}  // namespace lt::limits
