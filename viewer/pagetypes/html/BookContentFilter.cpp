#include "viewer/pagetypes/html/BookContentFilter.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace lt::html {

namespace {

struct FolderFilter {
  bool done = false;
  WebKitUserContentFilter* filter = nullptr;  // one reference, the map's
  std::vector<std::function<void(WebKitUserContentFilter*)>> waiting;
  // A book's rules: its scope's key (BookKey); "" for other rules.
  std::string book;
  // The book's last hold went while they were made: dropped once made.
  bool released = false;
};

std::map<std::string, FolderFilter>& Filters() {
  static std::map<std::string, FolderFilter> filters;
  return filters;
}

// Windows holding each book's rules, by BookKey.
std::map<std::string, int>& Holds() {
  static std::map<std::string, int> holds;
  return holds;
}

std::string BookKey(const BookScope& scope) {
  return "book\n" + scope.folder + "\n" + scope.host + "\n";
}

std::string StorePath() {
  gchar* path = g_build_filename(g_get_user_cache_dir(), "leafturner", "content-rules", nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

WebKitUserContentFilterStore* Store() {
  static WebKitUserContentFilterStore* store =
      webkit_user_content_filter_store_new(StorePath().c_str());
  return store;
}

// The name the rules made under key have in the store.
std::string StoreId(const std::string& key) {
  gchar* id = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), -1);
  std::string out = id;
  g_free(id);
  return out;
}

// Forgets the rules made under key and deletes their compiled file. The
// content managers they were added to keep them while they hold them.
void Drop(std::map<std::string, FolderFilter>::iterator it) {
  if (it->second.filter) webkit_user_content_filter_unref(it->second.filter);
  if (WebKitUserContentFilterStore* store = Store())
    webkit_user_content_filter_store_remove(
        store, StoreId(it->first).c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
          webkit_user_content_filter_store_remove_finish(
              reinterpret_cast<WebKitUserContentFilterStore*>(source), result, nullptr);
        },
        nullptr);
  Filters().erase(it);
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      g_snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string Rule(const std::string& filter, const char* action, bool caseSensitive) {
  return "{\"trigger\":{\"url-filter\":" + JsonString(filter) +
         (caseSensitive ? ",\"url-filter-is-case-sensitive\":true" : "") +
         "},\"action\":{\"type\":\"" + action + "\"}}";
}

// Any network URL up to its host: scheme, "//", any login.
constexpr const char* kHostStart = "^[a-z][-+.a-z0-9]*://([^/?#@]*@)?";
// A URL of the host that follows it, with no login before that host: the
// login "host:port@" names no host at all ("http://own:1@127.0.0.1/" goes to
// 127.0.0.1), so only a port and then the path may follow.
constexpr const char* kOwnHostStart = "^[a-z][-+.a-z0-9]*://";
constexpr const char* kOwnHostEnd = "(:[0-9]*)?/";

// Local hosts as the engine writes them in a URL: IPv4 addresses in dotted
// decimal, IPv6 ones in brackets, lower case. The rules know no
// alternatives: one rule per form. A host ends at ":" or "/" (the engine
// always writes a path).
const char* const kLocalHosts[] = {
    "0\\.[0-9.]*[:/]",
    "127\\.[0-9.]*[:/]",
    "10\\.[0-9.]*[:/]",
    "192\\.168\\.[0-9.]*[:/]",
    "169\\.254\\.[0-9.]*[:/]",
    "172\\.1[6-9]\\.[0-9.]*[:/]",
    "172\\.2[0-9]\\.[0-9.]*[:/]",
    "172\\.3[01]\\.[0-9.]*[:/]",
    "localhost\\.?[:/]",
    "[^/?#@:]*\\.localhost\\.?[:/]",
    // Names the system's resolver makes itself for the machine and its
    // gateway.
    "localhost\\.localdomain\\.?[:/]",
    "[^/?#@:]*\\.localhost\\.localdomain\\.?[:/]",
    "_gateway\\.?[:/]",
    "_outbound\\.?[:/]",
    "_localdnsstub\\.?[:/]",
    "_localdnsproxy\\.?[:/]",
    "\\[::1?\\]",
    "\\[f[cd][0-9a-f][0-9a-f]:",
    "\\[fe[89a-f][0-9a-f]:",
    "\\[::ffff:",
};

// A host name matched literally.
std::string HostPattern(const std::string& host) {
  std::string out;
  for (char c : host) {
    if (std::strchr(".*+?()[]{}|^$\\", c)) out += '\\';
    out += c;
  }
  return out;
}

void Finish(const std::string& folder, WebKitUserContentFilter* filter) {
  FolderFilter& entry = Filters()[folder];
  entry.done = true;
  entry.filter = filter;
  auto waiting = std::move(entry.waiting);
  entry.waiting.clear();
  // The waiters' filter lives while they are called, whatever they do.
  if (filter) webkit_user_content_filter_ref(filter);
  for (auto& ready : waiting) ready(filter);
  auto it = Filters().find(folder);
  if (it != Filters().end() && !it->second.book.empty()) {
    const std::string book = it->second.book;
    if (it->second.released && !Holds().count(book)) {
      Drop(it);
    } else {
      // A book's rules for the machine's own hosts as they were before: the
      // content managers that have them keep them; nothing else asks for
      // them again.
      for (auto other = Filters().begin(); other != Filters().end();) {
        auto next = std::next(other);
        if (other != it && other->second.book == book && other->second.done) Drop(other);
        other = next;
      }
    }
  }
  if (filter) webkit_user_content_filter_unref(filter);
}

void OnSaved(GObject* store, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
  GError* error = nullptr;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
      reinterpret_cast<WebKitUserContentFilterStore*>(store), result, &error);
  if (!filter) {
    g_warning("web pages: content rules for %s not made: %s", folder->c_str(),
              error ? error->message : "unknown error");
    g_clear_error(&error);
  }
  Finish(*folder, filter);
}

}  // namespace

