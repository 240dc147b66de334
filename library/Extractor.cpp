#include "library/Extractor.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "library/CustomZLib.h"
#include "library/LibraryPrefs.h"
#include "library/LibraryValue.h"
#include "platform/ArchiveNames.h"
#include "platform/Encoding.h"
#include "platform/FileWrite.h"

namespace {

constexpr std::int64_t kMaxNameLength = 4096;

// A header text: the field's bytes up to its first NUL, as UTF-8; false when
// the field holds no NUL.
bool FieldText(const char* header, std::size_t offset, std::size_t size, std::string& out) {
  const char* begin = header + offset;
  const void* nul = std::memchr(begin, 0, size);
  if (!nul) return false;
  out = lt::text::EncodeUtf8(
      lt::text::DecodeSystem(std::string_view(begin, static_cast<const char*>(nul) - begin)));
  return true;
}

// A name inside a folder: not absolute, no ".." component, no control characters.
bool IsRelativeInside(std::string_view name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' ||
      lt::archive::HasControl(lt::text::DecodeUtf8(name)))
    return false;
  if (lt::archive::HasParentStep(name)) return false;
  return true;
}

// A book id names one folder: one component, not "." or "..", no control characters.
bool IsFolderName(std::string_view id) {
  return lt::archive::IsFolderName(lt::text::DecodeUtf8(id));
}

bool MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  struct stat st;
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes bytes as a new file at path: written under a temporary name, then
// renamed to path once whole. An older file there is removed first, so that
// the rename replaces nothing (which would make the file system flush the
// new file at once).
bool WriteNewFile(const std::string& path, const char* data, std::size_t size) {
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = lt::io::WriteAll(fd, data, size);
  ok = ::fchmod(fd, 0644) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && (::unlink(path.c_str()) == 0 || errno == ENOENT) &&
      ::rename(temp.c_str(), path.c_str()) == 0)
    return true;
  ::unlink(temp.c_str());
  return false;
}

}  // namespace

void Extractor::init() {
  m_InOPZData.reset();
  m_package.reset();
  m_BookID.clear();
  m_OPFName.clear();
  m_Thumbnail.clear();
  m_NewAlgorithm = false;
  m_ThisExeSize = 0;
  m_TotalSectionLen = 0;
  m_thumbnailPath.reset();
}

void Extractor::setInOPZData(std::shared_ptr<const std::string> data) {
  m_package.reset();
  m_InOPZData = std::move(data);
  if (!m_InOPZData) return;
  m_package = std::make_shared<COpzFork>();
  m_package->OpenMemory(m_InOPZData->data(), static_cast<std::int64_t>(m_InOPZData->size()));
}

bool Extractor::setInOPZFile(const std::string& path) {
  m_InOPZData.reset();
  m_package.reset();
  auto file = std::make_shared<COpzFork>();
  if (!file->Open(path) || file->GetLength() <= 0) return false;
  m_package = std::move(file);
  return true;
}

bool Extractor::getThumbnail() {
  m_thumbnailPath.reset();
  m_OPFName.clear();
  if (!checkTheValidity()) return false;
  if (!m_NewAlgorithm) return false;
  if (!lookForMagicNumber()) return false;
  return extractThumbnail();
}

bool Extractor::checkTheValidity() {
  char header[kHeaderSize];
  if (!m_package || !m_package->ReadAt(0, header, kHeaderSize)) return false;

  // The signature is compared exactly, as the viewer does; in another case
  // the viewer reads the package as an old-format archive.
  std::string signature, id, name, thumbnail;
  if (!FieldText(header, kSignatureOffset, kSignatureSize, signature) ||
      signature != "Quillmark OPZ")
    return false;
  if (!FieldText(header, kBookIDOffset, kBookIDSize, id) ||
      !FieldText(header, kBookNameOffset, kBookNameSize, name) ||
      !FieldText(header, kThumbnailOffset, kThumbnailSize, thumbnail))
    return false;
  // The id names a folder below the temporary-files folder and the package
  // document a file inside it, as the viewer requires of both.
  if (!IsFolderName(id)) return false;
  if (!name.empty() && !IsRelativeInside(name)) return false;

  m_NewAlgorithm = char2int(header + kVersionOffset) > 2999;
  m_OPFName = name;
  m_BookID = id;
  m_Thumbnail = thumbnail;
  return true;
}

