// The subscription list rules: titles and local names of addresses, the scan
// of list lines into offers and online books, and hostile lists.
#include "library/app/SubscriptionCheck.h"

#include <gtest/gtest.h>

namespace {

using namespace lt::library;

TEST(SubscriptionCheckTest, TitlesAndLocalNames) {
  struct Case {
    const char* address;
    // No value means that the address does not end in .opz or .opf; a local name is still made for
    // it, as for list.csv.
    std::optional<std::string> title;
    const char* localName;
  } cases[] = {
      {"http://library/dir/book.opz", "book", "book@library_dir_.opz"},
      {"https://library/dir/book.opz", "book", "book@library_dir_.opz"},
      {"http://host.org/a.b.opz", "a.b", "a.b@host_org_.opz"},
      {"http://host/x/Book.OPZ", std::nullopt, "Book@host_x_.OPZ"},  // ".opz" respects case
      {"http://host/x/doc.opf", "doc", "doc@host_x_.opf"},
      {"http://host/list.csv", std::nullopt, "list@host_.csv"},
      {"book.opz", "book", "book@.opz"},
      {"http://host/dir/", std::nullopt, "dir@host_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(c.title, getTitleFromURL(c.address));
    EXPECT_EQ(c.localName, createLocalFileName(c.address));
  }
  // The same address gives the same name every time.
  EXPECT_EQ(createLocalFileName("http://h/d/b.opz"), createLocalFileName("http://h/d/b.opz"));
}

TEST(SubscriptionCheckTest, LocalNamesAreOneSafeFileName) {
  const std::string longDir(600, 'd');
  // The NUL case passes its length of 17, since a string built from the bare literal would end at
  // the NUL and never test it.
  for (const std::string& address :
       {std::string("http://h/.hidden.opz"), std::string("http://h/") + longDir + "/b.opz",
        std::string("http://h/a%2F..%2Fb.opz"), std::string("http://h/n\0ul.opz", 17),
        std::string("http://h/x/") + std::string(400, 'e') + ".opz", std::string(".."),
        std::string("http://h/\xC3\xA9") + std::string(300, 'x') + ".opz"}) {
    SCOPED_TRACE(address);
    std::string name = createLocalFileName(address);
    // An empty name would pass the checks below, so it has to stop the test here.
    ASSERT_FALSE(name.empty());
    EXPECT_LE(name.size(), lt::library::kMaxLocalName);
    EXPECT_NE('.', name[0]);
    EXPECT_EQ(std::string::npos, name.find('/'));
    EXPECT_EQ(std::string::npos, name.find('\0'));
    EXPECT_NE("..", name);
  }
  // Taking exactly four characters from kMaxLocalName - 4 shows two things: the cut name fills the
  // limit to the last byte, and the extension survives the cut.
  EXPECT_EQ(
      ".opz",
      createLocalFileName("http://h/" + longDir + "/b.opz").substr(lt::library::kMaxLocalName - 4));
}

// The number goes before the extension, which starts at the last dot, so the dot in my.book stays
// part of the title.
TEST(SubscriptionCheckTest, NumberedLocalNamesKeepTheTitleAndTheBound) {
  using lt::library::numberedLocalName;
  EXPECT_EQ("x@h_a_b_-2.opz", numberedLocalName("x@h_a_b_.opz", 2));
  EXPECT_EQ("x@h_a_b_-10", numberedLocalName("x@h_a_b_", 10));  // no extension
  EXPECT_EQ("my.book@h_-3.opz", numberedLocalName("my.book@h_.opz", 3));
  const std::string longName = createLocalFileName("http://h/" + std::string(600, 'd') + "/b.opz");
  // The long name is already at the limit, so the five characters of -9999 must displace some from
  // the middle; the start and the extension stay.
  const std::string numbered = numberedLocalName(longName, 9999);
  EXPECT_LE(numbered.size(), lt::library::kMaxLocalName);
  EXPECT_TRUE(numbered.ends_with("-9999.opz")) << numbered;
  EXPECT_TRUE(numbered.starts_with("b@")) << numbered;
}

TEST(SubscriptionCheckTest, ListLinesBecomeOffersAndOnlineBooks) {
  KnownAddresses known;
  known.add("http://h/Known.opz");
  // Six of these lines yield findings, in list order: two, three, five, seven, crlf and book.opf.
  // The indexes used below rely on that order.
  const std::string list =
      "http://h/a.OPZ,1,P,S,T\n"        // capital extension written ".OPZ": not a package
      "http://h/two.opz,1\n"            // two fields: unticked, subscription's id
      "http://h/three.opz,1,Pub\n"      // three fields: ticked, no title
      "http://h/five.opz,1,Pub,Sub,\n"  // empty title: the file name
      "http://h/seven.opz,1,Pub,Sub,Title,http://h/info, http://h/c.png \r\n"
      "http://h/crlf.opz,1,Pub,Sub\r\n"       // one CR dropped
      "HTTP://H/KNOWN.OPZ,1,P\n"              // known in another case: nothing
      "http://h/two.opz,1,P\n"                // already offered in this list
      "http://h/book.opf,1,Pub,Sub,Online\n"  // an online book
      "http://h/other.txt,1,P\n"              // new but neither: nothing added
      "only-one-field\n"
      "\n";
  std::vector<CheckFinding> findings;
  bool hasNewBook = false;
  ScanList(list, {"SubPub", "SubId", "http://h/list.csv"}, known, findings, hasNewBook);
  EXPECT_TRUE(hasNewBook);
  ASSERT_EQ(6u, findings.size());
  const Downloadable& two = findings[0].offer;
  EXPECT_EQ("http://h/two.opz", two.bookURL);
  EXPECT_EQ(0, two.willDownload);
  EXPECT_EQ("SubId", two.subscriptionID);
  // A field that the line lacks is filled from the subscription: here the publisher and the id, in
  // the three-field line only the id.
  EXPECT_EQ("SubPub", two.bookPublisher);
  EXPECT_EQ("two", two.bookTitle);
  const Downloadable& three = findings[1].offer;
  EXPECT_EQ(1, three.willDownload);
  EXPECT_EQ("Pub", three.bookPublisher);
  EXPECT_EQ("SubId", three.subscriptionID);
  EXPECT_EQ("", three.bookTitle);
  EXPECT_EQ("five", findings[2].offer.bookTitle);
  EXPECT_EQ("Sub", findings[2].offer.subscriptionID);
  const Downloadable& seven = findings[3].offer;
  EXPECT_EQ("Title", seven.bookTitle);
  EXPECT_EQ("http://h/info", seven.infoURL);
  // The spaces around this field and the CR after it are gone.
  EXPECT_EQ("http://h/c.png", seven.thumbURL);
  EXPECT_EQ("Sub", findings[4].offer.subscriptionID);
  EXPECT_FALSE(findings[5].isOffer);
  EXPECT_EQ("http://h/book.opf", findings[5].fields[0]);
  EXPECT_EQ("Online", findings[5].fields[4]);
  // An online book keeps its line's raw fields and carries the id of the scanned subscription,
  // even though its own fourth field says Sub.
  EXPECT_EQ("SubId", findings[5].subscriptionID);

  // Everything known: no new book.
  findings.clear();
  hasNewBook = false;
  // Only Known.opz was added by hand; three.opz is known because the first scan recorded it in the
  // same KnownAddresses. Scans that share this object therefore do not offer an address twice.
  ScanList("http://h/three.opz,1,P\nhttp://h/Known.opz,1\n", {}, known, findings, hasNewBook);
  EXPECT_FALSE(hasNewBook);
  EXPECT_TRUE(findings.empty());

  // A stopped scan ends at once.
  std::atomic<bool> go{false};
  // The flag means keep going, so false stops the scan before new.opz, which would otherwise be a
  // finding.
  ScanList("http://h/new.opz,1,P\n", {}, known, findings, hasNewBook, &go);
  EXPECT_TRUE(findings.empty());
}

TEST(SubscriptionCheckTest, SinglePackageSubscriptions) {
  KnownAddresses known;
  std::vector<CheckFinding> findings;
  bool hasNewBook = false;
  // The result tells whether the address is a package, not whether it is new; hasNewBook tells
  // that. ONE.opz below returns true yet is not new, because known addresses are compared without
  // regard to case, while the .opz ending is not.
  EXPECT_TRUE(ScanSinglePackage({"P", "S", "http://h/one.opz"}, known, findings, hasNewBook));
  ASSERT_EQ(1u, findings.size());
  EXPECT_EQ("one", findings[0].offer.bookTitle);
  EXPECT_EQ(0, findings[0].offer.willDownload);
  EXPECT_EQ("P", findings[0].offer.bookPublisher);
  EXPECT_TRUE(hasNewBook);
  hasNewBook = false;
  EXPECT_TRUE(ScanSinglePackage({"P", "S", "http://h/ONE.opz"}, known, findings, hasNewBook));
  EXPECT_FALSE(hasNewBook);
  EXPECT_FALSE(ScanSinglePackage({"P", "S", "http://h/one.OPZ"}, known, findings, hasNewBook));
  EXPECT_FALSE(ScanSinglePackage({"P", "S", "http://h/list.csv"}, known, findings, hasNewBook));
}

TEST(SubscriptionCheckTest, HostileListsAreRefusedOrRead) {
  std::string text;
  struct Case {
    std::string bytes;
    // The last two cases bracket the line limit: 17 + 60000 bytes pass and 17 + 100000 do not. The
    // first case breaks both limits and must report the total size.
    ListProblem problem;
  } cases[] = {
      {std::string(kMaxListBytes + 1, 'a'), ListProblem::TooLarge},
      {std::string("http://h/a.opz,1\n") + std::string(kMaxListLine + 1, 'b'),
       ListProblem::LineTooLong},
      {std::string("http://h/a.opz,1\0\n", 18), ListProblem::NulByte},
      {"  <!DOCTYPE html><html><body>a,b,c</body></html>", ListProblem::NotAList},
      {"http://h/a.opz,1," + std::string(100000, ','), ListProblem::LineTooLong},
      {"http://h/a.opz,1," + std::string(60000, ','), ListProblem::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(DescribeListProblem(c.problem));
    EXPECT_EQ(c.problem, PrepareListText(c.bytes, text));
  }
  // Not UTF-8: read as Windows-1252.
  ASSERT_EQ(ListProblem::None, PrepareListText("http://h/a.opz,1,Caf\xE9,S,\x93T\x94\n", text));
  // E9 before a comma is not valid UTF-8, which brings in the fallback. Bytes 93 and 94 are curly
  // quotes in Windows-1252 but control characters in Latin-1, so they tell the two apart.
  EXPECT_EQ("http://h/a.opz,1,Caf\xC3\xA9,S,\xE2\x80\x9CT\xE2\x80\x9D\n", text);
  // A line of 10^5 fields keeps the first seven and counts them all.
  ListLine line = SplitListLine("a,b,c" + std::string(99997, ','));
  // Two commas plus 99997 make 99999 separators, hence 100000 fields. Storage stays bounded by
  // kListColumns however many a line has.
  EXPECT_EQ(100000u, line.count);
  EXPECT_EQ(kListColumns, line.fields.size());
}

TEST(SubscriptionCheckTest, LoggedAddressesLoseLoginAndQuery) {
  EXPECT_EQ("http://h/p/list.csv", LoggableAddress("http://user:pw@h/p/list.csv?token=x#f"));
  // An @ after the host's slash belongs to the path and stays; only one before that slash ends a
  // login.
  EXPECT_EQ("https://h/a@b.opz", LoggableAddress("https://h/a@b.opz"));
}

}  // namespace
