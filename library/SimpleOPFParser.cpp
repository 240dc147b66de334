/*
 * Finds a cover address and a title in an XML document by scanning its text, without building a
 * tree. The functions taking a path load the document from disk or over HTTP, within the size
 * limit, and pass it to their FromText counterparts. Those check size and encoding, let
 * ContentStart skip the prolog, and search what follows. A document that cannot be loaded, is
 * refused or lacks the value gives an empty string.
 */
#include "library/SimpleOPFParser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/AsciiCase.h"
#include "platform/Encoding.h"
#include "platform/FileRead.h"
#include "platform/net/HttpStream.h"

namespace {

using lt::ascii::FindIgnoringCase;

// Where the document's content begins: past its prolog and document type
// declaration, internal subset included (the DTD holds no element, and an
// external one is never read); 0 when the prolog cannot be followed.
// npos when the internal subset declares an entity: the viewer refuses
// such a document, and nothing is read from it here either.
std::size_t ContentStart(std::string_view text) {
  // A UTF-8 byte-order mark may come first, as the XML parser allows.
  std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  // Steps over whitespace, processing instructions and comments in any number. For "<?xml?>\n<a>"
  // it passes the 7 bytes of the declaration and the line break, and stops at 8.
  for (;;) {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
      ++at;
    const std::string_view rest = text.substr(at);
    std::string_view close;
    if (rest.starts_with("<?"))
      close = "?>";
    else if (rest.starts_with("<!--"))
      close = "-->";
    else
      break;
    const std::size_t end = text.find(close, at + 2);
    if (end == std::string_view::npos) return 0;
    at = end + close.size();
  }
  if (!text.substr(at).starts_with("<!DOCTYPE")) return at;
  // To the '>' that ends the declaration: outside quotes, comments and the
  // internal subset's brackets.
  char quote = 0;
  // Quotes are tested first below, so a '>' or a bracket inside a quoted identifier ends nothing,
  // and "<!ENTITY" inside quotes does not count as a declaration.
  bool subset = false;
  for (std::size_t i = at + 9; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (subset && text.substr(i).starts_with("<!--")) {
      // Comments are skipped whole because an apostrophe in one would otherwise be taken for an
      // opening quote.
      const std::size_t end = text.find("-->", i + 4);
      if (end == std::string_view::npos) return 0;
      // Lands on the '>' of the "-->", and the loop's increment then steps past it.
      i = end + 2;
    } else if (subset && text.substr(i).starts_with("<!ENTITY")) {
      return std::string_view::npos;
    } else if (c == '[') {
      subset = true;
    } else if (c == ']') {
      subset = false;
    } else if (c == '>' && !subset) {
      return i + 1;
    }
  }
  return 0;
}

bool ReadLocal(const std::string& path, std::string& out) {
  int fd = lt::io::OpenRegularFile(path);
  if (fd < 0) return false;
  struct stat st;
  // Measured on the open descriptor, so the size belongs to the very file that is read.
  bool ok = ::fstat(fd, &st) == 0 &&
            static_cast<std::uint64_t>(st.st_size) <= SimpleOPFParser::kMaxDocumentSize;
  if (ok) {
    out.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    // A read may return less than asked for, and one interrupted by a signal is repeated. If the
    // file has become shorter meanwhile, got stays below the size and the result is false.
    while (got < out.size()) {
      ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ok = got == out.size();
  }
  ::close(fd);
  return ok;
}

bool Download(const std::string& address, std::string& out) {
  std::optional<lt::net::Url> url = lt::net::Url::Parse(address);
  if (!url || !url->IsHttp()) return false;
  lt::net::HttpStream stream(lt::net::HttpRequest("GET", *url),
                             lt::net::ProxySettings::FromEnvironment());
  stream.SetFollowRedirects(true);
  if (!stream.Open()) return false;
  char buffer[16384];
  long n = 0;
  while ((n = stream.Read(buffer, sizeof buffer)) > 0) {
    // Tested before appending, so out never grows past the limit; the -1 makes the result false
    // below.
    if (out.size() + static_cast<std::size_t>(n) > SimpleOPFParser::kMaxDocumentSize) {
      n = -1;
      break;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  const auto& header = stream.ResponseHeader();
  // A transfer that broke off leaves n negative, and any status but 200 is refused, so an error
  // page is not searched for a cover.
  bool ok = n == 0 && header && header->status == 200;
  stream.Close();
  return ok;
}

}  // namespace

std::string SimpleOPFParser::GetCoverThumbnail(const std::string& path, bool source) {
  std::string text;
  if (!(source ? Download(path, text) : ReadLocal(path, text))) return "";
  return GetCoverThumbnailFromText(text);
}

std::string SimpleOPFParser::GetCoverThumbnailFromText(std::string_view text) {
  // Repeated here although the loaders check the size, since text can also be passed in directly.
  if (text.size() > kMaxDocumentSize || !lt::text::IsValidUtf8(text)) return "";
  const std::size_t start = ContentStart(text);
  if (start == std::string_view::npos) return "";
  std::size_t at = FindIgnoringCase(text, "<thumbnail image", start, text.size());
  if (at == std::string_view::npos) return "";
  std::optional<Range> value =
      GetRangeOfValueFromString(text, "<thumbnail image", Range{at, text.size() - at});
  if (!value) return "";
  return std::string(text.substr(value->location, value->length));
}

// Returns the range between the first two double quotes after the key. In <thumbnail
// image="c.jpg"> the key takes 16 bytes, the quotes stand at 17 and 23, and the result is location
// 18, length 5. An empty value gives a range of length 0, not nullopt.
std::optional<SimpleOPFParser::Range> SimpleOPFParser::GetRangeOfValueFromString(
    std::string_view text, std::string_view key, Range range) {
  if (text.empty() || key.empty() || range.location > text.size()) return std::nullopt;
  // Clamped by subtraction, so a huge length cannot overflow the sum.
  const std::size_t end = range.location + std::min(range.length, text.size() - range.location);
  std::size_t at = FindIgnoringCase(text, key, range.location, end);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t open = text.find('"', at + key.size());
  if (open == std::string_view::npos || open >= end) return std::nullopt;
  std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos || close >= end) return std::nullopt;
  return Range{open + 1, close - open - 1};
}

namespace {

bool NameChar(char c) {
  // The casts keep isalnum defined for bytes above 0x7F, which all count as name characters so
  // that non-ASCII names are not split.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
         c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// Appends the UTF-8 form of a character reference's code point; false for
// one that is no XML character.
bool AppendCodePoint(std::string& out, unsigned long cp) {
  // Zero, values beyond Unicode's last code point and surrogate halves are refused.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Three bytes, as for 0x2013, which becomes E2 80 93.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return true;
}

// The element text decoded: the five named entities and character
// references; anything else stays as written.
std::string DecodeText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    const std::size_t semi = raw.find(';', i);
    // A stray '&' must not pair up with a semicolon far behind it. The longest valid code point in
    // hexadecimal, "&#x10FFFF;", has a distance of 9 and fits.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += raw[i];
      continue;
    }
    const std::string_view name = raw.substr(i + 1, semi - i - 1);
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    bool done = false;
    for (const auto& [n, c] : kNamed)
      if (name == n) {
        out += c;
        done = true;
      }
    if (!done && name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits(name.substr(hex ? 2 : 1));
      char* end = nullptr;
      const unsigned long cp =
          digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
      // The whole of digits must be a number, so "&#12a;" stays as written. A number too large for
      // strtoul comes back as its maximum, which AppendCodePoint refuses.
      done = end && *end == '\0' && AppendCodePoint(out, cp);
    }
    if (done)
      i = semi;
    else
      out += raw[i];
  }
  return out;
}

}  // namespace