bool Extractor::lookForMagicNumber() {
  if (!m_package) return false;
  const std::int64_t length = m_package->GetLength();
  const std::int64_t end = ExtractBook::FindMagicRunEnd(*m_package, length, 1 << 16,
                                                        length - ExtractBook::kMagicSearchBytes);
  if (end < 0) return false;
  m_ThisExeSize = end - 20;
  return true;
}

bool Extractor::extractThumbnail() {
  if (!m_package || m_Thumbnail.empty()) return false;
  COpzFork& fork = *m_package;

  // The table: its size T right before the unused word and the trailer, the
  // entry count T bytes before that, the entries after the count.
  const std::int64_t tableEnd = m_ThisExeSize + 20 - 32;
  std::int32_t tableSize = 0, count = 0;
  fork.SetLimit(fork.GetLength());
  fork.SetPosition(tableEnd);
  if (tableEnd < 0 || !fork.ReadInt32(tableSize)) return false;
  m_TotalSectionLen = tableSize;
  if (tableSize < 4 || tableEnd - tableSize < 0) return false;
  fork.SetLimit(tableEnd);
  fork.SetPosition(tableEnd - tableSize);
  if (!fork.ReadInt32(count) || count <= 0) return false;

  for (int i = 0; i < std::min<std::int32_t>(count, kMaxEntries); ++i) {
    std::int32_t nameLength = 0, size = 0;
    if (!fork.ReadInt32(nameLength) || nameLength < 0 || nameLength > kMaxNameLength) return false;
    std::string rawName(static_cast<std::size_t>(nameLength), '\0');
    if (!fork.Read(rawName.data(), nameLength) || !fork.ReadInt32(size) || size < 0) return false;
    if (size == 0) continue;  // a folder: no data

    // The first entry with data must be the thumbnail.
    if (rawName.find('\0') != std::string::npos) return false;
    std::string name = lt::text::EncodeUtf8(lt::text::DecodeSystem(rawName));
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string leaf = name.substr(name.rfind('/') + 1);
    if (!lt::library::TextMatches(leaf, m_Thumbnail, true)) return false;
    if (size > kMaxThumbnailSize || !IsRelativeInside(name)) return false;

    std::unique_ptr<char[]> image(new char[static_cast<std::size_t>(size)]);
    CustomZLib zlib;
    zlib.prepareDecompress(fork, fork.GetPosition(), tableEnd);
    if (zlib.read(image.get(), size) < 0) return false;

    std::string base = lt::library::TempFilesPath();
    if (base.empty()) return false;
    std::string path = base + "OPZ/" + m_BookID + "/Thumbnail";
    const std::vector<std::string> parts = lt::archive::PathSteps(name);
    if (parts.empty()) return false;
    // Every folder along the destination, prefix by prefix.
    for (std::size_t at = 1; at <= path.size(); ++at)
      if ((at == path.size() || path[at] == '/') && !MakeFolder(path.substr(0, at))) return false;
    for (std::size_t p = 0; p + 1 < parts.size(); ++p) {
      path += "/" + parts[p];
      if (!MakeFolder(path)) return false;
    }
    path += "/" + parts.back();
    if (!WriteNewFile(path, image.get(), static_cast<std::size_t>(size))) {
      g_debug("cannot write the thumbnail %s: %s", path.c_str(), std::strerror(errno));
      return false;
    }
    if (::access(path.c_str(), R_OK) != 0) return false;
    m_thumbnailPath = path;
    return true;
  }
  return false;
}
