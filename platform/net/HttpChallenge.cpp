/*
 * Reads the login challenges of a reply, picks one and works out the field value that answers it.
 * FromReply parses the offers, takes a usable Digest before Basic and notes the space the login
 * covers, which the matching methods compare and WidenTo enlarges. AuthorizationValue then answers
 * from the stored realm and nonce. A Digest answer also raises the nonce count, so a new value is
 * needed for each request sent, and RefreshIfStale starts that count again with a new nonce.
 */
#include "platform/net/HttpChallenge.h"

#include <md5.h>

#include <map>
#include <random>
#include <vector>

#include "platform/AsciiCase.h"

namespace lt::net {
namespace {

struct ParsedChallenge {
  std::string scheme;
  std::map<std::string, std::string> params;  // names in lower case
};

bool IsTokenChar(char c) {
  return lt::ascii::IsAlnum(c) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Splits a WWW-Authenticate or Proxy-Authenticate value into its challenges:
// a scheme token starts a challenge, name=value pairs belong to the current one.
std::vector<ParsedChallenge> ParseChallenges(const std::string& text) {
  std::vector<ParsedChallenge> out;
  std::size_t i = 0, n = text.size();
  auto skipSpace = [&] {
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
  };
  while (true) {
    skipSpace();
    if (i >= n) break;
    std::size_t start = i;
    while (i < n && IsTokenChar(text[i])) ++i;
    // A character that starts no token, such as a lone '=', must be stepped over or the loop would
    // never move on.
    if (i == start) {
      ++i;  // stray character
      continue;
    }
    std::string token = text.substr(start, i - start);
    std::size_t j = i;
    while (j < n && (text[j] == ' ' || text[j] == '\t')) ++j;
    // What follows the token decides its role. In Digest realm="a", nonce="b" the word Digest is
    // followed by r and opens a challenge, while realm and nonce are followed by '=' and go into
    // it.
    if (j < n && text[j] == '=' && !out.empty()) {
      // A parameter of the current challenge (or a token68's padding).
      i = j + 1;
      while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
      std::string value;
      if (i < n && text[i] == '"') {
        ++i;
        while (i < n && text[i] != '"') {
          // The backslash is dropped and the character after it kept, so an escaped quote does not
          // end the value.
          if (text[i] == '\\' && i + 1 < n) ++i;
          value += text[i++];
        }
        if (i < n) ++i;
      } else {
        std::size_t vs = i;
        while (i < n && text[i] != ',' && text[i] != ' ' && text[i] != '\t') ++i;
        value = text.substr(vs, i - vs);
      }
      out.back().params[lt::ascii::ToLower(token)] = value;
    } else {
      out.push_back({token, {}});
      i = j;
    }
  }
  return out;
}

// Gives 32 lower-case digits, the high half of a byte first: 0x3f becomes 3f. The Digest sums take
// this text, not the raw bytes, as input to the next sum.
std::string Md5Hex(const std::string& bytes) {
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

std::string Base64(const std::string& bytes) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts stop a byte above 127 from being widened as a negative number, which would put the
    // table index out of range.
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                 (unsigned char)bytes[i + 2];
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
  }
  std::size_t rest = bytes.size() - i;
  if (rest) {
    // The missing bytes count as zero and are marked by '='. For "Ma" v is 0x4d6100, the indexes
    // are 19, 22 and 4, and the result is TWE=.
    unsigned v = (unsigned char)bytes[i] << 16;
    if (rest == 2) v |= (unsigned char)bytes[i + 1] << 8;
    out += {k[v >> 18], k[(v >> 12) & 63], rest == 2 ? k[(v >> 6) & 63] : '=', '='};
  }
  return out;
}

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\r' || c == '\n') continue;  // a field value never spans lines
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Cuts the path after its last slash: /docs/a.html gives /docs/, and /docs/ stays as it is.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "/" : path.substr(0, slash + 1);
}

}  // namespace

std::shared_ptr<HttpChallenge> HttpChallenge::FromReply(const HttpResponseHeader& reply,
                                                        const Url& requestUrl, bool proxy,
                                                        const std::optional<Url>& proxyUrl) {
  if (proxy && !proxyUrl) return nullptr;
  std::vector<ParsedChallenge> offered;
  for (auto& value : reply.Values(proxy ? "Proxy-Authenticate" : "WWW-Authenticate"))
    for (auto& c : ParseChallenges(value)) offered.push_back(std::move(c));
  // Points into offered, which must not change from here on.
  const ParsedChallenge* best = nullptr;
  for (auto& c : offered) {
    if (lt::ascii::EqualsIgnoringCase(c.scheme, "Digest")) {
      auto alg = c.params.find("algorithm");
      // A challenge that names no algorithm means MD5.
      std::string a = alg == c.params.end() ? "md5" : lt::ascii::ToLower(alg->second);
      auto qop = c.params.find("qop");
      bool qopOk = qop == c.params.end() ||
                   lt::ascii::ToLower(qop->second).find("auth") != std::string::npos;
      if ((a == "md5" || a == "md5-sess") && c.params.count("nonce") && qopOk) {
        best = &c;
        break;  // the strongest scheme we speak
      }
    } else if (lt::ascii::EqualsIgnoringCase(c.scheme, "Basic") && !best) {
      best = &c;
    }
  }
  if (!best) return nullptr;
  auto ch = std::make_shared<HttpChallenge>();
  ch->m_Proxy = proxy;
  bool digest = lt::ascii::EqualsIgnoringCase(best->scheme, "Digest");
  // The fixed spelling matters: RefreshIfStale and AuthorizationValue compare m_Scheme exactly,
  // case included.
  ch->m_Scheme = digest ? "Digest" : "Basic";
  auto get = [&](const char* name) {
    auto it = best->params.find(name);
    return it == best->params.end() ? std::string() : it->second;
  };
  ch->m_HasRealm = best->params.count("realm") > 0;
  ch->m_Realm = get("realm");
  if (digest) {
    ch->m_Nonce = get("nonce");
    ch->m_Opaque = get("opaque");
    ch->m_Algorithm = get("algorithm");
    // qop may list several options ("auth,auth-int"); only "auth" is used.
    std::string qop = lt::ascii::ToLower(get("qop"));
    // For "auth,auth-int" the match at 0 is followed by a comma and counts, while the one at 5 is
    // followed by '-' and does not.
    for (std::size_t p = 0; (p = qop.find("auth", p)) != std::string::npos; p += 4) {
      bool endOk = p + 4 == qop.size() || qop[p + 4] == ',' || qop[p + 4] == ' ';
      if (endOk) ch->m_QopAuth = true;
    }
  }
  if (proxy) {
    ch->m_Space = *proxyUrl;
  } else {
    ch->m_Space = requestUrl;
    ch->m_Space.path = FolderOf(requestUrl.path);
    ch->m_Space.query.clear();
  }
  return ch;
}

