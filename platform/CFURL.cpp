/*
 * Builds URL text out of allowed characters and turns file URLs back into paths. The three
 * factories differ in how they treat a byte a URL cannot hold: FromString gives a null URL,
 * FromBytes escapes it but lets well-formed escapes stand, and FromFileSystemPath escapes it along
 * with every "%", since a path has no escapes of its own. GetFileSystemPath undoes that last step
 * once GetScheme has confirmed the scheme.
 */
#include "platform/CFURL.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/AsciiCase.h"

namespace PPx {
namespace {

// '%' is not in the set, so the callers have to deal with escapes themselves.
bool IsUrlChar(unsigned char c) {
  if (lt::ascii::IsAlnum(static_cast<char>(c))) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':  // unreserved
    case ':':
    case '/':
    case '?':
    case '#':
    case '[':
    case ']':
    case '@':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':  // reserved
      return true;
    default:
      return false;
  }
}

bool IsHex(unsigned char c) { return lt::ascii::IsXDigit(static_cast<char>(c)); }

// Expects a digit that IsHex has accepted; 'b' and 'B' both give 11.
int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (lt::ascii::Lower(static_cast<char>(c)) - 'a') + 10;
}

// With keepSlash a "?" or "#" is escaped too: in a file name they are plain characters, and left
// bare they would start a query or a fragment.
std::string Escape(const std::string& bytes, bool keepSlash) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that c >> 4 is a valid index into kHex: 0xE9 gives 14 and 9, written "%E9".
  for (unsigned char c : bytes) {
    bool plain = keepSlash ? (lt::ascii::IsAlnum(static_cast<char>(c)) || c == '/' || c == '-' ||
                              c == '.' || c == '_' || c == '~')
                           : IsUrlChar(c);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

CFURL CFURL::FromString(const CFString& text) {
  std::string utf8 = text.GetUtf8();
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c == '%') {
      // An escape needs two more characters: "%4" stops here, "%41" goes on to the digit test.
      if (i + 2 >= utf8.size()) return CFURL();
      if (!IsHex(static_cast<unsigned char>(utf8[i + 1])) ||
          !IsHex(static_cast<unsigned char>(utf8[i + 2])))
        return CFURL();
      i += 2;
    } else if (!IsUrlChar(c)) {
      return CFURL();
    }
  }
  return CFURL(std::move(utf8));
}

CFURL CFURL::FromBytes(const std::string& bytes) {
  // An existing well-formed escape stays as it is; everything else a URL
  // cannot hold is escaped.
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    // A "%" without two hex digits after it ends in the last branch, as IsUrlChar refuses it, and
    // becomes "%25".
    if (c == '%' && i + 2 < bytes.size() && IsHex(static_cast<unsigned char>(bytes[i + 1])) &&
        IsHex(static_cast<unsigned char>(bytes[i + 2]))) {
      out += bytes.substr(i, 3);
      i += 2;
    } else if (IsUrlChar(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return CFURL(std::move(out));
}

CFURL CFURL::FromFileSystemPath(const CFString& path, bool isFolder) {
  std::string p = path.GetUtf8();
  if (p.empty() || p[0] != '/') {
    // Given null, getcwd allocates the buffer itself, so it has to be released with free. When it
    // fails, the path is taken from "/".
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    std::string base = cwd ? cwd.get() : "/";
    if (base.empty() || base.back() != '/') base += '/';
    p = base + p;
  }
  if (isFolder && p.back() != '/') p += '/';
  return CFURL("file://" + Escape(p, true));
}

std::string CFURL::GetScheme() const {
  size_t colon = m_text.find("://");
  if (colon == std::string::npos || colon == 0) return "";
  std::string scheme = m_text.substr(0, colon);
  for (char& c : scheme) {
    if (!lt::ascii::IsAlnum(c) && c != '+' && c != '-' && c != '.') return "";
    c = lt::ascii::Lower(c);
  }
  return scheme;
}

std::string CFURL::GetFileSystemPath() const {
  if (GetScheme() != "file") return "";
  std::string rest = m_text.substr(7);
  // Skip an authority ("file://localhost/x").
  if (!rest.empty() && rest[0] != '/') {
    size_t slash = rest.find('/');
    rest = slash == std::string::npos ? std::string("/") : rest.substr(slash);
  }
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    // Each escape gives one byte, so "%C3%A9" becomes the two UTF-8 bytes of a single letter. A
    // malformed escape is copied as it stands.
    if (rest[i] == '%' && i + 2 < rest.size() && IsHex(static_cast<unsigned char>(rest[i + 1])) &&
        IsHex(static_cast<unsigned char>(rest[i + 2]))) {
      out += static_cast<char>(HexValue(static_cast<unsigned char>(rest[i + 1])) * 16 +
                               HexValue(static_cast<unsigned char>(rest[i + 2])));
      i += 2;
    } else {
      out += rest[i];
    }
  }
  return out;
}

}  // namespace PPx
