#include "viewer/package/ExtractBook.h"

#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/ArchiveNames.h"
#include "platform/BookLimits.h"
#include "platform/Encoding.h"
#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/FolderLock.h"
#include "platform/PathBytes.h"
#include "platform/events/EventQueue.h"
#include "platform/events/ModalLoop.h"
#include "platform/threads/Thread.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/MD5.h"
#include "viewer/core/OpzWorkDir.h"
#include "viewer/core/Paths.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/events/HeldWindowCloses.h"
#include "viewer/package/OpzProgressDialog.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyChunk = 1 << 20;
// The bytes at the start of an archive its identity digests.
constexpr std::int64_t kIdentityHeadBytes = 1 << 16;
constexpr std::int64_t kMaxNameLength = 4096;

// Closes a descriptor when it goes out of scope.
class FdGuard {
 public:
  explicit FdGuard(int fd = -1) : m_fd(fd) {}
  ~FdGuard() { Reset(); }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int Get() const { return m_fd; }
  void Release() { m_fd = -1; }
  void Reset(int fd = -1) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd;
};

using lt::io::WriteAll;

// A header text: the bytes of a field up to its NUL; false when the field
// holds no NUL.
bool FieldText(const char* header, std::size_t offset, std::size_t size, std::string& out) {
  const char* begin = header + offset;
  const void* nul = std::memchr(begin, 0, size);
  if (!nul) return false;
  out.assign(begin, static_cast<const char*>(nul));
  return true;
}

// Bytes in the system encoding as UTF-8 for the file system.
std::string SystemToUtf8(std::string_view bytes) {
  return lt::text::EncodeUtf8(lt::text::DecodeSystem(bytes));
}

bool PathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Little-endian integers

std::int32_t char2int(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(u[0]) | (static_cast<std::uint32_t>(u[1]) << 8) |
      (static_cast<std::uint32_t>(u[2]) << 16) | (static_cast<std::uint32_t>(u[3]) << 24));
}

std::int16_t char2short(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(u[0] | (u[1] << 8)));
}

// ---------------------------------------------------------------------------
// COpzFork

COpzFork::~COpzFork() { Close(); }

bool COpzFork::Open(const std::string& path) {
  Close();
  // Only a regular file, found out without waiting: a named pipe in a
  // book's place would hold the thread in open().
  int fd = lt::io::OpenRegularFile(path);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  m_length = st.st_size;
  m_limit = m_length;
  m_position = 0;
  return true;
}

void COpzFork::OpenMemory(const char* data, std::int64_t length) {
  Close();
  m_memory = data ? data : "";
  m_length = data ? std::max<std::int64_t>(length, 0) : 0;
  m_limit = m_length;
  m_position = 0;
}

void COpzFork::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_memory = nullptr;
  m_length = m_position = m_limit = 0;
  m_windowStart = m_windowEnd = 0;
}

bool COpzFork::ReadAt(std::int64_t offset, void* buffer, std::int64_t count) const {
  if (!IsOpen() || offset < 0 || count < 0 || offset > m_length - count) return false;
  if (m_memory) {
    std::memcpy(buffer, m_memory + offset, static_cast<std::size_t>(count));
    return true;
  }
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    ssize_t n = ::pread(m_fd, out, static_cast<std::size_t>(count), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += n;
    count -= n;
  }
  return true;
}

bool COpzFork::Read(void* buffer, std::int64_t count) {
  if (count < 0 || m_position < 0 || count > std::min(m_limit, m_length) - m_position) return false;
  std::int64_t start = m_position;
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    std::int64_t n = ReadSome(out, count);
    if (n <= 0) {
      m_position = start;
      return false;
    }
    out += n;
    count -= n;
  }
  return true;
}

std::int64_t COpzFork::ReadSome(void* buffer, std::int64_t count) {
  std::int64_t available = std::min(m_limit, m_length) - m_position;
  if (!IsOpen() || m_position < 0 || available < 0 || count < 0) return -1;
  count = std::min(count, available);
  if (count == 0) return 0;
  if (m_memory) {  // no window: the bytes are at hand
    std::memcpy(buffer, m_memory + m_position, static_cast<std::size_t>(count));
    m_position += count;
    return count;
  }
  if (m_position < m_windowStart || m_position >= m_windowEnd) {
    if (count >= kWindowSize) {  // large reads bypass the window
      if (!ReadAt(m_position, buffer, count)) return -1;
      m_position += count;
      return count;
    }
    if (!m_window) m_window.reset(new char[kWindowSize]);
    std::int64_t fill = std::min(kWindowSize, m_length - m_position);
    if (!ReadAt(m_position, m_window.get(), fill)) return -1;
    m_windowStart = m_position;
    m_windowEnd = m_position + fill;
  }
  count = std::min(count, m_windowEnd - m_position);
  std::memcpy(buffer, m_window.get() + (m_position - m_windowStart),
              static_cast<std::size_t>(count));
  m_position += count;
  return count;
}