std::string SimpleOPFParser::GetTitle(const std::string& path) {
  std::string text;
  if (!ReadLocal(path, text)) return "";
  return GetTitleFromText(text);
}

std::string SimpleOPFParser::GetTitleFromText(std::string_view text) {
  if (text.size() > kMaxDocumentSize || !lt::text::IsValidUtf8(text)) return "";
  const std::size_t start = ContentStart(text);
  if (start == std::string_view::npos) return "";
  // The first start tag named "title" or "<prefix>:title".
  std::size_t contentStart = std::string_view::npos;
  // Closing tags and comments drop out by themselves, as '/' and '!' are no name characters and
  // leave an empty name. For "dc:title" only the part after the colon is compared.
  for (std::size_t at = text.find('<', start); at != std::string_view::npos;
       at = text.find('<', at + 1)) {
    std::size_t end = at + 1;
    while (end < text.size() && NameChar(text[end])) ++end;
    std::string_view name = text.substr(at + 1, end - at - 1);
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos)
      name.remove_prefix(colon + 1);
    if (name.size() != 5 || FindIgnoringCase(name, "title", 0, 5) != 0) continue;
    const std::size_t close = text.find('>', end);
    if (close == std::string_view::npos) return "";
    if (text[close - 1] == '/') return "";  // an empty element
    contentStart = close + 1;
    break;
  }
  if (contentStart == std::string_view::npos) return "";
  std::string_view raw = text.substr(contentStart);
  std::string decoded;
  constexpr std::string_view kCdata = "<![CDATA[";
  if (raw.starts_with(kCdata)) {
    // CDATA content is taken literally, without decoding. The end mark cannot occur within the
    // nine opening characters, so the subtraction below does not go under zero.
    const std::size_t end = raw.find("]]>");
    const std::size_t length = end == std::string_view::npos ? raw.size() : end;
    decoded =
        std::string(raw.substr(kCdata.size(), std::min(length - kCdata.size(), 8 * kMaxTitle)));
  } else {
    raw = raw.substr(0, raw.find('<'));
    // Far more than a title: only the start is looked at.
    decoded = DecodeText(raw.substr(0, 8 * kMaxTitle));
  }
  std::string title;
  bool space = false;
  for (char c : decoded) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // A run of whitespace is only remembered here and written as one space before the next
      // visible character. Leading and trailing whitespace thus vanish: " A \n B " gives "A B".
      space = !title.empty();
      continue;
    }
    // Character references can produce control characters, which are dropped.
    if (static_cast<unsigned char>(c) < 0x20) continue;
    if (space) title += ' ';
    space = false;
    title += c;
    if (title.size() > kMaxTitle) break;
  }
  if (title.size() > kMaxTitle) {
    // Moves the cut back to the start of a character. If the limit were 10 and a two-byte
    // character lay at 9 and 10, the byte at 10 would be a continuation byte, so the title would
    // end at 9.
    std::size_t end = kMaxTitle;
    while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) --end;
    title.resize(end);
  }
  return title;
}
