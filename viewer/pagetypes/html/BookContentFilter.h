// Content rules that keep a book's HTML pages inside the book (BookScope):
// every "file:" load is blocked except those under the book's folder, and
// the symbolic links in it that lead out of it are blocked again; requests to
// local hosts (the machine's own hosts among them) are blocked unless the
// book came from that host. The rules are made once per book and set of own
// hosts (compiled into a file under the user's cache folder) and shared by
// all the pages of that book; a page is loaded only once they are ready.
// The windows showing a book hold its rules: once the last lets go they are
// forgotten and their file deleted, as are a book's rules made for the own
// hosts as they were before a change.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "viewer/core/BookScope.h"
#include "viewer/core/OwnHosts.h"

typedef struct _WebKitUserContentFilter WebKitUserContentFilter;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace lt::html {

// The rules' JSON source for a book whose folder holds linksOut (relative
// paths, as FindLinksOut gives them): blocked as files and as folders, on a
// machine whose own hosts are own.
std::string ContentRulesFor(const BookScope& scope, const std::vector<std::string>& linksOut = {},
                            const OwnHosts& own = {});

// Calls ready on the main thread with the book's compiled rules (borrowed:
// valid while ready runs; a content manager they are added to keeps them),
// or with null when they cannot be made (the
// folder cannot be searched for links within the limits). It may be called
// before WhenFilterReady returns. The folder is searched off the main
// thread. The rules are made for the machine's own hosts as last read.
void WhenFilterReady(const BookScope& scope, std::function<void(WebKitUserContentFilter*)> ready);

// Reads the machine's own hosts again, as a book opens; from then on each
// network change reads them again too.
void ReadOwnHostsAgain();

// Keeps the book's rules in content current while content lives: each time
// the machine's own hosts change (read again as a book opened or the network
// changed), the rules made for them are added to it (the earlier ones stay,
// blocking more). added: the book's rules just put in content. Called again,
// it follows the new scope.
void KeepRulesCurrent(WebKitUserContentManager* content, const BookScope& scope,
                      WebKitUserContentFilter* added);
// Whether content holds its book's rules for the machine's own hosts as
// they are now (false when they are not kept current).
bool RulesCurrent(WebKitUserContentManager* content);
// Stops doing so for content (it is to serve another book or none).
void ForgetRules(WebKitUserContentManager* content);

// A window showing the book of scope holds its rules until it lets go; the
// last release forgets them and deletes their compiled files.
void HoldBookRules(const BookScope& scope);
void ReleaseBookRules(const BookScope& scope);
// The books' rules made and kept, for every book and set of own hosts.
std::size_t BookRulesKept();
// Deletes every compiled file of the rules: for a start alone on the home
// folder, before any rules are made.
void ClearCompiledRules();

// Rules letting only documents load: URLs whose path ends in ".htm",
// ".html", ".jsp", ".php", ".asp", ".pl", ".aspx", ".cgi" or ".dhtml"
// (case-sensitive), or names a folder ("/" or "\\" last); no pictures, style
// sheets, scripts or plug-in data.
std::string DocumentRules();
// WhenFilterReady for DocumentRules.
void WhenDocumentFilterReady(std::function<void(WebKitUserContentFilter*)> ready);

}  // namespace lt::html
