// BookScope: what a book may reach, asked by every page type, book setting
// and player. Local files only inside the book's folder, symbolic links
// resolved; no address on the reader's own machine or network (loopback,
// link-local, private, the machine's own addresses and the local names of
// its hosts file), unless the book itself was loaded from that very host.
// Hosts are judged by their text as written in the URL: the web engine gives
// no hook where the resolved address is known.
#pragma once
#include <functional>
#include <string>
#include <vector>

// Declared only: the HTTP headers, pulled into files that include the X
// headers (whose Status macro they would meet), are not needed here.
namespace lt::net {
struct Url;
}

namespace lt {

struct BookScope {
  // The book's folder as a plain path ending in "/"; empty when the book is
  // not a local folder.
  std::string folder;
  // The host the book was loaded from, lower case ("" for a local book).
  std::string host;

  // The scope of a book from its document base (a path, a "file:" URL or a
  // remote URL).
  static BookScope OfBase(const std::string& docbase);

  // A "file:" URL (or plain path) whose real path lies inside the real path
  // of the folder. False for a missing file.
  bool HoldsFile(const std::string& urlOrPath) const;
  // Whether a page of the book may load url: local files (a "file:" URL or
  // an absolute path) as HoldsFile, network URLs unless their host is local
  // and not the book's own.
  bool MayLoad(const std::string& url) const;
  // Whether a markup item, a book setting or a player of the book may read
  // urlOrPath: a regular file that HoldsFile, or an "http:" or "https:"
  // address that MayLoad allows; nothing of any other scheme.
  bool MayRead(const std::string& urlOrPath) const;
  // Whether a book's setting or player may name urlOrPath: as MayRead, or a
  // local path where nothing is (it reads nothing, and its name serves the
  // warning that it is missing).
  bool MayName(const std::string& urlOrPath) const;
  // Whether a page of the book may reach host (as MayLoad judges a URL's
  // host; IPv6 with or without brackets).
  bool MayReach(const std::string& host) const;
  // The check a download of the book asks of its first address and of every
  // redirect: MayReach of the address's host.
  // (An lt::net::HttpStream::HopCheck.)
  std::function<bool(const lt::net::Url&)> MayGo() const;

  bool operator<(const BookScope& o) const {
    return folder != o.folder ? folder < o.folder : host < o.host;
  }
};

// Whether a host (as in a URL: a name, an IPv4 address in any form the
// resolver accepts, an IPv6 address with or without brackets) names the
// reader's own machine or network: localhost and its subdomains, the names
// the system's resolver makes itself (localhost.localdomain and its
// subdomains, _gateway, _outbound, _localdnsstub, _localdnsproxy), the
// machine's own name, 0.0.0.0/8, 127.0.0.0/8, 10/8, 172.16/12, 192.168/16,
// 169.254/16, ::, ::1, fc00::/7, fe80::/10, fec0::/10, IPv4-mapped IPv6
// addresses of these, and the machine's own hosts (OwnHosts.h): its
// interface addresses and the names its hosts file gives a local address.
// A host not in ASCII is judged by its ASCII form (IDNA); one without is
// local.
bool IsLocalHost(const std::string& host);

// The lower-case host of a URL ("" for none); IPv6 without brackets.
std::string HostOfUrl(const std::string& url);

// The "file:" URL of a plain path as the program writes it: every byte but
// letters, digits, "-._~" and "/" percent-escaped in upper case, which the
// engine keeps as it is.
std::string FileUrlOf(const std::string& path);

// The ways a "file:" URL may spell path, as regular expressions for content
// rules (anchored at the start, ASCII only): the program's own spelling and
// the least escaped one, each escape in either case.
std::vector<std::string> FileUrlPatterns(const std::string& path);

// A regular expression for content rules matching relative (a path under a
// folder, not anchored) however a URL spells it, provided that letters,
// digits, "-._~" and "/" are not escaped: each other character that a URL
// may hold literally matches as it is or escaped.
std::string AnySpelling(const std::string& relative);

// Limits of the search for symbolic links leading out of a book's folder.
constexpr int kMaxScanEntries = 200000;
constexpr int kMaxScanDepth = 64;
constexpr int kMaxLinksOut = 2000;

// The paths under folder (relative) of the symbolic links whose target does
// not lie inside the folder's real path and of the folders in it that cannot
// be listed (what they hold is not known), and, when there are any, of the
// links to folders inside it (other ways to them). False when the folder
// holds more than the limits allow (or cannot be listed itself): then no
// file of it may be loaded.
bool FindLinksOut(const std::string& folder, std::vector<std::string>& out);

}  // namespace lt