std::string ContentRulesFor(const BookScope& scope, const std::vector<std::string>& linksOut,
                            const OwnHosts& own) {
  std::string rules = "[" + Rule("^file:", "block", false);
  if (!scope.folder.empty()) {
    // Rules ignore case unless told; folders differing only in case are
    // different folders.
    const std::vector<std::string> folders = FileUrlPatterns(scope.folder);
    for (const std::string& folder : folders)
      rules += "," + Rule(folder, "ignore-previous-rules", true);
    // The engine keeps the escapes a page writes and the file loader decodes
    // them: an escaped "/" climbs out ("..%2F"), an escaped NUL ends the
    // name early.
    for (const std::string& folder : folders)
      for (const char* trick : {".*%2[Ff]", ".*%00"})
        rules += "," + Rule(folder + trick, "block", true);
    if (!linksOut.empty()) {
      // Past the rules naming the links out: an empty segment, an escape of
      // what every spelling writes literally, a "%" that starts no escape.
      for (const std::string& folder : folders)
        for (const char* trick : {"/", ".*//", ".*%2[DEde]", ".*%3[0-9]", ".*%[46][1-9A-Fa-f]",
                                  ".*%[57][0-9Aa]", ".*%5[Ff]", ".*%7[Ee]", ".*%[^0-9A-Fa-f]",
                                  ".*%[0-9A-Fa-f][^0-9A-Fa-f]", ".*%[0-9A-Fa-f]?$"})
          rules += "," + Rule(folder + trick, "block", true);
    }
    // A link leading out is blocked as a file and as a folder, however
    // the engine spells it.
    for (const std::string& link : linksOut)
      for (const std::string& folder : folders) {
        const std::string spelled = folder + AnySpelling(link);
        rules += "," + Rule(spelled + "$", "block", true);
        rules += "," + Rule(spelled + "[/?#]", "block", true);
      }
  }
  // Not the book's own host; the machine's own name is matched too (names
  // the rules cannot see resolved).
  std::vector<std::string> hosts(std::begin(kLocalHosts), std::end(kLocalHosts));
  gchar* lower = g_ascii_strdown(g_get_host_name(), -1);
  const std::string lowerSelf = lower;
  const std::string self = HostPattern(lower);
  g_free(lower);
  for (const std::string& name : {self, self + "\\.local"})
    if (!self.empty() && self != "localhost") hosts.push_back(name + "\\.?[:/]");
  // The machine's own addresses and local names that the rules above miss:
  // on most machines a public address or two and a few names.
  for (std::uint32_t a : own.v4)
    if (!IsLocalIPv4(a))
      hosts.push_back(std::to_string(a >> 24) + "\\." + std::to_string((a >> 16) & 0xFF) + "\\." +
                      std::to_string((a >> 8) & 0xFF) + "\\." + std::to_string(a & 0xFF) + "[:/]");
  for (const auto& b : own.v6)
    if (!IsLocalIPv6(b.data())) hosts.push_back("\\[" + UrlSpellingOf(b) + "\\]");
  for (const std::string& name : own.names)
    if (name != "localhost" && !g_str_has_suffix(name.c_str(), ".localhost") && name != lowerSelf &&
        name != lowerSelf + ".local")
      hosts.push_back(HostPattern(name) + "\\.?[:/]");
  for (const std::string& host : hosts) rules += "," + Rule(kHostStart + host, "block", false);
  if (!scope.host.empty()) {
    const std::string book =
        scope.host.find(':') != std::string::npos ? "[" + scope.host + "]" : scope.host;
    rules +=
        "," + Rule(kOwnHostStart + HostPattern(book) + kOwnHostEnd, "ignore-previous-rules", false);
  }
  return rules + "]";
}

