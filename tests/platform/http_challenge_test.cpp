// Login challenges read from 401 and 407 replies, and the fields they give.
#include <gtest/gtest.h>

#include "platform/net/HttpChallenge.h"
#include "tests/support/HttpTestServer.h"

namespace {

using lt::net::HttpChallenge;
using lt::net::HttpResponseHeader;
using lt::net::Url;

// Builds a reply with one header field per value, so a test can spread its challenges over several
// fields or put them all in one. proxy selects the field name that goes with status 407.
HttpResponseHeader Reply(int status, std::vector<std::string> values, bool proxy = false) {
  HttpResponseHeader h;
  h.status = status;
  for (auto& v : values) h.fields.push_back({proxy ? "Proxy-Authenticate" : "WWW-Authenticate", v});
  return h;
}

TEST(HttpChallenge, PicksTheStrongestSchemeItSpeaks) {
  Url url = *Url::Parse("http://h.example/books/b1/book.opf");
  struct Case {
    // Each string becomes a header field of its own, and a single one may hold several challenges.
    std::vector<std::string> values;
    const char* scheme;  // nullptr: no challenge
    const char* realm;
  };
  // In the second case the comma inside the quoted realm "a, b" must not split the challenge, and
  // Digest wins although Basic comes first. In the fourth, Digest asks for SHA-256 and is passed
  // over for the Basic in the next field.
  for (const Case& c : std::vector<Case>{
           {{"Basic realm=\"Shelf\""}, "Basic", "Shelf"},
           {{"Basic realm=\"a, b\", Digest realm=\"D\", nonce=\"n\", qop=\"auth\""}, "Digest", "D"},
           {{"Negotiate", "Basic realm=\"x\""}, "Basic", "x"},
           {{"Digest realm=\"D\", nonce=\"n\", algorithm=SHA-256", "Basic realm=\"B\""},
            "Basic",
            "B"},
           {{"NTLM"}, nullptr, ""},
           {{"Digest realm=\"D\""}, nullptr, ""},  // no nonce
           {{}, nullptr, ""},
           {{"garbage ,,, =\"\""}, nullptr, ""}}) {
    // One case has no values at all, so the first may be read only after this check.
    SCOPED_TRACE(c.values.empty() ? "" : c.values[0]);
    auto ch = HttpChallenge::FromReply(Reply(401, c.values), url, false, std::nullopt);
    if (!c.scheme) {
      EXPECT_EQ(ch, nullptr);
      continue;
    }
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->Scheme(), c.scheme);
    EXPECT_EQ(ch->Realm(), c.realm);
  }
}

TEST(HttpChallenge, ProtectionSpaceIsTheFolderAndItsOrigin) {
  Url url = *Url::Parse("http://h.example/books/b1/book.opf");
  // The challenge came for /books/b1/book.opf, so it covers /books/b1/ and what lies below it.
  // Scheme, host and port must match too, as the refusals below show one by one.
  auto ch = HttpChallenge::FromReply(Reply(401, {"Basic realm=\"S\""}), url, false, std::nullopt);
  ASSERT_NE(ch, nullptr);
  EXPECT_TRUE(
      ch->AppliesTo(*Url::Parse("http://h.example/books/b1/b1_opf_files/p.flp"), std::nullopt));
  EXPECT_FALSE(ch->AppliesTo(*Url::Parse("http://h.example/other/p.flp"), std::nullopt));
  EXPECT_FALSE(ch->AppliesTo(*Url::Parse("http://evil.example/books/b1/p.flp"), std::nullopt));
  EXPECT_FALSE(ch->AppliesTo(*Url::Parse("http://h.example:8080/books/b1/p.flp"), std::nullopt));
  EXPECT_FALSE(ch->AppliesTo(*Url::Parse("https://h.example/books/b1/p.flp"), std::nullopt));
  // A sibling folder of the same server and realm widens the space to their common folder.
  auto sibling =
      HttpChallenge::FromReply(Reply(401, {"Basic realm=\"S\""}),
                               *Url::Parse("http://h.example/books/b2/x.opf"), false, std::nullopt);
  ASSERT_TRUE(ch->SameSpaceAs(*sibling));
  // The common folder of /books/b1/ and /books/b2/ is /books/, so a file in b2 is now covered as
  // well.
  ch->WidenTo(*Url::Parse("http://h.example/books/b2/x.opf"));
  EXPECT_TRUE(ch->AppliesTo(*Url::Parse("http://h.example/books/b2/y.flp"), std::nullopt));
}

