// The exceptions of the class-library stand-ins: PPx::Exception for misuse
// (bad index, bad range) and PPx::OSError for a failed system call, both
// carrying the source location that raised them.
#pragma once
#include <cstdint>
#include <source_location>
#include <stdexcept>
#include <string>

namespace PPx {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& what,
                     std::source_location where = std::source_location::current())
      : std::runtime_error(what), m_file(where.file_name()), m_line(where.line()) {}
  const char* GetFile() const { return m_file; }
  unsigned GetLine() const { return m_line; }

 private:
  const char* m_file;
  unsigned m_line;
};

// A failed system call: the error code (an errno value or a platform status)
// and a text naming the call.
class OSError : public Exception {
 public:
  OSError(int code, const std::string& what,
          std::source_location where = std::source_location::current())
      : Exception(what, where), m_code(code) {}
  int GetCode() const { return m_code; }

 private:
  int m_code;
};

// Data the program needs is missing or malformed: a four-character error
// code and a text.
class DataError : public Exception {
 public:
  DataError(std::uint32_t code, const std::string& what,
            std::source_location where = std::source_location::current())
      : Exception(what, where), m_code(code) {}
  std::uint32_t GetCode() const { return m_code; }

 private:
  std::uint32_t m_code;
};

}  // namespace PPx