bool COpzFork::ReadInt32(std::int32_t& value) {
  char raw[4];
  if (!Read(raw, 4)) return false;
  value = char2int(raw);
  return true;
}

// ---------------------------------------------------------------------------
// CCustomZLib, CDecompressionStream

CCustomZLib::CCustomZLib(COpzFork* fork) : m_fork(fork), m_start(fork->GetPosition()) {
  m_stream.zalloc = nullptr;
  m_stream.zfree = nullptr;
  m_stream.opaque = nullptr;
}

CCustomZLib::~CCustomZLib() {
  if (m_initialised) inflateEnd(&m_stream);
}

CDecompressionStream::CDecompressionStream(COpzFork* fork)
    : CCustomZLib(fork), m_input(new unsigned char[kInputSize]), m_output(new char[kOutputSize]) {
  m_stream.next_in = m_input.get();
  m_stream.avail_in = 0;
  // A failed initialisation is tried once more; Inflate then reports failure.
  m_initialised = inflateInit(&m_stream) == Z_OK || inflateInit(&m_stream) == Z_OK;
}

CDecompressionStream::~CDecompressionStream() = default;

void CDecompressionStream::Restart() {
  m_start = m_fork->GetPosition();
  m_stream.next_in = m_input.get();
  m_stream.avail_in = 0;
  if (m_used && m_initialised) m_initialised = inflateReset(&m_stream) == Z_OK;
  m_used = false;
}

std::int64_t CDecompressionStream::Inflate(std::int64_t size, const Sink& sink) {
  if (m_used) Restart();
  if (!m_initialised || size < 0) return -1;
  m_used = true;
  m_fork->SetPosition(m_start);

  char* output = m_output.get();
  std::int64_t produced = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (m_stream.avail_in == 0) {
      std::int64_t got = m_fork->ReadSome(m_input.get(), static_cast<std::int64_t>(kInputSize));
      if (got <= 0) return -1;  // the stream runs past the table, or a read failed
      m_stream.next_in = m_input.get();
      m_stream.avail_in = static_cast<uInt>(got);
    }
    m_stream.next_out = reinterpret_cast<Bytef*>(output);
    m_stream.avail_out = static_cast<uInt>(kOutputSize);
    rc = inflate(&m_stream, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) return -1;
    std::size_t count = kOutputSize - m_stream.avail_out;
    if (static_cast<std::int64_t>(count) > size - produced) return -1;  // more than size
    if (count > 0 && !sink(output, count)) return -1;
    produced += static_cast<std::int64_t>(count);
  }
  if (produced != size) return -1;  // the stream ended early
  std::int64_t consumed = static_cast<std::int64_t>(m_stream.total_in);
  m_fork->SetPosition(m_start + consumed);
  return consumed;
}

long CDecompressionStream::Read(char* destination, long size) {
  long filled = 0;
  std::int64_t consumed = Inflate(size, [&](const char* data, std::size_t count) {
    std::memcpy(destination + filled, data, count);
    filled += static_cast<long>(count);
    return true;
  });
  return static_cast<long>(consumed);
}

// ---------------------------------------------------------------------------
// VerifyFilePath

