// One library manager at a time on a data folder: an advisory lock on a file
// in the folder, held while the program runs. The file tells who holds it
// (process, host, the session bus it answers on), so that a later start that
// cannot take the lock can name the holder, or hand its request to it.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace lt::library {

class DataFolderLock {
 public:
  static constexpr const char* kFileName = "MacLTLib.lock";
  // Longest holder text read back.
  static constexpr std::size_t kMaxHolderText = 4096;
  // How long a second start waits for the holder's text when it finds the
  // lock held and the text not yet written.
  static constexpr long kHolderWriteWaitMs = 1000;

  // Who holds the lock, as its file tells (empty fields where it does not).
  struct Holder {
    long pid = 0;
    std::string host, busAddress;
  };
  enum class Result { Taken, HeldByOther, Unavailable };

  // Takes the lock of folder and writes this process, its host and
  // busAddress into the file. HeldByOther (holder filled) when another open
  // of the file holds it, in this process or another, on this host or
  // another sharing the folder; Unavailable when the file cannot be opened
  // or the folder's file system locks nothing (lock then empty).
  static Result Take(const std::string& folder, const std::string& busAddress,
                     std::unique_ptr<DataFolderLock>& lock, Holder* holder = nullptr);

  // Releases the lock (the file stays: removing it could race a new holder).
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // The holder's text as written into the file, and read back.
  static std::string HolderText(const Holder& holder);
  static Holder ParseHolder(const std::string& text);

 private:
  explicit DataFolderLock(int fd) : m_fd(fd) {}
  int m_fd;
};

}  // namespace lt::library
