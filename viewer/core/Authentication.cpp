/*
 * Finds, asks for and applies the logins of HTTP requests, for the server and the proxy
 * separately. LoadURL builds a request with the logins already known; when its reply is a 401 or
 * 407, RetryAfterAuthorizationFailure finds or makes the matching challenge, takes a login from
 * the cache, the keyring or the user, and puts it on the request for another try. Challenges live
 * in one list per side, and m_Cache maps a challenge's address to its login, so the two must be
 * changed together. Cooperative threads share all of this, and m_Asking lets one question be open
 * at a time.
 */
#include "viewer/core/Authentication.h"

#include <algorithm>

#include "platform/AsciiCase.h"
#include "platform/FiberHooks.h"
#include "platform/threads/Scheduler.h"
#include "platform/threads/Thread.h"

using lt::net::HttpChallenge;
using lt::net::Url;

namespace {

// Bounds the rounds of one retry (a rejected login forgets its challenge and
// makes a new one from the reply).
constexpr int kMaxRetryRounds = 3;

}  // namespace

CAuthentication::CAuthentication() : CAuthentication(lt::net::ProxySettings::FromEnvironment()) {}

CAuthentication::CAuthentication(lt::net::ProxySettings proxies)
    : m_Proxies(std::move(proxies)), m_Asker(&AskForLoginWithDialog) {}

CAuthentication::~CAuthentication() = default;

// An empty asker brings the standard dialog back, so m_Asker can be called at any time.
void CAuthentication::SetLoginAsker(LoginAsker asker) {
  m_Asker = asker ? std::move(asker) : LoginAsker(&AskForLoginWithDialog);
}

std::unique_ptr<lt::net::HttpRequest> CAuthentication::LoadURL(const Url& url, bool& applied) {
  // An earlier refused login may have switched the keyring off; a new load may consult it again.
  m_SkipKeychain = false;
  applied = false;
  auto request = std::make_unique<HttpRequest>("GET", url);
  // The server side comes first, then the proxy side. One login found on either side is enough to
  // set applied.
  for (bool proxy : {false, true}) {
    Challenge ch = proxy ? FindProxyAuthenticationForRequest(*request)
                         : FindAuthenticationForRequest(*request);
    if (!ch) continue;
    if (const Credentials* c = FindCredentials(*request, ch, proxy)) {
      request->ApplyLogin(proxy, {ch, *c});
      applied = true;
    } else if (ch.get() != m_AskingFor) {
      // A challenge nobody answered is forgotten (unless the user is being asked now).
      Forget(ch);
    }
  }
  return request;
}

std::unique_ptr<lt::net::HttpStream> CAuthentication::LoadRequest(const HttpRequest& request) {
  return std::make_unique<HttpStream>(request, m_Proxies);
}

// Sets proxy only when it returns true; otherwise the caller's value stays as it was.
bool CAuthentication::IsAuthorizationFailure(HttpStream* stream, bool& proxy) {
  if (!stream || !stream->ResponseHeader()) return false;
  const auto& header = *stream->ResponseHeader();
  if (header.status == 401) {
    proxy = false;
    return true;
  }
  // A 407 counts only when it came from the proxy we configured.
  if (header.status == 407 && header.viaProxy) {
    proxy = true;
    return true;
  }
  return false;
}

void CAuthentication::CancelLoad(std::unique_ptr<HttpStream>& stream) {
  if (stream) stream->Close();
  stream.reset();
}

// The first challenge in list order that applies wins. The proxy passed along is the one this
// request would go through, or none when it goes direct.
CAuthentication::Challenge CAuthentication::FindAuthenticationForRequest(
    const HttpRequest& request) const {
  std::optional<Url> proxy =
      request.UsesProxy() ? m_Proxies.ProxyFor(request.GetUrl()) : std::nullopt;
  for (auto& ch : m_ServerChallenges)
    if (ch->AppliesTo(request.GetUrl(), proxy)) return ch;
  return nullptr;
}

CAuthentication::Challenge CAuthentication::FindProxyAuthenticationForRequest(
    const HttpRequest& request) const {
  if (!request.UsesProxy()) return nullptr;
  std::optional<Url> proxy = m_Proxies.ProxyFor(request.GetUrl());
  for (auto& ch : m_ProxyChallenges)
    if (ch->AppliesTo(request.GetUrl(), proxy)) return ch;
  return nullptr;
}

// Pass a copy, not an element of one of the lists: std::remove shifts elements while it still
// compares with this reference.
void CAuthentication::Forget(const Challenge& challenge) {
  // The key is a bare address. An entry left behind could be taken for the login of a later
  // challenge created at the same address.
  m_Cache.erase(challenge.get());
  for (auto* list : {&m_ServerChallenges, &m_ProxyChallenges})
    list->erase(std::remove(list->begin(), list->end(), challenge), list->end());
}