TEST(HttpChallenge, ProxyChallengeAppliesOnlyThroughThatProxy) {
  Url proxy = *Url::Parse("http://127.0.0.1:3128/");
  auto ch = HttpChallenge::FromReply(Reply(407, {"Basic realm=\"Gate\""}, true),
                                     *Url::Parse("http://h.example/a"), true, proxy);
  ASSERT_NE(ch, nullptr);
  // The target's host plays no part for a proxy challenge; what counts is the proxy the request
  // goes through. No proxy, or the same host on another port, does not match.
  EXPECT_TRUE(ch->AppliesTo(*Url::Parse("http://other.example/b"), proxy));
  EXPECT_FALSE(ch->AppliesTo(*Url::Parse("http://other.example/b"), std::nullopt));
  EXPECT_FALSE(
      ch->AppliesTo(*Url::Parse("http://other.example/b"), Url::Parse("http://127.0.0.1:8080/")));
  // A proxy challenge without a known proxy could not be tied to anything, so none is made.
  EXPECT_EQ(HttpChallenge::FromReply(Reply(407, {"Basic realm=\"G\""}, true),
                                     *Url::Parse("http://h.example/a"), true, std::nullopt),
            nullptr);
}

TEST(HttpChallenge, DigestAnswerAndStaleNonce) {
  Url url = *Url::Parse("http://h.example/d/file");
  auto ch = HttpChallenge::FromReply(
      Reply(401, {"Digest realm=\"R\", nonce=\"n1\", qop=\"auth,auth-int\", opaque=\"o\""}), url,
      false, std::nullopt);
  ASSERT_NE(ch, nullptr);
  // The quote in the user name has to be escaped with a backslash, or it would end the quoted
  // field early.
  std::string v = ch->AuthorizationValue({"u\"ser", "pw"}, "GET", "/d/file");
  EXPECT_NE(v.find("username=\"u\\\"ser\""), std::string::npos);
  EXPECT_NE(v.find("nonce=\"n1\""), std::string::npos);
  // Of the two kinds of protection offered, "auth,auth-int", the answer names auth. The request
  // count is written as eight hex digits and starts at 1 for a new nonce.
  EXPECT_NE(v.find("qop=auth, nc=00000001"), std::string::npos);
  EXPECT_NE(v.find("opaque=\"o\""), std::string::npos);
  // A second answer with the same nonce must raise the count to 2, since a server may refuse a
  // count it has already seen.
  EXPECT_NE(ch->AuthorizationValue({"u", "pw"}, "GET", "/d/file").find("nc=00000002"),
            std::string::npos);
  // A reply saying the nonce went stale refreshes it; any other does not.
  EXPECT_FALSE(ch->RefreshIfStale(Reply(401, {"Digest realm=\"R\", nonce=\"n2\""})));
  // The new nonce is taken over only with stale=true; without it, the same reply was refused just
  // above and n1 stayed in use.
  EXPECT_TRUE(ch->RefreshIfStale(Reply(401, {"Digest realm=\"R\", nonce=\"n2\", stale=true"})));
  EXPECT_NE(ch->AuthorizationValue({"u", "pw"}, "GET", "/d/file").find("nonce=\"n2\""),
            std::string::npos);
  // Line breaks in a user name never reach the header.
  EXPECT_EQ(ch->AuthorizationValue({"a\r\nX-Injected: 1", "pw"}, "GET", "/").find('\n'),
            std::string::npos);
  // Basic is user:password in base 64.
  auto basic =
      HttpChallenge::FromReply(Reply(401, {"Basic realm=\"R\""}), url, false, std::nullopt);
  // The password may contain a colon, because the user name ends at the first one: "reader:pa:ss"
  // still splits into reader and pa:ss.
  EXPECT_EQ(basic->AuthorizationValue({"reader", "pa:ss"}, "GET", "/"),
            "Basic " + lt::test::HttpTestServer::Base64("reader:pa:ss"));
}

}  // namespace
