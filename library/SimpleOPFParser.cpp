#include "library/SimpleOPFParser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/Encoding.h"
#include "platform/FileRead.h"
#include "platform/net/HttpStream.h"

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// First position of key in text[from, to) ignoring ASCII case, or npos.
std::size_t FindIgnoringCase(std::string_view text, std::string_view key, std::size_t from,
                             std::size_t to) {
  if (key.empty() || to < from || to - from < key.size()) return std::string_view::npos;
  const char first = Lower(key[0]);
  for (std::size_t i = from; i + key.size() <= to; ++i) {
    if (Lower(text[i]) != first) continue;
    std::size_t k = 1;
    while (k < key.size() && Lower(text[i + k]) == Lower(key[k])) ++k;
    if (k == key.size()) return i;
  }
  return std::string_view::npos;
}

bool ReadLocal(const std::string& path, std::string& out) {
  int fd = lt::io::OpenRegularFile(path);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 &&
            static_cast<std::uint64_t>(st.st_size) <= SimpleOPFParser::kMaxDocumentSize;
  if (ok) {
    out.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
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
    if (out.size() + static_cast<std::size_t>(n) > SimpleOPFParser::kMaxDocumentSize) {
      n = -1;
      break;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  const auto& header = stream.ResponseHeader();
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
  if (text.size() > kMaxDocumentSize || !lt::text::IsValidUtf8(text)) return "";
  std::size_t at = FindIgnoringCase(text, "<thumbnail image", 0, text.size());
  if (at == std::string_view::npos) return "";
  std::optional<Range> value =
      GetRangeOfValueFromString(text, "<thumbnail image", Range{at, text.size() - at});
  if (!value) return "";
  return std::string(text.substr(value->location, value->length));
}

std::optional<SimpleOPFParser::Range> SimpleOPFParser::GetRangeOfValueFromString(
    std::string_view text, std::string_view key, Range range) {
  if (text.empty() || key.empty() || range.location > text.size()) return std::nullopt;
  const std::size_t end = range.location + std::min(range.length, text.size() - range.location);
  std::size_t at = FindIgnoringCase(text, key, range.location, end);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t open = text.find('"', at + key.size());
  if (open == std::string_view::npos || open >= end) return std::nullopt;
  std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos || close >= end) return std::nullopt;
  return Range{open + 1, close - open - 1};
}
