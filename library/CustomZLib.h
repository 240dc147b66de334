// Inflates one zlib-compressed entry of a book package, through
// the viewer's archive reader, so that both programs read entries alike.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "viewer/package/ExtractBook.h"

class CustomZLib {
 public:
  static constexpr std::size_t kBufferSize = CDecompressionStream::kInputSize;

  CustomZLib() = default;
  CustomZLib(const CustomZLib&) = delete;
  CustomZLib& operator=(const CustomZLib&) = delete;

  // Prepares to inflate the zlib stream (with its header) that starts at
  // position in package; the stream may not reach past limit (-1: the end).
  // The bytes must outlive the reads.
  void prepareDecompress(std::string_view package, std::int64_t position, std::int64_t limit = -1);
  // The same over a package reader the caller keeps open; its limit and
  // position are set here and move as the stream is read.
  void prepareDecompress(COpzFork& package, std::int64_t position, std::int64_t limit = -1);
  // Inflates exactly length bytes into buffer; the stream must end there.
  // Returns the compressed bytes consumed, -1 when the stream is damaged,
  // ends early, gives more, or reaches past the limit.
  std::int64_t read(char* buffer, std::int64_t length);

 private:
  void start(COpzFork& package, std::int64_t position, std::int64_t limit);

  COpzFork m_Strm;  // the reader over bytes held in memory
  std::unique_ptr<CDecompressionStream> m_ZRec;
  COpzFork* m_ZRecFork = nullptr;  // the reader m_ZRec reads from
};
