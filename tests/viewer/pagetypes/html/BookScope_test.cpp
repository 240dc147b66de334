#include "viewer/core/BookScope.h"

#include <dirent.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestEnv.h"
#include "viewer/pagetypes/html/BookContentFilter.h"

using lt::BookScope;

namespace {

// A book folder with links in it, some leading out: "<root>/book/" holds
// page.html, link.png and link.css (to files outside), linkdir (to a folder
// outside), inner.png (to page.html), up (to the book's parent), dangling
// (to nothing), sub/deep.css (to a file outside, a level down), and again
// and sub2 (to the book's folder and sub: other ways to the links out).
struct LinkedBook {
  std::string root = lt::test::MakeTempDir("scope");
  std::string book = root + "/book/";
  std::string outside = root + "/outside/";
  LinkedBook() {
    g_mkdir_with_parents((book + "sub").c_str(), 0700);
    g_mkdir_with_parents(outside.c_str(), 0700);
    lt::test::WriteAll(book + "page.html", "<p>page</p>");
    lt::test::WriteAll(outside + "secret.png", "secret");
    lt::test::WriteAll(outside + "secret.css", "body{}");
    Link(outside + "secret.png", "link.png");
    Link(outside + "secret.css", "link.css");
    Link(outside, "linkdir");
    Link("page.html", "inner.png");
    Link("..", "up");
    Link(root + "/none", "dangling");
    Link(outside + "secret.css", "sub/deep.css");
    Link(".", "again");
    Link("sub", "sub2");
  }
  void Link(const std::string& target, const std::string& name) const {
    EXPECT_EQ(symlink(target.c_str(), (book + name).c_str()), 0) << name;
  }
};

std::string FileUri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string s = uri ? uri : "";
  g_free(uri);
  return s;
}

// Runs f on a thread of its own that has none of the powers letting root
// read any folder: there, as for any other user, a folder of mode 0311
// cannot be listed. False when they cannot be dropped.
template <typename F>
bool WithoutReadingPowers(F f) {
  bool dropped = true;
  std::thread t([&] {
    if (geteuid() == 0) {
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      __user_cap_data_struct data[2]{};
      dropped = syscall(SYS_capget, &header, data) == 0;
      for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        data[cap / 32].effective &= ~(1u << (cap % 32));
      dropped = dropped && syscall(SYS_capset, &header, data) == 0;
    }
    if (dropped) f();
  });
  t.join();
  return dropped;
}

}  // namespace

TEST(BookScope, LocalHostsAreKnownByNameAndByNumberInEveryForm) {
  for (const char* host : {"127.0.0.1",
                           "127.1",
                           "2130706433",
                           "0x7f.0.0.1",
                           "127.255.255.254",
                           "0.0.0.0",
                           "0",
                           "localhost",
                           "LocalHost.",
                           "db.localhost",
                           "localhost.localdomain",
                           "db.localhost.localdomain.",
                           "_gateway",
                           "_Outbound",
                           "10.0.0.1",
                           "172.16.0.1",
                           "172.31.255.255",
                           "192.168.1.1",
                           "169.254.169.254",
                           "::1",
                           "[::1]",
                           "::",
                           "fc00::1",
                           "fdab:cd::1",
                           "fe80::1",
                           "[fe80::1%25eth0]",
                           "febf::1",
                           "::ffff:127.0.0.1",
                           "[::ffff:7f00:1]",
                           "::ffff:192.168.0.9"})
    EXPECT_TRUE(lt::IsLocalHost(host)) << host;
  // Spellings that the download library maps to ones above before it
  // connects.
  for (const char* host :
       {"\uFF4C\uFF4F\uFF43\uFF41\uFF4C\uFF48\uFF4F\uFF53\uFF54", "\uFF11\uFF12\uFF17.0.0.1",
        "\u2460\u2461\u2466\u3002\uFF10\uFF0E0\uFF611", "local\u00ADhost"})
    EXPECT_TRUE(lt::IsLocalHost(host)) << host;
  for (const char* host :
       {"8.8.8.8", "172.15.255.255", "172.32.0.1", "192.169.0.1", "11.0.0.1", "169.255.0.1",
        "example.org", "localhost.example.org", "127.0.0.1.example.org", "2001:db8::1",
        "[2606:4700::1111]", "::ffff:8.8.8.8", "fbff::1", "ff02::1", "m\u00FCnchen.de", ""})
    EXPECT_FALSE(lt::IsLocalHost(host)) << host;
  EXPECT_TRUE(lt::IsLocalHost(g_get_host_name())) << "the machine's own name";
}

