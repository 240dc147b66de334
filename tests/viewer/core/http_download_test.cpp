// Downloads, POSTs and logins against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/keyring/Keyring.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Authentication.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/HttpDownload.h"

namespace fs = std::filesystem;
using lt::test::HttpTestServer;
using lt::test::ReadAll;

namespace {

// Runs each download against a real loopback server and checks the returned result, the file or
// buffer left behind, and what the server was asked for. Every test gets its own server, folder
// and login service, and most of them fetch into the one path in target. When a login is needed,
// the service calls the asker set here, which records the question and hands out the next scripted
// answer. Tests therefore fill answers before fetching and read questions afterwards. The keyring
// is the one store reached from outside the fixture, so it is switched to memory and emptied
// before each test.
class HttpDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loopback only: proxies of the environment play no part.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY"}) unsetenv(v);
    // The memory switch and the stored entries are not part of the fixture object. Without the
    // clearing, a login remembered by one test could answer the next test's challenge, and its
    // count of questions would be wrong.
    lt::keyring::UseMemoryOnly(true);
    lt::keyring::ClearMemory();
    dir = lt::test::MakeTempDir("dl");
    target = dir + "/page.bin";
    // Each question is recorded before the answer is chosen, so cancelled ones are counted too.
    // Answers are used up from the front, one per question; a test that leaves the list empty
    // makes every login fail as cancelled.
    auth.SetLoginAsker([this](const LoginQuestion& q, LoginAnswer& a) {
      questions.push_back(q);
      if (answers.empty()) return false;  // Cancel
      a = answers.front();
      answers.erase(answers.begin());
      return true;
    });
  }

  // Always writes to target, so a second call in the same test replaces or removes the first
  // result. A null cancel means the download has no stop flag.
  bool Fetch(const std::string& path, bool* cancel = nullptr) {
    return lt::http::DownloadToFile(&auth, server.Url(path), target, cancel);
  }

  HttpTestServer server;
  // Built with empty proxy settings, so requests go straight to the server; tests that need a
  // proxy create a login service of their own.
  CAuthentication auth{lt::net::ProxySettings{}};
  std::vector<LoginQuestion> questions;
  std::vector<LoginAnswer> answers;
  std::string dir, target;
};

TEST_F(HttpDownloadTest, EmptyBodySucceedsWithEmptyFileAndEmptyMemory) {
  server.AddFile("/empty", "");
  ASSERT_TRUE(Fetch("/empty"));
  ASSERT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
  // Starts non-empty so the test can tell a buffer that was emptied from one that was merely left
  // alone.
  std::string out = "stale";
  bool cancel = false;
  EXPECT_TRUE(lt::http::DownloadToMemory(&auth, server.Url("/empty"), out, cancel));
  EXPECT_EQ(out, "");
}

TEST_F(HttpDownloadTest, FailedStatusLeavesNoFileEvenWhereOneWasBefore) {
  server.AddFile("/broken", "oops", 500);
  for (const char* path : {"/missing", "/broken"}) {
    SCOPED_TRACE(path);
    // Written anew for each path, because the failed fetch before it must have removed the file.
    // It shows that a failure does not leave an outdated copy to be taken for the new one.
    std::ofstream(target) << "old cache file";
    EXPECT_FALSE(Fetch(path));
    EXPECT_FALSE(fs::exists(target));
    // Counts every entry of the folder, not just target, so a partly written file under another
    // name would be noticed as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0)
        << "no temporary file is left behind";
  }
  std::string out;
  bool cancel = false;
  EXPECT_FALSE(lt::http::DownloadToMemory(&auth, server.Url("/missing"), out, cancel));
}

TEST_F(HttpDownloadTest, RedirectChainIsFollowed) {
  std::string body(100000, 'x');
  // A repeating alphabet (index 0 is 'a', 25 is 'z', 26 is 'a' again) lets the comparison notice
  // misplaced pieces, which a body of equal letters would hide.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  server.AddFile("/real/file.flp", body);
  // The three hops use the three forms of Location: an absolute path, a full address and a
  // relative path. The last is resolved against the folder of "/three", which is "/", and so gives
  // "/real/file.flp".
  server.AddRedirect("/one", "/two", 301);
  server.AddRedirect("/two", server.Url("/three"), 302);
  server.AddRedirect("/three", "real/file.flp", 307);
  ASSERT_TRUE(Fetch("/one"));
  EXPECT_EQ(ReadAll(target), body);
  std::string out;
  bool cancel = false;
  ASSERT_TRUE(lt::http::DownloadToMemory(&auth, server.Url("/one"), out, cancel));
  EXPECT_EQ(out, body);
}

