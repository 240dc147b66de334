/*
 * Turns an address and its launch-parameter text into a list of actions, without carrying them
 * out. tryOpenURL drops oversized input, reads the parameter tokens into subscriptions and flags,
 * looks for books of that address below the context's root, and then chooses by the address, its
 * extension and what was found. The small text helpers feed that choice, and the address tests
 * rest on SchemeOf. Subscription actions go into the list first and stay there on the later early
 * returns, so a request about a local file can still add a subscription.
 */
#include "library/app/LibraryRequest.h"

#include <glib.h>
#include <unistd.h>

#include "library/LibraryValue.h"
#include "viewer/core/LaunchText.h"

namespace lt::library {

namespace {

// The scheme of an address ("http"), "" when the text has none.
std::string SchemeOf(std::string_view text) {
  // The first character must be a letter; after it, digits, "+", "-" and "." may also stand before
  // the colon. "a/b:c" has no scheme, as the "/" ends the search before the colon is reached.
  if (text.empty() || !g_ascii_isalpha(text[0])) return "";
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return std::string(text.substr(0, i));
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return "";
  }
  return "";
}

// Changes ASCII letters only, whatever the locale, so that schemes and extensions compare the same
// on every system.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

// The extension after the last dot of the last path component, lower case.
std::string ExtensionOf(std::string_view address) {
  std::size_t slash = address.rfind('/');
  std::string_view name = slash == std::string_view::npos ? address : address.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? "" : Lower(name.substr(dot + 1));
}

// The last path component without its extension and dot.
std::string TitleOf(std::string_view address) {
  // Just the last dot splits the name: "/a/Book.v2.opf" gives "Book.v2".
  std::size_t slash = address.rfind('/');
  std::string_view name = slash == std::string_view::npos ? address : address.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// The test tryOpenURL falls back on when the context brings no readable function.
bool FileReadable(const std::string& path) {
  return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

// Looks at the actions gathered so far as well as the stored list, so that one request naming an
// address twice, even in different case, adds it once. The list may be null and may hold null
// entries.
bool HasSubscription(const std::vector<std::shared_ptr<InfoSubscription>>* list,
                     const std::vector<RequestAction>& pending, const std::string& url) {
  if (list)
    for (const auto& s : *list)
      if (s && s->subscriptionURL() && EqualsIgnoringCase(*s->subscriptionURL(), url)) return true;
  for (const auto& a : pending)
    if (a.kind == RequestAction::Kind::AddSubscription && a.subscription.subscriptionURL &&
        EqualsIgnoringCase(*a.subscription.subscriptionURL, url))
      return true;
  return false;
}

// Appends the subscription unless its address is empty, not a web address,
// or already known.
void AddSubscriptionAction(const RequestContext& context, std::vector<RequestAction>& actions,
                           SubscriptionSpec spec) {
  // The address must arrive trimmed: with a leading space SchemeOf would find no scheme and the
  // subscription would be dropped.
  if (!spec.subscriptionURL || !IsWebAddress(*spec.subscriptionURL)) return;
  if (HasSubscription(context.subscriptions, actions, *spec.subscriptionURL)) return;
  auto a = RequestAction::Of(RequestAction::Kind::AddSubscription);
  a.subscription = std::move(spec);
  actions.push_back(std::move(a));
}

// Keeps an absent text apart from an empty one.
std::optional<std::string> Trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return TrimSpaces(*text);
}

}  // namespace

bool isOnlineBook(std::string_view text) {
  std::string scheme = SchemeOf(text);
  if (scheme.empty() || Lower(scheme) == "file") return false;
  // SchemeOf found a colon at index scheme.size(), so the start given to substr is at most the
  // text's length and cannot throw. "C:\x" reads as scheme "C" but lacks the "//", and so counts
  // as offline.
  return text.substr(scheme.size() + 1).substr(0, 2) == "//";
}

bool IsWebAddress(std::string_view text) {
  std::string scheme = Lower(SchemeOf(text));
  return (scheme == "http" || scheme == "https") && isOnlineBook(text);
}

std::string TrimSpaces(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::optional<SubscriptionSpec> ParseSubscriptionText(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    parts.push_back(
        text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    // A fourth part already settles the refusal, so the rest of a long text is not split. "a,b,c"
    // ends with three parts; "a,b,c,d" stops at four and gives none, which also refuses an address
    // that holds a comma.
    if (comma == std::string_view::npos || parts.size() > 3) break;
    start = comma + 1;
  }
  if (parts.size() != 3) return std::nullopt;
  return SubscriptionSpec{TrimSpaces(parts[0]), TrimSpaces(parts[1]), TrimSpaces(parts[2])};
}

std::optional<std::string> CoverAddress(std::string_view bookURL, std::string_view thumbnail) {
  std::string path(thumbnail);
  // Done before the tests below, so that "\x" is seen as absolute and "..\x" as holding a ".."
  // step.
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty() || path[0] == '/' || !SchemeOf(path).empty()) return std::nullopt;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    std::string_view step = std::string_view(path).substr(
        start, slash == std::string::npos ? path.npos : slash - start);
    // Compares whole steps: "a/../b" is refused while "a..b/c" passes.
    if (step == "..") return std::nullopt;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::size_t last = bookURL.rfind('/');
  if (last == std::string_view::npos) return std::nullopt;
  std::string address = std::string(bookURL.substr(0, last + 1)) + path;
  if (!IsWebAddress(address)) return std::nullopt;
  return address;
}

std::string ReadBookParam(const InfoBook& book) {
  std::string text = book.paramData().value_or("");
  // The delimiter is added even when there are no stored parameters or no subscription id, so the
  // text is never empty.
  text += lt::launch::kDelimiter;
  if (book.subscriptionID() && !book.subscriptionID()->empty()) {
    text += "SubID";
    text += lt::launch::kDelimiter;
    text += *book.subscriptionID();
  }
  return text;
}

std::vector<RequestAction> tryOpenURL(std::string address, std::optional<std::string> param,
                                      const RequestContext& context) {
  std::vector<RequestAction> actions;
  // The size limit applies to address and parameters separately, and an oversized one yields no
  // actions at all, not even a subscription.
  if (address.empty() || address.size() > kMaxRequestText) return actions;
  if (param && param->size() > kMaxRequestText) return actions;
  if (address.back() == '/') address.pop_back();
  if (address.empty()) return actions;

  const std::string extension = ExtensionOf(address);
  const bool isOPZ = extension == "opz";
  const bool online = isOnlineBook(address);

  // Every token position is looked at as a possible key; a value that
  // follows it is taken from the next token.
  bool isReport = false, isClose = false, subscriptionGiven = false;
  // A key given more than once keeps its last value, whereas each "SubURL" can add a subscription
  // of its own.
  std::optional<std::string> subURL, subID, pubName, thumbnailURL;
  if (param) {
    std::vector<std::string> tokens = lt::launch::SplitTokens(*param);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const std::string& key = tokens[i];
      const std::string* next = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
      if (EqualsIgnoringCase(key, "OpenBookStatus")) {
        isReport = true;
        if (next && EqualsIgnoringCase(*next, "NO")) isClose = true;
      } else if (EqualsIgnoringCase(key, "SubURL") && next) {
        if (auto spec = ParseSubscriptionText(*next))
          AddSubscriptionAction(context, actions, std::move(*spec));
      } else if (EqualsIgnoringCase(key, "URL") && next) {
        subURL = *next;
        subscriptionGiven = true;
      } else if (EqualsIgnoringCase(key, "SubID") && next) {
        subID = *next;
      } else if (EqualsIgnoringCase(key, "PubName") && next) {
        pubName = *next;
      } else if (EqualsIgnoringCase(key, "thumbnailurl")) {
        isReport = true;
        if (next) thumbnailURL = *next;
      }
    }
  }
  // "PubName", "SubID" and "URL" may come in any order, so their subscription is put together
  // after the last token. Without "URL" there is none to add.
  if (subscriptionGiven)
    AddSubscriptionAction(context, actions,
                          SubscriptionSpec{Trimmed(pubName), Trimmed(subID), Trimmed(subURL)});

