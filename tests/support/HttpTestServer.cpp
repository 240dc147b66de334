/*
 * Runs an HTTP server inside the test process, with one thread that accepts and one thread for
 * each connection. AcceptLoop starts a worker in Serve, which reads requests from its socket,
 * passes each to Answer and sends the response in the way its fields ask for. Answer records the
 * request and looks up the handler that On stored for the path; the Add functions are ready-made
 * handlers. Routes, requests, workers, connections and proxy settings are shared under m_Mutex,
 * while the atomic m_Stopping tells every loop to end. Stop has to join all threads before the
 * object goes.
 */
#include "tests/support/HttpTestServer.h"

#include <arpa/inet.h>
#include <md5.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace lt::test {
namespace {

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 407:
      return "Proxy Authentication Required";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// Parameters of a Digest Authorization header: name="value" or name=value, comma separated.
std::map<std::string, std::string> DigestParams(const std::string& text) {
  // Each round reads one pair. For username="bob", nc=00000001 the first value ends at its closing
  // quote, the comma and space are skipped, and the second runs to the end of the text. Quoted
  // values may hold commas, and a backslash there takes the next character as it is.
  std::map<std::string, std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
    std::size_t eq = text.find('=', i);
    if (eq == std::string::npos) break;
    std::string name = Lower(Trim(text.substr(i, eq - i)));
    i = eq + 1;
    std::string value;
    if (i < text.size() && text[i] == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i++];
      }
      ++i;
    } else {
      std::size_t end = text.find(',', i);
      value = Trim(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end == std::string::npos ? text.size() : end;
    }
    out[name] = value;
  }
  return out;
}

}  // namespace

std::string HttpTestRequest::Header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

std::string HttpTestServer::Base64(const std::string& bytes) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut into four 6-bit indexes: "Man" is 0x4D616E, which gives 19,
    // 22, 5, 46 and so "TWFu". The first index needs no mask because v stays below 2^24.
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                 (unsigned char)bytes[i + 2];
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
  }
  // One or two bytes left over are filled up with zero bits and marked with "=": "M" gives "TQ==".
  if (bytes.size() - i == 1) {
    unsigned v = (unsigned char)bytes[i] << 16;
    out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
  }
  return out;
}

std::string HttpTestServer::Md5Hex(const std::string& bytes) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  uint8_t digest[MD5_DIGEST_LENGTH];
  MD5Final(digest, &ctx);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) out += {hex[b >> 4], hex[b & 15]};
  return out;
}

HttpTestServer::HttpTestServer(const std::string& address) : m_Address(address) {
  sockaddr_storage addr{};
  socklen_t size = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1 && v4->sin_addr.s_addr != 0) {
    v4->sin_family = AF_INET;
    size = sizeof *v4;
  } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1 &&
             !IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr)) {
    v6->sin6_family = AF_INET6;
    size = sizeof *v6;
  } else {
    // Never every address at once: only the one asked for hears.
    throw std::runtime_error("not a single address: " + address);
  }
  m_Listen = socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_Listen < 0) throw std::runtime_error("socket failed");
  int one = 1;
  setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(m_Listen, reinterpret_cast<sockaddr*>(&addr), size) != 0 || listen(m_Listen, 64) != 0) {
    // The destructor does not run when the constructor throws, so the socket must be closed here.
    close(m_Listen);
    throw std::runtime_error("bind/listen failed on " + address);
  }
  socklen_t len = size;
  // Reads back the port the system chose; Url and the digest nonce depend on it.
  getsockname(m_Listen, reinterpret_cast<sockaddr*>(&addr), &len);
  m_Port = ntohs(addr.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
  // Started last, in the body: AcceptLoop uses m_Listen and also m_Mutex and the lists, which are
  // declared after m_Acceptor and so would not exist yet in an initialiser.
  m_Acceptor = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() { Stop(); }

std::string HttpTestServer::Url(const std::string& path) const {
  const bool v6 = m_Address.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + m_Address + "]" : m_Address) + ":" + std::to_string(m_Port) + path;
}