TEST_F(HttpDownloadTest, RedirectToAnotherSchemeOrInALoopFails) {
  server.AddRedirect("/ftp", "ftp://127.0.0.1/file");
  server.AddRedirect("/file", "file:///etc/passwd");
  // Points to itself, so the fetch can end only if the downloader stops following redirects by
  // itself.
  server.AddRedirect("/loop", "/loop");
  for (const char* path : {"/ftp", "/file", "/loop"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(Fetch(path));
    EXPECT_FALSE(fs::exists(target));
  }
  // Only http and https are fetched at all.
  EXPECT_FALSE(lt::http::DownloadToFile(&auth, "file:///etc/hostname", target, nullptr));
  EXPECT_FALSE(lt::http::DownloadToFile(&auth, "not a url", target, nullptr));
}

// A download held to some hosts asks about the first address and every
// redirect's, after a login too, and goes nowhere it is refused: the other
// server hears nothing and no file is left.
TEST_F(HttpDownloadTest, EveryAddressOfADownloadPassesItsHostCheck) {
  // A second loopback address lets the check tell the servers apart by host. On the same address
  // they would differ only in port, which the check below does not look at.
  HttpTestServer other("127.0.0.2");
  other.AddFile("/x.png", "other's picture");
  server.AddFile("/real.png", "own picture");
  server.AddRedirect("/same", "/real.png");
  server.AddRedirect("/away", other.Url("/x.png"));
  server.AddRedirect("/away-twice", "/away", 301);
  // Answers 401 until some Authorization header arrives, then redirects to the other server. The
  // forbidden address is thus met only after a login round.
  server.On("/secret", [&](const lt::test::HttpTestRequest& rq) {
    lt::test::HttpTestResponse r;
    if (rq.Header("authorization").empty()) {
      r.status = 401;
      r.headers.push_back({"WWW-Authenticate", "Basic realm=\"Shelf\""});
    } else {
      r.status = 302;
      r.headers.push_back({"Location", other.Url("/x.png")});
    }
    return r;
  });
  std::vector<std::string> asked;
  // Notes the address before deciding, so a refused address is also listed, as the last entry.
  const auto notOther = [&](const lt::net::Url& to) {
    asked.push_back(to.RequestTarget());
    return to.host != "127.0.0.2";
  };
  struct Case {
    std::string url;
    bool ok;
    std::vector<std::string> asked;
  };
  // For "/away-twice" the check sees the first address, then "/away", then "/x.png", where it
  // refuses. "/secret" appears twice because the repeat of the request with the login is checked
  // again, before the redirect to "/x.png" is refused.
  for (const Case& c : std::vector<Case>{
           {server.Url("/same"), true, {"/same", "/real.png"}},
           {server.Url("/away"), false, {"/away", "/x.png"}},
           {server.Url("/away-twice"), false, {"/away-twice", "/away", "/x.png"}},
           {other.Url("/x.png"), false, {"/x.png"}},
           {server.Url("/secret"), false, {"/secret", "/secret", "/x.png"}},
       }) {
    SCOPED_TRACE(c.url);
    asked.clear();
    // Refilled each round, though only "/secret" raises a question; the other rounds leave the
    // answer unused.
    answers = {LoginAnswer{"reader", "pw", false}};
    // The last zero is the byte limit. The "/same" round succeeds with a non-empty body, so zero
    // does not mean that nothing may arrive.
    EXPECT_EQ(lt::http::DownloadToFile(&auth, c.url, target, nullptr, 0, 0, 0, notOther), c.ok);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(fs::exists(target), c.ok);
    if (c.ok) {
      EXPECT_EQ(ReadAll(target), "own picture");
    }
    // The one successful round leaves a file, which would make the existence check of the next
    // round fail.
    fs::remove(target);
  }
  EXPECT_EQ(other.RequestCount(), 0u) << "a refused host was reached";
}

TEST_F(HttpDownloadTest, LoginThenSecondRequestCarriesCredentials) {
  struct Case {
    const char* name;
    bool digest;
  };
  // Each scheme has its own folder, so the login cached in the first round is not sent ahead in
  // the second: there the first request must again go out bare and one question must follow. The
  // colon in "pa:ss" matters for Basic, which joins user and password with a colon; only the first
  // colon separates them.
  for (Case c : {Case{"basic", false}, Case{"digest", true}}) {
    SCOPED_TRACE(c.name);
    std::string path = std::string("/books/") + c.name + "/book.opf";
    if (c.digest)
      server.AddDigestAuth(path, "Shelf", "reader", "pa:ss", "the second body");
    else
      server.AddBasicAuth(path, "Shelf", "reader", "pa:ss", "the second body");
    server.ClearRequests();
    questions.clear();
    answers = {LoginAnswer{"reader", "pa:ss", false}};
    ASSERT_TRUE(Fetch(path));
    EXPECT_EQ(ReadAll(target), "the second body");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_FALSE(questions[0].proxy);
    EXPECT_EQ(questions[0].host, "127.0.0.1");
    EXPECT_EQ(questions[0].realm.value_or("?"), "Shelf");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("authorization"), "");
    // rfind with start 0 can match only at the beginning, so a result of 0 means the header starts
    // with that scheme name.
    EXPECT_EQ(requests[1].Header("authorization").rfind(c.digest ? "Digest " : "Basic ", 0), 0u);

    // The login is cached for the run: the next file of the folder goes with it at once.
    server.ClearRequests();
    // The scripted answer is used up by now, so another question would be cancelled and the fetch
    // would fail. One request also shows that the login was sent without waiting for a 401.
    ASSERT_TRUE(Fetch(path));
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(questions.size(), 1u);
  }
}

