// Unpacks an OPZ book archive (a header, the book's files, a file table and a
// trailer) into a book folder below a work folder. Archives come from outside:
// every length is checked against the file, names are confined to the book
// folder, the files, bytes and free space an unpack takes are bounded
// (platform/BookLimits.h), the work runs on a thread of its own, and a
// failed, refused or cancelled unpack leaves no book folder behind.
#pragma once
#include <zlib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CFString.h"
#include "viewer/core/FAString.h"

class COpzProgressDialog;

// A read-only view of the opened archive: reads at a current position that
// may not pass a limit (the end of the region being read), served from a
// read-ahead window so that stepping back after an inflated stream costs no
// second read.
class COpzFork {
 public:
  COpzFork() = default;
  ~COpzFork();
  COpzFork(const COpzFork&) = delete;
  COpzFork& operator=(const COpzFork&) = delete;

  // Opens a regular file for reading; false when it cannot.
  bool Open(const std::string& path);
  // Reads an archive held in memory; the bytes must outlive the fork.
  void OpenMemory(const char* data, std::int64_t length);
  void Close();
  bool IsOpen() const { return m_fd >= 0 || m_memory; }

  std::int64_t GetLength() const { return m_length; }
  std::int64_t GetPosition() const { return m_position; }
  void SetPosition(std::int64_t position) { m_position = position; }
  // Reads stop at the limit; it starts as the file's length.
  std::int64_t GetLimit() const { return m_limit; }
  void SetLimit(std::int64_t limit) { m_limit = limit; }

  // Reads exactly count bytes at the position and moves past them; false
  // (position unchanged) when they would reach past the limit or the read fails.
  bool Read(void* buffer, std::int64_t count);
  // Reads up to count bytes, no further than the limit; the number read, -1 on error.
  std::int64_t ReadSome(void* buffer, std::int64_t count);
  // Reads at an absolute offset, ignoring position and limit; false unless all came.
  bool ReadAt(std::int64_t offset, void* buffer, std::int64_t count) const;
  bool ReadInt32(std::int32_t& value);

 private:
  static constexpr std::int64_t kWindowSize = 1 << 18;

  int m_fd = -1;
  const char* m_memory = nullptr;  // the archive's bytes when read from memory
  std::int64_t m_length = 0;
  std::int64_t m_position = 0;
  std::int64_t m_limit = 0;
  std::unique_ptr<char[]> m_window;  // file bytes [m_windowStart, m_windowEnd)
  std::int64_t m_windowStart = 0;
  std::int64_t m_windowEnd = 0;
};

// Base of the inflating reader: the fork, where the compressed data starts,
// and the zlib stream (zlib's own allocator).
class CCustomZLib {
 public:
  explicit CCustomZLib(COpzFork* fork);
  virtual ~CCustomZLib();
  CCustomZLib(const CCustomZLib&) = delete;
  CCustomZLib& operator=(const CCustomZLib&) = delete;

 protected:
  COpzFork* m_fork;      // not owned
  std::int64_t m_start;  // first byte of the compressed data
  z_stream m_stream{};
  bool m_initialised = false;
};

// Inflates one entry's zlib stream from the fork's current position.
class CDecompressionStream : public CCustomZLib {
 public:
  static constexpr std::size_t kInputSize = 65536;

  static constexpr std::size_t kOutputSize = 1 << 18;

  explicit CDecompressionStream(COpzFork* fork);
  ~CDecompressionStream() override;

  // Makes the stream start again at the fork's current position, keeping its
  // buffers and inflater, for the next entry.
  void Restart();

  // Receives inflated bytes in order; false stops the inflation as failed.
  using Sink = std::function<bool(const char* data, std::size_t count)>;

  // Inflates the stream, which must give exactly size bytes and then end,
  // handing the output to sink in pieces. Returns the number of compressed
  // bytes consumed and leaves the fork right after them; -1 when the stream
  // is damaged, ends early, would give more than size bytes, reaches past
  // the fork's limit, or the sink refuses.
  std::int64_t Inflate(std::int64_t size, const Sink& sink);
  // Inflates exactly size bytes into destination; as Inflate.
  long Read(char* destination, long size);

 private:
  std::unique_ptr<unsigned char[]> m_input;
  std::unique_ptr<char[]> m_output;
  bool m_used = false;
};

