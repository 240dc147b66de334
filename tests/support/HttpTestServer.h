// A small HTTP/1.1 server on 127.0.0.1 or another address of this machine
// (ephemeral port) for tests that download: fixed answers, Basic and Digest
// logins, redirects, error statuses, slow trickling bodies, endless bodies,
// a server that never answers, and a proxy mode that asks for a proxy login (407). Every
// request it receives is recorded for assertions.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lt::test {

struct HttpTestRequest {
  std::string method;
  std::string target;  // as sent: a path, or an absolute URL when sent to a proxy
  std::string path;    // the path of the target (query included)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string Header(const std::string& lowerName) const;
};

struct HttpTestResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the body is sent in pieces of trickleBytes with this pause between.
  std::chrono::milliseconds tricklePause{0};
  std::size_t trickleBytes = 1;
  // When set, a trickled body stops after its first piece until this
  // returns (called on the server's thread), so that a test sees the
  // transfer under way for as long as it needs.
  std::function<void()> afterFirstPiece;
  bool neverAnswer = false;  // read the request, then send nothing until stopped
  // The body is sent again and again, with no length, until the client goes.
  bool endless = false;
  // Content-Length: false sends none; contentLength states another size than
  // the body's. Either way the connection closes after the body.
  bool sendLength = true;
  std::optional<std::size_t> contentLength;
};

class HttpTestServer {
 public:
  using Handler = std::function<HttpTestResponse(const HttpTestRequest&)>;

  // address: one address of this machine, IPv4 in dotted form or IPv6
  // ("::1"); a loopback one unless the test means to reach the machine by
  // another of its own. Throws when it cannot listen there.
  explicit HttpTestServer(const std::string& address = "127.0.0.1");
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  int Port() const { return m_Port; }
  // "http://<address>:<port>" followed by path (an IPv6 address in brackets).
  std::string Url(const std::string& path) const;

  // Routes, matched on the path without its query.
  void On(const std::string& path, Handler handler);
  void AddFile(const std::string& path, std::string body, int status = 200);
  void AddRedirect(const std::string& path, const std::string& location, int status = 302);
  void AddBasicAuth(const std::string& path, const std::string& realm, const std::string& user,
                    const std::string& password, std::string body);
  void AddDigestAuth(const std::string& path, const std::string& realm, const std::string& user,
                     const std::string& password, std::string body);
  void AddTrickle(const std::string& path, std::string body, std::chrono::milliseconds pause,
                  std::size_t bytesPerPiece = 1);
  void AddHang(const std::string& path);
  // A body without end: piece after piece, as fast as the client reads.
  void AddEndless(const std::string& path, std::string piece);

  // Proxy mode: requests whose target is an absolute URL must carry a Basic
  // Proxy-Authorization with these credentials, else they get 407; accepted
  // requests are answered from this server's own routes.
  void RequireProxyLogin(const std::string& realm, const std::string& user,
                         const std::string& password);

  std::vector<HttpTestRequest> Requests() const;
  std::size_t RequestCount() const;
  void ClearRequests();

  // Closes the listening socket and every connection; waits for the workers.
  void Stop();

  // Helpers also useful to tests.
  static std::string Base64(const std::string& bytes);
  static std::string Md5Hex(const std::string& bytes);

 private:
  void AcceptLoop();
  void Serve(int fd);
  HttpTestResponse Answer(const HttpTestRequest& request);
  bool Send(int fd, const std::string& bytes);

  std::string m_Address;
  int m_Listen = -1;
  int m_Port = 0;
  std::atomic<bool> m_Stopping{false};
  std::thread m_Acceptor;
  mutable std::mutex m_Mutex;
  std::map<std::string, Handler> m_Routes;
  std::vector<HttpTestRequest> m_Requests;
  std::vector<std::thread> m_Workers;
  std::vector<int> m_Connections;
  bool m_ProxyMode = false;
  std::string m_ProxyRealm, m_ProxyAuth;
};

}  // namespace lt::test