TEST_F(HttpDownloadTest, CancelledLoginFailsAndLeavesNoFile) {
  server.AddBasicAuth("/secret", "Shelf", "reader", "pw", "body");
  std::ofstream(target) << "old";
  EXPECT_FALSE(Fetch("/secret"));
  // Cancel ends the download at once: there is one question and no further round.
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_FALSE(fs::exists(target));
  std::string out;
  bool cancel = false;
  EXPECT_FALSE(lt::http::DownloadToMemory(&auth, server.Url("/secret"), out, cancel));
}

TEST_F(HttpDownloadTest, RejectedLoginAsksAgainAndTheNewOneWins) {
  server.AddBasicAuth("/secret", "Shelf", "reader", "right", "body");
  // The first answer is refused by the server, which leads to a second question; the download
  // succeeds with the second answer.
  answers = {LoginAnswer{"reader", "wrong", false}, LoginAnswer{"reader", "right", false}};
  ASSERT_TRUE(Fetch("/secret"));
  EXPECT_EQ(ReadAll(target), "body");
  EXPECT_EQ(questions.size(), 2u);
}

TEST_F(HttpDownloadTest, CredentialsAreNotSentToAnotherHostAfterRedirect) {
  HttpTestServer other;
  other.AddFile("/elsewhere", "moved body");
  server.On("/secret", [&](const lt::test::HttpTestRequest& rq) {
    lt::test::HttpTestResponse r;
    // Redirects only for the exact expected login, so reaching the other server proves that the
    // credentials were sent here first.
    if (rq.Header("authorization") == "Basic " + HttpTestServer::Base64("reader:pw")) {
      r.status = 302;
      r.headers.push_back({"Location", other.Url("/elsewhere")});
    } else {
      r.status = 401;
      r.headers.push_back({"WWW-Authenticate", "Basic realm=\"Shelf\""});
    }
    return r;
  });
  answers = {LoginAnswer{"reader", "pw", false}};
  ASSERT_TRUE(Fetch("/secret"));
  EXPECT_EQ(ReadAll(target), "moved body");
  auto requests = other.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("authorization"), "");
}

