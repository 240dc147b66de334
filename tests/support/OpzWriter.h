// Writes OPZ book archives for tests: the current format in both entry layouts
// (version 3000 and later: name, size, zlib stream; 2999 and earlier: size,
// name, raw bytes), the old format without signature, and damaged archives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lt::test {

// One file of the book. Name and data are written as raw bytes.
struct OpzEntry {
  std::string name;  // path inside the book folder; '/' or '\' separate components
  std::string data;  // the file's bytes

  // Damage knobs: each replaces what the writer would put there.
  std::optional<std::int32_t> sizeField;        // the entry's size field
  std::optional<std::int32_t> nameLengthField;  // L
  std::optional<std::string> rawData;           // the data part as written (no compression)
  // Written this many times in a row, each copy's name followed by its
  // number from 0 (large tables without holding them in memory).
  std::int32_t copies = 1;
};

// Where the parts of a written archive lie (byte offsets into the file).
struct OpzLayout {
  struct Entry {
    std::size_t start = 0;      // the entry's first byte
    std::size_t dataStart = 0;  // first byte of its data part (the zlib stream when compressed)
    std::size_t dataSize = 0;   // bytes of the data part
  };
  std::size_t countPos = 0;      // N
  std::vector<Entry> entries;    // one for each entry, not each copy
  std::size_t tableSizePos = 0;  // T
  std::size_t trailerEnd = 0;    // E: just after the six magic values
  std::size_t fileSize = 0;
};

class OpzWriter {
 public:
  // The viewer reads the first kHeaderSize bytes of the header; the library
  // manager reads kFullHeaderSize, which hold the thumbnail's name as well.
  static constexpr std::size_t kHeaderSize = 369;
  static constexpr std::size_t kFullHeaderSize = 781;
  static constexpr std::size_t kSignatureOffset = 4, kSignatureSize = 36;
  static constexpr std::size_t kVersionOffset = 40;
  static constexpr std::size_t kBookFolderOffset = 79, kBookFolderSize = 33;
  static constexpr std::size_t kPackageOffset = 112, kPackageSize = 257;
  static constexpr std::size_t kThumbnailOffset = 458, kThumbnailSize = 781 - 458;
  static constexpr std::uint32_t kMagic = 0x01F270C5;

  // Header. Texts longer than their field are cut so that a NUL still fits.
  bool signature = true;  // false: old format (no signature; entries stored, size first)
  std::string signatureText = "Quillmark OPZ";
  std::int32_t version = 3000;  // above 2999: compressed, name first
  std::string bookFolder = "book";
  std::string packageName = "book.opf";
  std::string thumbnailName;  // the cover thumbnail's file name

  std::vector<OpzEntry> entries;

  // Table and trailer knobs.
  std::optional<std::int32_t> entryCountField;  // N (default: entries.size())
  std::optional<std::int32_t> tableSizeField;   // T (default: the real table size)
  int magicCount = 6;                           // magic values written in the trailer
  std::string gapAfterHeader;                   // bytes between the header and N
  std::string appendAfterTrailer;               // bytes after the trailer
  int compressionLevel = -1;                    // zlib level for compressed entries

  OpzWriter& Add(std::string name, std::string data);

  // Whether entries are written compressed, as a reader decides it: the exact
  // signature and a version above 2999.
  bool Compressed() const {
    return signature && signatureText == "Quillmark OPZ" && version > 2999;
  }

  // The whole archive in memory.
  std::string Build(OpzLayout* layout = nullptr) const;
  // Writes the archive to a file, one entry at a time; throws on I/O failure.
  void WriteFile(const std::string& path, OpzLayout* layout = nullptr) const;

  // zlib (RFC 1950) stream of data at the given level.
  static std::string Deflate(const std::string& data, int level = -1);
  // zlib stream of count zero bytes, made without holding them: about a
  // thousandth of count.
  static std::string DeflateZeros(std::int64_t count);
};

// Reads a whole file into memory and writes one back (test helpers).
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace lt::test