namespace {

// Makes the rules' source; runs on a worker thread (no GTK). Nothing when
// no rules can be made.
using SourceMaker = std::function<std::optional<std::string>()>;

struct Making {
  std::string key;
  SourceMaker make;
  std::optional<std::string> source;
};

void Compile(Making* making) {
  WebKitUserContentFilterStore* store = Store();
  if (!store || !making->source) {
    Finish(making->key, nullptr);
    return;
  }
  GBytes* bytes = g_bytes_new(making->source->data(), making->source->size());
  webkit_user_content_filter_store_save(store, StoreId(making->key).c_str(), bytes, nullptr,
                                        OnSaved, new std::string(making->key));
  g_bytes_unref(bytes);
}

// Compiles what make gives once under key and calls ready with the result.
void WhenCompiled(const std::string& key, const std::string& book, SourceMaker make,
                  std::function<void(WebKitUserContentFilter*)> ready) {
  FolderFilter& entry = Filters()[key];
  entry.book = book;
  if (entry.done) {
    ready(entry.filter);
    return;
  }
  const bool started = !entry.waiting.empty();
  entry.waiting.push_back(std::move(ready));
  if (started) return;
  // The source is made on a worker thread: it may read the book's folder.
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        std::unique_ptr<Making> making(
            static_cast<Making*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
        if (making) Compile(making.get());
      },
      nullptr);
  g_task_set_task_data(task, new Making{key, std::move(make), {}}, nullptr);
  g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* making = static_cast<Making*>(data);
    making->source = making->make();
    g_task_return_pointer(t, making, nullptr);
  });
  g_object_unref(task);
}

}  // namespace

namespace {

// The book's rules for the machine's own hosts as they are now.
void WhenCurrentFilterReady(const BookScope& scope,
                            std::function<void(WebKitUserContentFilter*)> ready) {
  const std::shared_ptr<const OwnHosts> own = CurrentOwnHosts();
  WhenCompiled(
      BookKey(scope) + own->Fingerprint(), BookKey(scope),
      [scope, own]() -> std::optional<std::string> {
        std::vector<std::string> links;
        if (!scope.folder.empty() && !FindLinksOut(scope.folder, links)) {
          g_warning("web pages: %s not searched for links within the limits", scope.folder.c_str());
          return std::nullopt;
        }
        return ContentRulesFor(scope, links, *own);
      },
      std::move(ready));
}

// The content managers whose rules follow the machine's own hosts: the
// book they serve and the book's rules last added to each.
struct Kept {
  BookScope scope;
  WebKitUserContentFilter* added = nullptr;
  unsigned serial = 0;
  // The own hosts the rules added last were made for ("" before it is known).
  std::string fingerprint;
};

std::map<WebKitUserContentManager*, Kept>& KeptRules() {
  static std::map<WebKitUserContentManager*, Kept> kept;
  return kept;
}

void OnContentGone(gpointer, GObject* content) {
  KeptRules().erase(reinterpret_cast<WebKitUserContentManager*>(content));
}

// Adds the book's rules for the own hosts as they are now to content,
// unless they are the ones it has.
void Update(WebKitUserContentManager* content) {
  auto it = KeptRules().find(content);
  if (it == KeptRules().end()) return;
  const unsigned serial = it->second.serial;
  const std::string fingerprint = CurrentOwnHosts()->Fingerprint();
  WhenCurrentFilterReady(it->second.scope,
                         [content, serial, fingerprint](WebKitUserContentFilter* filter) {
                           auto at = KeptRules().find(content);
                           // Forgotten, or kept again for another page since.
                           if (at == KeptRules().end() || at->second.serial != serial || !filter)
                             return;
                           if (filter != at->second.added)
                             webkit_user_content_manager_add_filter(content, filter);
                           at->second.added = filter;
                           at->second.fingerprint = fingerprint;
                         });
}

// Reads the own hosts again; when they changed, every kept content manager
// gets the rules for them.
void Refresh() {
  if (!RefreshOwnHosts()) return;
  std::vector<WebKitUserContentManager*> all;
  for (const auto& [content, kept] : KeptRules()) all.push_back(content);
  for (WebKitUserContentManager* content : all) Update(content);
}

void OnNetworkChanged(GNetworkMonitor*, gboolean, gpointer) { Refresh(); }

// Reads the own hosts again each time the network changes, from the first
// book on.
void WatchNetwork() {
  static const bool watching = [] {
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    if (monitor)
      g_signal_connect(monitor, "network-changed", G_CALLBACK(OnNetworkChanged), nullptr);
    return monitor != nullptr;
  }();
  (void)watching;
}

}  // namespace