TEST_F(HttpDownloadTest, ProxyLoginGoesOnlyToTheConfiguredProxy) {
  HttpTestServer proxy;
  proxy.RequireProxyLogin("Gate", "proxyuser", "proxypw");
  proxy.AddFile("/book.opf", "through the proxy");
  lt::net::ProxySettings settings;
  settings.http = lt::net::Url::Parse(proxy.Url("/"));
  CAuthentication viaProxy(settings);
  std::vector<LoginQuestion> asked;
  // Gives the same answer every time, so only the size of asked shows that a single question was
  // enough.
  viaProxy.SetLoginAsker([&](const LoginQuestion& q, LoginAnswer& a) {
    asked.push_back(q);
    a = {"proxyuser", "proxypw", false};
    return true;
  });
  // The host name need not resolve: the request goes to the proxy, which receives the full address
  // as its target, as checked below.
  ASSERT_TRUE(
      lt::http::DownloadToFile(&viaProxy, "http://books.example/book.opf", target, nullptr));
  EXPECT_EQ(ReadAll(target), "through the proxy");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].proxy);
  EXPECT_EQ(asked[0].host, "127.0.0.1");
  EXPECT_EQ(asked[0].port, std::to_string(proxy.Port()));
  auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "http://books.example/book.opf");
  EXPECT_EQ(requests[1].Header("proxy-authorization"),
            "Basic " + HttpTestServer::Base64("proxyuser:proxypw"));

  // A 407 from a server reached directly is not a proxy's question: it just fails.
  server.On("/fake407", [](const lt::test::HttpTestRequest&) {
    lt::test::HttpTestResponse r;
    r.status = 407;
    r.headers.push_back({"Proxy-Authenticate", "Basic realm=\"Gate\""});
    return r;
  });
  EXPECT_FALSE(Fetch("/fake407"));
  // The fixture's own login service was used for this fetch and has no proxy, so its asker must
  // not have been called.
  EXPECT_TRUE(questions.empty());
  // The POST never uses the proxy and its login.
  proxy.ClearRequests();
  // Nothing is expected to listen on that port, so the call fails by itself; the proxy's count of
  // zero is what shows that the POST did not go through it.
  EXPECT_FALSE(lt::http::PostLines("http://127.0.0.1:1/nothing-listens", {"a"}, nullptr, nullptr));
  EXPECT_EQ(proxy.RequestCount(), 0u);
}

TEST_F(HttpDownloadTest, PostJoinsLinesWithCrLf) {
  std::string received;
  server.On("/bOpen.cgi", [&](const lt::test::HttpTestRequest& rq) {
    received = rq.body;
    lt::test::HttpTestResponse r;
    r.body = "ok:" + rq.method;
    return r;
  });
  struct Case {
    std::vector<std::string> lines;
    std::string body;
  };
  // A separator follows text already in the body, so the leading empty line of {"", "a"} vanishes
  // and gives "a", while the middle one of {"a", "", "b"} is kept as two CRLFs in a row. No lines
  // at all still send a POST, with an empty body.
  for (const Case& c : {Case{{"a", "b", "c"}, "a\r\nb\r\nc"}, Case{{"", "a"}, "a"},
                        Case{{"a", "", "b"}, "a\r\n\r\nb"}, Case{{}, ""}}) {
    SCOPED_TRACE(c.body);
    std::string reply;
    ASSERT_TRUE(lt::http::PostLines(server.Url("/bOpen.cgi"), c.lines, &reply, nullptr));
    EXPECT_EQ(received, c.body);
    EXPECT_EQ(reply, "ok:POST");
  }
  auto last = server.Requests().back();
  EXPECT_EQ(last.Header("content-type"), "") << "the POST sets no header fields of its own";
}

TEST_F(HttpDownloadTest, PostFailures) {
  server.AddFile("/bClose.cgi", "server error", 500);
  EXPECT_FALSE(lt::http::PostLines(server.Url("/bClose.cgi"), {"a"}, nullptr, nullptr));
  // A host that cannot be reached: a port nobody listens on.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port field is zero, so the system picks a free port and getsockname reads it back. The
  // socket never listens and is closed before the POST, so the connection finds nobody there.
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  close(s);
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/bPage.cgi";
  EXPECT_FALSE(lt::http::PostLines(url, {"a"}, nullptr, nullptr));
  // A POST stopped by its flag reports failure.
  server.AddFile("/bPage.cgi", "fine");
  // Set before the call, while the server would answer this path normally, so the failure can come
  // only from the flag.
  unsigned char stop = 1;
  EXPECT_FALSE(lt::http::PostLines(server.Url("/bPage.cgi"), {"a"}, nullptr, &stop));
}

