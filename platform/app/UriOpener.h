// Handing addresses from books to the desktop: web pages and mail go to the
// desktop's handler; a local file opens only when it is a plain document
// (a regular, non-executable file that is not a launcher). Anything else
// is refused with a log line. Tests replace the handler to record instead.
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace lt::app {

using UriOpener = std::function<void(GtkWindow*, const std::string&)>;

// Replaces the desktop handler; null restores it.
void SetUriOpener(UriOpener opener);

// http, https and mailto addresses (scheme in any letter case).
bool IsWebOrMailUri(const std::string& uri);

// Hands uri to the handler as it stands; callers check it first.
void OpenUri(GtkWindow* window, const std::string& uri);

// A web or mail address opens; an absolute local path or "file:" URL opens
// when it names a regular, non-executable file not ending in ".desktop";
// anything else is refused. True when it was handed to the handler.
bool OpenLinkTarget(GtkWindow* window, const std::string& target);

}  // namespace lt::app
