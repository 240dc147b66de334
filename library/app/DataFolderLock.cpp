#include "library/app/DataFolderLock.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/FileRead.h"
#include "platform/FileWrite.h"

namespace lt::library {

namespace {

std::atomic<bool> g_failLocks{false};

// A lock of the whole file on this open of it: locks of two opens conflict
// even within one process, and NFS carries them to the server.
bool LockOpen(int fd, bool& held) {
  held = false;
  if (g_failLocks.load()) {
    errno = ENOLCK;
    return false;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno == EAGAIN || errno == EACCES) {
    held = true;
    return false;
  }
  // A kernel or file system without open-file locks: a whole-file flock,
  // which also belongs to the open.
  if (errno != EINVAL) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  held = errno == EWOULDBLOCK;
  return false;
}

std::string ReadSome(int fd) {
  if (fd < 0) return "";
  std::string text(DataFolderLock::kMaxHolderText, '\0');
  ssize_t n;
  do {
    n = ::pread(fd, text.data(), text.size(), 0);
  } while (n < 0 && errno == EINTR);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

// The holder writes its text just after it takes the lock: whole once all
// three lines are there.
bool Whole(const std::string& text) {
  return !text.empty() && text.back() == '\n' && text.find("\nbus ") != std::string::npos &&
         DataFolderLock::ParseHolder(text).pid > 0;
}

// The holder's text, waiting a little for a holder that has the lock (or
// made the stand-in) but has not written it yet (or is writing it); read
// is given the file's text.
template <typename Read>
std::string ReadHolderText(Read read) {
  const gint64 end = g_get_monotonic_time() + DataFolderLock::kHolderWriteWaitMs * 1000;
  std::string text = read();
  while (!Whole(text) && g_get_monotonic_time() < end) {
    g_usleep(10 * 1000);
    text = read();
  }
  return text;
}

std::string ReadPath(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  std::string text = ReadSome(fd);
  if (fd >= 0) ::close(fd);
  return text;
}

DataFolderLock::Holder Me(const std::string& busAddress) {
  DataFolderLock::Holder me;
  me.pid = static_cast<long>(::getpid());
  me.host = g_get_host_name();
  me.busAddress = busAddress;
  me.boot = DataFolderLock::BootId();
  me.start = DataFolderLock::ProcessStart(me.pid);
  return me;
}

}  // namespace

void DataFolderLock::FailLocksForTests(bool fail) { g_failLocks.store(fail); }

std::string DataFolderLock::BootId() {
  static const std::string id = [] {
    const auto bytes = lt::io::ReadSmallFile("/proc/sys/kernel/random/boot_id", 256);
    std::string text = bytes ? *bytes : std::string();
    while (!text.empty() && g_ascii_isspace(text.back())) text.pop_back();
    return text.find_first_of(" \n") == std::string::npos ? text : std::string();
  }();
  return id;
}

std::string DataFolderLock::ProcessStart(long pid) {
  const auto bytes = lt::io::ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", 4096);
  if (!bytes) return "";
  // The name in parentheses may hold spaces and parentheses of its own:
  // the fields are counted from the last ')', the state being the third.
  const std::size_t close = bytes->rfind(')');
  if (close == std::string::npos) return "";
  constexpr int kStartField = 22;
  int field = 2;
  std::size_t at = close + 1;
  while (at < bytes->size()) {
    while (at < bytes->size() && (*bytes)[at] == ' ') ++at;
    const std::size_t end = std::min(bytes->find(' ', at), bytes->size());
    if (++field == kStartField) {
      const std::string value = bytes->substr(at, end - at);
      return !value.empty() && value.find_first_not_of("0123456789") == std::string::npos ? value
                                                                                          : "";
    }
    at = end;
  }
  return "";
}

bool DataFolderLock::Gone(const Holder& holder) {
  if (holder.pid <= 0 || holder.host != g_get_host_name()) return false;
  if (!holder.boot.empty() && !BootId().empty() && holder.boot != BootId()) return true;
  if (::kill(static_cast<pid_t>(holder.pid), 0) != 0 && errno == ESRCH) return true;
  // The holder ended and its process id went to another process since (or
  // one of another user, which the signal above cannot reach).
  if (holder.start.empty()) return false;
  const std::string start = ProcessStart(holder.pid);
  return !start.empty() && start != holder.start;
}

std::string DataFolderLock::HolderText(const Holder& holder) {
  std::string text = "pid " + std::to_string(holder.pid) + "\nhost " + holder.host + "\n";
  if (!holder.boot.empty()) text += "boot " + holder.boot + "\n";
  if (!holder.start.empty()) text += "start " + holder.start + "\n";
  return text + "bus " + holder.busAddress + "\n";
}

DataFolderLock::Holder DataFolderLock::ParseHolder(const std::string& text) {
  Holder holder;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string key = line.substr(0, space), value = line.substr(space + 1);
    if (key == "pid") {
      char* stop = nullptr;
      const long pid = std::strtol(value.c_str(), &stop, 10);
      if (stop && *stop == '\0' && pid > 0) holder.pid = pid;
    } else if (key == "host") {
      holder.host = value;
    } else if (key == "bus") {
      holder.busAddress = value;
    } else if (key == "boot") {
      holder.boot = value;
    } else if (key == "start") {
      holder.start = value;
    }
  }
  return holder;
}

namespace {

// The stand-in for a lock the file system cannot give: the file made only
// where none is, with the holder's text. One that names a holder surely
// gone is removed and made again, as is one whose text is leftByLockHolder
// (the text the lock's last holder wrote, for one that holds the lock now).
DataFolderLock::Result TakeStandIn(const std::string& folder, const DataFolderLock::Holder& me,
                                   std::string& path, DataFolderLock::Holder* holder,
                                   const std::string& leftByLockHolder = "") {
  path = folder + "/" + DataFolderLock::kOwnerFileName;
  const std::string text = DataFolderLock::HolderText(me);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      const bool written = lt::io::WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
      if (::close(fd) == 0 && written) return DataFolderLock::Result::Taken;
      g_warning("cannot write the library's lock %s: %s", path.c_str(), std::strerror(errno));
      ::unlink(path.c_str());
      return DataFolderLock::Result::Unavailable;
    }
    if (errno != EEXIST) break;
    const std::string found = ReadHolderText([&] { return ReadPath(path); });
    const DataFolderLock::Holder other = DataFolderLock::ParseHolder(found);
    if (!Whole(found)) {
      // Made but never written, or written by something else: who holds
      // it cannot be told, nor whether anyone does.
      g_warning("the library's lock %s names no holder", path.c_str());
      return DataFolderLock::Result::Unavailable;
    }
    if (found != leftByLockHolder && !DataFolderLock::Gone(other)) {
      if (holder) *holder = other;
      return DataFolderLock::Result::HeldByOther;
    }
    g_message("the library's lock %s was left by process %ld, gone since; taking it over",
              path.c_str(), other.pid);
    ::unlink(path.c_str());
  }
  g_warning("cannot make the library's lock %s: %s", path.c_str(), std::strerror(errno));
  return DataFolderLock::Result::Unavailable;
}

}  // namespace