// The folder a login is filed under. "/books/a/ch1.html" gives "/books/a/", and both "/index.html"
// and an empty path give "/". A file directly in a folder whose name contains "_opf_files" goes
// one level up: "/books/a_opf_files/ch1.html" gives "/books/", so it shares the login of the
// folder around it. A path that ends in "/" is returned unchanged, whatever its name.
std::string CAuthentication::KeyringPathFor(const Url& url) {
  const std::string& path = url.path;
  if (!path.empty() && path.back() == '/') return path;
  std::string folder = path.substr(0, path.rfind('/') + 1);  // ends in "/"
  if (folder.size() > 1) {
    std::string withoutSlash = folder.substr(0, folder.size() - 1);
    std::string name = withoutSlash.substr(withoutSlash.rfind('/') + 1);
    if (lt::ascii::ToLower(name).find("_opf_files") != std::string::npos)
      return withoutSlash.substr(0, withoutSlash.rfind('/') + 1);
  }
  return folder.empty() ? "/" : folder;
}

// Lookups and saves both build their item here, so a saved login can be found again; a field that
// differed between the two could hide it.
lt::keyring::InternetPassword CAuthentication::KeyringItemFor(const Url& url,
                                                              const HttpChallenge& challenge,
                                                              bool proxy, bool forSaving) const {
  lt::keyring::InternetPassword item;
  bool https = url.scheme == "https";
  if (proxy) {
    // A proxy login is kept under the proxy it answers.
    item.server = challenge.ProtectionSpace().host;
    item.port = challenge.ProtectionSpace().port ? challenge.ProtectionSpace().port : 80;
    // The protocol follows the requested address, not the proxy, so http and https pages behind
    // one proxy get items with different codes.
    item.protocol = https ? "htsx" : "htpx";
    (void)forSaving;  // no authentication type for a proxy, in lookups and in saves
  } else {
    item.server = url.host;
    item.securityDomain = challenge.HasRealm() ? challenge.Realm() : "";
    item.path = KeyringPathFor(url);
    item.port = url.port ? url.port : (https ? 443 : 80);
    item.protocol = https ? "htps" : "http";
    const std::string scheme = lt::ascii::ToLower(challenge.Scheme());
    item.authType = scheme == "basic"    ? "http"
                    : scheme == "digest" ? "httd"
                    : scheme == "ntlm"   ? "ntlm"
                                         : "dflt";
  }
  return item;
}

// Looks in the cache first and then in the keyring, whose find is cached for the next request. The
// result points into m_Cache and must not be used after Forget has dropped this challenge. Null
// means that no login is known, or that the challenge needs no name and password and has no cached
// entry yet.
const lt::net::Credentials* CAuthentication::FindCredentials(const HttpRequest& request,
                                                             const Challenge& challenge,
                                                             bool proxy) {
  if (!challenge) return nullptr;
  auto it = m_Cache.find(challenge.get());
  if (it != m_Cache.end()) return &it->second;
  // m_SkipKeychain stops only the keyring lookup; a login already in the cache is still returned
  // above.
  if (m_SkipKeychain || !challenge->NeedsUserNameAndPassword() || !request.GetUrl().IsHttp())
    return nullptr;
  auto found = lt::keyring::Find(KeyringItemFor(request.GetUrl(), *challenge, proxy, false));
  if (!found) return nullptr;
  return &(m_Cache[challenge.get()] = Credentials{found->account, found->password});
}

const lt::net::Credentials* CAuthentication::FindCredentialsForAuthentication(
    const HttpRequest& request, const Challenge& challenge) {
  return FindCredentials(request, challenge, false);
}

const lt::net::Credentials* CAuthentication::FindCredentialsForProxyAuthentication(
    const HttpRequest& request, const Challenge& challenge) {
  return FindCredentials(request, challenge, true);
}

// The proxy's port as text for the login question: a proxy on 8080 gives "8080", and one without a
// port, or no proxy at all, gives "80".
std::string CAuthentication::ProxyPortText(const Url& url) const {
  int port = 80;
  if (url.IsHttp())
    if (auto proxy = m_Proxies.ProxyFor(url); proxy && proxy->port) port = proxy->port;
  return std::to_string(port);
}

bool CAuthentication::Ask(const LoginQuestion& question, LoginAnswer& answer) {
  return m_Asker && m_Asker(question, answer);
}

