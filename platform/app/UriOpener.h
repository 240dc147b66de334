// Handing addresses from books to the desktop: web pages and mail go to the
// desktop's handler; a local file opens only when it is a plain document
// (a regular, non-executable file that is not a launcher). Anything else
// is refused with a log line. Tests replace the handler to record instead,
// or to fail.
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace lt::app {

using UriOpener = std::function<void(GtkWindow*, const std::string&)>;
// A handler that tells whether the desktop took the address.
using CheckedUriOpener = std::function<bool(GtkWindow*, const std::string&)>;

// Replaces the desktop handler; null restores it. A handler of the first
// kind counts as taking every address.
void SetUriOpener(UriOpener opener);
void SetCheckedUriOpener(CheckedUriOpener opener);

// http, https and mailto addresses (scheme in any letter case).
bool IsWebOrMailUri(const std::string& uri);
// http and https addresses only.
bool IsWebUri(const std::string& uri);

// A "mailto:" address with only its recipients and the fields subject,
// body, to, cc and bcc (names in any letter case, escapes decoded before
// they are judged); every other field (attach, attachment, ...) and the
// fragment are dropped. Any other address is returned as it stands.
std::string PlainMailto(const std::string& uri);

// Hands uri to the handler (a "mailto:" address as PlainMailto gives it);
// callers check it first. False when the desktop could not open it (no
// handler for it, or the start failed).
bool OpenUri(GtkWindow* window, const std::string& uri);

// A web or mail address opens; an absolute local path or "file:" URL opens
// when it names a regular, non-executable file not ending in ".desktop";
// anything else is refused. True when it was handed to the handler.
bool OpenLinkTarget(GtkWindow* window, const std::string& target);

}  // namespace lt::app
