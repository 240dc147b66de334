#include "viewer/core/OwnHosts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestEnv.h"
#include "viewer/core/BookScope.h"
#include "viewer/pagetypes/html/BookContentFilter.h"

using lt::OwnHosts;

namespace {

// Every address of the machine's interfaces as text (IPv6 without zone).
std::vector<std::string> InterfaceAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const int family = i->ifa_addr->sa_family;
    if (family == AF_INET)
      inet_ntop(family, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    else if (family == AF_INET6)
      inet_ntop(family, &reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr, text,
                sizeof text);
    if (*text) out.push_back(text);
  }
  freeifaddrs(list);
  return out;
}

// An address of the machine outside the fixed local ranges, "" when it has
// none.
std::string UncoveredAddress() {
  for (const std::string& a : InterfaceAddresses()) {
    in_addr v4{};
    if (inet_pton(AF_INET, a.c_str(), &v4) == 1 && !lt::IsLocalIPv4(ntohl(v4.s_addr))) return a;
  }
  return {};
}

// ReadOwnHosts of a hosts file holding text.
OwnHosts OwnWith(const std::string& text) {
  const std::string path = lt::test::MakeTempDir("hosts") + "/hosts";
  lt::test::WriteAll(path, text);
  return lt::ReadOwnHosts(path);
}

}  // namespace

// The machine's every interface address is its own; a hosts file's names
// are when it maps them to a loopback, private, link-local or own address,
// in any form and spelling the resolver reads, and only then.
TEST(OwnHosts, InterfaceAddressesAndTheHostsFilesLocalNamesAreOwn) {
  const std::string uncovered = UncoveredAddress();
  const std::string text =
      "127.0.0.1\tlocalhost Alias-One alias2.example.  # 127.0.0.1 commented\n"
      "# 127.0.0.1 commentedline\n"
      "::1 v6alias ip6-loopback\r\n"
      "127.0.1.1 debianstyle\n"
      "0x7f.1 hexform\n"
      "0.0.0.0 adblocked.example\n"
      "10.1.2.3 nas\n"
      "fe80::1%eth0 zoned\n"
      "fd00::5 ula\n"
      "::ffff:127.0.0.2 mapped\n"
      "93.184.216.34 public.example\n"
      "2001:db8::99 publicsix\n"
      "127.0.0.1\n"
      "not-an-address notthis\n"
      "127.0.0.1 bad!name good-name\n"
      "   \t \n" +
      (uncovered.empty() ? std::string() : uncovered + " by-own-address\n");
  const OwnHosts own = OwnWith(text);
  for (const std::string& a : InterfaceAddresses()) {
    EXPECT_TRUE(own.Holds(a)) << a;
    if (a.find(':') != std::string::npos) EXPECT_TRUE(own.Holds("[" + a + "]")) << a;
  }
  for (const char* name : {"localhost", "alias-one", "ALIAS-ONE", "alias2.example",
                           "alias2.example.", "v6alias", "ip6-loopback", "debianstyle", "hexform",
                           "adblocked.example", "nas", "zoned", "ula", "mapped", "good-name"})
    EXPECT_TRUE(own.Holds(name)) << name;
  if (!uncovered.empty()) EXPECT_TRUE(own.Holds("by-own-address"));
  for (const char* name : {"commented", "commentedline", "public.example", "publicsix", "notthis",
                           "bad!name", "example", "alias", "93.184.216.34", ""})
    EXPECT_FALSE(own.Holds(name)) << name;
  EXPECT_FALSE(own.cut);

  // The checks of pages and downloads know them: a book of the machine's
  // own name reaches it, no other book does.
  const std::string path = lt::test::MakeTempDir("hosts") + "/hosts";
  lt::test::WriteAll(path, "127.0.0.1 alias-one\n");
  lt::SetHostsFile(path);
  lt::RefreshOwnHosts();
  const lt::BookScope local{"/books/b/", ""}, served{"", "alias-one"};
  EXPECT_FALSE(local.MayLoad("http://Alias-One:8080/x.png"));
  EXPECT_FALSE(local.MayReach("alias-one."));
  EXPECT_FALSE(local.MayReach("\uFF41lias-one")) << "a full-width spelling";
  EXPECT_TRUE(served.MayLoad("http://alias-one:8080/next.html"));
  EXPECT_TRUE(local.MayLoad("http://alias-one.example.org/x.png"));
  if (!uncovered.empty()) {
    EXPECT_FALSE(local.MayLoad("http://" + uncovered + ":8080/x.png")) << uncovered;
    EXPECT_FALSE(served.MayReach(uncovered)) << uncovered;
  } else {
    std::printf("no interface address outside the fixed local ranges here\n");
  }
  lt::SetHostsFile("");
  lt::RefreshOwnHosts();
  EXPECT_TRUE(local.MayLoad("http://alias-one:8080/x.png"));
}

