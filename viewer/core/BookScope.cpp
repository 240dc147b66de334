#include "viewer/core/BookScope.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/net/HttpMessage.h"
#include "viewer/core/OwnHosts.h"

namespace lt {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = g_ascii_tolower(c);
  return s;
}

// The real path of path, or "" when it cannot be resolved.
std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string out(real);
  std::free(real);
  return out;
}

// Whether real (a resolved path) is root itself or lies under it.
bool Under(const std::string& real, const std::string& root) {
  if (real.empty() || root.empty()) return false;
  if (real == root) return true;
  const std::string prefix = root.back() == '/' ? root : root + '/';
  return real.compare(0, prefix.size(), prefix) == 0;
}

std::string Escape(const std::string& text, bool least) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool plain = g_ascii_isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' ||
                       c == '~' ||
                       // What a URL may hold literally in its path.
                       (least && c > 0x20 && c < 0x7F && !std::strchr("\"#%<>?\\`{}", c));
    if (plain) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// A regular expression matching a URL text literally, the letters of each
// escape in either case.
std::string Pattern(const std::string& url) {
  std::string out;
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if (c == '%' && i + 2 < url.size()) {
      out += '%';
      for (int k = 1; k <= 2; ++k) {
        const char h = url[i + k];
        if (g_ascii_isalpha(h)) {
          out += '[';
          out += g_ascii_toupper(h);
          out += g_ascii_tolower(h);
          out += ']';
        } else {
          out += h;
        }
      }
      i += 2;
      continue;
    }
    if (std::strchr(".*+?()[]{}|^$\\", c)) out += '\\';
    out += c;
  }
  return out;
}

// The file name of a "file:" URL (a place in the page, "#part", or a query
// naming the same file), or a plain path as it is; "" when the URL has none.
std::string PlainPath(const std::string& urlOrPath) {
  if (g_ascii_strncasecmp(urlOrPath.c_str(), "file:", 5) != 0) return urlOrPath;
  const std::string url = urlOrPath.substr(0, urlOrPath.find_first_of("#?"));
  gchar* plain = g_filename_from_uri(url.c_str(), nullptr, nullptr);
  if (!plain) return {};
  std::string out(plain);
  g_free(plain);
  return out;
}

}  // namespace

BookScope BookScope::OfBase(const std::string& docbase) {
  BookScope scope;
  std::string path = docbase;
  if (g_ascii_strncasecmp(path.c_str(), "file:", 5) == 0) {
    gchar* plain = g_filename_from_uri(path.c_str(), nullptr, nullptr);
    path = plain ? plain : "";
    g_free(plain);
  }
  if (!path.empty() && path[0] == '/') {
    if (path.back() != '/') {
      // A document base that names a file stands for its folder.
      if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR))
        path += '/';
      else
        path.resize(path.rfind('/') + 1);
    }
    scope.folder = path;
    return scope;
  }
  scope.host = HostOfUrl(docbase);
  return scope;
}

bool BookScope::HoldsFile(const std::string& urlOrPath) const {
  if (folder.empty()) return false;
  const std::string path = PlainPath(urlOrPath);
  if (path.empty() || path[0] != '/') return false;
  return Under(RealPath(path), RealPath(folder));
}

bool BookScope::MayLoad(const std::string& url) const {
  if (g_ascii_strncasecmp(url.c_str(), "file:", 5) == 0 || (!url.empty() && url[0] == '/'))
    return HoldsFile(url);
  const std::string h = HostOfUrl(url);
  // A network address whose host cannot be read is not reached either.
  if (h.empty()) return url.find("://") == std::string::npos;
  return MayReach(h);
}

bool BookScope::MayRead(const std::string& urlOrPath) const {
  const char* u = urlOrPath.c_str();
  if (g_ascii_strncasecmp(u, "http://", 7) == 0 || g_ascii_strncasecmp(u, "https://", 8) == 0)
    return MayLoad(urlOrPath);
  if (g_ascii_strncasecmp(u, "file:", 5) != 0 && u[0] != '/') return false;
  // A named pipe or a device in the book is not read: its reader would wait.
  return HoldsFile(urlOrPath) && g_file_test(PlainPath(urlOrPath).c_str(), G_FILE_TEST_IS_REGULAR);
}

bool BookScope::MayName(const std::string& urlOrPath) const {
  const std::string path = PlainPath(urlOrPath);
  const bool local =
      g_ascii_strncasecmp(urlOrPath.c_str(), "file:", 5) == 0 || urlOrPath.c_str()[0] == '/';
  if (local && !path.empty() && !g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    // A dangling link is no missing file: it names a place outside.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return true;
  }
  return MayRead(urlOrPath);
}

bool BookScope::MayReach(const std::string& text) const {
  std::string h = Lower(text);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (h.empty()) return false;
  return !IsLocalHost(h) || h == host;
}

std::function<bool(const lt::net::Url&)> BookScope::MayGo() const {
  return [scope = *this](const lt::net::Url& to) { return scope.MayReach(to.host); };
}

