// The library manager's side of the launch protocol: what a request asks the
// library to do, the parameters sent with a book, and the address checks.
#include "library/app/LibraryRequest.h"

#include <gtest/gtest.h>

#include "library/app/AppController.h"
#include "tests/support/LibraryStandin.h"

using lt::library::RequestAction;
using lt::test::Delimited;
using Kind = RequestAction::Kind;

namespace {

// These tests hand an address and a parameter text to tryOpenURL and compare the list of actions
// it returns, so no viewer or server is needed. The request tests build a small in-memory library
// with one shelf under an unnamed root, fill it with books, subscriptions and options, and then
// ask. Fields changed between two requests count for the next one, because the context is built
// anew for every call. The last tests call the helper functions directly, without a library.
struct Library {
  std::shared_ptr<InfoCategory> root = InfoCategory::createRootCategory("");
  std::shared_ptr<InfoCategory> shelf = InfoCategory::initWithName("My Pagefolds", root.get());
  std::vector<std::shared_ptr<InfoSubscription>> subscriptions;
  bool closeOption = false;
  std::string readablePath;

  // Without a path the book is marked online (1), with one it is marked offline (0). A downloaded
  // online book therefore needs an empty path here and setPath afterwards, which leaves the flag
  // at 1.
  std::shared_ptr<InfoBook> AddBook(const std::string& url, const std::string& path = "") {
    auto book = InfoBook::initWithCategoryUUID(shelf->uuid());
    shelf->addBook(book);
    book->setUrl(url);
    if (!path.empty()) book->setPath(path);
    book->setIsOnline(lt::library::BoxedFlag::Int(path.empty() ? 1 : 0));
    return book;
  }

