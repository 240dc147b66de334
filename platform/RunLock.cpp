#include "platform/RunLock.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lt::fs {

namespace {

// A lock of the whole file on this open of it (an open-file lock): locks of
// two opens conflict even within one process, a share is made of the whole
// lock without letting it go, and NFS carries them to the server. Returns 0
// or the error.
int Lock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  int rc;
  do {
    rc = ::fcntl(fd, F_OFD_SETLK, &lock);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

bool Conflicts(int error) { return error == EAGAIN || error == EACCES; }

}  // namespace

RunLock::Result RunLock::Take(const std::string& path, std::unique_ptr<RunLock>& lock,
                              long shareWaitMs) {
  lock.reset();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    g_warning("cannot open the lock %s: %s", path.c_str(), std::strerror(errno));
    return Result::Unavailable;
  }
  int error = Lock(fd, F_WRLCK);
  if (error == 0) {
    lock.reset(new RunLock(fd));
    return Result::Alone;
  }
  if (Conflicts(error)) {
    // Another holds it: a share, once no start holds it whole any more.
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(shareWaitMs) * 1000;
    while ((error = Lock(fd, F_RDLCK)) != 0 && Conflicts(error) && g_get_monotonic_time() < end)
      g_usleep(10 * 1000);
    if (error == 0) {
      lock.reset(new RunLock(fd));
    } else {
      ::close(fd);
      g_warning("the lock %s stays held whole: going on without it", path.c_str());
    }
    return Result::Shared;
  }
  g_warning("cannot lock %s: %s", path.c_str(), std::strerror(error));
  ::close(fd);
  return Result::Unavailable;
}

void RunLock::Share() {
  // Never refused: nothing else can hold any of a lock held whole.
  Lock(m_fd, F_RDLCK);
}

RunLock::~RunLock() { ::close(m_fd); }

}  // namespace lt::fs