TEST_F(HttpDownloadTest, PostReplyIsBoundedInLength) {
  // The limit is inclusive: a reply of exactly this size is handed over whole, and one more byte
  // makes the POST fail.
  const std::size_t max = lt::http::kMaxPostReplyBytes;
  server.AddFile("/full.cgi", std::string(max, 'a'));
  server.AddFile("/over.cgi", std::string(max + 1, 'b'));
  std::string reply;
  ASSERT_TRUE(lt::http::PostLines(server.Url("/full.cgi"), {"a"}, &reply, nullptr));
  EXPECT_EQ(reply.size(), max);
  EXPECT_FALSE(lt::http::PostLines(server.Url("/over.cgi"), {"a"}, &reply, nullptr));
  // The buffer still held the full reply of the call before, so an oversized reply must clear it
  // and not leave old text.
  EXPECT_TRUE(reply.empty());
  // The limit holds even when the caller does not want the reply.
  EXPECT_FALSE(lt::http::PostLines(server.Url("/over.cgi"), {"a"}, nullptr, nullptr));
}

TEST_F(HttpDownloadTest, BodyLongerThanTheLimitFailsAndLeavesNoFile) {
  server.AddFile("/big", std::string(10000, 'x'));
  // The limit is inclusive here too: a body of 10000 bytes fails against 9999 and passes against
  // 10000.
  EXPECT_FALSE(lt::http::DownloadToFile(&auth, server.Url("/big"), target, nullptr, 0, 0, 9999));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(lt::http::DownloadToFile(&auth, server.Url("/big"), target, nullptr, 0, 0, 10000));
  EXPECT_EQ(fs::file_size(target), 10000u);
}

// A download into memory ends at its byte limit as the body arrives (an
// endless one included), and at its time limit when the body comes too slowly.
TEST_F(HttpDownloadTest, DownloadToMemoryKeepsItsByteAndTimeLimits) {
  server.AddEndless("/endless.opf", std::string(64 << 10, 'x'));
  server.AddFile("/exact", std::string(5000, 'y'));
  server.AddTrickle("/slow", std::string(1000, 'z'), std::chrono::milliseconds(100), 1);
  std::string out;
  bool cancel = false;
  // The limit is 1048576 bytes, the size of sixteen of the 65536-byte blocks. The body has no end,
  // so a check made only after the transfer would never be reached.
  EXPECT_FALSE(lt::http::DownloadToMemory(&auth, server.Url("/endless.opf"), out, cancel, {},
                                          std::int64_t{1} << 20));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(lt::http::DownloadToMemory(&auth, server.Url("/exact"), out, cancel, {}, 4999));
  EXPECT_TRUE(lt::http::DownloadToMemory(&auth, server.Url("/exact"), out, cancel, {}, 5000));
  EXPECT_EQ(out.size(), 5000u);
  // The byte limit is far above the 1000-byte body, so only the time limit of 300 can end this
  // download.
  EXPECT_FALSE(
      lt::http::DownloadToMemory(&auth, server.Url("/slow"), out, cancel, {}, 1 << 20, 300));
}

TEST_F(HttpDownloadTest, CancelFlagStopsTheDownloadAndRemovesTheFile) {
  server.AddTrickle("/slow", std::string(40000, 'z'), std::chrono::milliseconds(1), 1000);
  // The flag is already set when the download starts. The file version takes it by pointer and
  // accepts null, the memory version takes it by reference.
  bool cancel = true;
  EXPECT_FALSE(Fetch("/slow", &cancel));
  EXPECT_FALSE(fs::exists(target));
  std::string out;
  EXPECT_FALSE(lt::http::DownloadToMemory(&auth, server.Url("/slow"), out, cancel));
}

