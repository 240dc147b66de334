// The application's single HTTP login service: builds download requests with
// every login it knows applied, recognises replies that ask for a server (401)
// or proxy (407) login, and answers them from its run-time cache, the user's
// keyring, or the login dialog, storing a login when the user asks for it.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyring/Keyring.h"
#include "platform/net/HttpChallenge.h"
#include "platform/net/HttpMessage.h"
#include "platform/net/HttpStream.h"

// What the login dialog is asked: the prompt names the host (and for a proxy
// its port) and, for a server, the realm when there is one.
struct LoginQuestion {
  std::optional<std::string> realm;
  std::string host;
  std::string port;
  bool proxy = false;
};

// What the user entered when closing the dialog with OK.
struct LoginAnswer {
  std::string userName;
  std::string password;
  bool remember = false;
};

class CAuthentication {
 public:
  using HttpRequest = lt::net::HttpRequest;
  using HttpStream = lt::net::HttpStream;
  using Challenge = std::shared_ptr<lt::net::HttpChallenge>;
  using Credentials = lt::net::Credentials;
  // Shows the question to the user; false when the user cancelled.
  using LoginAsker = std::function<bool(const LoginQuestion&, LoginAnswer&)>;

  // Proxies as the environment gives them, taken once.
  CAuthentication();
  explicit CAuthentication(lt::net::ProxySettings proxies);
  virtual ~CAuthentication();
  CAuthentication(const CAuthentication&) = delete;
  CAuthentication& operator=(const CAuthentication&) = delete;

  // A new GET request for url with the known server and proxy logins applied;
  // applied tells whether any login was applied.
  std::unique_ptr<HttpRequest> LoadURL(const lt::net::Url& url, bool& applied);
  // A new, unopened read stream for the request, through the proxy settings.
  std::unique_ptr<HttpStream> LoadRequest(const HttpRequest& request);
  // True for a 401 reply (proxy false) or a 407 reply that came from the
  // configured proxy (proxy true).
  bool IsAuthorizationFailure(HttpStream* stream, bool& proxy);
  // True when a login has been applied to the request and it should be sent again.
  bool RetryAfterAuthorizationFailure(HttpStream* stream, HttpRequest& request, bool proxy);
  // Applies logins to the request: the given credentials, or those known, or
  // those the user entered (answer) for the side the retry is for.
  void ResumeWithCredentials(HttpRequest& request, bool proxy, const Credentials* credentials,
                             const LoginAnswer* answer);
  // Closes and releases the stream; null is ignored.
  static void CancelLoad(std::unique_ptr<HttpStream>& stream);

  Challenge FindAuthenticationForRequest(const HttpRequest& request) const;
  Challenge FindProxyAuthenticationForRequest(const HttpRequest& request) const;
  // The known login for the challenge (cache, then keyring); owned by the cache.
  const Credentials* FindCredentialsForAuthentication(const HttpRequest& request,
                                                      const Challenge& challenge);
  const Credentials* FindCredentialsForProxyAuthentication(const HttpRequest& request,
                                                           const Challenge& challenge);
  // Stores the cached login of the request's server or proxy challenge in the keyring.
  void SaveCredentialsForRequest(const HttpRequest& request, bool proxy);
  // The known user name and password for url's server (or proxy) challenge.
  bool GetCredentialUserNameAndPassword(const lt::net::Url& url, bool proxy, std::string* userName,
                                        std::string* password);

  // The known user name and password for exactly this protection space: a
  // challenge met before with the same host (case ignored), port, realm,
  // scheme ("basic" or "digest", case ignored) and proxy flag; its cached
  // login, else the keyring's. False when none matches: a login is never
  // handed to another server.
  bool GetCredentialForProtectionSpace(const std::string& host, int port, const std::string& realm,
                                       const std::string& scheme, bool proxy, std::string* userName,
                                       std::string* password);

  // Who answers login questions; by default the login dialog on the main thread.
  void SetLoginAsker(LoginAsker asker);
  const lt::net::ProxySettings& GetProxySettings() const { return m_Proxies; }

  // The keyring attributes of a server or proxy login for a request URL.
  lt::keyring::InternetPassword KeyringItemFor(const lt::net::Url& url,
                                               const lt::net::HttpChallenge& challenge, bool proxy,
                                               bool forSaving) const;
  // The folder path a server login is stored under (a book's "_opf_files"
  // folder shares the login of the folder that holds it).
  static std::string KeyringPathFor(const lt::net::Url& url);

 private:
  void Forget(const Challenge& challenge);
  const Credentials* FindCredentials(const HttpRequest& request, const Challenge& challenge,
                                     bool proxy);
  void ResumeSide(HttpRequest& request, bool side, bool retryForProxy,
                  const Credentials* credentials, const LoginAnswer* answer);
  std::string ProxyPortText(const lt::net::Url& url) const;
  bool Ask(const LoginQuestion& question, LoginAnswer& answer);

  lt::net::ProxySettings m_Proxies;
  std::vector<Challenge> m_ServerChallenges;
  std::vector<Challenge> m_ProxyChallenges;
  std::map<const lt::net::HttpChallenge*, Credentials> m_Cache;
  bool m_SkipKeychain = false;
  LoginAsker m_Asker;
  bool m_Asking = false;
  const lt::net::HttpChallenge* m_AskingFor = nullptr;
};

// Asks the login dialog on the main thread (the default login asker).
bool AskForLoginWithDialog(const LoginQuestion& question, LoginAnswer& answer);