// True means the request has been prepared for another try; false means the refusal stands,
// because there is no usable challenge, the challenge failed for a reason a new login cannot cure,
// or no answer was given. It may wait for another thread's question and for the user, so the
// challenge lists can change while it runs.
bool CAuthentication::RetryAfterAuthorizationFailure(HttpStream* stream, HttpRequest& request,
                                                     bool proxy) {
  if (!stream || !stream->ResponseHeader()) return false;
  const lt::net::HttpResponseHeader& reply = *stream->ResponseHeader();
  auto& list = proxy ? m_ProxyChallenges : m_ServerChallenges;
  std::optional<Url> proxyUsed =
      request.UsesProxy() ? m_Proxies.ProxyFor(request.GetUrl()) : std::nullopt;
  if (proxy && !proxyUsed) return false;

  Challenge ch;
  // A wrong password takes two rounds: the first finds the old challenge, marks it bad and forgets
  // it; the second finds none, makes a new one from the reply and ends the loop with ch set.
  for (int round = 0; round < kMaxRetryRounds && !ch; ++round) {
    ch = proxy ? FindProxyAuthenticationForRequest(request) : FindAuthenticationForRequest(request);
    if (!ch) {
      ch = HttpChallenge::FromReply(reply, request.GetUrl(), proxy, proxyUsed);
      if (!ch) return false;
      // Another folder of a server already met under the same realm shares its login.
      auto same = std::find_if(list.begin(), list.end(),
                               [&](const Challenge& c) { return c->SameSpaceAs(*ch); });
      if (same != list.end()) {
        (*same)->WidenTo(request.GetUrl());
        // Going on with the known object, not the new one, keeps its address and with it the login
        // cached for it.
        ch = *same;
      } else {
        list.push_back(ch);
      }
      continue;
    }
    // The request carried this challenge's login and was refused again: the
    // login is wrong, unless a Digest nonce merely went stale.
    const auto& carried = proxy ? request.ProxyLogin() : request.ServerLogin();
    // Only a login made for this very challenge says anything about it. RefreshIfStale comes last,
    // so it runs only when that login was really refused.
    if (carried && carried->challenge == ch && !ch->RefreshIfStale(reply))
      ch->Invalidate(HttpChallenge::kBadPassword);
    if (!ch->IsValid()) {
      // Read before the challenge is let go, because the reason decides below whether asking again
      // makes sense.
      int reason = ch->InvalidReason();
      Forget(ch);
      // Takes the refused login off the request too, so it is not sent again if the retry ends
      // here.
      request.ClearLogin(proxy);
      ch.reset();
      if (reason != HttpChallenge::kBadUserName && reason != HttpChallenge::kBadPassword)
        return false;
      m_SkipKeychain = true;  // ask the user rather than the keyring again
    }
  }
  // Reached without a challenge when each round found one that had to be forgotten.
  if (!ch) return false;

  std::string portText = proxy ? ProxyPortText(request.GetUrl()) : std::string();
  // A login that is already known is applied without a question.
  if (const Credentials* c = FindCredentials(request, ch, proxy)) {
    ResumeWithCredentials(request, proxy, c, nullptr);
    return true;
  }
  // Such a scheme has nothing to ask for; ResumeSide stores an empty login for it.
  if (!ch->NeedsUserNameAndPassword()) {
    ResumeWithCredentials(request, proxy, nullptr, nullptr);
    return true;
  }

  // One question at a time: a second thread that needs a login waits, then
  // uses what the first one was told.
  while (m_Asking) {
    // The main thread cannot wait for a question that it is showing itself
    // (a worker's question runs its dialog on the main thread).
    if (lt::fiber::OnMainFiber()) return false;
    if (LThread* self = LThread::GetCurrentThread())
      self->Sleep(20);
    else
      lt::fiber::YieldNow();
  }
  // While this thread waited, another one's LoadURL may have forgotten the challenge. ResumeSide
  // finds challenges only through the lists, so it has to be back before a login can be applied.
  if (std::find(list.begin(), list.end(), ch) == list.end()) list.push_back(ch);
  // Looked up a second time because the question just waited for may have brought the login for
  // this challenge.
  if (const Credentials* c = FindCredentials(request, ch, proxy)) {
    ResumeWithCredentials(request, proxy, c, nullptr);
    return true;
  }
  LoginQuestion question;
  question.proxy = proxy;
  question.host = ch->ProtectionSpace().host;
  question.port = portText;
  // The realm is left out for a proxy and for schemes that need an account domain.
  if (!proxy && ch->HasRealm() && !ch->NeedsAccountDomain()) question.realm = ch->Realm();
  LoginAnswer answer;
  m_Asking = true;
  // Keeps LoadURL in other threads from forgetting this challenge while it has no login yet.
  m_AskingFor = ch.get();
  bool ok = false;
  // An exception counts as no answer. It is caught here so that m_Asking is cleared below; left
  // set, it would make later questions wait forever.
  try {
    ok = Ask(question, answer);
  } catch (...) {
    ok = false;
  }
  m_Asking = false;
  m_AskingFor = nullptr;
  if (!ok) return false;
  if (std::find(list.begin(), list.end(), ch) == list.end()) list.push_back(ch);
  // Forget a stale cached login so that the answer is what gets applied.
  m_Cache.erase(ch.get());
  ResumeWithCredentials(request, proxy, nullptr, &answer);
  return true;
}