bool IsLocalHost(const std::string& text) {
  std::string host = Lower(text);
  // A host not in ASCII (such as "localhost" or "127.0.0.1" in full-width
  // letters) is judged by its ASCII form, which the download library makes
  // before it connects; one that has none is not reached.
  if (!g_str_is_ascii(host.c_str())) {
    gchar* ascii = g_hostname_to_ascii(host.c_str());
    if (!ascii) return true;
    host = Lower(ascii);
    g_free(ascii);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return false;
  // localhost, and the names that the system's resolver makes itself
  // (nss-myhostname, systemd-resolved) for the machine and its gateway.
  for (const char* name : {"localhost", "localhost.localdomain"})
    if (host == name || g_str_has_suffix(host.c_str(), (std::string(".") + name).c_str()))
      return true;
  for (const char* name : {"_gateway", "_outbound", "_localdnsstub", "_localdnsproxy"})
    if (host == name) return true;
  const std::string self = Lower(g_get_host_name());
  if (host == self || host == self + ".local") return true;
  // Every IPv4 form the resolver takes: "127.1", "0x7f.1", "2130706433".
  in_addr v4{};
  in6_addr v6{};
  // A zone ("fe80::1%eth0") is not part of the address.
  const std::string bare = host.substr(0, host.find('%'));
  if (inet_aton(host.c_str(), &v4)
          ? IsLocalIPv4(ntohl(v4.s_addr))
          : inet_pton(AF_INET6, bare.c_str(), &v6) == 1 && IsLocalIPv6(v6.s6_addr))
    return true;
  // The machine's other addresses, and its names in the hosts file.
  return CurrentOwnHosts()->Holds(host);
}

std::string HostOfUrl(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NON_DNS, nullptr);
  if (!uri) return {};
  const char* host = g_uri_get_host(uri);
  std::string out = host ? Lower(host) : "";
  g_uri_unref(uri);
  return out;
}

std::string FileUrlOf(const std::string& path) { return "file://" + Escape(path, false); }

std::vector<std::string> FileUrlPatterns(const std::string& path) {
  std::vector<std::string> out{"^" + Pattern(FileUrlOf(path))};
  const std::string least = "^" + Pattern("file://" + Escape(path, true));
  if (least != out[0]) out.push_back(least);
  return out;
}

std::string AnySpelling(const std::string& relative) {
  static const char* hex = "0123456789ABCDEF";
  const auto digit = [](char h) {
    return g_ascii_isalpha(h) ? std::string{'[', h, g_ascii_tolower(h), ']'} : std::string(1, h);
  };
  const auto literal = [](char c) {
    return std::strchr(".*+?()[]{}|^$\\", c) ? std::string{'\\', c} : std::string(1, c);
  };
  std::string out;
  for (unsigned char c : relative) {
    if (g_ascii_isalnum(c) || std::strchr("/-._~", c)) {
      out += literal(char(c));
      continue;
    }
    const std::string escape = "%" + digit(hex[c >> 4]) + digit(hex[c & 15]);
    // What a URL may hold literally (the least escaped spelling) stands as
    // it is or escaped: either way, neither, or both, the rules knowing no
    // alternatives.
    if (c > 0x20 && c < 0x7F && !std::strchr("\"#%<>?\\`{}", c))
      out += "(" + literal(char(c)) + ")?(" + escape + ")?";
    else
      out += escape;
  }
  return out;
}

bool FindLinksOut(const std::string& folder, std::vector<std::string>& out) {
  const std::string root = RealPath(folder);
  if (root.empty()) return false;
  struct Dir {
    std::string relative;  // "" or ending in "/"
    int depth;
  };
  std::vector<Dir> todo{{"", 0}};
  // Links to folders inside the book: through them a link leading out has
  // other spellings ("alias/link" for "link" when alias leads to ".").
  std::vector<std::string> folderLinks;
  int entries = 0;
  while (!todo.empty()) {
    const Dir dir = todo.back();
    todo.pop_back();
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir((folder + dir.relative).c_str()), closedir);
    if (!d) {
      // A folder that cannot be listed (mode 0311: entered, not read) may
      // hold links out that no search finds, and the engine still passes
      // through it: nothing in it is loaded, as if it led out itself.
      if (dir.relative.empty()) return false;
      if (int(out.size()) >= kMaxLinksOut) return false;
      out.push_back(dir.relative.substr(0, dir.relative.size() - 1));
      continue;
    }
    while (dirent* e = readdir(d.get())) {
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      if (++entries > kMaxScanEntries) return false;
      const std::string relative = dir.relative + e->d_name;
      struct stat st {};
      if (lstat((folder + relative).c_str(), &st) != 0) continue;
      if (S_ISLNK(st.st_mode)) {
        if (!Under(RealPath(folder + relative), root)) {
          if (int(out.size()) >= kMaxLinksOut) return false;
          out.push_back(relative);
        } else if (stat((folder + relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
          if (int(folderLinks.size()) >= kMaxLinksOut) return false;
          folderLinks.push_back(relative);
        }
      } else if (S_ISDIR(st.st_mode)) {
        if (dir.depth + 1 > kMaxScanDepth) return false;
        todo.push_back({relative + "/", dir.depth + 1});
      }
    }
  }
  // Without links out, every spelling stays inside; with them, the links to
  // folders are blocked too.
  if (!out.empty()) {
    if (int(out.size() + folderLinks.size()) > kMaxLinksOut) return false;
    out.insert(out.end(), folderLinks.begin(), folderLinks.end());
  }
  return true;
}

}  // namespace lt
