#include "library/app/DataFolderLock.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lt::library {

namespace {

// A lock of the whole file on this open of it: locks of two opens conflict
// even within one process, and NFS carries them to the server.
bool LockOpen(int fd, bool& held) {
  held = false;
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

// The holder's text, waiting a little for a holder that has the lock but
// has not written it yet (or is writing it).
std::string ReadHolderText(int fd) {
  const gint64 end = g_get_monotonic_time() + DataFolderLock::kHolderWriteWaitMs * 1000;
  std::string text = ReadSome(fd);
  while (!Whole(text) && g_get_monotonic_time() < end) {
    g_usleep(10 * 1000);
    text = ReadSome(fd);
  }
  return text;
}

}  // namespace

std::string DataFolderLock::HolderText(const Holder& holder) {
  return "pid " + std::to_string(holder.pid) + "\nhost " + holder.host + "\nbus " +
         holder.busAddress + "\n";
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
    }
  }
  return holder;
}

DataFolderLock::Result DataFolderLock::Take(const std::string& folder,
                                            const std::string& busAddress,
                                            std::unique_ptr<DataFolderLock>& lock, Holder* holder) {
  lock.reset();
  const std::string path = folder + "/" + kFileName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    g_warning("cannot open the library's lock %s: %s", path.c_str(), std::strerror(errno));
    return Result::Unavailable;
  }
  bool held = false;
  if (!LockOpen(fd, held)) {
    if (!held) g_warning("cannot lock %s: %s", path.c_str(), std::strerror(errno));
    if (held && holder) *holder = ParseHolder(ReadHolderText(fd));
    ::close(fd);
    return held ? Result::HeldByOther : Result::Unavailable;
  }
  Holder me;
  me.pid = static_cast<long>(::getpid());
  me.host = g_get_host_name();
  me.busAddress = busAddress;
  const std::string text = HolderText(me);
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    g_warning("cannot write the library's lock %s: %s", path.c_str(), std::strerror(errno));
  lock.reset(new DataFolderLock(fd));
  return Result::Taken;
}

DataFolderLock::~DataFolderLock() { ::close(m_fd); }

}  // namespace lt::library
