/* Preloaded into a program, makes every file lock fail with ENOLCK, as on a
 * file system that locks nothing (NFS without its lock daemon): the record
 * and open-file locks of fcntl, and flock. Every other call goes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/file.h>

static int IsLock(int cmd) {
  return cmd == F_SETLK || cmd == F_SETLKW || cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW;
}

typedef int (*FcntlCall)(int, int, ...);

static int Forward(const char* name, int fd, int cmd, void* arg) {
  FcntlCall next = (FcntlCall)dlsym(RTLD_NEXT, name);
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  return next(fd, cmd, arg);
}

int fcntl(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (IsLock(cmd)) {
    errno = ENOLCK;
    return -1;
  }
  return Forward("fcntl", fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (IsLock(cmd)) {
    errno = ENOLCK;
    return -1;
  }
  return Forward("fcntl64", fd, cmd, arg);
}

int flock(int fd, int operation) {
  (void)fd;
  (void)operation;
  errno = ENOLCK;
  return -1;
}
