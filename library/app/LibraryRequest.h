// The library manager's side of the launch protocol as pure functions: what a
// request (an address and a launch-parameter text from the viewer or another
// program) asks the library to do, as a list of actions the controller then
// carries out; the parameter text sent with a book; the address tests.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/InfoBook.h"
#include "library/InfoCategory.h"
#include "library/InfoSubscription.h"

namespace lt::library {

// Longest request text acted on; longer ones are refused whole.
inline constexpr std::size_t kMaxRequestText = 64 * 1024;

// A text read as an address whose part after the scheme's colon begins with
// "//". A local path, a "file:" address and a text without a scheme are offline.
bool isOnlineBook(std::string_view text);
// An address of the http or https scheme.
bool IsWebAddress(std::string_view text);

// A subscription given by a request, its texts trimmed of spaces and line ends.
struct SubscriptionSpec {
  std::optional<std::string> publisherName, subscriptionID, subscriptionURL;
};
// "publisher,id,address": exactly three fields; none otherwise.
std::optional<SubscriptionSpec> ParseSubscriptionText(std::string_view text);
// Trims spaces, tabs and line ends from both ends.
std::string TrimSpaces(std::string_view text);

// The cover address of an online book: the thumbnail path ("\" read as "/")
// appended to the folder of the book's address. None when the path is empty,
// absolute, has a scheme or a ".." step, or the result is not http or https.
std::optional<std::string> CoverAddress(std::string_view bookURL, std::string_view thumbnail);

// The parameter text sent with a book that is read: its stored parameters,
// 0x01, and "SubID", 0x01, the id when it has a subscription id.
std::string ReadBookParam(const InfoBook& book);

struct RequestAction {
  enum class Kind {
    AddSubscription,     // subscription
    DeleteUnpackedCopy,  // target: the book id of the unpacked folder to remove
    LaunchViewer,        // target, online, param
    ResumeDownload,      // book; showWindow
    DownloadBook,        // target: the address, param, showWindow (read when done)
    AddOnlineBook,       // target: the address, title, cover (may be empty)
    FetchCover,          // book, cover
  };
  static RequestAction Of(Kind k) {
    RequestAction a;
    a.kind = k;
    return a;
  }

  Kind kind = Kind::LaunchViewer;
  std::string target;
  bool online = false;
  std::optional<std::string> param;
  std::shared_ptr<InfoBook> book;
  SubscriptionSpec subscription;
  std::string title;
  std::string cover;
  // AddOnlineBook: the request named a thumbnail (the book counts as found and read).
  bool thumbnailGiven = false;
  bool showWindow = false;
};

struct RequestContext {
  const InfoCategory* root = nullptr;
  const std::vector<std::shared_ptr<InfoSubscription>>* subscriptions = nullptr;
  bool closeBookOption = false;
  // Whether a local file can be read; the default asks the file system.
  std::function<bool(const std::string&)> readable;
};

// What the request asks for, in the order to carry it out. The book list is
// refilled afterwards whatever the actions are.
std::vector<RequestAction> tryOpenURL(std::string address, std::optional<std::string> param,
                                      const RequestContext& context);

}  // namespace lt::library