void HttpTestServer::On(const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  // A second handler for the same path replaces the first. The lock lets a test change routes
  // while requests are being served.
  m_Routes[path] = std::move(handler);
}

void HttpTestServer::AddFile(const std::string& path, std::string body, int status) {
  On(path, [body, status](const HttpTestRequest&) {
    HttpTestResponse r;
    r.status = status;
    r.body = body;
    return r;
  });
}

void HttpTestServer::AddRedirect(const std::string& path, const std::string& location, int status) {
  On(path, [location, status](const HttpTestRequest&) {
    HttpTestResponse r;
    r.status = status;
    r.headers.push_back({"Location", location});
    r.body = "moved";
    return r;
  });
}

void HttpTestServer::AddBasicAuth(const std::string& path, const std::string& realm,
                                  const std::string& user, const std::string& password,
                                  std::string body) {
  // The whole header value is compared as one string, so the scheme word must be spelled exactly
  // "Basic" with one space after it.
  std::string expected = "Basic " + Base64(user + ":" + password);
  On(path, [=](const HttpTestRequest& rq) {
    HttpTestResponse r;
    if (rq.Header("authorization") == expected) {
      r.body = body;
    } else {
      r.status = 401;
      r.headers.push_back({"WWW-Authenticate", "Basic realm=\"" + realm + "\""});
      r.body = "login needed";
    }
    return r;
  });
}

void HttpTestServer::AddDigestAuth(const std::string& path, const std::string& realm,
                                   const std::string& user, const std::string& password,
                                   std::string body) {
  // The nonce follows from path and port alone, so it stays the same for the life of the route and
  // a client can answer one challenge on several requests.
  std::string nonce = Md5Hex(path + std::to_string(m_Port));
  On(path, [=](const HttpTestRequest& rq) {
    HttpTestResponse r;
    std::string auth = rq.Header("authorization");
    if (auth.rfind("Digest ", 0) == 0) {
      auto p = DigestParams(auth.substr(7));
      std::string ha1 = Md5Hex(user + ":" + realm + ":" + password);
      std::string ha2 = Md5Hex(rq.method + ":" + p["uri"]);
      // Without qop the response is the hash of ha1, nonce and ha2; with it, the client's nc,
      // cnonce and qop are hashed in as well. A parameter the client left out reads as an empty
      // string from the map.
      std::string expect = p["qop"].empty() ? Md5Hex(ha1 + ":" + nonce + ":" + ha2)
                                            : Md5Hex(ha1 + ":" + nonce + ":" + p["nc"] + ":" +
                                                     p["cnonce"] + ":" + p["qop"] + ":" + ha2);
      // The uri must equal the target exactly as sent, query included, besides being hashed into
      // ha2.
      if (p["username"] == user && p["realm"] == realm && p["nonce"] == nonce &&
          p["uri"] == rq.target && p["response"] == expect) {
        r.body = body;
        return r;
      }
    }
    r.status = 401;
    r.headers.push_back({"WWW-Authenticate", "Digest realm=\"" + realm + "\", nonce=\"" + nonce +
                                                 "\", qop=\"auth\", opaque=\"0a1b\""});
    r.body = "digest login needed";
    return r;
  });
}

void HttpTestServer::AddTrickle(const std::string& path, std::string body,
                                std::chrono::milliseconds pause, std::size_t bytesPerPiece) {
  On(path, [=](const HttpTestRequest&) {
    HttpTestResponse r;
    r.body = body;
    r.tricklePause = pause;
    // At least one byte a piece, since Serve's sending loop advances by this number and would
    // never end with 0.
    r.trickleBytes = std::max<std::size_t>(1, bytesPerPiece);
    return r;
  });
}

void HttpTestServer::AddEndless(const std::string& path, std::string piece) {
  On(path, [=](const HttpTestRequest&) {
    HttpTestResponse r;
    r.body = piece;
    r.endless = true;
    // No length can be stated for a body without end, so the client learns of the end only when
    // the connection closes.
    r.sendLength = false;
    return r;
  });
}