void WhenFilterReady(const BookScope& scope, std::function<void(WebKitUserContentFilter*)> ready) {
  WatchNetwork();
  WhenCurrentFilterReady(scope, std::move(ready));
}

void ReadOwnHostsAgain() {
  WatchNetwork();
  Refresh();
}

void KeepRulesCurrent(WebKitUserContentManager* content, const BookScope& scope,
                      WebKitUserContentFilter* added) {
  static unsigned serials = 0;
  auto [it, fresh] = KeptRules().try_emplace(content);
  if (fresh) g_object_weak_ref(G_OBJECT(content), OnContentGone, nullptr);
  it->second = Kept{scope, added, ++serials};
  // The hosts may have changed while the rules added were being made.
  Update(content);
}

bool RulesCurrent(WebKitUserContentManager* content) {
  auto it = KeptRules().find(content);
  return it != KeptRules().end() && it->second.fingerprint == CurrentOwnHosts()->Fingerprint();
}

void ForgetRules(WebKitUserContentManager* content) {
  auto it = KeptRules().find(content);
  if (it == KeptRules().end()) return;
  g_object_weak_unref(G_OBJECT(content), OnContentGone, nullptr);
  KeptRules().erase(it);
}

std::string DocumentRules() {
  // Everything is blocked but URLs whose path names a folder or a document
  // of these kinds (the query and fragment aside). The rules know no
  // alternatives: one rule per ending.
  std::string rules = "[{\"trigger\":{\"url-filter\":\".*\"},\"action\":{\"type\":\"block\"}}";
  for (const char* ending : {"\\\\.htm", "\\\\.html", "\\\\.jsp", "\\\\.php", "\\\\.asp", "\\\\.pl",
                             "\\\\.aspx", "\\\\.cgi", "\\\\.dhtml", "/", "\\\\\\\\"})
    rules += std::string(",{\"trigger\":{\"url-filter\":\"^[^?#]*") + ending +
             "([?#].*)?$\",\"url-filter-is-case-sensitive\":true},"
             "\"action\":{\"type\":\"ignore-previous-rules\"}}";
  return rules + "]";
}

void WhenDocumentFilterReady(std::function<void(WebKitUserContentFilter*)> ready) {
  WhenCompiled(
      "documents only", "", [] { return std::optional<std::string>(DocumentRules()); },
      std::move(ready));
}

void HoldBookRules(const BookScope& scope) { ++Holds()[BookKey(scope)]; }

void ReleaseBookRules(const BookScope& scope) {
  const std::string book = BookKey(scope);
  auto hold = Holds().find(book);
  if (hold == Holds().end() || --hold->second > 0) return;
  Holds().erase(hold);
  for (auto it = Filters().begin(); it != Filters().end();) {
    auto next = std::next(it);
    if (it->second.book == book) {
      if (it->second.done)
        Drop(it);
      else
        it->second.released = true;  // dropped once made
    }
    it = next;
  }
}

std::size_t BookRulesKept() {
  std::size_t kept = 0;
  for (const auto& [key, entry] : Filters()) kept += entry.book.empty() ? 0 : 1;
  return kept;
}

void ClearCompiledRules() {
  GDir* dir = g_dir_open(StorePath().c_str(), 0, nullptr);
  if (!dir) return;
  while (const gchar* name = g_dir_read_name(dir)) {
    gchar* path = g_build_filename(StorePath().c_str(), name, nullptr);
    // Only files: the store makes nothing else there.
    if (!g_file_test(path, G_FILE_TEST_IS_SYMLINK) && g_file_test(path, G_FILE_TEST_IS_REGULAR))
      g_unlink(path);
    g_free(path);
  }
  g_dir_close(dir);
}

}  // namespace lt::html