bool VerifyFilePath(CFAString path) {
  path = path.StripWhiteSpace();
  if (!path.IsEmpty() && path.At(static_cast<unsigned>(path.GetLength() - 1)) == u'/')
    path = path.Left(static_cast<unsigned>(path.GetLength() - 1));
  if (path.IsEmpty()) return false;
  std::string local = path.GetUtf8();
  if (PathExists(local)) return true;
  CFAString parent = CFileInfo(path).GetDirPath();
  if (parent.IsEmpty() || !VerifyFilePath(parent)) return false;
  if (::mkdir(local.c_str(), 0755) == 0) return true;
  struct stat st;
  return errno == EEXIST && ::stat(local.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---------------------------------------------------------------------------
// ExtractBook

namespace {

std::int64_t StatvfsFreeSpace(const std::string& folder) {
  struct statvfs sv;
  if (::statvfs(folder.c_str(), &sv) != 0) return -1;
  return static_cast<std::int64_t>(sv.f_bavail) * static_cast<std::int64_t>(sv.f_frsize);
}

bool DiskFullError(int err) { return err == ENOSPC || err == EDQUOT; }

// A book folder's last open, the unpacked cache's age, is its modification
// time: set to now.
void MarkOpened(const std::string& folder) {
  ::utimensat(AT_FDCWD, folder.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

// The longest the main loop waits for the unpacking thread in one turn: the
// progress window is brought up to date at least this often.
constexpr int kTurnMs = 40;

}  // namespace

ExtractBook::ExtractBook() = default;

ExtractBook::~ExtractBook() {
  FinishExtract();
  RemoveWorkFolder();
}

PPx::CFString ExtractBook::GetExtractedFileName() { return PPx::CFString::FromUtf8(m_packagePath); }

double ExtractBook::s_progressDelay = ExtractBook::kDefaultProgressDelay;
ExtractBook::Clock ExtractBook::s_clock = &g_get_monotonic_time;
ExtractBook::FreeSpaceProbe ExtractBook::s_freeSpace = &StatvfsFreeSpace;

void ExtractBook::SetClock(Clock clock) { s_clock = clock ? clock : &g_get_monotonic_time; }

void ExtractBook::SetFreeSpaceProbe(FreeSpaceProbe probe) {
  s_freeSpace = probe ? probe : &StatvfsFreeSpace;
}

int ExtractBook::DoExtract(PPx::CFString archivePath, PPx::CFString destination) {
  m_archivePath = lt::fs::PathBytes(archivePath);  // the name's bytes, UTF-8 or not
  // Opening a regular file never waits, and its header is a few hundred
  // bytes: it is checked here, before any folder is made.
  int rc = InitExtract();
  if (rc == 0) rc = CheckTheValidity();
  if (rc != 0) {
    FinishExtract();
    return rc;
  }
  std::string target = destination.GetUtf8();
  if (target.empty()) {
    try {
      target = GetOpzWorkDir().GetUtf8();
    } catch (const std::exception&) {
      return kFailed;
    }
  }
  m_progress = Progress();
  m_shownProgress = Progress();
  m_progressShown = false;
  std::atomic<bool> done{false};
  rc = kFailed;
  std::thread worker([&] {
    rc = Unpack(target);
    done = true;
    g_main_context_wakeup(nullptr);
  });
  if (m_dialog) WaitTurningMainLoop(done);
  // Without a window nobody is answered meanwhile: the limits bound the wait.
  worker.join();
  return rc;
}

void ExtractBook::WaitTurningMainLoop(const std::atomic<bool>& done) {
  // A quit stops the unpack as Cancel does; it goes on once this returns.
  lt::event::ModalLoop modal([this] { StopExtracting(); });
  HeldWindowCloses closes([this] { StopExtracting(); });
  while (!done) {
    lt::event::RunLoopTurn(LThread::AnyThreadReady() ? 0 : kTurnMs);
    if (LThread::AnyThreadReady()) LThread::Yield();
    ShowProgress();
  }
  ShowProgress();
  if (m_dialog->IsVisible()) m_dialog->Hide();
}

int ExtractBook::Unpack(const std::string& destination) {
  m_itemsMade = m_bytesMade = m_bytesSinceSpaceCheck = 0;
  m_diskFull = false;
  m_destination = destination;
  if (m_destination.empty()) return kFailed;
  if (m_destination.back() != '/') m_destination += '/';

  int rc = HaveNotExtracted();
  if (rc != 0) {
    FinishExtract();
    return rc;
  }
  rc = LookForMagicNumber();
  if (rc == 0) rc = ExtractFiles();
  if (rc == kExtracted) {
    // The folder names the archive it came from, so that only this archive
    // reuses it.
    std::string identity = ArchiveIdentity();
    const std::string bytes = std::to_string(m_bytesMade);
    if (m_cancel)
      rc = kCancelled;
    else if ((!identity.empty() &&
              ::lsetxattr(m_workFolder.c_str(), kSourceAttribute, identity.data(), identity.size(),
                          0) != 0 &&
              DiskFullError(errno)) ||
             (::lsetxattr(m_workFolder.c_str(), kBytesAttribute, bytes.data(), bytes.size(), 0) !=
                  0 &&
              DiskFullError(errno)))
      rc = kDiskFull;
  }
  FinishExtract();
  if (rc == kExtracted && !MoveIntoPlace()) rc = kFailed;
  if (rc == kExtracted) MarkOpened(m_destination);
  RemoveWorkFolder();
  return rc;
}

int ExtractBook::InitExtract() {
  if (!m_fork.Open(m_archivePath)) return kFailed;
  struct stat st;
  if (::stat(m_archivePath.c_str(), &st) != 0) return kFailed;
  m_archiveSize = m_fork.GetLength();
  m_mtimeSec = st.st_mtim.tv_sec;
  m_mtimeNsec = st.st_mtim.tv_nsec;
  if (!m_buffer) m_buffer.reset(new char[kCopyChunk]);
  return 0;
}

int ExtractBook::CheckTheValidity() {
  char header[kHeaderSize];
  if (!m_fork.ReadAt(0, header, kHeaderSize)) return kFailed;

  std::string signature;
  bool current = FieldText(header, 4, 36, signature) && signature == "Quillmark OPZ";
  if (!current) {
    // Old format: stored entries, a fixed package name, and a folder named
    // after the archive's file name.
    m_compressed = false;
    m_packageName = "pagefold.opf";
    PPx::CFString base = GetFileName(lt::fs::PathString(m_archivePath), false);
    m_bookFolder = CMD5().getMD5Value(base).GetUtf8();
    return 0;
  }

  m_compressed = char2int(header + 40) > 2999;
  std::string folder, package;
  if (!FieldText(header, 79, 33, folder) || !FieldText(header, 112, 257, package)) return kFailed;
  std::u16string folderText = lt::text::DecodeSystem(folder);
  if (!lt::archive::IsFolderName(folderText)) return kRefused;
  if (!package.empty() && (package[0] == '/' || package[0] == '\\')) return kRefused;
  if (lt::archive::HasParentStep(package)) return kRefused;
  m_bookFolder = lt::text::EncodeUtf8(folderText);
  // Entry names are unpacked with '/' for '\': the package name must match them.
  m_packageName = SystemToUtf8(package);
  std::replace(m_packageName.begin(), m_packageName.end(), '\\', '/');
  return 0;
}

int ExtractBook::HaveNotExtracted() {
  std::string work = m_destination;
  // Another archive may name the same folder (another book, or a new edition
  // of this one): the folder is reused only for its own archive.
  std::string folder = work + m_bookFolder;
  bool reuse = HoldsThisArchive(folder);
  if (!reuse && !m_cancel && lt::fs::IsFolderLocked(folder)) {
    // A window shows that folder's book: it is left as it is, and this
    // archive goes to a folder named after its own identity beside it.
    std::string identity = ArchiveIdentity();
    if (identity.empty()) return m_cancel ? kCancelled : kFailed;
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, identity.c_str(), -1);
    folder += "~" + std::string(digest, 12);
    g_free(digest);
    reuse = HoldsThisArchive(folder);
  }
  m_destination = folder + "/";
  m_packagePath = m_destination + m_packageName;
  if (reuse) {
    MarkOpened(folder);
    return kAlreadyExtracted;
  }
  if (m_cancel) return kCancelled;

  // The book is unpacked into a temporary sibling and renamed into place once
  // complete, so that no half-written book folder is ever seen.
  if (!VerifyFilePath(CFAString(PPx::CFString::FromUtf8(work))))
    return DiskFullError(errno) ? kDiskFull : kFailed;
  std::string pattern = work + "." + m_bookFolder + ".unpack-XXXXXX";
  if (!::mkdtemp(pattern.data())) return DiskFullError(errno) ? kDiskFull : kFailed;
  m_workFolder = pattern;
  return 0;
}

bool ExtractBook::HoldsThisArchive(const std::string& folder) {
  if (!PathExists(folder + "/") || !PathExists(folder + "/" + m_packageName)) return false;
  char recorded[256];
  ssize_t n = ::lgetxattr(folder.c_str(), kSourceAttribute, recorded, sizeof recorded);
  if (n <= 0) return false;
  std::string stamp(recorded, static_cast<std::size_t>(n));
  // Size and time first: only a match is worth reading the archive for.
  std::string quick = stamp.substr(0, stamp.rfind(' ') + 1);
  return quick == IdentityPrefix() && stamp == ArchiveIdentity();
}

std::string ExtractBook::IdentityPrefix() const {
  char text[96];
  std::snprintf(text, sizeof text, "%lld %lld.%09lld ", static_cast<long long>(m_archiveSize),
                static_cast<long long>(m_mtimeSec), static_cast<long long>(m_mtimeNsec));
  return text;
}

std::string ExtractBook::ArchiveIdentity() {
  // The header and the end of the archive, where its file table ends and
  // its trailer lies: a different or changed archive of the same size and
  // time differs there too, and a huge one is not read through.
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  const std::int64_t head = std::min(kIdentityHeadBytes, m_archiveSize);
  const std::int64_t tailStart = std::max(head, m_archiveSize - kMagicSearchBytes);
  bool ok = true;
  for (auto [at, end] : {std::pair{std::int64_t{0}, head}, std::pair{tailStart, m_archiveSize}}) {
    while (at < end && ok && !m_cancel) {
      std::int64_t piece = std::min<std::int64_t>(kCopyChunk, end - at);
      ok = m_fork.ReadAt(at, m_buffer.get(), piece);
      if (ok)
        g_checksum_update(sum, reinterpret_cast<const guchar*>(m_buffer.get()),
                          static_cast<gssize>(piece));
      at += piece;
    }
  }
  std::string identity = ok && !m_cancel ? IdentityPrefix() + g_checksum_get_string(sum) : "";
  g_checksum_free(sum);
  return identity;
}

std::int64_t ExtractBook::FindMagicRunEnd(const COpzFork& fork, std::int64_t size,
                                          std::size_t blockSize, std::int64_t from) {
  unsigned char pattern[24];
  for (int i = 0; i < 6; ++i)
    for (int b = 0; b < 4; ++b) pattern[4 * i + b] = static_cast<unsigned char>(kMagic >> (8 * b));

  blockSize = std::max<std::size_t>(blockSize, 48);
  std::vector<unsigned char> block(blockSize);
  // Candidates are the positions p whose preceding 24 bytes form the run,
  // tried from the end backwards, one block of bytes [lo, hi) at a time.
  from = std::clamp<std::int64_t>(from, 0, std::max<std::int64_t>(size, 0));
  std::int64_t hi = size;
  while (hi - from >= 24) {
    std::int64_t lo = std::max<std::int64_t>(from, hi - static_cast<std::int64_t>(blockSize));
    if (!fork.ReadAt(lo, block.data(), hi - lo)) return -1;
    for (std::int64_t p = hi; p >= lo + 24; --p) {
      const unsigned char* run = block.data() + (p - 24 - lo);
      if (run[0] == pattern[0] && std::memcmp(run, pattern, 24) == 0) return p;
    }
    if (lo == from) break;
    hi = lo + 23;
  }
  return -1;
}

int ExtractBook::LookForMagicNumber() {
  const std::int64_t length = m_fork.GetLength();
  const std::int64_t end = FindMagicRunEnd(m_fork, length, 1 << 16, length - kMagicSearchBytes);
  if (end < 0) return 1;
  m_trailer = end - 20;
  return 0;
}

int ExtractBook::ExtractFiles() {
  const std::int64_t end = m_trailer + 20;  // E
  std::int32_t tableSize = 0;
  std::int32_t count = 0;
  m_fork.SetLimit(m_fork.GetLength());
  m_fork.SetPosition(end - 32);
  if (end - 32 < 0 || !m_fork.ReadInt32(tableSize)) return kFailed;
  m_tableSize = tableSize;
  // The entries lie between N and T; nothing may be read outside them.
  if (tableSize < 4 || end - 32 - tableSize < 0) return kFailed;
  const std::int64_t regionEnd = end - 32;
  m_fork.SetLimit(regionEnd);
  m_tableStart = end - 32 - tableSize;
  m_fork.SetPosition(m_tableStart);
  if (!m_fork.ReadInt32(count) || count <= 0) return kFailed;
  // A table of more entries than a book may have is refused before any is made.
  if (count > lt::limits::kMaxUnpackEntries) return kTooLarge;
  m_maxBytes = lt::limits::MaxUnpackBytes(m_archiveSize);
  // What the table says of the files, folders and bytes is counted before
  // anything is written.
  if (int rc = CheckTable(count); rc != 0) return rc;
  // The book is likely to take at least as much room as its archive.
  if (int rc = CheckFreeSpace(m_archiveSize); rc != 0) return rc;

  FdGuard book(::open(m_workFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (book.Get() < 0) return kFailed;

  m_writingSince = s_clock();
  NoteProgress(0, std::string());
  int rc = 0;
  for (std::int32_t i = 0; i < count && !m_cancel && rc == 0; ++i) rc = ExtractEntry(book.Get());
  if (m_cancel) return kCancelled;
  if (rc != 0) return m_diskFull ? kDiskFull : rc;
  return kExtracted;
}

int ExtractBook::ExtractEntry(int bookFd) {
  std::int32_t size = 0, nameLength = 0;
  if (!m_compressed && !m_fork.ReadInt32(size)) return kFailed;
  if (!m_fork.ReadInt32(nameLength)) return kFailed;
  if (nameLength < 0 || nameLength > kMaxNameLength) return kFailed;
  std::string rawName(static_cast<std::size_t>(nameLength), '\0');
  if (!m_fork.Read(rawName.data(), nameLength)) return kFailed;
  if (m_compressed && !m_fork.ReadInt32(size)) return kFailed;
  if (size < 0) return kFailed;
  if (rawName.find('\0') != std::string::npos) return kFailed;

  std::string name = SystemToUtf8(rawName);
  std::replace(name.begin(), name.end(), '\\', '/');
  if (lt::archive::HasParentStep(name)) return kFailed;

  int rc = WriteEntry(bookFd, name, size);
  if (rc != 0) return rc;
  NoteProgress(m_fork.GetPosition() - m_tableStart, name);
  return 0;
}

int ExtractBook::CheckTable(std::int32_t count) {
  const std::int64_t entries = m_fork.GetPosition();
  // The folders made, by a hash of their paths: a table of long names is
  // not held in memory (a clash only counts a folder too few here; the
  // unpack still counts each).
  std::unordered_set<std::uint64_t> folders;
  std::int64_t files = 0, bytes = 0;
  int rc = 0;
  for (std::int32_t i = 0; i < count && rc == 0 && !m_cancel; ++i) {
    std::int32_t size = 0, nameLength = 0;
    if (!m_compressed && !m_fork.ReadInt32(size)) return kFailed;
    if (!m_fork.ReadInt32(nameLength) || nameLength < 0 || nameLength > kMaxNameLength)
      return kFailed;
    std::string rawName(static_cast<std::size_t>(nameLength), '\0');
    if (!m_fork.Read(rawName.data(), nameLength)) return kFailed;
    if (m_compressed && !m_fork.ReadInt32(size)) return kFailed;
    if (size < 0 || rawName.find('\0') != std::string::npos) return kFailed;
    std::string name = SystemToUtf8(rawName);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (lt::archive::HasParentStep(name)) return kFailed;
    const std::vector<std::string> parts = lt::archive::PathSteps(name);
    if (parts.empty() && size > 0) return kFailed;  // the name is the book folder itself
    // The folders on the way, and the entry itself when it is empty (a
    // folder), as WriteEntry makes them.
    const std::size_t steps = size == 0 ? parts.size() : parts.size() - 1;
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (std::size_t k = 0; k < steps; ++k) {
      for (unsigned char c : parts[k] + "/") hash = (hash ^ c) * 1099511628211ull;
      folders.insert(hash);
    }
    if (size > 0) {
      ++files;
      bytes += size;
    }
    const auto made = static_cast<std::int64_t>(folders.size());
    if (files + made > lt::limits::kMaxUnpackEntries ||
        bytes + made * lt::limits::kUnpackFolderBytes > m_maxBytes)
      rc = kTooLarge;
    if (size == 0) continue;
    // A compressed entry's length is known only by inflating it: the table
    // is read no further.
    if (m_compressed) break;
    if (size > m_fork.GetLimit() - m_fork.GetPosition()) return kFailed;
    m_fork.SetPosition(m_fork.GetPosition() + size);
  }
  m_fork.SetPosition(entries);
  return rc;
}

int ExtractBook::Spend(std::int64_t items, std::int64_t bytes) {
  m_itemsMade += items;
  m_bytesMade += bytes;
  return m_itemsMade > lt::limits::kMaxUnpackEntries || m_bytesMade > m_maxBytes ? kTooLarge : 0;
}

int ExtractBook::CheckFreeSpace(std::int64_t need) {
  std::int64_t free = s_freeSpace(m_workFolder);
  if (free >= 0 && free < need + lt::limits::kUnpackFreeSpaceReserve) {
    m_diskFull = true;
    return kDiskFull;
  }
  return 0;
}

// A folder made below the book folder, counted against the limits: 0, or
// an error of DoExtract.
int ExtractBook::MakeFolder(int dirFd, const char* name) {
  if (::mkdirat(dirFd, name, 0755) == 0) return Spend(1, lt::limits::kUnpackFolderBytes);
  if (errno == EEXIST) return 0;
  if (DiskFullError(errno)) m_diskFull = true;
  return m_diskFull ? kDiskFull : kFailed;
}

int ExtractBook::WriteEntry(int bookFd, const std::string& relative, std::int64_t size) {
  const std::vector<std::string> parts = lt::archive::PathSteps(relative);

  // Walk the folders below the book folder without following links.
  FdGuard dir(::dup(bookFd));
  if (dir.Get() < 0) return kFailed;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (int rc = MakeFolder(dir.Get(), parts[i].c_str()); rc != 0) return rc;
    int next =
        ::openat(dir.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return kFailed;
    dir.Reset(next);
  }
  if (parts.empty()) return size == 0 ? 0 : kFailed;  // the name is the book folder itself
  const char* leaf = parts.back().c_str();

  // An empty entry leaves a folder at its path and no file.
  if (size == 0) return MakeFolder(dir.Get(), leaf);

  // The declared size counts before a byte is written: an entry that claims
  // more than the archive may unpack to is refused at once.
  if (int rc = Spend(1, size); rc != 0) return rc;
  if (int rc = CheckFreeSpace(size); rc != 0) return rc;

  struct stat st;
  if (::fstatat(dir.Get(), leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) {
      if (::unlinkat(dir.Get(), leaf, AT_REMOVEDIR) != 0) return kFailed;
    } else if (!S_ISREG(st.st_mode)) {
      if (::unlinkat(dir.Get(), leaf, 0) != 0) return kFailed;
    }
  }
  FdGuard file(
      ::openat(dir.Get(), leaf, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (file.Get() < 0) {
    if (DiskFullError(errno)) m_diskFull = true;
    return kFailed;
  }

  // Writes one piece; false stops the entry (cancelled, disk full, or a
  // write error). Progress is noted every piece, so that a large entry
  // shows it moving.
  auto put = [&](const char* data, std::size_t count) {
    if (m_cancel) return false;
    if (!WriteAll(file.Get(), data, count)) {
      if (DiskFullError(errno)) m_diskFull = true;
      return false;
    }
    m_bytesSinceSpaceCheck += static_cast<std::int64_t>(count);
    if (m_bytesSinceSpaceCheck >= lt::limits::kUnpackSpaceCheckBytes) {
      m_bytesSinceSpaceCheck = 0;
      if (CheckFreeSpace(0) != 0) return false;
    }
    NoteProgress(m_fork.GetPosition() - m_tableStart, relative);
    return true;
  };
  if (m_compressed) {
    if (!m_inflater)
      m_inflater = std::make_unique<CDecompressionStream>(&m_fork);
    else
      m_inflater->Restart();
    if (m_inflater->Inflate(size, put) < 0) return kFailed;
  } else {
    std::int64_t left = size;
    while (left > 0) {
      std::int64_t piece = std::min<std::int64_t>(left, kCopyChunk);
      if (!m_fork.Read(m_buffer.get(), piece)) return kFailed;
      if (!put(m_buffer.get(), static_cast<std::size_t>(piece))) return kFailed;
      left -= piece;
    }
  }
  int fd = file.Get();
  file.Release();
  if (::close(fd) == 0) return 0;
  if (DiskFullError(errno)) m_diskFull = true;
  return kFailed;
}

void ExtractBook::FinishExtract() { m_fork.Close(); }

bool ExtractBook::MoveIntoPlace() {
  std::string target = m_destination.substr(0, m_destination.size() - 1);
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0) {
    if (::rename(m_workFolder.c_str(), target.c_str()) != 0) return false;
    m_workFolder.clear();
    return true;
  }
  // An incomplete copy is in the way: swap the two, then drop the old one,
  // which now lies under the temporary name.
  if (::renameat2(AT_FDCWD, m_workFolder.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
    return true;
  std::string aside = m_workFolder + ".old";
  if (::rename(target.c_str(), aside.c_str()) != 0) return false;
  if (::rename(m_workFolder.c_str(), target.c_str()) != 0) {
    ::rename(aside.c_str(), target.c_str());
    return false;
  }
  m_workFolder = aside;
  return true;
}

std::vector<std::string> ExtractBook::StaleWorkFolders(const std::string& workFolder) {
  std::error_code ec;
  std::vector<std::string> stale;
  for (fs::directory_iterator it(workFolder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() < 2 || name[0] != '.') continue;
    std::size_t mark = name.rfind(".unpack-");
    if (mark == std::string::npos || mark == 0) continue;
    std::string tail = name.substr(mark + 8);
    if (tail.size() > 4 && tail.compare(tail.size() - 4, 4, ".old") == 0)
      tail.resize(tail.size() - 4);
    if (tail.size() != 6) continue;  // the six characters mkdtemp put there
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    stale.push_back(it->path().string());
  }
  return stale;
}

namespace {

// The bytes of a book folder without its count (unpacked by an older
// viewer, or on a file system without attributes), as the unpack limits
// count them; more than the cache holds once it passes that or the
// entries an archive may make.
std::int64_t MeasureFolder(const std::string& folder) {
  std::int64_t bytes = 0, entries = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    bytes += S_ISDIR(st.st_mode) ? lt::limits::kUnpackFolderBytes : st.st_size;
    if (bytes > lt::limits::kUnpackedCacheBytes || ++entries > lt::limits::kMaxUnpackEntries)
      return lt::limits::kUnpackedCacheBytes + 1;
  }
  return bytes;
}

}  // namespace

std::vector<std::string> ExtractBook::EvictUnpacked(const std::string& workFolder,
                                                    std::int64_t now) {
  struct Book {
    std::string path;
    std::string name;
    std::int64_t opened = 0;
    std::int64_t bytes = 0;
  };
  std::vector<Book> books;
  std::error_code ec;
  for (fs::directory_iterator it(workFolder, ec), end; !ec && it != end; it.increment(ec)) {
    Book book{it->path().string(), it->path().filename().string()};
    if (book.name.empty() || book.name[0] == '.') continue;  // hidden: not a book folder
    struct stat st;
    if (::lstat(book.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (lt::fs::IsFolderLocked(book.path)) continue;
    book.opened = st.st_mtim.tv_sec;
    char text[32];
    const ssize_t n = ::lgetxattr(book.path.c_str(), kBytesAttribute, text, sizeof text - 1);
    book.bytes = -1;
    if (n > 0) {
      text[n] = 0;
      char* endText = nullptr;
      const long long value = std::strtoll(text, &endText, 10);
      if (endText == text + n && value >= 0) book.bytes = value;
    }
    if (book.bytes < 0) book.bytes = MeasureFolder(book.path);
    books.push_back(std::move(book));
  }
  // Oldest first; the newest are kept.
  std::sort(books.begin(), books.end(),
            [](const Book& a, const Book& b) { return a.opened < b.opened; });
  std::int64_t total = 0;
  for (const Book& book : books) total += book.bytes;
  std::vector<std::string> evicted;
  for (const Book& book : books) {
    const bool old = now - book.opened > lt::limits::kUnpackedCacheMaxAgeSeconds;
    if (!old && total <= lt::limits::kUnpackedCacheBytes) continue;
    // Renamed over an empty folder of the name an unpack's leftover has.
    std::string aside = workFolder;
    if (!aside.empty() && aside.back() != '/') aside += '/';
    aside += "." + book.name + ".unpack-XXXXXX";
    if (!::mkdtemp(aside.data())) continue;
    if (::rename(book.path.c_str(), aside.c_str()) != 0) {
      ::rmdir(aside.c_str());
      continue;
    }
    total -= book.bytes;
    evicted.push_back(aside);
  }
  return evicted;
}

void ExtractBook::RemoveWorkFolder() {
  if (m_workFolder.empty()) return;
  std::error_code ec;
  fs::remove_all(m_workFolder, ec);
  m_workFolder.clear();
}

void ExtractBook::NoteProgress(std::int64_t tableBytesDone, const std::string& entryName) {
  if (!m_dialog || m_tableSize <= 0) return;
  int percent = static_cast<int>(std::min<std::uint64_t>(
      static_cast<std::uint64_t>(std::max<std::int64_t>(tableBytesDone, 0)) * 100 /
              static_cast<std::uint64_t>(m_tableSize) +
          (tableBytesDone > 0 ? 1 : 0),
      100));
  std::lock_guard<std::mutex> lock(m_progressLock);
  bool changed = percent != m_progress.percent || entryName != m_progress.name;
  if (!entryName.empty()) {
    m_progress.percent = percent;
    m_progress.name = entryName;
  }
  if (!m_progress.due &&
      s_clock() - m_writingSince >= static_cast<std::int64_t>(s_progressDelay * 1e6)) {
    // The window shows where the unpacking is now.
    m_progress.due = true;
    m_progress.duePercent = m_progress.percent;
    m_progress.dueName = m_progress.name;
    changed = true;
  }
  if (changed && m_progress.due) g_main_context_wakeup(nullptr);
}

void ExtractBook::ShowProgress() {
  Progress now;
  {
    std::lock_guard<std::mutex> lock(m_progressLock);
    now = m_progress;
  }
  if (!now.due) return;
  if (!m_progressShown) {
    m_progressShown = true;
    if (now.duePercent > 0) {
      m_dialog->UpdateFileName(GetFileName(PPx::CFString::FromUtf8(now.dueName), true));
      m_dialog->UpdateProgress(now.duePercent);
    }
    m_shownProgress.percent = now.duePercent;
    m_shownProgress.name = now.dueName;
    m_dialog->Show();
  }
  if (now.name != m_shownProgress.name) {
    m_dialog->UpdateFileName(GetFileName(PPx::CFString::FromUtf8(now.name), true));
    m_shownProgress.name = now.name;
  }
  if (now.percent != m_shownProgress.percent) {
    m_dialog->UpdateProgress(now.percent);
    m_shownProgress.percent = now.percent;
  }
}