TEST_F(HttpDownloadTest, HungServerIsAbandonedAfterTheTimeout) {
  server.AddHang("/hang");
  lt::net::SetTransferTimeout(1);
  // The result is kept and checked later, so the timeout, which is not tied to this fixture, is
  // set back before any check and the short value does not reach later tests.
  bool ok = Fetch("/hang");
  lt::net::SetTransferTimeout(30);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(HttpDownloadTest, UrlIsTrimmedAndBlanksEscaped) {
  EXPECT_EQ(lt::http::ToInternetUrl(" \thttp://h/a b.flp \t"), "http://h/a%20b.flp");
  // Registered in escaped form, because the server sees the path as it was sent: the fetch
  // succeeds only if the blank went out as %20.
  server.AddFile("/a%20b.flp", "spaced");
  ASSERT_TRUE(lt::http::DownloadToFile(&auth, lt::http::ToInternetUrl(" " + server.Url("/a b.flp")),
                                       target, nullptr));
  EXPECT_EQ(ReadAll(target), "spaced");
}

// Stored logins: the keyring (in memory here) serves a later run without asking.
TEST_F(HttpDownloadTest, RememberedLoginIsFoundByTheNextRun) {
  server.AddBasicAuth("/books/b1/book.opf", "Shelf", "reader", "pw", "opf");
  server.AddBasicAuth("/books/b1/b1_opf_files/p1.flp", "Shelf", "reader", "pw", "page");
  // The last field asks for the login to be remembered. Where it is false, the login is cached in
  // the login service but not meant for a later run.
  answers = {LoginAnswer{"reader", "pw", true}};
  ASSERT_TRUE(Fetch("/books/b1/book.opf"));
  ASSERT_EQ(questions.size(), 1u);

  // A fresh login service has no cached logins and shares only the keyring with the first one,
  // which stands for restarting the program.
  CAuthentication nextRun{lt::net::ProxySettings{}};
  int asked = 0;
  // Counts the call and then returns false, so a question would both show in the count and cancel
  // the download.
  nextRun.SetLoginAsker([&](const LoginQuestion&, LoginAnswer&) { return ++asked, false; });
  // A page in the book's "_opf_files" folder shares the login of the book's folder.
  ASSERT_TRUE(lt::http::DownloadToFile(&nextRun, server.Url("/books/b1/b1_opf_files/p1.flp"),
                                       target, nullptr));
  EXPECT_EQ(ReadAll(target), "page");
  EXPECT_EQ(asked, 0);
  std::string user, password;
  // This page was never fetched; its login is found through the folder, not through the exact
  // address.
  EXPECT_TRUE(nextRun.GetCredentialUserNameAndPassword(
      *lt::net::Url::Parse(server.Url("/books/b1/b1_opf_files/p2.flp")), false, &user, &password));
  EXPECT_EQ(user, "reader");
  EXPECT_FALSE(nextRun.GetCredentialUserNameAndPassword(
      *lt::net::Url::Parse("http://never.example/x"), false, &user, &password));
}

TEST_F(HttpDownloadTest, StoredLoginThatIsRejectedAsksTheUserAndIsReplaced) {
  server.AddBasicAuth("/b/book.opf", "Shelf", "reader", "new", "opf");
  {
    // An old password stored for this folder.
    CAuthentication first{lt::net::ProxySettings{}};
    // Builds a 401 reply by hand so that KeyringItemFor yields the same entry the real download
    // will look up. If realm or folder differed from the server's, the old password would not be
    // found and the test would not cover a rejection.
    lt::net::HttpRequest rq("GET", *lt::net::Url::Parse(server.Url("/b/book.opf")));
    lt::net::HttpResponseHeader h;
    h.status = 401;
    h.fields.push_back({"WWW-Authenticate", "Basic realm=\"Shelf\""});
    auto ch = lt::net::HttpChallenge::FromReply(h, rq.GetUrl(), false, std::nullopt);
    auto item = first.KeyringItemFor(rq.GetUrl(), *ch, false, true);
    item.account = "reader";
    lt::keyring::Save(item, "old");
  }
  answers = {LoginAnswer{"reader", "new", true}};
  ASSERT_TRUE(Fetch("/b/book.opf"));
  // The stored password is tried first without a question. Once it is refused, the user is asked,
  // and that single answer succeeds.
  EXPECT_EQ(questions.size(), 1u) << "the keyring is not asked again after a rejection";

  CAuthentication nextRun{lt::net::ProxySettings{}};
  // This asker always cancels, so success means that the keyring now holds the new password in
  // place of the old one.
  nextRun.SetLoginAsker([](const LoginQuestion&, LoginAnswer&) { return false; });
  EXPECT_TRUE(lt::http::DownloadToFile(&nextRun, server.Url("/b/book.opf"), target, nullptr));
}

TEST(AuthenticationPaths, KeyringFolder) {
  struct Case {
    const char* url;
    const char* path;
  };
  // The path is cut after its last slash. If the remaining folder ends in "_opf_files", in any
  // letter case, that folder is dropped as well: "/a/Book_OPF_Files/p.flp" becomes "/a/", and
  // "/x_opf_files/p.flp" becomes "/".
  for (Case c : {Case{"http://h/a/b/", "/a/b/"}, Case{"http://h/a/b/p.flp", "/a/b/"},
                 Case{"http://h/a/Book_OPF_Files/p.flp", "/a/"}, Case{"http://h/p.flp", "/"},
                 Case{"http://h/x_opf_files/p.flp", "/"}}) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(CAuthentication::KeyringPathFor(*lt::net::Url::Parse(c.url)), c.path);
  }
}

}  // namespace