void HttpTestServer::AddHang(const std::string& path) {
  On(path, [](const HttpTestRequest&) {
    HttpTestResponse r;
    r.neverAnswer = true;
    return r;
  });
}

void HttpTestServer::RequireProxyLogin(const std::string& realm, const std::string& user,
                                       const std::string& password) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_ProxyMode = true;
  m_ProxyRealm = realm;
  m_ProxyAuth = "Basic " + Base64(user + ":" + password);
}

std::vector<HttpTestRequest> HttpTestServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Requests;
}

std::size_t HttpTestServer::RequestCount() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Requests.size();
}

void HttpTestServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Requests.clear();
}

void HttpTestServer::Stop() {
  // Only the first call does the work, so a test may call Stop itself and the destructor's call
  // then returns at once.
  if (m_Stopping.exchange(true)) return;
  shutdown(m_Listen, SHUT_RDWR);
  // The acceptor is joined before its socket is closed, so it never polls a closed descriptor, and
  // after the join no new worker can appear.
  if (m_Acceptor.joinable()) m_Acceptor.join();
  close(m_Listen);
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Wakes workers that wait in recv or send; each worker still closes its own descriptor. Serve
    // removes it from m_Connections under this lock before closing, so a number already reused
    // elsewhere is not shut down here.
    for (int fd : m_Connections) shutdown(fd, SHUT_RDWR);
    workers.swap(m_Workers);
  }
  // Joined without the lock, because each worker takes m_Mutex on its way out of Serve and would
  // otherwise wait for ever.
  for (auto& t : workers) t.join();
}

void HttpTestServer::AcceptLoop() {
  while (!m_Stopping) {
    pollfd p{m_Listen, POLLIN, 0};
    // The 100 ms limit brings the loop back to its m_Stopping test even when no client comes.
    if (poll(&p, 1, 100) <= 0) continue;
    int fd = accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    // Sends small pieces at once instead of gathering them, so that trickled bodies leave in their
    // own rhythm.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Stop may have begun since the loop's test; such a connection is closed here and gets no
    // worker.
    if (m_Stopping) {
      close(fd);
      break;
    }
    m_Connections.push_back(fd);
    m_Workers.emplace_back([this, fd] { Serve(fd); });
  }
}

bool HttpTestServer::Send(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a departed client
    // into an error result instead of a SIGPIPE that would end the test program.
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

HttpTestResponse HttpTestServer::Answer(const HttpTestRequest& request) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Recorded before any check, so requests refused with 407 or 404 are counted too.
    m_Requests.push_back(request);
    bool absolute =
        request.target.rfind("http://", 0) == 0 || request.target.rfind("https://", 0) == 0;
    if (m_ProxyMode && absolute && request.Header("proxy-authorization") != m_ProxyAuth) {
      HttpTestResponse r;
      r.status = 407;
      r.headers.push_back({"Proxy-Authenticate", "Basic realm=\"" + m_ProxyRealm + "\""});
      r.body = "proxy login needed";
      return r;
    }
    // "/a?x=1" is looked up as "/a"; without a "?" find gives npos and the whole path is kept.
    std::string path = request.path.substr(0, request.path.find('?'));
    auto it = m_Routes.find(path);
    if (it != m_Routes.end()) handler = it->second;
  }
  if (!handler) {
    HttpTestResponse r;
    r.status = 404;
    r.body = "not found";
    return r;
  }
  // The handler is a copy and runs after the lock is released, so it may itself call On or
  // Requests, and a slow one does not hold up other connections.
  return handler(request);
}