// VerifyFilePath: makes sure the path exists, creating it and missing
// ancestors as folders; false when no folder can be made there or no
// ancestor exists.
bool VerifyFilePath(CFAString path);

// Little-endian integers at a byte pointer.
std::int32_t char2int(const char* p);
std::int16_t char2short(const char* p);

class ExtractBook {
 public:
  // Results of DoExtract.
  enum {
    kExtracted = 0,         // unpacked
    kFailed = 1,            // missing or damaged archive, or the folder could not be made
    kAlreadyExtracted = 2,  // book folder and package document exist; nothing written
    kCancelled = 3,         // StopExtracting was called; nothing left behind
    kRefused = 4,           // the header names a folder or package outside the work folder
    kTooLarge = 5,          // more files or bytes than an archive may unpack to
    kDiskFull = 6,          // the work folder's disk has too little space left
  };

  static constexpr std::size_t kHeaderSize = 369;
  static constexpr std::uint32_t kMagic = 0x01F270C5;

  ExtractBook();
  ~ExtractBook();
  ExtractBook(const ExtractBook&) = delete;
  ExtractBook& operator=(const ExtractBook&) = delete;

  // Unpacks archivePath into destination (empty: the OPZ work folder). The
  // work runs on a thread of its own. With a progress window the calling
  // (main) thread turns the main loop meanwhile, so the windows answer, the
  // progress window shows and its Cancel works; a quit ends the wait as
  // Cancel does, and a window's close waits until the unpack has stopped.
  // A book folder is reused only when it was unpacked from this very archive
  // (its size, modification time and a digest of its header and of its end,
  // where the file table ends, kept on the folder).
  int DoExtract(PPx::CFString archivePath, PPx::CFString destination);
  // The package document's path; set once the header has been read.
  PPx::CFString GetExtractedFileName();
  void SetProgressDialog(COpzProgressDialog* dialog) { m_dialog = dialog; }
  // The progress window appears only once writing the entries has lasted
  // this long (seconds), so that a small book opens without it flashing up.
  static void SetProgressDelay(double seconds) { s_progressDelay = seconds; }
  static double GetProgressDelay() { return s_progressDelay; }
  static constexpr double kDefaultProgressDelay = 0.5;
  // The clock the delay is measured with, in microseconds (tests replace it;
  // null restores the monotonic clock).
  using Clock = std::int64_t (*)();
  static void SetClock(Clock clock);
  // Any thread may call it; the unpack stops within one piece of output.
  void StopExtracting() { m_cancel = true; }

  // The free space for an unpacking program on the disk holding a folder, in
  // bytes, or -1 when unknown (tests replace it; null restores statvfs).
  using FreeSpaceProbe = std::int64_t (*)(const std::string& folder);
  static void SetFreeSpaceProbe(FreeSpaceProbe probe);

  // The extended attribute of a book folder that names the archive it was
  // unpacked from: "<size> <mtime seconds>.<nanoseconds> <SHA-256 of the
  // archive's first 64 KiB and last kMagicSearchBytes>". A book's own files
  // cannot set it.
  static constexpr const char* kSourceAttribute = "user.com.quillmark.unpacked-from";
  // The attribute of a book folder giving the bytes its unpack made, in
  // decimal, as the unpack limits count them. The folder's modification
  // time is its last open: each unpack and each reuse sets it.
  static constexpr const char* kBytesAttribute = "user.com.quillmark.unpacked-bytes";

  // The steps of DoExtract.
  int InitExtract();
  int CheckTheValidity();
  int HaveNotExtracted();
  int LookForMagicNumber();
  int ExtractFiles();
  void FinishExtract();

  // The hidden folders that unpacks into workFolder leave when they are
  // killed before they end (".<book>.unpack-XXXXXX" and its ".old" twin),
  // as paths; links are left out.
  static std::vector<std::string> StaleWorkFolders(const std::string& workFolder);

  // Keeps the book folders of workFolder within the cache limits
  // (platform/BookLimits.h) at time now (seconds since the epoch): folders
  // last opened longer ago than the age limit go, then the least recently
  // opened until the rest fit the byte limit (a folder without its count of
  // bytes is measured). A locked folder (a window shows it) stays. Those
  // that go are renamed as StaleWorkFolders finds them, at once and in
  // order, so that no book opens from them any more; their paths are
  // returned for deleting.
  static std::vector<std::string> EvictUnpacked(const std::string& workFolder, std::int64_t now);