namespace {

TEST(FlpUtilHttp, PostRequestToServerHandsBackTheReplyInAHandle) {
  HttpTestServer server;
  std::string received;
  server.On("/bClick.cgi", [&](const lt::test::HttpTestRequest& rq) {
    received = rq.body;
    lt::test::HttpTestResponse r;
    r.body = "thanks";
    return r;
  });
  CStringList lines;
  lines.AddTail("a");
  // Text outside ASCII must reach the server as UTF-8, here two bytes for each accented letter.
  lines.AddTail(PPx::CFString::FromUtf8("\xc3\xa9t\xc3\xa9"));
  lines.AddTail("c");
  Handle reply = nullptr;
  ASSERT_TRUE(
      CFlpUtil::PostRequestToServer(server.Url("/bClick.cgi").c_str(), lines, &reply, nullptr));
  EXPECT_EQ(received, "a\r\n\xc3\xa9t\xc3\xa9\r\nc");
  ASSERT_NE(reply, nullptr);
  // The length comes from the handle, since the bytes are not promised to end with a zero. The
  // caller owns the reply handle and disposes of it.
  EXPECT_EQ(std::string(*reply, GetHandleSize(reply)), "thanks");
  DisposeHandle(reply);
  server.AddFile("/bClose.cgi", "", 500);
  EXPECT_FALSE(
      CFlpUtil::PostRequestToServer(server.Url("/bClose.cgi").c_str(), lines, nullptr, nullptr));
}

TEST(MemoryHandle, KeepsBytesAcrossResizes) {
  Handle h = NewHandle(3);
  ASSERT_NE(h, nullptr);
  std::memcpy(*h, "abc", 3);
  // Growing from 3 bytes to 1 MiB may move the block, so the bytes are read again through *h; a
  // pointer taken before the resize could be stale.
  ASSERT_TRUE(SetHandleSize(h, 1 << 20));
  EXPECT_EQ(std::string(*h, 3), "abc");
  EXPECT_EQ(GetHandleSize(h), 1 << 20);
  // A negative size and a null handle are refused without a crash. The size of a null handle is 0,
  // and disposing of null does nothing.
  EXPECT_FALSE(SetHandleSize(h, -1));
  EXPECT_FALSE(SetHandleSize(nullptr, 4));
  EXPECT_EQ(GetHandleSize(nullptr), 0);
  DisposeHandle(h);
  DisposeHandle(nullptr);
}

}  // namespace

#include "viewer/app/DocumentApp.h"

namespace {

TEST_F(HttpDownloadTest, RememberedProxyLoginIsStoredUnderTheProxy) {
  HttpTestServer proxy;
  proxy.RequireProxyLogin("Gate", "pu", "pp");
  proxy.AddFile("/b.opf", "ok");
  lt::net::ProxySettings settings;
  settings.http = lt::net::Url::Parse(proxy.Url("/"));
  CAuthentication viaProxy(settings);
  viaProxy.SetLoginAsker([](const LoginQuestion&, LoginAnswer& a) {
    a = {"pu", "pp", true};
    return true;
  });
  ASSERT_TRUE(lt::http::DownloadToFile(&viaProxy, "http://books.example/b.opf", target, nullptr));
  // The account is left out of the query, so the entry is found by server, port and protocol alone
  // and brings back the account with the password.
  lt::keyring::InternetPassword query;
  query.server = "127.0.0.1";
  query.port = proxy.Port();
  query.protocol = "htpx";
  auto stored = lt::keyring::Find(query);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->account, "pu");
  EXPECT_EQ(stored->password, "pp");
  // Not stored as a server login of the book's host.
  query.server = "books.example";
  query.port = 80;
  query.protocol = "http";
  EXPECT_FALSE(lt::keyring::Find(query).has_value());
}

