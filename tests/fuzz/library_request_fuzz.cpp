// Requests reaching the library manager: an address and a launch-parameter
// text (split at the first line feed) against a small library.
#include <cstddef>
#include <cstdint>
#include <string>

#include "library/app/LibraryRequest.h"

// Runs each input through the request handling, split in two, then whole through three text
// helpers. The results are dropped: a run checks only that the calls return.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and kept, so later inputs skip the setup.
  static auto root = [] {
    auto r = InfoCategory::createRootCategory("");
    auto shelf = InfoCategory::initWithName("My Pagefolds", r.get());
    // The first and third books share an address, so a lookup can meet a duplicate.
    for (const char* url : {"http://h/b.opz", "http://h/d/b.opf", "http://h/b.opz"}) {
      auto book = InfoBook::initWithCategoryUUID(shelf->uuid());
      shelf->addBook(book);
      book->setUrl(std::string(url));
      book->setPath(std::string("/dl/b.opz"));
      book->setBookID(std::string("ID"));
    }
    return r;
  }();
  static std::vector<std::shared_ptr<InfoSubscription>> subscriptions;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t nl = text.find('\n');
  std::string address = text.substr(0, nl);
  std::optional<std::string> param;
  // Without a line feed the parameter stays unset, while "a\n" gives address "a" and an empty
  // parameter.
  if (nl != std::string::npos) param = text.substr(nl + 1);
  lt::library::RequestContext context;
  context.root = root.get();
  context.subscriptions = &subscriptions;
  context.closeBookOption = true;
  // Answers from the books' one path, without touching the disk.
  context.readable = [](const std::string& p) { return p == "/dl/b.opz"; };
  lt::library::tryOpenURL(address, param, context);
  lt::library::isOnlineBook(text);
  lt::library::CoverAddress("http://h/d/b.opf", text);
  lt::library::ParseSubscriptionText(text);
  return 0;
}
