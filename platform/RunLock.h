// A lock file that every process of one kind holds a share of for as long as
// it runs: the viewers on one home folder, on one host or on several that
// share the folder, whether or not they reach each other over a bus. A start
// that finds no other holder takes the lock whole first, so that it alone
// may clear what an earlier run left, and then keeps only its share.
#pragma once
#include <memory>
#include <string>

namespace lt::fs {

class RunLock {
 public:
  // How long a start waits for its share while another start holds the lock
  // whole (its clearing under way).
  static constexpr long kShareWaitMs = 5000;

  enum class Result {
    Alone,        // taken whole: no other process holds it; Share() once cleared
    Shared,       // another process holds it: a share is taken (or, when the
                  // other kept it whole beyond shareWaitMs, lock stays empty)
    Unavailable,  // the file cannot be opened or its file system locks
                  // nothing: lock stays empty
  };
  // Takes the lock of the file at path (made when missing; a symbolic link
  // is not followed). Locks of two opens of the file conflict, in one
  // process as in two.
  static Result Take(const std::string& path, std::unique_ptr<RunLock>& lock,
                     long shareWaitMs = kShareWaitMs);

  // Keeps only a share of a lock taken whole, letting other starts run
  // beside this one; the lock is never let go meanwhile.
  void Share();

  // Releases the lock (the file stays: removing it could race a new holder).
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

 private:
  explicit RunLock(int fd) : m_fd(fd) {}
  int m_fd;
};

}  // namespace lt::fs