TEST_F(HttpDownloadTest, CFlpUtilDownloadsThroughTheApplicationsLoginService) {
  server.AddFile("/page.flp", "page body");
  PPx::CFString url = PPx::CFString::FromUtf8(server.Url("/page.flp"));
  PPx::CFString path = PPx::CFString::FromUtf8(target);
  bool cancel = false;
  // Without an application object there is no login service: the download fails.
  EXPECT_FALSE(CFlpUtil::DownloadRemoteFileToCache(url, path, &cancel));
  EXPECT_FALSE(fs::exists(target));
  // From here on CFlpUtil finds a login service through this object, and the same address that
  // failed above can be downloaded.
  DocumentApp app;
  ASSERT_NE(app.GetAuthentication(), nullptr);
  PPx::CFString spaced = PPx::CFString::FromUtf8("  " + server.Url("/page.flp") + " \t");
  EXPECT_TRUE(CFlpUtil::DownloadRemoteFileToCache(spaced, path, &cancel));
  EXPECT_EQ(ReadAll(target), "page body");
  Handle h = nullptr;
  EXPECT_TRUE(CFlpUtil::DownloadRemoteFileToBuffer(url, &h, cancel, nullptr));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::string(*h, GetHandleSize(h)), "page body");
  DisposeHandle(h);
  PPx::CFString missing = PPx::CFString::FromUtf8(server.Url("/none"));
  // The old handle is disposed of, so the variable is cleared before reuse; otherwise the non-null
  // check below would pass on the stale pointer.
  h = nullptr;
  EXPECT_FALSE(CFlpUtil::DownloadRemoteFileToBuffer(missing, &h, cancel, nullptr));
  ASSERT_NE(h, nullptr) << "the handle is made also on failure";
  // Because a handle exists after a failure too, the caller has to dispose of it on both outcomes.
  DisposeHandle(h);
}

// A server that refuses every login, whether it keeps the connection or
// closes it after each refusal: the download gives up after a bounded
// number of rounds in all, asking the user each time, and leaves no file.
TEST_F(HttpDownloadTest, EndlessRefusalsEndAfterABoundedNumberOfLoginRounds) {
  for (bool close : {false, true}) {
    SCOPED_TRACE(close ? "closes" : "keeps the connection");
    server.On("/refuse", [close](const lt::test::HttpTestRequest&) {
      lt::test::HttpTestResponse r;
      r.status = 401;
      r.headers.push_back({"WWW-Authenticate", "Basic realm=\"Shelf\""});
      r.body = "no";
      // Without a length, the end of the body is marked by closing the connection, so each login
      // round needs a new one. The bound on rounds must hold across connections.
      r.sendLength = !close;
      return r;
    });
    server.ClearRequests();
    questions.clear();
    // Far more answers than the ten allowed rounds, so the download has to stop by its own limit
    // and not because the list ran out and cancelled it.
    answers.assign(100, LoginAnswer{"reader", "wrong", false});
    std::ofstream(target) << "old";
    EXPECT_FALSE(Fetch("/refuse"));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_GE(questions.size(), 1u);
    EXPECT_LE(questions.size(), 10u);
    // The first request carries no login and each answer causes one more, so three questions, for
    // example, would mean four requests.
    EXPECT_EQ(server.RequestCount(), questions.size() + 1) << "one request per answer";
    std::string out;
    bool cancel = false;
    questions.clear();
    answers.assign(100, LoginAnswer{"reader", "wrong", false});
    EXPECT_FALSE(lt::http::DownloadToMemory(&auth, server.Url("/refuse"), out, cancel));
    EXPECT_LE(questions.size(), 10u);
  }
}

}  // namespace
