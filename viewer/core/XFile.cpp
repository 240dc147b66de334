/*
 * Holds a whole file in one string from Open to Close. Read, ReadLine and Seek share one position
 * in it, while Write and CopyFrom append at the end, leave that position alone and mark the string
 * dirty for Flush. Close, which the destructor and every new Open also go through, flushes but
 * drops the result, so a caller that must know whether the data reached the disk calls Flush
 * first.
 */
#include "viewer/core/XFile.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/FileRead.h"
#include "platform/FileWrite.h"

namespace {

constexpr long kReadStep = 1000;

// Reads the whole file in steps; false on a read error or when it grows
// beyond the limit. A missing file is reported through *missing.
bool ReadWhole(const std::string& path, std::string& out, bool* missing) {
  *missing = false;
  int fd = lt::io::OpenRegularFile(path);
  if (fd < 0) {
    *missing = errno == ENOENT;
    return false;
  }
  out.clear();
  char step[kReadStep];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, step, sizeof step);
    if (n < 0 && errno == EINTR) continue;
    // Checked before the append, so the buffer never grows past the limit; a file of exactly
    // kMaxSize bytes still passes.
    if (n < 0 || long(out.size()) + n > XFile::kMaxSize) {
      ok = false;
      break;
    }
    if (n == 0) break;
    out.append(step, size_t(n));
  }
  ::close(fd);
  return ok;
}

}  // namespace

XFile::~XFile() { Close(); }

bool XFile::Open(const CFAString& path, const char* mode) {
  Close();
  if (!mode || path.IsEmpty()) return false;
  const char kind = mode[0];
  const bool plus = std::strchr(mode, '+') != nullptr;
  if (kind != 'r' && kind != 'w' && kind != 'a') return false;
  std::string name = path.GetUtf8();
  std::string data;
  if (kind != 'w') {
    bool missing = false;
    // A missing file opened with 'a' starts as an empty buffer that is not dirty, so it appears on
    // disk only at a flush after a write.
    if (!ReadWhole(name, data, &missing) && !(kind == 'a' && missing)) return false;
  }
  m_path = std::move(name);
  m_data = std::move(data);
  m_pos = 0;
  m_canRead = kind == 'r' || plus;
  m_canWrite = kind != 'r' || plus;
  // A file opened with 'w' is emptied on disk even when nothing is written.
  m_dirty = kind == 'w';
  m_open = true;
  return true;
}

void XFile::Close() {
  if (!m_open) return;
  Flush();
  m_open = false;
  m_data.clear();
  m_data.shrink_to_fit();
  m_pos = 0;
  m_dirty = false;
}

long XFile::Read(void* buffer, long count, bool reverse) {
  if (!m_open || !m_canRead || !buffer || count <= 0) return 0;
  const long n = std::min(count, Size() - m_pos);
  if (n <= 0) return 0;
  auto* out = static_cast<char*>(buffer);
  std::memcpy(out, m_data.data() + m_pos, size_t(n));
  if (reverse) std::reverse(out, out + n);
  m_pos += n;
  return n;
}

bool XFile::ReadLine(std::string& line) {
  if (!m_open || !m_canRead || m_pos >= Size()) return false;
  const size_t start = size_t(m_pos);
  size_t end = m_data.find_first_of("\r\n", start);
  if (end == std::string::npos) end = m_data.size();
  line.assign(m_data, start, end - start);
  size_t next = end;
  if (next < m_data.size()) {
    // With "a\r\nb" read from 0, the line is "a" and the position becomes 3; a lone CR or LF moves
    // it by one only, so "\n\r" counts as two line ends.
    const bool crlf = m_data[next] == '\r' && next + 1 < m_data.size() && m_data[next + 1] == '\n';
    next += crlf ? 2 : 1;
  }
  m_pos = long(next);
  return true;
}

bool XFile::Write(const void* data, long count) {
  if (!m_open || !m_canWrite || count < 0 || (count > 0 && !data)) return false;
  if (Size() + count > kMaxSize) return false;
  m_data.append(static_cast<const char*>(data), size_t(count));
  m_dirty = true;
  return true;
}

bool XFile::WriteLine(const std::string& line) {
  return Write(line.data(), long(line.size())) && Write("\n", 1);
}

bool XFile::CopyFrom(const XFile& other) {
  // The source only has to be open: its mode and its position play no part.
  if (&other == this || !other.m_open) return false;
  return Write(other.m_data.data(), other.Size());
}

bool XFile::Flush() {
  // With nothing to write, an open file counts as success and a closed one as failure.
  if (!m_open || !m_dirty) return m_open;
  // Written beside the file and renamed over it, so that a failed write
  // never leaves half a file.
  std::string temp = m_path + ".XXXXXX";
  // g_mkstemp puts the real name into temp in place, which the rename and the unlink below rely
  // on. The file shares the target's directory because a rename cannot cross file systems.
  int fd = g_mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = lt::io::WriteAll(fd, m_data.data(), m_data.size());
  // The close stands first in the expression so that the descriptor is released even after a
  // failed write.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), m_path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  m_dirty = false;
  return true;
}

bool XFile::Seek(long position) {
  if (!m_open || position < 0 || position > Size()) return false;
  m_pos = position;
  return true;
}
