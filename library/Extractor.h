// Reads a book package, held in memory or in its file, without unpacking it:
// the book id and the package document's name from its header, and the cover
// thumbnail, which it inflates below the temporary-files folder. Archives
// come from outside: every length is checked against the package, and the
// thumbnail is written only inside the book's "Thumbnail" folder.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "viewer/package/ExtractBook.h"

class Extractor {
 public:
  static constexpr std::uint32_t MagicNumber = 0x01F270C5;
  static constexpr std::size_t kHeaderSize = 781;
  static constexpr std::size_t kSignatureOffset = 4, kSignatureSize = 36;
  static constexpr std::size_t kVersionOffset = 40;
  static constexpr std::size_t kBookIDOffset = 79, kBookIDSize = 33;
  static constexpr std::size_t kBookNameOffset = 112, kBookNameSize = 257;
  static constexpr std::size_t kThumbnailOffset = 458, kThumbnailSize = kHeaderSize - 458;
  // Entries looked at for the thumbnail, and its largest inflated size.
  static constexpr int kMaxEntries = 4;
  static constexpr std::int64_t kMaxThumbnailSize = std::int64_t{16} << 20;

  Extractor() { init(); }

  // Forgets the package and everything read from it.
  void init();
  // The whole package to inspect; shared with the caller.
  void setInOPZData(std::shared_ptr<const std::string> data);
  // The package in the file at path, read in bounded pieces: only the parts
  // inspected are loaded, and a file cut short meanwhile makes the reads fail
  // rather than the program. False when it cannot be opened or is no regular file.
  bool setInOPZFile(const std::string& path);

  // Reads the header and, for a package above version 2999, extracts the
  // thumbnail; true when a thumbnail file was written. The header facts stay
  // available when the header was valid, whatever the result.
  bool getThumbnail();

  const std::string& bookID() const { return m_BookID; }
  // The package document's name.
  const std::string& m_BookName() const { return m_OPFName; }
  const std::optional<std::string>& thumbnailPath() const { return m_thumbnailPath; }

  // The three steps of getThumbnail.
  bool checkTheValidity();
  bool lookForMagicNumber();
  bool extractThumbnail();

  // Integers of the package: least significant byte first, as the viewer reads them.
  static std::int32_t char2int(const char* p) { return ::char2int(p); }
  static std::int16_t char2short(const char* p) { return ::char2short(p); }

 private:
  // The package: a reader over the string kept in m_InOPZData, or over the file.
  std::shared_ptr<const std::string> m_InOPZData;
  std::shared_ptr<COpzFork> m_package;
  std::string m_BookID;
  std::string m_OPFName;  // the package document's name
  std::string m_Thumbnail;
  bool m_NewAlgorithm = false;
  std::int64_t m_ThisExeSize = 0;  // four bytes into the trailer (its end − 20)
  std::int64_t m_TotalSectionLen = 0;
  std::optional<std::string> m_thumbnailPath;
};