TEST(BookScope, APageReachesNoLocalHostButTheBooksOwn) {
  const BookScope local{"/books/b/", ""};
  const BookScope served{"", "192.168.1.5"};
  struct Case {
    const char* url;
    bool local, served;
  } cases[] = {
      {"https://example.org/pic.png", true, true},
      {"http://127.0.0.1:8080/pic.png", false, false},
      {"http://user:pw@localhost/x", false, false},
      {"ws://10.1.2.3/socket", false, false},
      {"http://[::1]:631/", false, false},
      {"http://192.168.1.5:8080/next.html", false, true},
      {"http://192.168.1.5:8080@127.0.0.1/", false, false},
      {"http://192.168.1.6/", false, false},
      {"data:text/plain,hi", true, true},
      {"mailto:a@example.org", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(local.MayLoad(c.url), c.local) << c.url;
    EXPECT_EQ(served.MayLoad(c.url), c.served) << c.url;
  }
  // Hosts as a download's redirect gives them, IPv6 in brackets.
  const BookScope link{"", "fe80::1"};
  EXPECT_TRUE(link.MayReach("[FE80::1]"));
  EXPECT_FALSE(link.MayReach("[::1]"));
  EXPECT_TRUE(served.MayReach("example.org"));
  EXPECT_FALSE(served.MayReach(""));
  EXPECT_EQ(BookScope::OfBase("http://192.168.1.5:8080/book/").host, "192.168.1.5");
  EXPECT_EQ(BookScope::OfBase("http://[FE80::1]/book/").host, "fe80::1");
  EXPECT_EQ(BookScope::OfBase("/books/b/").folder, "/books/b/");
  EXPECT_EQ(BookScope::OfBase("file:///books/a%20b/").folder, "/books/a b/");
}

// Only files whose real path lies in the book's real folder are the book's.
TEST(BookScope, LinksLeadingOutOfTheFolderAreNotTheBooks) {
  const LinkedBook b;
  const BookScope scope{b.book, ""};
  for (const char* inside : {"page.html", "inner.png", "sub/../page.html", "up/book/page.html"})
    EXPECT_TRUE(scope.HoldsFile(FileUri(b.book + inside))) << inside;
  for (const char* out :
       {"link.png", "link.css", "linkdir/secret.png", "sub/deep.css", "up/outside/secret.png",
        "../outside/secret.png", "dangling", "none.html"})
    EXPECT_FALSE(scope.HoldsFile(FileUri(b.book + out))) << out;
  // A place in a page or a query names the page's file.
  for (const char* part : {"#part", "?q=1#part", "#a?b"}) {
    EXPECT_TRUE(scope.MayLoad(FileUri(b.book + "page.html") + part)) << part;
    EXPECT_FALSE(scope.MayLoad(FileUri(b.book + "link.png") + part)) << part;
    EXPECT_FALSE(scope.MayLoad(FileUri(b.book + "../outside/secret.png") + part)) << part;
  }
  EXPECT_FALSE(scope.MayLoad(FileUri(b.book + "link.png")));
  EXPECT_TRUE(scope.MayLoad(FileUri(b.book + "page.html")));
  EXPECT_FALSE(BookScope{}.HoldsFile(FileUri(b.book + "page.html"))) << "no folder, no file";

  std::vector<std::string> links;
  ASSERT_TRUE(lt::FindLinksOut(b.book, links));
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, (std::vector<std::string>{"again", "dangling", "link.css", "link.png", "linkdir",
                                             "sub/deep.css", "sub2", "up"}));
  // The book's rules block every one of them after letting the folder in.
  const std::string rules = lt::html::ContentRulesFor(scope, links);
  const std::size_t folder = rules.find("ignore-previous-rules");
  ASSERT_NE(folder, std::string::npos);
  for (const std::string& link : links) {
    const std::size_t at = rules.find("book/" + link.substr(0, link.find('.')), folder);
    EXPECT_NE(at, std::string::npos) << link;
  }
}