  // The trailer's run of magic values is looked for in this many bytes at
  // the end of a package only: the trailer ends a package, and a large file
  // without one is not read through.
  static constexpr std::int64_t kMagicSearchBytes = std::int64_t{1} << 20;

  // End of the run of six magic values nearest to the end of the file's first
  // size bytes, or -1; scans blocks of blockSize bytes from the end, down to
  // the byte at from (a run must lie wholly at or after it).
  static std::int64_t FindMagicRunEnd(const COpzFork& fork, std::int64_t size,
                                      std::size_t blockSize = 1 << 16, std::int64_t from = 0);

 private:
  // All of DoExtract but the wait, on the unpacking thread.
  int Unpack(const std::string& destination);
  int ExtractEntry(int bookFd);
  int WriteEntry(int bookFd, const std::string& relative, std::int64_t size);
  // Reads the table of count entries from the fork's position without
  // writing anything, as far as it can be read through (all of a stored
  // archive's; a compressed one's up to the first entry with data): the
  // files, folders and bytes they make, counted as the unpack counts them.
  // kTooLarge when they pass a limit, kFailed for a damaged entry, else 0;
  // the fork is left where it was.
  int CheckTable(std::int32_t count);
  // Counts one file or folder made and its bytes against the limits: 0, or
  // kTooLarge or kDiskFull.
  int Spend(std::int64_t items, std::int64_t bytes);
  // kDiskFull when less than need bytes and the reserve are free, else 0.
  int CheckFreeSpace(std::int64_t need);
  int MakeFolder(int dirFd, const char* name);
  // "<size> <mtime> " of the archive, the start of its identity.
  std::string IdentityPrefix() const;
  // The archive's identity as kSourceAttribute holds it; "" when it cannot be
  // read (or the unpack was cancelled meanwhile).
  std::string ArchiveIdentity();
  // Whether folder is a complete unpack of this very archive.
  bool HoldsThisArchive(const std::string& folder);
  bool MoveIntoPlace();
  void RemoveWorkFolder();

  // Progress, kept by the unpacking thread and shown by the main thread.
  void NoteProgress(std::int64_t tableBytesDone, const std::string& entryName);
  void ShowProgress();
  // Turns the main loop until the unpacking thread has ended.
  void WaitTurningMainLoop(const std::atomic<bool>& done);

  bool m_compressed = false;
  std::atomic<bool> m_cancel{false};
  // A write failed because the disk is full.
  bool m_diskFull = false;
  std::int64_t m_itemsMade = 0;
  std::int64_t m_bytesMade = 0;
  std::int64_t m_maxBytes = 0;
  std::int64_t m_bytesSinceSpaceCheck = 0;
  std::int64_t m_archiveSize = 0;
  std::int64_t m_mtimeSec = 0, m_mtimeNsec = 0;
  std::int64_t m_trailer = 0;     // E - 20
  std::int64_t m_tableSize = 0;   // T
  std::int64_t m_tableStart = 0;  // N
  std::string m_packagePath;      // book folder path + package document name
  std::string m_bookFolder;
  std::string m_packageName;
  std::string m_archivePath;
  std::string m_destination;  // the work folder, then the book folder path
  std::string m_workFolder;   // the temporary sibling unpacked into
  COpzFork m_fork;
  COpzProgressDialog* m_dialog = nullptr;
  std::int64_t m_writingSince = 0;  // monotonic microseconds

  struct Progress {
    int percent = 0;
    std::string name;  // of the last entry counted
    bool due = false;  // the window is to show, where the unpack had got then:
    int duePercent = 0;
    std::string dueName;
  };
  std::mutex m_progressLock;
  Progress m_progress;       // under m_progressLock
  Progress m_shownProgress;  // main thread: what the window shows
  bool m_progressShown = false;

  static double s_progressDelay;
  static Clock s_clock;
  static FreeSpaceProbe s_freeSpace;
  std::unique_ptr<char[]> m_buffer;                  // copy buffer for stored entries
  std::unique_ptr<CDecompressionStream> m_inflater;  // reused from entry to entry
};