bool HttpChallenge::AppliesTo(const Url& url, const std::optional<Url>& proxyUsed) const {
  if (m_Proxy)
    return proxyUsed && proxyUsed->host == m_Space.host && proxyUsed->port == m_Space.port;
  // The space's path ends in a slash, so a plain prefix test is enough: /docs/ covers /docs/a but
  // not /docsold/a.
  return url.SameOrigin(m_Space) && url.path.compare(0, m_Space.path.size(), m_Space.path) == 0;
}

bool HttpChallenge::SameSpaceAs(const HttpChallenge& other) const {
  if (m_Proxy != other.m_Proxy || m_Scheme != other.m_Scheme || m_Realm != other.m_Realm ||
      m_HasRealm != other.m_HasRealm)
    return false;
  if (m_Proxy) return m_Space.host == other.m_Space.host && m_Space.port == other.m_Space.port;
  // The folder is left out, so the same realm met in another folder still matches and WidenTo can
  // then take that folder in.
  return m_Space.SameOrigin(other.m_Space);
}

void HttpChallenge::WidenTo(const Url& url) {
  if (m_Proxy || !url.SameOrigin(m_Space)) return;
  const std::string& a = m_Space.path;
  const std::string b = FolderOf(url.path);
  // With /a/docs/ stored and /a/down/x asked for, the common start is /a/do, and cutting it after
  // its last slash leaves /a/, which covers both.
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  m_Space.path = FolderOf(a.substr(0, n));
}

bool HttpChallenge::RefreshIfStale(const HttpResponseHeader& reply) {
  if (m_Scheme != "Digest") return false;
  for (auto& value : reply.Values(m_Proxy ? "Proxy-Authenticate" : "WWW-Authenticate"))
    for (auto& c : ParseChallenges(value)) {
      if (!lt::ascii::EqualsIgnoringCase(c.scheme, "Digest")) continue;
      auto stale = c.params.find("stale");
      if (stale == c.params.end() || lt::ascii::ToLower(stale->second) != "true") continue;
      // A missing parameter reads as empty here, so a stale reply without a nonce is passed over
      // and the old nonce stays.
      if (c.params["realm"] != m_Realm || c.params["nonce"].empty()) continue;
      m_Nonce = c.params["nonce"];
      if (c.params.count("opaque")) m_Opaque = c.params["opaque"];
      // The count belongs to one nonce, so the first answer with the new one must send 00000001.
      m_NonceCount = 0;
      return true;
    }
  return false;
}

std::string HttpChallenge::AuthorizationValue(const Credentials& credentials,
                                              const std::string& method,
                                              const std::string& target) {
  if (m_Scheme == "Basic")
    return "Basic " + Base64(credentials.userName + ":" + credentials.password);
  static std::mt19937_64 random{std::random_device{}()};
  char cnonce[17];
  snprintf(cnonce, sizeof cnonce, "%016llx", static_cast<unsigned long long>(random()));
  char nc[9];
  snprintf(nc, sizeof nc, "%08x", ++m_NonceCount);
  std::string ha1 = Md5Hex(credentials.userName + ":" + m_Realm + ":" + credentials.password);
  if (lt::ascii::ToLower(m_Algorithm) == "md5-sess")
    ha1 = Md5Hex(ha1 + ":" + m_Nonce + ":" + cnonce);
  // The target hashed here is also sent as uri, and it must be the one on the request line, or the
  // server's own sum will differ.
  std::string ha2 = Md5Hex(method + ":" + target);
  std::string response =
      m_QopAuth ? Md5Hex(ha1 + ":" + m_Nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2)
                : Md5Hex(ha1 + ":" + m_Nonce + ":" + ha2);
  std::string v = "Digest username=" + Quote(credentials.userName) + ", realm=" + Quote(m_Realm) +
                  ", nonce=" + Quote(m_Nonce) + ", uri=" + Quote(target) +
                  ", response=" + Quote(response);
  if (!m_Algorithm.empty()) v += ", algorithm=" + m_Algorithm;
  if (!m_Opaque.empty()) v += ", opaque=" + Quote(m_Opaque);
  // The server needs nc and cnonce to repeat the sum, so these are the same strings that were
  // hashed above.
  if (m_QopAuth) v += ", qop=auth, nc=" + std::string(nc) + ", cnonce=" + Quote(cnonce);
  return v;
}

}  // namespace lt::net