// What a markup item, a book setting or a player may read: the book's
// regular files, and web addresses of the allowed hosts only.
TEST(BookScope, ItemsSettingsAndPlayersReadOnlyTheBooksFilesAndHosts) {
  const LinkedBook b;
  ASSERT_EQ(mkfifo((b.book + "pipe").c_str(), 0600), 0);
  const BookScope local{b.book, ""};
  const BookScope served{"", "127.0.0.1"};
  struct Case {
    std::string target;
    bool local, served;
  } cases[] = {
      {b.book + "page.html", true, false},
      {FileUri(b.book + "page.html"), true, false},
      {FileUri(b.book + "page.html") + "#part", true, false},
      {b.book + "inner.png", true, false},
      {b.book + "link.png", false, false},
      {b.book + "../outside/secret.png", false, false},
      {b.book + "../../../../../../../../.." + b.outside + "secret.png", false, false},
      {b.outside + "secret.png", false, false},
      {FileUri(b.outside + "secret.png"), false, false},
      {b.book + "pipe", false, false},
      {b.book + "sub", false, false},
      {b.book + "none.png", false, false},
      {"page.html", false, false},
      {"http://127.0.0.1:8080/m.png", false, true},
      {"http://localhost/m.png", false, false},
      {"HTTP://[::1]/m.png", false, false},
      {"https://example.org/m.png", true, true},
      {"HTTPS://example.org/m.png", true, true},
      {"ftp://example.org/m.png", false, false},
      {"rtsp://example.org/x", false, false},
      {"data:image/png;base64,AA==", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(local.MayRead(c.target), c.local) << c.target;
    EXPECT_EQ(served.MayRead(c.target), c.served) << c.target;
  }
  // A setting may name a file that is not there (it reads nothing), but no
  // link leading out.
  EXPECT_TRUE(local.MayName(b.book + "none.png"));
  EXPECT_TRUE(local.MayName(FileUri(b.book + "none.png")));
  EXPECT_FALSE(local.MayName(b.book + "dangling"));
  EXPECT_FALSE(local.MayName(b.book + "link.png"));
  EXPECT_FALSE(local.MayName("http://127.0.0.1:8080/none.png"));
  EXPECT_TRUE(local.MayName(b.book + "page.html"));
  // An absolute path is a file for the pages too, not an address.
  EXPECT_FALSE(local.MayLoad(b.outside + "secret.png"));
  EXPECT_TRUE(local.MayLoad(b.book + "page.html"));
}

TEST(BookScope, AFolderBeyondTheSearchLimitsIsNotLoadedFrom) {
  const std::string root = lt::test::MakeTempDir("deep") + "/";
  std::string path = root;
  for (int i = 0; i <= lt::kMaxScanDepth; ++i) path += "d/";
  ASSERT_EQ(g_mkdir_with_parents(path.c_str(), 0700), 0);
  std::vector<std::string> links;
  EXPECT_FALSE(lt::FindLinksOut(root, links));
  EXPECT_FALSE(lt::FindLinksOut(root + "missing/", links));
}

// The program's spelling of a folder escapes every character but the
// unreserved ones, so that the engine, which never decodes an escape, keeps
// it; the second spelling leaves literal what a URL may hold literally.
TEST(BookScope, AFolderIsSpelledAsTheEngineKeepsIt) {
  EXPECT_EQ(lt::FileUrlOf("/b/T [2019]/x#1?^|%.html"),
            "file:///b/T%20%5B2019%5D/x%231%3F%5E%7C%25.html");
  EXPECT_EQ(lt::FileUrlOf("/b/\xC3\xA9/"), "file:///b/%C3%A9/");
  const std::vector<std::string> patterns = lt::FileUrlPatterns("/b/T [1]/");
  ASSERT_EQ(patterns.size(), 2u);
  EXPECT_EQ(patterns[0], "^file:///b/T%20%5[Bb]1%5[Dd]/");
  EXPECT_EQ(patterns[1], "^file:///b/T%20\\[1\\]/");
}

// A folder the search cannot list (entered, not read) may hide a link out:
// the engine passes through it, so nothing under it is loaded, and a book
// whose own folder cannot be listed is not loaded at all.
TEST(BookScope, AFolderThatCannotBeListedIsNotLoadedFrom) {
  const LinkedBook b;
  g_mkdir_with_parents((b.book + "pages/d").c_str(), 0700);
  b.Link(b.outside + "secret.png", "pages/d/canary.png");
  lt::test::WriteAll(b.book + "pages/p.html", "<p>page</p>");
  ASSERT_EQ(chmod((b.book + "pages/d").c_str(), 0311), 0);
  std::vector<std::string> links;
  bool found = false, whole = true, listed = true;
  const bool dropped = WithoutReadingPowers([&] {
    DIR* d = opendir((b.book + "pages/d").c_str());
    listed = d != nullptr;
    if (d) closedir(d);
    found = lt::FindLinksOut(b.book, links);
    ASSERT_EQ(chmod(b.book.c_str(), 0311), 0);
    std::vector<std::string> none;
    whole = lt::FindLinksOut(b.book, none);
    chmod(b.book.c_str(), 0700);
  });
  chmod((b.book + "pages/d").c_str(), 0700);
  if (!dropped || listed) GTEST_SKIP() << "folders of mode 0311 can be listed here";
  ASSERT_TRUE(found);
  EXPECT_NE(std::find(links.begin(), links.end(), "pages/d"), links.end());
  EXPECT_EQ(std::find(links.begin(), links.end(), "pages"), links.end()) << "it can be listed";
  EXPECT_FALSE(whole);
  // The book's rules block the folder and all it holds, not its neighbours.
  const std::string rules = lt::html::ContentRulesFor(BookScope{b.book, ""}, links);
  EXPECT_NE(rules.find("book/pages/d$"), std::string::npos) << rules;
  EXPECT_NE(rules.find("book/pages/d[/?#]"), std::string::npos) << rules;
  EXPECT_EQ(rules.find("book/pages$"), std::string::npos) << rules;
}
