// XFile: an older in-memory file. Opening reads the whole file into a buffer;
// reads and line reads walk it from the current position, writes append to
// it, and Flush writes the whole buffer back as the file's new contents.
#pragma once
#include <string>

#include "viewer/core/FAString.h"

class XFile {
 public:
  // Files above this size are not opened.
  static constexpr long kMaxSize = 64L * 1024 * 1024;

  XFile() = default;
  // Flushes what was written, then closes.
  ~XFile();
  XFile(const XFile&) = delete;
  XFile& operator=(const XFile&) = delete;

  // mode by its first letter: 'r' an existing file for reading, 'w' a new
  // empty file for writing, 'a' an existing or new file for writing at its
  // end; a '+' anywhere after it allows the other direction too. False when
  // the mode is unknown, the file cannot be read ('r' and 'a'; a missing file
  // is fine for 'a') or is larger than kMaxSize. An open file is closed first.
  bool Open(const CFAString& path, const char* mode);
  // Flushes what was written and forgets the buffer.
  void Close();
  bool IsOpen() const { return m_open; }

  // Copies up to count bytes from the position into buffer and moves past
  // them; with reverse the bytes read are stored in reverse order (a
  // big-endian number read on a little-endian machine). The count read; 0
  // at the end or when the file is not open for reading.
  long Read(void* buffer, long count, bool reverse = false);
  // The bytes up to the next LF or CR (not included); a CR LF pair counts
  // as one line end. False at the end of the buffer.
  bool ReadLine(std::string& line);
  // Appends count bytes at the end of the buffer; false when the file is
  // not open for writing.
  bool Write(const void* data, long count);
  // Appends the line and a LF.
  bool WriteLine(const std::string& line);
  // Appends the whole buffer of another open file.
  bool CopyFrom(const XFile& other);
  // Writes the whole buffer as the file's contents (through a temporary
  // file renamed into place) when something was written. False when that
  // fails; the buffer is kept.
  bool Flush();
  // Moves the position inside the buffer (0 .. size); false outside it.
  bool Seek(long position);
  long Tell() const { return m_pos; }
  long Size() const { return static_cast<long>(m_data.size()); }

 private:
  std::string m_path;
  std::string m_data;
  long m_pos = 0;
  bool m_open = false;
  bool m_canRead = false;
  bool m_canWrite = false;
  bool m_dirty = false;
};
