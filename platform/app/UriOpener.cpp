#include "platform/app/UriOpener.h"

#include <sys/stat.h>
#include <unistd.h>

namespace lt::app {

namespace {

void OpenInDesktop(GtkWindow* window, const std::string& uri) {
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(window, uri.c_str(), GDK_CURRENT_TIME, &error)) {
    g_warning("cannot open %s: %s", uri.c_str(), error ? error->message : "unknown error");
    if (error) g_error_free(error);
  }
}

UriOpener& Opener() {
  static UriOpener opener = OpenInDesktop;
  return opener;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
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
  Opener() = opener ? std::move(opener) : UriOpener(OpenInDesktop);
}

bool IsWebOrMailUri(const std::string& uri) {
  gchar* scheme = g_uri_parse_scheme(uri.c_str());
  const bool ok = scheme && (g_ascii_strcasecmp(scheme, "http") == 0 ||
                             g_ascii_strcasecmp(scheme, "https") == 0 ||
                             g_ascii_strcasecmp(scheme, "mailto") == 0);
  g_free(scheme);
  return ok;
}

void OpenUri(GtkWindow* window, const std::string& uri) { Opener()(window, uri); }

bool OpenLinkTarget(GtkWindow* window, const std::string& target) {
  if (IsWebOrMailUri(target)) {
    OpenUri(window, target);
    return true;
  }
  std::string path;
  gchar* scheme = g_uri_parse_scheme(target.c_str());
  if (scheme && g_ascii_strcasecmp(scheme, "file") == 0) {
    if (gchar* p = g_filename_from_uri(target.c_str(), nullptr, nullptr)) {
      path = p;
      g_free(p);
    }
  } else if (!scheme && g_path_is_absolute(target.c_str())) {
    path = target;
  }
  g_free(scheme);
  if (!path.empty() && IsPlainDocument(path)) {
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
