/*
 * Collects the addresses and names by which this machine can be reached and tells whether a host
 * text is one of them. ReadOwnHosts takes the interface addresses first and sorts them, because
 * the hosts file is then filtered against them: a line's names count only when its address is
 * local or own. The result is an immutable snapshot behind a mutex. RefreshOwnHosts reads without
 * holding the lock and swaps the whole snapshot, so a caller of CurrentOwnHosts keeps a consistent
 * set while another thread refreshes.
 */
#include "viewer/core/OwnHosts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <ifaddrs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>

namespace lt {

namespace {

using V6 = std::array<std::uint8_t, 16>;

// The IPv4 address inside an IPv4-mapped IPv6 one (::ffff:a.b.c.d).
bool MappedIPv4(const std::uint8_t* b, std::uint32_t& out) {
  static const std::uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(b, mapped, 12) != 0) return false;
  out = std::uint32_t(b[12]) << 24 | std::uint32_t(b[13]) << 16 | std::uint32_t(b[14]) << 8 | b[15];
  return true;
}

// An address as a host may write it: IPv4 in every form the resolver takes
// ("127.1", "0x7f.1", "2130706433"), IPv6 with or without a zone.
enum class Kind { none, v4, v6 };
Kind ParseAddress(const std::string& text, std::uint32_t& v4, V6& v6) {
  in_addr a{};
  if (inet_aton(text.c_str(), &a)) {
    v4 = ntohl(a.s_addr);
    return Kind::v4;
  }
  in6_addr b{};
  // inet_pton refuses a zone, so "fe80::1%eth0" is parsed as "fe80::1"; without a "%" find gives
  // npos and the whole text stays.
  const std::string bare = text.substr(0, text.find('%'));
  if (inet_pton(AF_INET6, bare.c_str(), &b) != 1) return Kind::none;
  // A mapped address is reported as v4, so it is compared with the IPv4 list; ReadOwnHosts files
  // its interface addresses the same way.
  if (MappedIPv4(b.s6_addr, v4)) return Kind::v4;
  std::memcpy(v6.data(), b.s6_addr, 16);
  return Kind::v6;
}

// A name as the hosts file may hold one: letters, digits, "-", "_" and ".".
bool HostName(const std::string& name) {
  if (name.empty() || name.size() > 253) return false;
  for (unsigned char c : name)
    if (!g_ascii_isalnum(c) && c != '-' && c != '_' && c != '.') return false;
  return true;
}

template <typename T>
void SortUnique(std::vector<T>& v) {
  // std::unique drops only neighbouring equals, so the sort must come first. The binary searches
  // and operator== rely on this order too.
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// The first kMaxHostsBytes of the regular file at path ("" when there is
// none); cut when there was more.
std::string ReadBounded(const std::string& path, bool& cut) {
  // Not blocking: a named pipe in its place is not waited on.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // One byte more than the limit, so that a file of exactly kMaxHostsBytes is told from a longer
    // one.
    text.resize(kMaxHostsBytes + 1);
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      // End of file and a read error both end the loop; what was read until then is used.
      if (n <= 0) break;
      got += std::size_t(n);
    }
    text.resize(got);
    if (got > kMaxHostsBytes) {
      cut = true;
      // The last line, cut short, is not read.
      const std::size_t last = text.rfind('\n', kMaxHostsBytes - 1);
      text.resize(last == std::string::npos ? 0 : last + 1);
    }
  }
  close(fd);
  return text;
}

struct Shared {
  std::mutex mutex;
  std::string hostsFile;
  // Null until the first refresh, then replaced but never changed in place.
  std::shared_ptr<const OwnHosts> current;
};

Shared& State() {
  static Shared shared;
  return shared;
}

}  // namespace

bool IsLocalIPv4(std::uint32_t a) {
  const unsigned b0 = a >> 24, b1 = (a >> 16) & 0xFF;
  return b0 == 0 || b0 == 127 || b0 == 10 || (b0 == 172 && b1 >= 16 && b1 <= 31) ||
         (b0 == 192 && b1 == 168) || (b0 == 169 && b1 == 254);
}

// fe80::/10 and fec0::/10 lie side by side, so after a first byte of 0xFE the top bit of the
// second byte covers both.
bool IsLocalIPv6(const std::uint8_t* b) {
  static const std::uint8_t zero[16] = {};
  // :: and ::1.
  if (std::memcmp(b, zero, 15) == 0 && (b[15] == 0 || b[15] == 1)) return true;
  // fc00::/7, fe80::/10, fec0::/10.
  if ((b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0x80))) return true;
  std::uint32_t v4 = 0;
  return MappedIPv4(b, v4) && IsLocalIPv4(v4);
}

std::string UrlSpellingOf(const V6& address) {
  std::uint16_t groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = std::uint16_t(address[2 * i] << 8 | address[2 * i + 1]);
  // Starting at length 1 keeps a lone zero group as "0", and the strict comparison below keeps the
  // first of equal runs. 2001:db8:0:0:1:0:0:1 has runs of two at 2 and 5; the one at 2 wins,
  // giving "2001:db8::1:0:0:1".
  int best = -1, bestLength = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > bestLength) best = i, bestLength = j - i;
    i = j > i ? j : i + 1;
  }
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      // The group before the run has already written its own colon, so only a run at the very
      // start needs both.
      out += i == 0 ? "::" : ":";
      i += bestLength - 1;
      continue;
    }
    char buf[8];
    g_snprintf(buf, sizeof buf, "%x", groups[i]);
    out += buf;
    if (i < 7) out += ':';
  }
  return out;
}

