// Writes that fail as on a full disk while a FullDisk lives: files may grow
// to 64 bytes only, and a write past that fails (EFBIG) rather than raising
// SIGXFSZ.
#pragma once
#include <signal.h>
#include <sys/resource.h>

namespace lt::test {

class FullDisk {
 public:
  FullDisk() {
    ::getrlimit(RLIMIT_FSIZE, &m_Old);
    struct rlimit small = m_Old;
    small.rlim_cur = 64;
    m_Handler = ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &m_Old);
    ::signal(SIGXFSZ, m_Handler);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  struct rlimit m_Old {};
  sighandler_t m_Handler;
};

}  // namespace lt::test
