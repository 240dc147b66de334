// One library manager at a time on a data folder: an advisory lock on a file
// in the folder, held while the program runs. Where the file system locks
// nothing (NFS without its lock daemon), a file made only if absent stands
// in for the lock, removed at the end; one left by a holder that is gone
// (same host, process ended, its id now another process's, or host
// restarted since) is taken over. The lock's holder makes the stand-in
// too, so that hosts that lock and hosts that cannot share a folder, and
// does not run beside a stand-in's live holder. Either
// file tells who holds it (process, host, boot, the session bus it answers
// on), so that a later start that cannot take the lock can name the holder,
// or hand its request to it.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace lt::library {

class DataFolderLock {
 public:
  static constexpr const char* kFileName = "MacLTLib.lock";
  // The stand-in, where kFileName cannot be locked.
  static constexpr const char* kOwnerFileName = "MacLTLib.owner";
  // Longest holder text read back.
  static constexpr std::size_t kMaxHolderText = 4096;
  // How long a second start waits for the holder's text when it finds the
  // lock held and the text not yet written.
  static constexpr long kHolderWriteWaitMs = 1000;

  // Who holds the lock, as its file tells (empty fields where it does not).
  struct Holder {
    long pid = 0;
    std::string host, busAddress;
    // The boot of the holder's host (its kernel's boot id), "" when unknown.
    std::string boot;
    // When the holder's process started (ProcessStart), "" when unknown.
    std::string start;
  };
  enum class Result { Taken, HeldByOther, Unavailable };

  // Takes the lock of folder and writes this process, its host and
  // busAddress into the file. HeldByOther (holder filled) when another open
  // of the file holds it, in this process or another, on this host or
  // another sharing the folder, or when the stand-in names a holder that
  // may still run (also where the lock is had); Unavailable when neither
  // the lock nor the stand-in can be had (lock then empty): the folder
  // cannot be written, or a stand-in is there that names no holder.
  static Result Take(const std::string& folder, const std::string& busAddress,
                     std::unique_ptr<DataFolderLock>& lock, Holder* holder = nullptr);

  // Releases the lock (the file stays: removing it could race a new holder).
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // The holder's text as written into the file, and read back.
  static std::string HolderText(const Holder& holder);
  static Holder ParseHolder(const std::string& text);
  // Whether the holder is surely gone: it ran on this host, and its process
  // has ended (its id may since name another process, started at another
  // time) or the host has restarted since.
  static bool Gone(const Holder& holder);
  // This host's boot id, "" when the system does not tell it.
  static std::string BootId();
  // When a process of this host started, in clock ticks since the boot;
  // "" when the system does not tell it.
  static std::string ProcessStart(long pid);

  // Whether the lock is the stand-in file alone (the file system locks
  // nothing).
  bool standIn() const { return m_fd < 0 && !m_ownerPath.empty(); }

  // Where tests make every lock of a file fail as a file system without
  // locks does (errno ENOLCK).
  static void FailLocksForTests(bool fail);

 private:
  DataFolderLock(int fd, std::string ownerPath, std::string ownerText)
      : m_fd(fd), m_ownerPath(std::move(ownerPath)), m_ownerText(std::move(ownerText)) {}
  int m_fd;
  // The stand-in made (also beside a lock), and what was written into it.
  std::string m_ownerPath, m_ownerText;
};

}  // namespace lt::library