DataFolderLock::Result DataFolderLock::Take(const std::string& folder,
                                            const std::string& busAddress,
                                            std::unique_ptr<DataFolderLock>& lock, Holder* holder) {
  lock.reset();
  const Holder me = Me(busAddress);
  const std::string text = HolderText(me);
  const std::string path = folder + "/" + kFileName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    g_warning("cannot open the library's lock %s: %s", path.c_str(), std::strerror(errno));
  bool held = false;
  if (fd >= 0 && LockOpen(fd, held)) {
    // The stand-in is held as well, so that a manager on a host whose locks
    // fail finds the library taken; and one such manager's stand-in is
    // respected. A stand-in with the text the lock's last holder left in
    // the file is that holder's, left at an end it did not reach.
    std::string standIn;
    const Result own = TakeStandIn(folder, me, standIn, holder, ReadSome(fd));
    if (own == Result::HeldByOther) {
      ::close(fd);
      return Result::HeldByOther;
    }
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
      g_warning("cannot write the library's lock %s: %s", path.c_str(), std::strerror(errno));
    // Without a stand-in to be had, the lock alone keeps the folder.
    if (own == Result::Taken)
      lock.reset(new DataFolderLock(fd, standIn, text));
    else
      lock.reset(new DataFolderLock(fd, "", ""));
    return Result::Taken;
  }
  if (held) {
    if (holder) *holder = ParseHolder(ReadHolderText([fd] { return ReadSome(fd); }));
    ::close(fd);
    return Result::HeldByOther;
  }
  if (fd >= 0) {
    g_warning("cannot lock %s: %s; the lock is kept by a file instead", path.c_str(),
              std::strerror(errno));
    ::close(fd);
  }
  std::string standIn;
  const Result result = TakeStandIn(folder, me, standIn, holder);
  if (result == Result::Taken) lock.reset(new DataFolderLock(-1, standIn, text));
  return result;
}

DataFolderLock::~DataFolderLock() {
  // The stand-in goes while it is still this one's, and before the lock, so
  // that the lock's next holder does not find it.
  if (!m_ownerPath.empty() && ReadPath(m_ownerPath) == m_ownerText) ::unlink(m_ownerPath.c_str());
  if (m_fd >= 0) ::close(m_fd);
}

}  // namespace lt::library
