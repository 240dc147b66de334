// Content rules that keep a book's HTML pages inside the book's folder: every
// "file:" load is blocked except those under the folder. The rules are
// compiled once per folder (kept under the user's cache folder) and shared
// by all the pages of that book; a page is loaded only once they are ready.
#pragma once
#include <functional>
#include <string>

typedef struct _WebKitUserContentFilter WebKitUserContentFilter;

namespace lt::html {

// The rules' JSON source for a folder given as a plain path ending in "/".
std::string ContentRulesFor(const std::string& folder);

// Calls ready on the main thread with the folder's compiled rules (borrowed:
// valid for the process's life), or with null when they cannot be made. It
// may be called before WhenFilterReady returns.
void WhenFilterReady(const std::string& folder,
                     std::function<void(WebKitUserContentFilter*)> ready);

// Rules letting only documents load: URLs whose path ends in ".htm",
// ".html", ".jsp", ".php", ".asp", ".pl", ".aspx", ".cgi" or ".dhtml"
// (case-sensitive), or names a folder ("/" or "\\" last); no pictures, style
// sheets, scripts or plug-in data.
std::string DocumentRules();
// WhenFilterReady for DocumentRules.
void WhenDocumentFilterReady(std::function<void(WebKitUserContentFilter*)> ready);

}  // namespace lt::html