// Puts a login on one side of the request: side is true for the proxy, and retryForProxy names the
// side that was refused. A side without a matching challenge is left alone.
void CAuthentication::ResumeSide(HttpRequest& request, bool side, bool retryForProxy,
                                 const Credentials* credentials, const LoginAnswer* answer) {
  Challenge ch =
      side ? FindProxyAuthenticationForRequest(request) : FindAuthenticationForRequest(request);
  if (!ch) return;
  bool forThisSide = side == retryForProxy;
  // Credentials handed in belong to the side the retry is for; the other side
  // keeps its own known login.
  const Credentials* c =
      forThisSide && credentials ? credentials : FindCredentials(request, ch, side);
  // Only the refused side may get a new login from the answer. The other side, when nothing is
  // known for it, goes without.
  if (!c && forThisSide) {
    Credentials made;
    // Stays empty when the challenge needs no name and password, and the empty login is still
    // applied so that the scheme can answer.
    if (ch->NeedsUserNameAndPassword() && answer) made = {answer->userName, answer->password};
    // Cached before saving, since SaveCredentialsForRequest takes the login from m_Cache.
    c = &(m_Cache[ch.get()] = made);
    if (answer && answer->remember) SaveCredentialsForRequest(request, side);
  }
  if (c) request.ApplyLogin(side, {ch, *c});
}

// Both sides are set again on each retry. After a server's 401 through a proxy, the proxy side
// gets its own known login and the server side gets the credentials or the answer passed in.
void CAuthentication::ResumeWithCredentials(HttpRequest& request, bool proxy,
                                            const Credentials* credentials,
                                            const LoginAnswer* answer) {
  ResumeSide(request, true, proxy, credentials, answer);
  ResumeSide(request, false, proxy, credentials, answer);
}

void CAuthentication::SaveCredentialsForRequest(const HttpRequest& request, bool proxy) {
  Challenge ch =
      proxy ? FindProxyAuthenticationForRequest(request) : FindAuthenticationForRequest(request);
  // The keyring may be consulted again from here on, even when one of the returns below means that
  // nothing is saved.
  m_SkipKeychain = false;
  if (!ch || !request.GetUrl().IsHttp()) return;
  auto it = m_Cache.find(ch.get());
  if (it == m_Cache.end()) return;
  lt::keyring::InternetPassword item = KeyringItemFor(request.GetUrl(), *ch, proxy, true);
  item.account = it->second.userName;
  lt::keyring::Save(item, it->second.password);
}

// The request is built only to find the challenge and is not sent. On false the outputs are
// untouched; either output may be null.
bool CAuthentication::GetCredentialUserNameAndPassword(const Url& url, bool proxy,
                                                       std::string* userName,
                                                       std::string* password) {
  HttpRequest request("GET", url);
  Challenge ch =
      proxy ? FindProxyAuthenticationForRequest(request) : FindAuthenticationForRequest(request);
  if (!ch) return false;
  const Credentials* c = FindCredentials(request, ch, proxy);
  if (!c) return false;
  if (userName) *userName = c->userName;
  if (password) *password = c->password;
  return true;
}

// Looks a login up by its protection space instead of an address. Host and scheme are compared
// without regard to case, port and realm exactly.
bool CAuthentication::GetCredentialForProtectionSpace(const std::string& host, int port,
                                                      const std::string& realm,
                                                      const std::string& scheme, bool proxy,
                                                      std::string* userName,
                                                      std::string* password) {
  for (const Challenge& ch : proxy ? m_ProxyChallenges : m_ServerChallenges) {
    const Url& space = ch->ProtectionSpace();
    if (ch->IsProxy() != proxy || !lt::ascii::EqualsIgnoringCase(space.host, host) ||
        space.port != port || ch->Realm() != realm ||
        !lt::ascii::EqualsIgnoringCase(ch->Scheme(), scheme))
      continue;
    // The challenge's own protection space stands for the request: its
    // cached login, else the keyring's item for that space.
    const Credentials* c = FindCredentials(HttpRequest("GET", space), ch, proxy);
    // A match without a login does not end the search, since a later challenge may describe the
    // same space and have one.
    if (!c) continue;
    if (userName) *userName = c->userName;
    if (password) *password = c->password;
    return true;
  }
  return false;
}
