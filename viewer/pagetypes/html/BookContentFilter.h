// Content rules that keep a book's HTML pages inside the book (BookScope):
// every "file:" load is blocked except those under the book's folder, and
// the symbolic links in it that lead out of it are blocked again; requests to
// local hosts are blocked unless the book came from that host. The rules are
// made once per book (kept under the user's cache folder) and shared by all
// the pages of that book; a page is loaded only once they are ready.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "viewer/pagetypes/html/BookScope.h"

typedef struct _WebKitUserContentFilter WebKitUserContentFilter;

namespace lt::html {

// The rules' JSON source for a book whose folder holds linksOut (relative
// paths, as FindLinksOut gives them): blocked as files and as folders.
std::string ContentRulesFor(const BookScope& scope, const std::vector<std::string>& linksOut = {});

// Calls ready on the main thread with the book's compiled rules (borrowed:
// valid for the process's life), or with null when they cannot be made (the
// folder cannot be searched for links within the limits). It may be called
// before WhenFilterReady returns. The folder is searched off the main
// thread.
void WhenFilterReady(const BookScope& scope, std::function<void(WebKitUserContentFilter*)> ready);

// Rules letting only documents load: URLs whose path ends in ".htm",
// ".html", ".jsp", ".php", ".asp", ".pl", ".aspx", ".cgi" or ".dhtml"
// (case-sensitive), or names a folder ("/" or "\\" last); no pictures, style
// sheets, scripts or plug-in data.
std::string DocumentRules();
// WhenFilterReady for DocumentRules.
void WhenDocumentFilterReady(std::function<void(WebKitUserContentFilter*)> ready);

}  // namespace lt::html
