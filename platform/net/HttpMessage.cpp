/*
 * Turns URL text into Url values with curl's parser and looks up reply fields by name. Parse,
 * AppendToPath and Resolve fill a CURLU handle, have FromHandle copy its parts into a Url and then
 * free the handle. Text holding a CR or LF is refused before curl sees it.
 */
#include "platform/net/HttpMessage.h"

#include <curl/curl.h>

#include "platform/AsciiCase.h"

namespace lt::net {
namespace {

// curl allocates the text it returns, so it is copied and then released with curl_free. A part the
// URL does not have comes back empty.
std::string Part(CURLU* u, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(u, part, &value, 0) != CURLUE_OK || !value) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

std::optional<Url> FromHandle(CURLU* u) {
  Url url;
  url.scheme = lt::ascii::ToLower(Part(u, CURLUPART_SCHEME));
  url.host = lt::ascii::ToLower(Part(u, CURLUPART_HOST));
  if (url.scheme.empty() || url.host.empty()) return std::nullopt;
  std::string port = Part(u, CURLUPART_PORT);
  url.explicitPort = !port.empty();
  if (url.explicitPort) {
    url.port = std::atoi(port.c_str());
  } else {
    // The scheme's usual port is filled in when the URL names none, so SameOrigin treats an https
    // URL with :443 and one without as equal.
    url.port = url.scheme == "https" ? 443 : url.scheme == "http" ? 80 : 0;
  }
  url.path = Part(u, CURLUPART_PATH);
  if (url.path.empty()) url.path.push_back('/');
  url.query = Part(u, CURLUPART_QUERY);
  url.text = Part(u, CURLUPART_URL);
  if (url.text.empty()) return std::nullopt;
  return url;
}

}  // namespace

std::optional<Url> Url::Parse(const std::string& text) {
  if (text.empty() || text.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<Url> out;
  if (curl_url_set(u, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK)
    out = FromHandle(u);
  curl_url_cleanup(u);
  return out;
}

std::optional<Url> Url::AppendToPath(const std::string& base, const std::string& suffix) {
  if (base.empty() || base.find_first_of("\r\n") != std::string::npos ||
      suffix.find_first_of("\r\n") != std::string::npos)
    return std::nullopt;
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<Url> out;
  if (curl_url_set(u, CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    // curl reports "/" also for a URL without a path; the text tells them apart.
    const std::size_t scheme = base.find("://");
    const std::size_t end =
        scheme == std::string::npos ? std::string::npos : base.find_first_of("/?#", scheme + 3);
    // With the suffix /b, a base whose host is followed by nothing or by '?' must give /b; taking
    // curl's "/" would make it //b. A base with the path /a gives /a/b.
    const bool hasPath =
        scheme == std::string::npos || (end != std::string::npos && base[end] == '/');
    const std::string path = (hasPath ? Part(u, CURLUPART_PATH) : std::string()) + suffix;
    if (curl_url_set(u, CURLUPART_PATH, path.c_str(), 0) == CURLUE_OK) out = FromHandle(u);
  }
  curl_url_cleanup(u);
  return out;
}

std::optional<Url> Url::Resolve(const std::string& reference) const {
  if (reference.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<Url> out;
  // Setting a second URL on a handle that already holds one makes curl resolve it against the
  // first: from the path /a/b the reference c gives /a/c, while a full URL replaces the first.
  if (curl_url_set(u, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK)
    out = FromHandle(u);
  curl_url_cleanup(u);
  return out;
}

bool Url::SameOrigin(const Url& other) const {
  return scheme == other.scheme && host == other.host && port == other.port;
}

std::string Url::RequestTarget() const {
  std::string target = path;
  if (!query.empty()) target.append(1, '?').append(query);
  return target;
}

std::vector<std::string> HttpResponseHeader::Values(const std::string& name) const {
  std::vector<std::string> out;
  // A reply may repeat a field name, so all matches are returned, in the order of fields.
  for (auto& f : fields)
    if (lt::ascii::EqualsIgnoringCase(f.first, name)) out.push_back(f.second);
  return out;
}

}  // namespace lt::net