  // The online package's own address travels with its parameters as "DisplayURL"; an "opf" request
  // passes the parameters on unchanged.
  std::optional<std::string> extended = param;
  if (online && isOPZ) {
    std::string text = param.value_or("");
    text += lt::launch::kDelimiter;
    text += "DisplayURL";
    text += lt::launch::kDelimiter;
    text += address;
    extended = std::move(text);
  }

  InfoCategory::BookList found;
  if (context.root)
    found = context.root->searchBookLevel(0, true, online ? "url" : "path", SearchValue(address));

  // A close report ends here whatever the extension is. It asks for a deletion only when the
  // option is on and the book found has an id, as an empty target would name no single book's
  // folder.
  if (isClose) {
    if (context.closeBookOption && !found.empty()) {
      const auto& id = found.front()->bookID();
      if (id && !id->empty()) {
        auto a = RequestAction::Of(RequestAction::Kind::DeleteUnpackedCopy);
        a.target = *id;
        actions.push_back(std::move(a));
      }
    }
    return actions;
  }
  // Books and downloads come from the web only.
  if (!online || !IsWebAddress(address)) return actions;

  auto readable = context.readable ? context.readable : FileReadable;
  if (!found.empty()) {
    const auto& book = found.front();
    if (isOPZ) {
      // With several books of one address there is no telling which file is meant, so none is
      // opened.
      if (found.size() != 1) return actions;
      if (book->path() && readable(*book->path())) {
        auto a = RequestAction::Of(RequestAction::Kind::LaunchViewer);
        a.target = *book->path();
        a.online = false;
        a.param = extended;
        actions.push_back(std::move(a));
      } else if (!(book->downloadInProgress() && book->downloadInProgress()->value == 1)) {
        // The book is listed but its file cannot be read, and no download of it is marked as
        // running, so the download is taken up again instead of a second book being added.
        auto a = RequestAction::Of(RequestAction::Kind::ResumeDownload);
        a.book = book;
        a.showWindow = true;
        actions.push_back(std::move(a));
      }
    } else if (!isReport) {
      auto a = RequestAction::Of(RequestAction::Kind::LaunchViewer);
      a.target = address;
      a.online = true;
      a.param = param;
      actions.push_back(std::move(a));
    } else if (!book->hasThumbnail() && thumbnailURL && book->url()) {
      // Resolved against the stored address of the book, not the one in the request. A book that
      // has a thumbnail keeps it.
      if (auto cover = CoverAddress(*book->url(), *thumbnailURL)) {
        auto a = RequestAction::Of(RequestAction::Kind::FetchCover);
        a.book = book;
        a.cover = *cover;
        actions.push_back(std::move(a));
      }
    }
    return actions;
  }

  if (isOPZ) {
    auto a = RequestAction::Of(RequestAction::Kind::DownloadBook);
    a.target = address;
    a.param = extended;
    a.showWindow = true;
    actions.push_back(std::move(a));
  } else if (extension == "opf") {
    auto a = RequestAction::Of(RequestAction::Kind::AddOnlineBook);
    a.target = address;
    a.title = TitleOf(address);
    if (thumbnailURL) {
      // Set even when CoverAddress refuses the path: the cover is then empty, but the request
      // still counts as having named a thumbnail.
      a.thumbnailGiven = true;
      a.cover = CoverAddress(address, *thumbnailURL).value_or("");
    }
    actions.push_back(std::move(a));
    // A report comes about a book already being read, so it adds the book without launching the
    // viewer again.
    if (!isReport) {
      auto launch = RequestAction::Of(RequestAction::Kind::LaunchViewer);
      launch.target = address;
      launch.online = true;
      launch.param = param;
      actions.push_back(std::move(launch));
    }
  }
  return actions;
}

}  // namespace lt::library