// Brings the text to the form the lists are stored in before searching: "[FE80::1]" is looked up
// as fe80::1, and "MyBox." as "mybox".
bool OwnHosts::Holds(const std::string& text) const {
  std::string host = text;
  for (char& c : host) c = g_ascii_tolower(c);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return false;
  std::uint32_t a = 0;
  V6 b{};
  switch (ParseAddress(host, a, b)) {
    case Kind::v4:
      return std::binary_search(v4.begin(), v4.end(), a);
    case Kind::v6:
      return std::binary_search(v6.begin(), v6.end(), b);
    case Kind::none:
      return std::binary_search(names.begin(), names.end(), host);
  }
  return false;
}

// The lists are sorted, so equal sets give the same text whatever order they were read in. As in
// operator==, cut takes no part.
std::string OwnHosts::Fingerprint() const {
  std::string all;
  for (std::uint32_t a : v4) all += std::to_string(a) + ",";
  for (const V6& b : v6) all += UrlSpellingOf(b) + ",";
  for (const std::string& n : names) all += n + ",";
  gchar* sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, all.c_str(), -1);
  std::string out(sum);
  g_free(sum);
  return out;
}

OwnHosts ReadOwnHosts(const std::string& hostsFile) {
  OwnHosts own;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      // An interface may have no address at all. IPv4 and IPv6 share one limit, counted before
      // duplicates are removed.
      if (!i->ifa_addr || own.v4.size() + own.v6.size() >= kMaxOwnAddresses) continue;
      if (i->ifa_addr->sa_family == AF_INET) {
        own.v4.push_back(ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr));
      } else if (i->ifa_addr->sa_family == AF_INET6) {
        V6 b{};
        std::memcpy(b.data(), reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr.s6_addr, 16);
        std::uint32_t a = 0;
        if (MappedIPv4(b.data(), a))
          own.v4.push_back(a);
        else
          own.v6.push_back(b);
      }
    }
    freeifaddrs(list);
  }
  // Must be done before the hosts file is walked, which searches both lists by bisection.
  SortUnique(own.v4);
  SortUnique(own.v6);

  const std::string text = ReadBounded(hostsFile, own.cut);
  std::set<std::string> names;
  // The machine's name as it is now: it may change while the program runs
  // (a network may give it), and the resolver finds it without the hosts
  // file.
  char self[HOST_NAME_MAX + 1] = {};
  // The buffer has one byte more than the call may fill, so the name ends in a zero even when it
  // is cut.
  if (gethostname(self, HOST_NAME_MAX) == 0) {
    std::string name = self;
    for (char& c : name) c = g_ascii_tolower(c);
    while (!name.empty() && name.back() == '.') name.pop_back();
    if (HostName(name) && name != "localhost") {
      // These two go in ahead of the hosts file's names and count towards kMaxOwnNames.
      names.insert(name);
      names.insert(name + ".local");
    }
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Copies at most one byte past the limit, however long the line is.
    const std::string line = text.substr(start, std::min(end - start, kMaxHostsLine + 1));
    const bool tooLong = end - start > kMaxHostsLine;
    // Moved on before any continue below, or the loop would stay on the same line.
    start = end + 1;
    if (tooLong) {
      own.cut = true;
      continue;
    }
    gchar** fields = g_strsplit_set(line.substr(0, line.find('#')).c_str(), " \t\r\f\v", -1);
    std::vector<std::string> words;
    for (gchar** f = fields; *f; ++f)
      if (**f) words.emplace_back(*f);
    g_strfreev(fields);
    if (words.size() < 2) continue;
    std::uint32_t a = 0;
    V6 b{};
    bool local = false;
    switch (ParseAddress(words[0], a, b)) {
      case Kind::v4:
        local = IsLocalIPv4(a) || std::binary_search(own.v4.begin(), own.v4.end(), a);
        break;
      case Kind::v6:
        local = IsLocalIPv6(b.data()) || std::binary_search(own.v6.begin(), own.v6.end(), b);
        break;
      case Kind::none:
        break;
    }
    if (!local) continue;
    for (std::size_t w = 1; w < words.size(); ++w) {
      std::string name = words[w];
      for (char& c : name) c = g_ascii_tolower(c);
      while (!name.empty() && name.back() == '.') name.pop_back();
      // A name already known is passed over before the limit is tested, so a repeat at the limit
      // does not set cut.
      if (!HostName(name) || names.count(name)) continue;
      if (names.size() >= kMaxOwnNames) {
        own.cut = true;
        break;
      }
      names.insert(name);
    }
  }
  // The set hands its names over sorted, as the search in Holds needs.
  own.names.assign(names.begin(), names.end());
  return own;
}

// The first lock is released before RefreshOwnHosts, which takes the same non-recursive mutex. Two
// threads may both do the first read; the later one finds an equal set and keeps the stored one,
// or replaces it.
std::shared_ptr<const OwnHosts> CurrentOwnHosts() {
  Shared& s = State();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.current) return s.current;
  }
  RefreshOwnHosts();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.current;
}

bool RefreshOwnHosts() {
  Shared& s = State();
  std::string path;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    path = s.hostsFile.empty() ? "/etc/hosts" : s.hostsFile;
  }
  auto read = std::make_shared<const OwnHosts>(ReadOwnHosts(path));
  std::lock_guard<std::mutex> lock(s.mutex);
  // An equal set keeps the old snapshot and also skips the warning, so an unchanged file is not
  // reported at every refresh.
  if (s.current && *s.current == *read) return false;
  if (read->cut)
    g_warning("web pages: %s is past the reading limits: only %zu local names in it are known",
              path.c_str(), read->names.size());
  s.current = read;
  return true;
}

// Only the path changes here; the snapshot in use stays until the next RefreshOwnHosts.
void SetHostsFile(const std::string& path) {
  Shared& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.hostsFile = path;
}

}  // namespace lt