  std::vector<RequestAction> Request(const std::string& address,
                                     std::optional<std::string> param = std::nullopt) {
    lt::library::RequestContext context;
    context.root = root.get();
    context.subscriptions = &subscriptions;
    context.closeBookOption = closeOption;
    // Stands in for the file system: the one path equal to readablePath counts as readable, so no
    // file has to exist.
    context.readable = [this](const std::string& p) { return p == readablePath; };
    return lt::library::tryOpenURL(address, std::move(param), context);
  }
};

// Comparing whole lists of kinds checks number and order at once. Used with ASSERT_EQ it also
// stops the test before actions[0] is read from an empty list.
std::vector<Kind> Kinds(const std::vector<RequestAction>& actions) {
  std::vector<Kind> out;
  for (const auto& a : actions) out.push_back(a.kind);
  return out;
}

TEST(LibraryRequest, CloseReportDeletesOnlyWithTheOption) {
  for (bool option : {false, true}) {
    Library lib;
    lib.closeOption = option;
    auto book = lib.AddBook("", "/books/a.opz");
    book->setBookID("BOOK-1");
    // The status "no" reports that the book was closed. With the option off nothing follows; with
    // it on there is one deletion, whose target is the book's ID and not the path that was sent.
    auto actions = lib.Request("/books/a.opz", Delimited("SubID|3|OpenBookStatus|no"));
    if (!option) {
      EXPECT_TRUE(actions.empty());
    } else {
      ASSERT_EQ(Kinds(actions), std::vector<Kind>{Kind::DeleteUnpackedCopy});
      EXPECT_EQ(actions[0].target, "BOOK-1");
    }
    // An open report ("yes") never deletes nor opens.
    EXPECT_TRUE(lib.Request("/books/a.opz", Delimited("OpenBookStatus|yes")).empty());
  }
}

TEST(LibraryRequest, SubscriptionsAreAddedOnceWithTrimmedFields) {
  Library lib;
  auto actions = lib.Request("/x", Delimited("SubURL|pub, 12 ,http://h/l.csv"));
  ASSERT_EQ(Kinds(actions), std::vector<Kind>{Kind::AddSubscription});
  EXPECT_EQ(actions[0].subscription.publisherName, "pub");
  EXPECT_EQ(actions[0].subscription.subscriptionID, "12");
  EXPECT_EQ(actions[0].subscription.subscriptionURL, "http://h/l.csv");

  // The stored address differs from the requested one in case alone, so an empty answer shows that
  // the duplicate check ignores case.
  lib.subscriptions.push_back(
      InfoSubscription::initWithPublisherName("pub", "12", std::string("HTTP://H/L.CSV")));
  EXPECT_TRUE(lib.Request("/x", Delimited("SubURL|pub, 12 ,http://h/l.csv")).empty());
  // Given twice in one request, and as both forms: still once.
  Library fresh;
  EXPECT_EQ(fresh.Request("/x", Delimited("SubURL|p,1,http://a/l.csv|URL|http://a/l.csv")).size(),
            1u);

  // "URL" alone: publisher and id absent.
  actions = fresh.Request("/x", Delimited("URL| http://h/other.csv\n"));
  ASSERT_EQ(Kinds(actions), std::vector<Kind>{Kind::AddSubscription});
  EXPECT_EQ(actions[0].subscription.subscriptionURL, "http://h/other.csv");
  EXPECT_FALSE(actions[0].subscription.publisherName);
  EXPECT_FALSE(actions[0].subscription.subscriptionID);

  // Not three fields, or not a web address: nothing.
  for (const char* param : {"SubURL|p,1", "SubURL|p,1,http://a/l.csv,x", "SubURL|p,1,file:///l.csv",
                            "URL|/etc/passwd", "SubURL"})
    EXPECT_TRUE(fresh.Request("/x", Delimited(param)).empty()) << param;
}

TEST(LibraryRequest, UnknownOnlinePackageDownloadsWithItsAddress) {
  Library lib;
  // The final "/" is not part of the address.
  auto actions = lib.Request("http://h/b.opz/", Delimited("SubID|7"));
  ASSERT_EQ(Kinds(actions), std::vector<Kind>{Kind::DownloadBook});
  EXPECT_EQ(actions[0].target, "http://h/b.opz");
  // DisplayURL is appended after the parameters already given, and it carries the address without
  // its final slash.
  EXPECT_EQ(actions[0].param, Delimited("SubID|7|DisplayURL|http://h/b.opz"));
  EXPECT_TRUE(actions[0].showWindow);
  // Without parameters the text starts with the delimiter.
  EXPECT_EQ(lib.Request("http://h/B.OPZ")[0].param, Delimited("|DisplayURL|http://h/B.OPZ"));
}

TEST(LibraryRequest, KnownOnlinePackage) {
  Library lib;
  auto book = lib.AddBook("http://h/b.opz", "");
  // Set after AddBook so that the book stays marked online while having a local path, as a
  // downloaded package does.
  book->setPath("/dl/b.opz");

  lib.readablePath = "/dl/b.opz";
  // The scheme is in capitals while the stored URL is in lower case: the book is still found. The
  // local copy is opened, hence online is false, yet DisplayURL repeats the address as it was
  // requested.
  auto actions = lib.Request("HTTP://h/b.opz", Delimited("SubID|7"));
  ASSERT_EQ(Kinds(actions), std::vector<Kind>{Kind::LaunchViewer});
  EXPECT_EQ(actions[0].target, "/dl/b.opz");
  EXPECT_FALSE(actions[0].online);
  EXPECT_EQ(actions[0].param, Delimited("SubID|7|DisplayURL|HTTP://h/b.opz"));

  // With the local copy unreadable the known book's download is resumed rather than a new one
  // started. Once the book is marked as downloading, the same request yields nothing.
  lib.readablePath.clear();
  EXPECT_EQ(Kinds(lib.Request("http://h/b.opz")), std::vector<Kind>{Kind::ResumeDownload});
  book->setDownloadInProgress(lt::library::BoxedFlag::Int(1));
  EXPECT_TRUE(lib.Request("http://h/b.opz").empty());

  // Two books with the address: nothing is opened or downloaded.
  book->setDownloadInProgress(lt::library::BoxedFlag::Int(0));
  lib.AddBook("http://h/b.opz");
  // The path is readable and the download flag is back at 0, so a single book would be launched
  // here. The empty answer can thus come from the duplicate address alone.
  lib.readablePath = "/dl/b.opz";
  EXPECT_TRUE(lib.Request("http://h/b.opz").empty());
}

TEST(LibraryRequest, OnlineDocumentBooks) {
  Library lib;
  // A report of a book not in the library adds it and starts nothing.
  auto actions = lib.Request("http://h/dir/My Book.opf",
                             Delimited("OpenBookStatus|yes|thumbnailurl|covers\\c.png"));
  ASSERT_EQ(Kinds(actions), std::vector<Kind>{Kind::AddOnlineBook});
  EXPECT_EQ(actions[0].title, "My Book");
  EXPECT_TRUE(actions[0].thumbnailGiven);
  EXPECT_EQ(actions[0].cover, "http://h/dir/covers/c.png");
  // A request that is not a report also opens it.
  EXPECT_EQ(Kinds(lib.Request("http://h/dir/b.opf")),
            (std::vector<Kind>{Kind::AddOnlineBook, Kind::LaunchViewer}));

  // In the library: opened, or on a report its missing cover fetched.
  auto book = lib.AddBook("http://h/dir/b.opf");
  actions = lib.Request("http://h/dir/b.opf", Delimited("SubID|1"));
  ASSERT_EQ(Kinds(actions), std::vector<Kind>{Kind::LaunchViewer});
  EXPECT_TRUE(actions[0].online);
  // Unlike a package, an online document gets its parameters unchanged, with no DisplayURL added.
  EXPECT_EQ(actions[0].param, Delimited("SubID|1"));
  // A thumbnailurl without OpenBookStatus already makes the request a report, so the cover is
  // fetched and no viewer starts.
  actions = lib.Request("http://h/dir/b.opf", Delimited("thumbnailurl|c.png"));
  ASSERT_EQ(Kinds(actions), std::vector<Kind>{Kind::FetchCover});
  EXPECT_EQ(actions[0].cover, "http://h/dir/c.png");
  EXPECT_TRUE(lib.Request("http://h/dir/b.opf", Delimited("thumbnailurl|../x.png")).empty());
  // A book that has a thumbnail keeps it: the request that fetched a cover above now does nothing.
  book->setThumbnail(std::make_shared<std::string>("png"));
  EXPECT_TRUE(lib.Request("http://h/dir/b.opf", Delimited("thumbnailurl|c.png")).empty());
}

TEST(LibraryRequest, RequestsThatDoNothing) {
  Library lib;
  lib.AddBook("", "/books/a.opz");
  // One character over the limit. It is paired below with an address that would otherwise start a
  // download, so the length alone decides.
  const std::string huge(lt::library::kMaxRequestText + 1, 'a');
  for (const auto& [address, param] : std::vector<std::pair<std::string, std::string>>{
           {"", ""},
           {"/", ""},
           {"/books/a.opz", ""},         // an offline address only reports
           {"file:///books/b.opz", ""},  // file addresses are offline
           {"ftp://h/b.opz", ""},        // downloads are http and https only
           {"http://h/b.txt", ""},       // neither a package nor a document
           {"http://h/b.opz", huge},     // parameters too long
       }) {
    // An empty param in the table is passed as no parameter at all, not as an empty text.
    EXPECT_TRUE(lib.Request(address, param.empty() ? std::nullopt : std::optional(param)).empty())
        << address;
  }
}

TEST(LibraryRequest, AddressChecks) {
  struct Case {
    const char* text;
    bool online, web;
  };
  for (const Case& c :
       {Case{"http://h/a.opz", true, true}, Case{"HTTPS://h/a", true, true},
        Case{"ftp://h/a", true, false}, Case{"/home/u/a.opz", false, false},
        Case{"file:///home/u/a.opz", false, false}, Case{"mailto:a@b", false, false},
        Case{"my book.opz", false, false}, Case{"http:/a", false, false}}) {
    EXPECT_EQ(lt::library::isOnlineBook(c.text), c.online) << c.text;
    EXPECT_EQ(lt::library::IsWebAddress(c.text), c.web) << c.text;
  }
  // A cover must be a relative path that stays below the directory of an online book. "a/../../x"
  // is refused because its second ".." climbs out of that directory, although it begins with a
  // harmless name.
  struct Cover {
    const char* book;
    const char* thumb;
    const char* expect;  // "" for none
  };
  for (const Cover& c :
       {Cover{"http://h/d/b.opf", "t.png", "http://h/d/t.png"},
        Cover{"http://h/d/b.opf", "a\\b.png", "http://h/d/a/b.png"},
        Cover{"http://h/d/b.opf", "/etc/x", ""}, Cover{"http://h/d/b.opf", "a/../../x", ""},
        Cover{"http://h/d/b.opf", "file:///x", ""}, Cover{"http://h/d/b.opf", "", ""},
        Cover{"/local/b.opf", "t.png", ""}})
    EXPECT_EQ(lt::library::CoverAddress(c.book, c.thumb).value_or(""), c.expect) << c.thumb;
}

TEST(LibraryRequest, ReadBookParameters) {
  InfoBook book;
  EXPECT_EQ(lt::library::ReadBookParam(book), Delimited("|"));
  book.setSubscriptionID("12");
  EXPECT_EQ(lt::library::ReadBookParam(book), Delimited("|SubID|12"));
  book.setParamData(Delimited("UID|u"));
  // An empty subscription ID counts as none, so no SubID pair is added; the delimiter after the
  // stored parameters remains.
  book.setSubscriptionID("");
  EXPECT_EQ(lt::library::ReadBookParam(book), Delimited("UID|u|"));
}

TEST(LibraryRequest, LoginItemCommandIsQuoted) {
  EXPECT_EQ(lt::library::LoginItemExec("/opt/my app/ltlibrary", true),
            "\"/opt/my app/ltlibrary\" --hidden");
  // The path /a$b"c% shows the escaping: the dollar sign and the inner quote each get two
  // backslashes in the resulting text, and the percent sign is doubled. The C++ literal doubles
  // every backslash once more.
  EXPECT_EQ(lt::library::LoginItemExec("/a$b\"c%", false), "\"/a\\\\$b\\\\\"c%%\"");
  // A path with a line break gives no command at all, so callers must handle an empty result.
  EXPECT_FALSE(lt::library::LoginItemExec("/a\nb", true));
}

}  // namespace
