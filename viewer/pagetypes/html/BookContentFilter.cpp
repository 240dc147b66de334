#include "viewer/pagetypes/html/BookContentFilter.h"

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <vector>

namespace lt::html {

namespace {

struct FolderFilter {
  bool done = false;
  WebKitUserContentFilter* filter = nullptr;
  std::vector<std::function<void(WebKitUserContentFilter*)>> waiting;
};

std::map<std::string, FolderFilter>& Filters() {
  static std::map<std::string, FolderFilter> filters;
  return filters;
}

WebKitUserContentFilterStore* Store() {
  static WebKitUserContentFilterStore* store = [] {
    gchar* path = g_build_filename(g_get_user_cache_dir(), "leafturner", "content-rules", nullptr);
    WebKitUserContentFilterStore* s = webkit_user_content_filter_store_new(path);
    g_free(path);
    return s;
  }();
  return store;
}

// A regular expression matching text literally.
std::string RegexLiteral(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".*+?()[]{}|^$\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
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

// The folder as the engine writes it in a "file:" URL.
std::string FolderUrl(const std::string& folder) {
  gchar* escaped = g_uri_escape_string(folder.c_str(), "/!$&'()*+,;=:@", FALSE);
  std::string url = std::string("file://") + escaped;
  g_free(escaped);
  return url;
}

void Finish(const std::string& folder, WebKitUserContentFilter* filter) {
  FolderFilter& entry = Filters()[folder];
  entry.done = true;
  entry.filter = filter;
  auto waiting = std::move(entry.waiting);
  entry.waiting.clear();
  for (auto& ready : waiting) ready(filter);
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

std::string ContentRulesFor(const std::string& folder) {
  return "[{\"trigger\":{\"url-filter\":\"^file:\"},\"action\":{\"type\":\"block\"}},"
         "{\"trigger\":{\"url-filter\":" +
         JsonString("^" + RegexLiteral(FolderUrl(folder))) +
         // Rules ignore case unless told; folders differing only in case
         // are different folders.
         ",\"url-filter-is-case-sensitive\":true},"
         "\"action\":{\"type\":\"ignore-previous-rules\"}}]";
}

namespace {

// Compiles source once under key and calls ready with the result.
void WhenCompiled(const std::string& key, const std::function<std::string()>& source,
                  std::function<void(WebKitUserContentFilter*)> ready) {
  FolderFilter& entry = Filters()[key];
  if (entry.done) {
    ready(entry.filter);
    return;
  }
  const bool started = !entry.waiting.empty();
  entry.waiting.push_back(std::move(ready));
  if (started) return;
  WebKitUserContentFilterStore* store = Store();
  if (!store) {
    Finish(key, nullptr);
    return;
  }
  const std::string text = source();
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  gchar* id = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), -1);
  webkit_user_content_filter_store_save(store, id, bytes, nullptr, OnSaved, new std::string(key));
  g_free(id);
  g_bytes_unref(bytes);
}

}  // namespace

void WhenFilterReady(const std::string& folder,
                     std::function<void(WebKitUserContentFilter*)> ready) {
  WhenCompiled(
      folder, [&] { return ContentRulesFor(folder); }, std::move(ready));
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
  // Folders are absolute paths: this key is none of them.
  WhenCompiled("documents only", DocumentRules, std::move(ready));
}

}  // namespace lt::html
