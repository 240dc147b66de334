/*
 * Passes addresses to one replaceable handler that the whole process shares. OpenLinkTarget sorts
 * a link by its scheme and checks local paths on disk; what it accepts goes on to OpenUri, which
 * reduces mail links through PlainMailto and calls the handler. OpenUri tests no scheme itself, so
 * code calling it directly must have done that first.
 */
#include "platform/app/UriOpener.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace lt::app {

namespace {

bool OpenInDesktop(GtkWindow* window, const std::string& uri) {
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(window, uri.c_str(), GDK_CURRENT_TIME, &error)) {
    g_warning("cannot open %s: %s", uri.c_str(), error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return false;
  }
  return true;
}

CheckedUriOpener& Opener() {
  static CheckedUriOpener opener = OpenInDesktop;
  return opener;
}

bool HasScheme(const std::string& uri, std::initializer_list<const char*> schemes) {
  gchar* scheme = g_uri_parse_scheme(uri.c_str());
  bool ok = false;
  // An address without a scheme gives a null scheme, which matches nothing in the list.
  for (const char* s : schemes) ok = ok || (scheme && g_ascii_strcasecmp(scheme, s) == 0);
  g_free(scheme);
  return ok;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  // The length test must come first: the sizes are unsigned, so a text shorter than the tail would
  // put the start far out of range.
  return text.size() >= tail.size() &&
         g_ascii_strcasecmp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

// A document the desktop may open without starting a program of the book's.
bool IsPlainDocument(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return false;
  return !EndsWithNoCase(path, ".desktop");
}

}  // namespace

void SetUriOpener(UriOpener opener) {
  // Calling an empty std::function throws, so null is turned into the desktop handler here.
  if (!opener) {
    Opener() = OpenInDesktop;
    return;
  }
  Opener() = [opener = std::move(opener)](GtkWindow* window, const std::string& uri) {
    opener(window, uri);
    return true;
  };
}

void SetCheckedUriOpener(CheckedUriOpener opener) {
  Opener() = opener ? std::move(opener) : CheckedUriOpener(OpenInDesktop);
}

bool IsWebOrMailUri(const std::string& uri) { return HasScheme(uri, {"http", "https", "mailto"}); }

bool IsWebUri(const std::string& uri) { return HasScheme(uri, {"http", "https"}); }

std::string PlainMailto(const std::string& uri) {
  if (!HasScheme(uri, {"mailto"})) return uri;
  // A scheme was parsed, so there is a colon; the index kept is the one just after it.
  const std::size_t colon = uri.find(':') + 1;
  std::string rest = uri.substr(colon);
  // Without a '#', find gives npos, the largest size_t, and min leaves the length as it is.
  rest.resize(std::min(rest.find('#'), rest.size()));
  const std::size_t query = rest.find('?');
  std::string out = uri.substr(0, colon) + rest.substr(0, query);
  if (query == std::string::npos) return out;
  // The first field kept gets '?', later ones '&', whatever stood before them:
  // "mailto:x?attach=f&cc=y#z" becomes "mailto:x?cc=y".
  char separator = '?';
  std::size_t at = query + 1;
  // The last field sets at to size + 1, which ends the loop. After a trailing '&' at equals size,
  // giving an empty field that is dropped without a log line.
  while (at <= rest.size()) {
    const std::size_t end = std::min(rest.find('&', at), rest.size());
    const std::string field = rest.substr(at, end - at);
    at = end + 1;
    // The name as the mail program reads it: escapes decoded (one that
    // cannot be, such as an escaped NUL, drops the field).
    gchar* name = g_uri_unescape_string(field.substr(0, field.find('=')).c_str(), nullptr);
    bool keep = false;
    for (const char* wanted : {"subject", "body", "to", "cc", "bcc"})
      keep = keep || (name && g_ascii_strcasecmp(name, wanted) == 0);
    if (name && !keep && *name) g_message("mail link: field \"%s\" dropped", name);
    g_free(name);
    if (!keep) continue;
    // The field is copied as written, escapes included; the decoded name serves only for the
    // comparison.
    out += separator + field;
    separator = '&';
  }
  return out;
}

bool OpenUri(GtkWindow* window, const std::string& uri) {
  return Opener()(window, PlainMailto(uri));
}

bool OpenLinkTarget(GtkWindow* window, const std::string& target) {
  if (IsWebOrMailUri(target)) {
    // The handler's answer is ignored: true here means handed over, even if the desktop then fails
    // to open it.
    OpenUri(window, target);
    return true;
  }
  std::string path;
  gchar* scheme = g_uri_parse_scheme(target.c_str());
  if (scheme && g_ascii_strcasecmp(scheme, "file") == 0) {
    // A URL that GLib cannot turn into a file name leaves path empty and ends in the refusal
    // below.
    if (gchar* p = g_filename_from_uri(target.c_str(), nullptr, nullptr)) {
      path = p;
      g_free(p);
    }
  } else if (!scheme && g_path_is_absolute(target.c_str())) {
    path = target;
  }
  g_free(scheme);
  if (!path.empty() && IsPlainDocument(path)) {
    // Plain paths and file URLs are both rebuilt as a URL from the checked path, so the handler
    // gets one form.
    if (gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr)) {
      OpenUri(window, uri);
      g_free(uri);
      return true;
    }
  }
  g_message("link refused: %s", target.c_str());
  return false;
}

}  // namespace lt::app
