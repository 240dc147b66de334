/*
 * Supplies probes that show whether media playback touched a file or a socket. One function nests
 * atoms into a movie that only points elsewhere; the two classes collect evidence from inotify and
 * from a loopback socket. Both use non-blocking descriptors, so asking them returns at once with
 * what has arrived so far.
 */
#include "tests/support/MediaReach.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace lt::test {
namespace {

// The big-endian size counts its own 4 bytes and the type's 4, so a 2-byte body gives 10. The type
// must be exactly 4 characters.
std::string Atom(const char* type, const std::string& body) {
  const std::uint32_t size = std::uint32_t(8 + body.size());
  std::string out{char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
  return out + type + body;
}

}  // namespace

std::string ReferenceMovie(const std::string& target) {
  // The address ends in zero bytes: the demuxer reads it up to 12 bytes
  // past the atom, and without them takes whatever follows the file in its
  // buffer as part of the name.
  const std::string terminated = target + std::string(16, '\0');
  // The length includes the 16 zero bytes: a 2-character target is recorded as 18.
  const std::uint32_t n = std::uint32_t(terminated.size());
  const std::string reference = std::string(4, '\0') + "url " +
                                std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} +
                                terminated;
  return Atom("moov", Atom("rmra", Atom("rmda", Atom("rdrf", reference))));
}

FileOpens::FileOpens() : m_Fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FileOpens::~FileOpens() { close(m_Fd); }

void FileOpens::Watch(const std::string& folder) {
  const int wd = inotify_add_watch(m_Fd, folder.c_str(), IN_OPEN | IN_ACCESS);
  ASSERT_GE(wd, 0) << folder;
  m_Folders[wd] = folder;
}

// Pending events are drained first. The comparison is textual, so path must begin with the folder
// exactly as it was given to Watch.
bool FileOpens::Opened(const std::string& path) {
  Read();
  for (const std::string& p : m_Opened)
    if (p == path) return true;
  return false;
}

void FileOpens::Read() {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t n = read(m_Fd, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      // Events about the folder itself have no name and are skipped. The len field includes the
      // name's padding, so adding it reaches the next event.
      if (e->len) m_Opened.push_back(m_Folders[e->wd] + e->name);
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
  }
}

LoopbackListener::LoopbackListener(int type)
    : m_Type(type), m_Fd(socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  // The port was left at 0, so bind lets the system choose a free one and getsockname reads it
  // back.
  if (m_Fd < 0 || bind(m_Fd, reinterpret_cast<sockaddr*>(&a), size) != 0 ||
      (type == SOCK_STREAM && listen(m_Fd, 8) != 0) ||
      getsockname(m_Fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
    return;
  m_Port = ntohs(a.sin_port);
}

LoopbackListener::~LoopbackListener() {
  if (m_Fd >= 0) close(m_Fd);
}

bool LoopbackListener::Heard() {
  if (m_Type == SOCK_STREAM) {
    const int fd = accept4(m_Fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) close(fd), m_Heard = true;
  } else {
    char b[2048];
    // An empty datagram returns 0 and still counts as heard.
    if (recv(m_Fd, b, sizeof b, 0) >= 0) m_Heard = true;
  }
  return m_Heard;
}

}  // namespace lt::test
