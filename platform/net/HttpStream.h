// A read stream for one HTTP request over libcurl: opens the request, follows
// redirects itself (http and https only, a login goes only where its challenge
// applies), and hands out the reply body in chunks. A read that must wait lets
// the other cooperative threads run, so the window keeps painting.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/net/HttpMessage.h"

namespace lt::net {

// The proxies to use, as the environment gives them (http_proxy, https_proxy,
// no_proxy); taken once by whoever builds requests.
struct ProxySettings {
  std::optional<Url> http;   // proxy for "http" URLs
  std::optional<Url> https;  // proxy for "https" URLs
  std::string noProxy;       // comma-separated host names that go direct; "*" for all

  static ProxySettings FromEnvironment();
  // The proxy a request for url goes through, if any.
  std::optional<Url> ProxyFor(const Url& url) const;
};

// Connect time-out and low-speed abort, in seconds, for every request (30 by default).
void SetTransferTimeout(int seconds);
int TransferTimeout();

class HttpStream {
 public:
  enum class Status { NotOpen, Open, AtEnd, Error, Closed };

  HttpStream(const HttpRequest& request, ProxySettings proxies);
  ~HttpStream();
  HttpStream(const HttpStream&) = delete;
  HttpStream& operator=(const HttpStream&) = delete;

  void SetFollowRedirects(bool on) { m_Follow = on; }
  // Asked for every address the request goes to, the first and each
  // redirect's: false fails the request before anything is sent there.
  using HopCheck = std::function<bool(const Url&)>;
  void SetHopCheck(HopCheck check) { m_HopCheck = std::move(check); }
  // Limits for this request in milliseconds (0: the common transfer time-out
  // alone): to connect, and for the whole request, redirects included.
  void SetTimeouts(long connectMs, long totalMs) {
    m_ConnectMs = connectMs;
    m_TotalMs = totalMs;
  }
  // While *stop is not 0 the transfer is abandoned as failed; curl's progress
  // callback looks at it, and so does every wait for more of the reply.
  void SetStopFlag(const unsigned char* stop) { m_Stop = stop; }
  // Starts the request; false when it cannot be started.
  bool Open();
  // Up to size bytes of the body: the count read, 0 at the end of the body, -1
  // on error. Waits (yielding to other threads) until one of these.
  long Read(char* buffer, std::size_t size);
  // Moves the transfer on without waiting.
  bool HasBytesAvailable();
  Status GetStatus();
  // The final reply's header, once it has arrived (after redirects).
  const std::optional<HttpResponseHeader>& ResponseHeader() const { return m_Header; }
  void Close();

 private:
  friend struct StreamCallbacks;
  bool StartHop();
  void FinishHop(int curlResult);
  void FinalizeHeader();
  void Pump(bool wait);
  void DropEasy();
  bool Stopped() const { return m_Stop && *m_Stop; }

  HttpRequest m_Request;
  ProxySettings m_Proxies;
  Url m_HopUrl;
  std::string m_HopMethod, m_HopBody;
  std::optional<Url> m_HopProxy;
  int m_Hops = 0;
  bool m_Follow = false;
  HopCheck m_HopCheck;
  long m_ConnectMs = 0, m_TotalMs = 0;
  const unsigned char* m_Stop = nullptr;
  long long m_StartMs = 0;  // monotonic time of Open, for the whole-request limit

  void* m_Easy = nullptr;          // CURL*
  void* m_Headers = nullptr;       // curl_slist* to the server
  void* m_ProxyHeaders = nullptr;  // curl_slist* to the proxy
  Status m_Status = Status::NotOpen;

  // Header block being received, and the last complete one.
  HttpResponseHeader m_Block;
  std::optional<HttpResponseHeader> m_LastBlock;
  std::optional<HttpResponseHeader> m_Header;
  bool m_RedirectPending = false;

  std::string m_Buffer;
  std::size_t m_ReadPos = 0;
  bool m_Paused = false;
  unsigned long m_IdleSleepMs = 1;
  bool m_Done = false;
  bool m_Failed = false;
};

}  // namespace lt::net