void HttpTestServer::Serve(int fd) {
  std::string buffer;
  char chunk[65536];
  // Adds at least one byte to buffer or returns false, which happens on a closed connection, an
  // error or a stop.
  auto fill = [&]() {
    while (!m_Stopping) {
      pollfd p{fd, POLLIN, 0};
      int rc = poll(&p, 1, 100);
      if (rc < 0) return false;
      if (rc == 0) continue;
      ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    return false;
  };
  while (!m_Stopping) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) goto done;
    }
    HttpTestRequest rq;
    {
      std::string head = buffer.substr(0, end);
      // Only the head and its blank line go; what follows stays in buffer as the body or the start
      // of the next request.
      buffer.erase(0, end + 4);
      std::size_t lineEnd = head.find("\r\n");
      std::string line = head.substr(0, lineEnd);
      std::size_t s1 = line.find(' '), s2 = line.rfind(' ');
      if (s1 == std::string::npos || s2 == s1) goto done;
      rq.method = line.substr(0, s1);
      rq.target = line.substr(s1 + 1, s2 - s1 - 1);
      rq.path = rq.target;
      if (rq.target.rfind("http", 0) == 0) {
        std::size_t slash = rq.target.find('/', rq.target.find("//") + 2);
        rq.path = slash == std::string::npos ? "/" : rq.target.substr(slash);
      }
      std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
      while (pos < head.size()) {
        std::size_t e = head.find("\r\n", pos);
        // The last header line has no line end of its own, because head was cut just before it.
        if (e == std::string::npos) e = head.size();
        std::string h = head.substr(pos, e - pos);
        std::size_t colon = h.find(':');
        if (colon != std::string::npos)
          rq.headers[Lower(Trim(h.substr(0, colon)))] = Trim(h.substr(colon + 1));
        pos = e + 2;
      }
      std::size_t length = 0;
      try {
        // A missing length counts as 0; a value stoul cannot read throws and ends the connection.
        length =
            std::stoul(rq.Header("content-length").empty() ? "0" : rq.Header("content-length"));
      } catch (...) {
        goto done;
      }
      while (buffer.size() < length)
        if (!fill()) goto done;
      rq.body = buffer.substr(0, length);
      buffer.erase(0, length);
    }
    {
      HttpTestResponse r = Answer(rq);
      // Keeps the connection open and silent until Stop, so the client has to give up by itself.
      if (r.neverAnswer) {
        while (!m_Stopping) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        goto done;
      }
      std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + Reason(r.status) + "\r\n";
      for (auto& h : r.headers) head += h.first + ": " + h.second + "\r\n";
      if (r.sendLength)
        head +=
            "Content-Length: " + std::to_string(r.contentLength.value_or(r.body.size())) + "\r\n";
      head += "\r\n";
      if (r.endless) {
        if (!Send(fd, head)) goto done;
        while (!m_Stopping && !r.body.empty())
          if (!Send(fd, r.body)) goto done;
        goto done;
      } else if (r.tricklePause.count() == 0) {
        // A HEAD request gets the same head, with the body's Content-Length, but no body.
        if (!Send(fd, head + (rq.method == "HEAD" ? std::string() : r.body))) goto done;
      } else {
        if (!Send(fd, head)) goto done;
        // Five bytes with trickleBytes 2 go out as 2, 2 and 1. The pause is slept in 5 ms steps so
        // that Stop need not wait for a long one.
        for (std::size_t i = 0; i < r.body.size() && !m_Stopping; i += r.trickleBytes) {
          if (!Send(fd, r.body.substr(i, r.trickleBytes))) goto done;
          // Runs with no lock held, but Stop joins this thread, so the callback must return before
          // Stop can finish.
          if (i == 0 && r.afterFirstPiece) r.afterFirstPiece();
          auto until = std::chrono::steady_clock::now() + r.tricklePause;
          while (!m_Stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (m_Stopping) goto done;
      }
      // Without a length, or with one that differs from the body, only closing marks the end.
      // Otherwise the loop reads the next request on the same connection.
      if (Lower(rq.Header("connection")) == "close" || !r.sendLength || r.contentLength) goto done;
    }
  }
done : {
  // The inner block releases the lock and takes fd off the list before it is closed.
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Connections.erase(std::remove(m_Connections.begin(), m_Connections.end(), fd),
                      m_Connections.end());
}
  close(fd);
}

}  // namespace lt::test
