// HTTP request and reply records of the network layer: a parsed URL, a request
// (method, URL, body, the logins applied to it) and a reply header.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lt::net {

class HttpChallenge;

// An absolute URL split into the parts the network layer needs.
struct Url {
  std::string scheme;  // lower case
  std::string host;    // lower case
  int port = 0;        // the effective port (80/443 when the URL gives none)
  bool explicitPort = false;
  std::string path;   // at least "/"
  std::string query;  // without "?"
  std::string text;   // the normalised URL

  // Parses an absolute URL; nothing when the text does not make one.
  static std::optional<Url> Parse(const std::string& text);
  // The URL base with suffix appended to its path as text (no separator
  // added or removed; a base without a path gets suffix as its path); the
  // base's query stays a query. Nothing when base makes no URL.
  static std::optional<Url> AppendToPath(const std::string& base, const std::string& suffix);
  // Resolves a (possibly relative) reference against this URL.
  std::optional<Url> Resolve(const std::string& reference) const;
  bool IsHttp() const { return scheme == "http" || scheme == "https"; }
  // Same scheme, host and port.
  bool SameOrigin(const Url& other) const;
  // Path and query as sent on the request line to a server.
  std::string RequestTarget() const;
};

// A user name and password; either may be empty.
struct Credentials {
  std::string userName;
  std::string password;
};

// A login applied to a request: the challenge it answers and its credentials.
struct AppliedLogin {
  std::shared_ptr<HttpChallenge> challenge;
  Credentials credentials;
};

class HttpRequest {
 public:
  HttpRequest(std::string method, Url url) : m_Method(std::move(method)), m_Url(std::move(url)) {}

  const std::string& Method() const { return m_Method; }
  const Url& GetUrl() const { return m_Url; }
  const std::string& Body() const { return m_Body; }
  void SetBody(std::string body) { m_Body = std::move(body); }

  // The login sent to servers whose challenge applies, and the one sent to the proxy.
  const std::optional<AppliedLogin>& ServerLogin() const { return m_Server; }
  const std::optional<AppliedLogin>& ProxyLogin() const { return m_Proxy; }
  void ApplyLogin(bool proxy, AppliedLogin login) {
    (proxy ? m_Proxy : m_Server) = std::move(login);
  }
  void ClearLogin(bool proxy) { (proxy ? m_Proxy : m_Server).reset(); }

  // Whether the request may use the proxy settings and logins at all.
  bool UsesProxy() const { return m_UsesProxy; }
  void SetUsesProxy(bool on) { m_UsesProxy = on; }

 private:
  std::string m_Method;
  Url m_Url;
  std::string m_Body;
  std::optional<AppliedLogin> m_Server, m_Proxy;
  bool m_UsesProxy = true;
};

// The status line and header fields of one reply.
struct HttpResponseHeader {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> fields;  // names as sent
  Url url;                // the URL that gave this reply (after redirects)
  bool viaProxy = false;  // the reply came from or through the configured proxy

  // All values of a field, name compared without regard to case.
  std::vector<std::string> Values(const std::string& name) const;
};

}  // namespace lt::net