// The machine's name is its own as it is when read, not as it was when the
// program started: a network may give the machine a new one.
TEST(OwnHosts, TheMachinesNameIsReadAsItIsNow) {
  // The program has met the name it started with.
  const std::string before = g_get_host_name();
  constexpr const char* kRenamed = "lt-renamed-host";
  bool renamed = false;
  OwnHosts own;
  // A thread of its own can take a new name without renaming the machine.
  std::thread([&] {
    if (unshare(CLONE_NEWUTS) != 0 || sethostname(kRenamed, std::strlen(kRenamed)) != 0) return;
    renamed = true;
    own = lt::ReadOwnHosts("");
  }).join();
  if (!renamed) GTEST_SKIP() << "the machine's name cannot be changed here";
  ASSERT_NE(before, kRenamed);
  for (const char* name : {"lt-renamed-host", "LT-Renamed-Host.", "lt-renamed-host.local"})
    EXPECT_TRUE(own.Holds(name)) << name;
}

// A hosts file is read only within its bounds, quickly, whatever it holds;
// what lies beyond them is not known, what lies before them is.
TEST(OwnHosts, AHostsFileIsReadOnlyWithinItsBounds) {
  {
    SCOPED_TRACE("a line past the length limit");
    const OwnHosts own =
        OwnWith("127.0.0.1 before\n127.0.0.1 " + std::string(lt::kMaxHostsLine, 'x') +
                " inlong\n127.0.0.1 after\n");
    EXPECT_TRUE(own.Holds("before"));
    EXPECT_TRUE(own.Holds("after"));
    EXPECT_FALSE(own.Holds("inlong"));
    EXPECT_TRUE(own.cut);
  }
  {
    SCOPED_TRACE("past the size limit");
    std::string text = "127.0.0.1 early\n";
    while (text.size() < lt::kMaxHostsBytes) text += "# " + std::string(78, '-') + "\n";
    text += "127.0.0.1 late\n";
    text.append(lt::kMaxHostsBytes, '\n');
    const OwnHosts own = OwnWith(text);
    EXPECT_TRUE(own.Holds("early"));
    EXPECT_FALSE(own.Holds("late"));
    EXPECT_TRUE(own.cut);
  }
  {
    SCOPED_TRACE("more names than the limit");
    std::string text;
    for (std::size_t n = 0; n < 4 * lt::kMaxOwnNames; ++n)
      text += "0.0.0.0 blocked" + std::to_string(n) + ".example\n";
    const OwnHosts own = OwnWith(text);
    EXPECT_EQ(own.names.size(), lt::kMaxOwnNames);
    EXPECT_TRUE(own.Holds("blocked0.example"));
    EXPECT_TRUE(own.cut);
    // Their rules stay within a few hundred.
    const std::string rules = lt::html::ContentRulesFor({"/books/b/", ""}, {}, own);
    std::size_t count = 0;
    for (std::size_t at = rules.find("\"trigger\""); at != std::string::npos;
         at = rules.find("\"trigger\"", at + 1))
      ++count;
    EXPECT_LT(count, lt::kMaxOwnNames + 64);
  }
  {
    SCOPED_TRACE("a named pipe, a folder and no file in its place");
    const std::string folder = lt::test::MakeTempDir("hosts");
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
    // The machine's name alone.
    const std::vector<std::string> none = OwnWith("").names;
    std::atomic<bool> done{false};
    std::thread reader([&] {
      for (const char* name : {"/fifo", "", "/missing"})
        EXPECT_EQ(lt::ReadOwnHosts(folder + name).names, none) << name;
      done = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(done) << "the reading waited on a pipe";
    // A writer lets a reader waiting on the pipe go.
    if (!done) close(open((folder + "/fifo").c_str(), O_WRONLY | O_NONBLOCK));
    reader.join();
  }
}

// The rules name an own address as the engine writes it, or miss it.
TEST(OwnHosts, IPv6AddressesAreSpelledAsTheEngineWritesThem) {
  const struct {
    const char* address;
    const char* spelled;
  } cases[] = {
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},
      {"2001:db8:1:2:3:4:5:0", "2001:db8:1:2:3:4:5:0"},
      {"2001:db8:0:2:3:4:5:6", "2001:db8:0:2:3:4:5:6"},
      {"0:0:0:0:0:0:0:0", "::"},
      {"0:0:0:0:0:0:0:1", "::1"},
      {"2001:db8::", "2001:db8::"},
      {"2a00:ABCD:00ef:0:0:0:0:0", "2a00:abcd:ef::"},
  };
  for (const auto& c : cases) {
    in6_addr a{};
    ASSERT_EQ(inet_pton(AF_INET6, c.address, &a), 1) << c.address;
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), a.s6_addr, 16);
    EXPECT_EQ(lt::UrlSpellingOf(bytes), c.spelled) << c.address;
  }
}
