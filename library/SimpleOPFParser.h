// Finds the cover thumbnail's path in the text of an OPF package document,
// local or downloaded, without parsing the XML: the first double-quoted value
// after "<thumbnail image"; and the document's title, its first <title> (or
// <dc:title>) element's text. Both are looked for past the document type
// declaration; a document whose declaration declares entities, which the
// viewer refuses, gives neither.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/BookLimits.h"

class SimpleOPFParser {
 public:
  // A range of bytes of a text.
  struct Range {
    std::size_t location = 0;
    std::size_t length = 0;
  };

  // Documents larger than this are not read: the limit the viewer keeps too.
  static constexpr std::size_t kMaxDocumentSize =
      static_cast<std::size_t>(lt::limits::kMaxPackageDocumentBytes);

  // The thumbnail image path of the document at path (an address to download
  // when source is true, else a local file); "" when it cannot be read, is not
  // UTF-8, or names no thumbnail.
  static std::string GetCoverThumbnail(const std::string& path, bool source);
  // The thumbnail image path in a document's text; "" as above.
  static std::string GetCoverThumbnailFromText(std::string_view text);
  // Longest title kept, in bytes (cut at a character's end).
  static constexpr std::size_t kMaxTitle = 1024;
  // The title of the local document at path; "" as for the thumbnail, or
  // when it has no title element or the element is empty.
  static std::string GetTitle(const std::string& path);
  // The text of the first "title" element (any namespace prefix) in a
  // document's text: entities and character references decoded, white
  // space runs made one space, trimmed, at most kMaxTitle bytes.
  static std::string GetTitleFromText(std::string_view text);
  // The range of the first double-quoted value after key (found ignoring
  // case) within range of text; nothing when any part is missing.
  static std::optional<Range> GetRangeOfValueFromString(std::string_view text, std::string_view key,
                                                        Range range);
};
