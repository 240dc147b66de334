// A login challenge met in a 401 (server) or 407 (proxy) reply: its scheme
// (Basic or Digest), realm and protection space, whether it still holds, and the
// Authorization value it gives for a request and a user name and password.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/net/HttpMessage.h"

namespace lt::net {

class HttpChallenge {
 public:
  // Reasons a challenge stops being valid.
  static constexpr int kBadUserName = -1001;
  static constexpr int kBadPassword = -1002;
  static constexpr int kOtherFailure = -1000;

  // Made from a 401 or 407 reply to a request for requestUrl. For a proxy
  // challenge, proxyUrl is the proxy the request went through. Null when the
  // reply offers no scheme this layer speaks (Basic, Digest with MD5).
  static std::shared_ptr<HttpChallenge> FromReply(const HttpResponseHeader& reply,
                                                  const Url& requestUrl, bool proxy,
                                                  const std::optional<Url>& proxyUrl);

  const std::string& Scheme() const { return m_Scheme; }  // "Basic" or "Digest"
  bool HasRealm() const { return m_HasRealm; }
  const std::string& Realm() const { return m_Realm; }
  bool IsProxy() const { return m_Proxy; }
  // The first URL of the protection space: the folder that met the challenge,
  // or the proxy itself.
  const Url& ProtectionSpace() const { return m_Space; }
  bool NeedsUserNameAndPassword() const { return true; }
  bool NeedsAccountDomain() const { return false; }

  bool IsValid() const { return m_Reason == 0; }
  int InvalidReason() const { return m_Reason; }
  void Invalidate(int reason) { m_Reason = reason; }

  // Whether the challenge covers a request for url (sent through proxyUsed, if any).
  bool AppliesTo(const Url& url, const std::optional<Url>& proxyUsed) const;
  // Whether another reply's challenge names the same protection space (same
  // origin or proxy, scheme and realm), and widens this one's space to cover url.
  bool SameSpaceAs(const HttpChallenge& other) const;
  void WidenTo(const Url& url);
  // Takes a new nonce from a reply that says the old one went stale; false
  // when the reply does not say so.
  bool RefreshIfStale(const HttpResponseHeader& reply);

  // The value of the Authorization (or Proxy-Authorization) field for a request
  // with this method and request target.
  std::string AuthorizationValue(const Credentials& credentials, const std::string& method,
                                 const std::string& target);

 private:
  std::string m_Scheme, m_Realm, m_Nonce, m_Opaque, m_Algorithm;
  bool m_HasRealm = false, m_Proxy = false, m_QopAuth = false;
  Url m_Space;
  unsigned m_NonceCount = 0;
  int m_Reason = 0;
};

}  // namespace lt::net
