/*
 * Serialises a book description into archive bytes, with optional overrides that replace correct
 * field values by chosen ones. Build and WriteFile share a single routine, Emit, and differ only
 * in the sink that receives the bytes, so memory and file output are identical. Emit tracks its
 * position as it goes, which gives both the layout report and the table size. The compression
 * helpers stand alone and throw when zlib fails.
 */
#include "tests/support/OpzWriter.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace lt::test {
namespace {

// Writes the low byte first on any host: 3000 (0x0BB8) becomes B8 0B 00 00.
void PutInt32(std::string& out, std::int32_t v) {
  std::uint32_t u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// At most size - 1 bytes are copied into a zero-filled header, so the field always ends in a NUL.
// A 40-character book folder is cut to 32.
void PutText(std::string& header, std::size_t offset, std::size_t size, const std::string& text) {
  std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(header.data() + offset, text.data(), n);
}

using Sink = std::function<void(const std::string&)>;

void Emit(const OpzWriter& w, const Sink& sink, OpzLayout* layout) {
  OpzLayout lay;
  std::size_t pos = 0;
  auto put = [&](const std::string& bytes) {
    sink(bytes);
    pos += bytes.size();
  };

  // Without a signature the header keeps its full length but stays all zeros.
  std::string header(OpzWriter::kFullHeaderSize, '\0');
  if (w.signature) {
    PutText(header, OpzWriter::kSignatureOffset, OpzWriter::kSignatureSize, w.signatureText);
    std::string v;
    PutInt32(v, w.version);
    std::memcpy(header.data() + OpzWriter::kVersionOffset, v.data(), 4);
    PutText(header, OpzWriter::kBookFolderOffset, OpzWriter::kBookFolderSize, w.bookFolder);
    PutText(header, OpzWriter::kPackageOffset, OpzWriter::kPackageSize, w.packageName);
    PutText(header, OpzWriter::kThumbnailOffset, OpzWriter::kThumbnailSize, w.thumbnailName);
  }
  put(header);
  put(w.gapAfterHeader);

  lay.countPos = pos;
  std::string scratch;
  std::int64_t count = 0;
  // Copies count as separate entries: one plain entry and one with 3 copies give 4.
  for (const OpzEntry& e : w.entries) count += e.copies;
  PutInt32(scratch, w.entryCountField.value_or(static_cast<std::int32_t>(count)));
  put(scratch);

  const bool compressed = w.Compressed();
  for (const OpzEntry& e : w.entries) {
    OpzLayout::Entry le;
    le.start = pos;
    // The size field holds the uncompressed length even when a zlib stream follows. An empty file
    // gets no data bytes at all, not an empty stream.
    std::int32_t size = e.sizeField.value_or(static_cast<std::int32_t>(e.data.size()));
    std::int32_t nameLen = e.nameLengthField.value_or(static_cast<std::int32_t>(e.name.size()));
    std::string data;
    if (e.rawData)
      data = *e.rawData;
    else if (!e.data.empty())
      data = compressed ? OpzWriter::Deflate(e.data, w.compressionLevel) : e.data;

    for (std::int32_t copy = 0; copy < e.copies; ++copy) {
      // An entry "a" with 3 copies is written as a0, a1 and a2. The name length is worked out
      // again for each copy, since the number gains digits at 10, unless an override fixes it. The
      // data was prepared once outside the loop and is reused.
      std::string name = e.copies == 1 ? e.name : e.name + std::to_string(copy);
      if (e.copies != 1 && !e.nameLengthField) nameLen = static_cast<std::int32_t>(name.size());
      scratch.clear();
      if (compressed) {
        PutInt32(scratch, nameLen);
        scratch += name;
        PutInt32(scratch, size);
      } else {
        PutInt32(scratch, size);
        PutInt32(scratch, nameLen);
        scratch += name;
      }
      put(scratch);
      le.dataStart = pos;
      le.dataSize = data.size();
      put(data);
    }
    lay.entries.push_back(le);
  }

  // The table size includes the 4-byte count field but not the gap before it, so an archive
  // without entries records 4.
  std::size_t tableSize = pos - lay.countPos;
  lay.tableSizePos = pos;
  scratch.clear();
  PutInt32(scratch, w.tableSizeField.value_or(static_cast<std::int32_t>(tableSize)));
  PutInt32(scratch, 0);  // unused word
  for (int i = 0; i < w.magicCount; ++i)
    PutInt32(scratch, static_cast<std::int32_t>(OpzWriter::kMagic));
  put(scratch);
  lay.trailerEnd = pos;
  put(w.appendAfterTrailer);
  lay.fileSize = pos;
  if (layout) *layout = std::move(lay);
}

}  // namespace

OpzWriter& OpzWriter::Add(std::string name, std::string data) {
  OpzEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  entries.push_back(std::move(e));
  return *this;
}

std::string OpzWriter::Build(OpzLayout* layout) const {
  std::string out;
  Emit(
      *this, [&](const std::string& b) { out += b; }, layout);
  return out;
}

void OpzWriter::WriteFile(const std::string& path, OpzLayout* layout) const {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot create " + path);
  Emit(
      *this,
      [&](const std::string& b) { f.write(b.data(), static_cast<std::streamsize>(b.size())); },
      layout);
  // Buffered bytes may fail to reach the disk only at close, so the stream is checked after it.
  f.close();
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string OpzWriter::Deflate(const std::string& data, int level) {
  // The bound is the worst case for this length; compress2 replaces it with the real length, to
  // which the string is then cut.
  uLongf bound = compressBound(static_cast<uLong>(data.size()));
  std::string out(bound, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &bound,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                level) != Z_OK)
    throw std::runtime_error("compress2 failed");
  out.resize(bound);
  return out;
}

std::string OpzWriter::DeflateZeros(std::int64_t count) {
  // A block of zeros compressed after a full flush refers to nothing before
  // it, so its bytes can stand for the same block anywhere in the stream.
  constexpr std::size_t kBlock = 1 << 20;
  z_stream s{};
  // Negative window bits select raw deflate, without zlib's header and checksum, because both are
  // added by hand around the repeated block.
  if (deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  auto run = [&](std::size_t zeros, int flush) {
    std::string in(zeros, '\0'), out(deflateBound(&s, zeros) + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&s, flush);
    if (rc != Z_OK && rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out.resize(out.size() - s.avail_out);
    return out;
  };
  // The block has to be produced first, as Z_FINISH ends the stream. For 3 MiB + 5 zeros it is
  // appended three times and the tail holds 5. An exact multiple still needs the tail, which then
  // carries just the end of the stream.
  std::string block = run(kBlock, Z_FULL_FLUSH);
  std::string tail = run(static_cast<std::size_t>(count % kBlock), Z_FINISH);
  deflateEnd(&s);
  std::string out = "\x78\xda";
  for (std::int64_t i = 0; i < count / static_cast<std::int64_t>(kBlock); ++i) out += block;
  out += tail;
  // Adler-32 of zeros: the first sum stays 1, the second counts them.
  std::uint32_t adler = (static_cast<std::uint32_t>(count % 65521) << 16) | 1u;
  // zlib stores the checksum high byte first, unlike the archive's own integers. For 65522 zeros
  // the value is 0x00010001.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(adler >> shift));
  return out;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot open " + path);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing first brings out late write errors; a file that could not be opened also ends in this
  // throw.
  f.close();
  if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace lt::test
