// PPx::CFURL: an immutable URL value (a web address or a file URL made from a
// local path). A default-made URL is null; callers test it before use.
#pragma once
#include <string>

#include "platform/CFString.h"

namespace PPx {

class CFURL {
 public:
  CFURL() = default;

  // A URL from its text; null when the text holds a character that a URL
  // cannot hold unescaped (blank, control, non-ASCII, a bad "%" escape).
  static CFURL FromString(const CFString& text);
  // A URL from bytes: every byte that a URL cannot hold is percent-escaped.
  static CFURL FromBytes(const std::string& bytes);
  // A "file://" URL for an absolute POSIX path (relative paths are taken
  // from the current folder); a folder URL ends in "/".
  static CFURL FromFileSystemPath(const CFString& path, bool isFolder);

  bool IsNull() const { return m_null; }
  explicit operator bool() const { return !m_null; }

  // The URL's text ("" for a null URL).
  CFString GetString() const { return CFString::FromUtf8(m_text); }
  const std::string& GetUtf8() const { return m_text; }
  // Lower-case scheme without "://", or "" when there is none.
  std::string GetScheme() const;
  // For a "file://" URL the POSIX path with its escapes decoded, else "".
  std::string GetFileSystemPath() const;

  friend bool operator==(const CFURL&, const CFURL&) = default;

 private:
  explicit CFURL(std::string text) : m_text(std::move(text)), m_null(false) {}
  std::string m_text;
  bool m_null = true;
};

}  // namespace PPx
