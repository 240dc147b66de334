// The library window's rules: new shelf names and the duplicate rule, sorting
// and title search, the table's cells, what a drop adds, and which commands
// are usable.
#include "library/app/BookListRules.h"

#include <gtest/gtest.h>

using namespace lt::library;
using namespace lt::library::booklist;

namespace {

// Leaving out size or fileFound stores an empty optional in the book, not zero, so a test can tell
// an unknown value from a size of 0 or a file marked as not found.
std::shared_ptr<InfoBook> Book(const std::string& title, std::optional<std::int64_t> size = {},
                               std::optional<int> fileFound = {}) {
  // The counter is shared by all tests in the process, so no two books made here get the same id,
  // even when their titles match.
  static std::int32_t next = 1;
  auto book = InfoBook::initWithUUID(next++);
  book->setTitle(title);
  book->setSize(size);
  book->setIsFileFound(fileFound ? std::optional(BoxedFlag::Int(*fileFound)) : std::nullopt);
  return book;
}

std::vector<std::string> Titles(const BookList& books) {
  std::vector<std::string> out;
  // A book without a title shows up as "?", so the list keeps one entry per book and positions
  // still line up with the expected order.
  for (const auto& b : books) out.push_back(b->title().value_or("?"));
  return out;
}

TEST(BookListRulesTest, NewShelfNamesAndDuplicates) {
  auto root = InfoCategory::createRootCategory("");
  auto def = InfoCategory::initWithName("My Pagefolds", root.get());
  EXPECT_EQ(NewChildName(*def), "Shelf #1");
  auto one = InfoCategory::initWithName("Shelf #1", def.get());
  auto two = InfoCategory::initWithName("shelf #2", def.get());
  // The lower-case "shelf #2" takes number 2, since the comparison ignores case. With 1 and 2 both
  // in use, 3 is the first free number.
  EXPECT_EQ(NewChildName(*def), "Shelf #3");
  // A gap is filled first.
  one->setName("Other");
  // Two children remain, so a rule that counted them or added one to the highest number would give
  // 3. The expected 1 shows that numbers are tried from the bottom up.
  EXPECT_EQ(NewChildName(*def), "Shelf #1");

  EXPECT_TRUE(SiblingHasName(*two, "OTHER"));
  EXPECT_FALSE(SiblingHasName(*two, "SHELF #2"));  // its own name
  EXPECT_FALSE(SiblingHasName(*two, "new"));

  EXPECT_TRUE(IsFixedShelf(*def, def.get()));
  EXPECT_FALSE(IsFixedShelf(*two, def.get()));
  // A lower shelf named like the default one keeps its freedom.
  auto deep = InfoCategory::initWithName("my pagefolds", two.get());
  EXPECT_FALSE(IsFixedShelf(*deep, def.get()));
}

TEST(BookListRulesTest, SortingByEachKey) {
  // The starting order matters: "Alpha" stands before "alpha", and the three books whose file is
  // found stand as beta, gamma, alpha. The rows below rely on this to show that ties stay in
  // place.
  BookList books = {Book("beta", 300, 1), Book("Alpha", 100, 0), Book("gamma", std::nullopt, 1),
                    Book("alpha", 200, 1)};
  struct Case {
    const char* key;
    bool ascending;
    std::vector<std::string> order;
  };
  // In the descending title row "Alpha" still comes before "alpha", so sorting upward and
  // reversing the result would fail. That row also shows that the key itself is matched without
  // regard to case, and the last row that an unknown key leaves the list as it was.
  for (const Case& c : {
           // Case ignored; equal keys keep their order.
           Case{"title", true, {"Alpha", "alpha", "beta", "gamma"}},
           Case{"TITLE", false, {"gamma", "beta", "Alpha", "alpha"}},
           // A book without a size counts as the smallest.
           Case{"size", true, {"gamma", "Alpha", "alpha", "beta"}},
           // Missing files first when ascending.
           Case{"isFileFound", true, {"Alpha", "beta", "gamma", "alpha"}},
           Case{"noSuchKey", true, {"beta", "Alpha", "gamma", "alpha"}},
       }) {
    // Each case sorts a fresh copy. Sorting the same list again would let the previous case decide
    // the order of ties and the result for the unknown key.
    BookList sorted = books;
    SortBooks(sorted, c.key, c.ascending);
    EXPECT_EQ(Titles(sorted), c.order) << c.key << " " << c.ascending;
  }
  // This must be an ASSERT: the next line dereferences the result, so the test has to stop here if
  // nothing was found.
  ASSERT_TRUE(SortKeyForTitle("availability"));
  EXPECT_STREQ(SortKeyForTitle("availability")->key, "isFileFound");
  EXPECT_STREQ(SortKeyForTitle("TITLE")->compare, kCompareText);
  EXPECT_FALSE(SortKeyForTitle("Colour"));
}

TEST(BookListRulesTest, TitleSearchKeepsStoredOrder) {
  BookList books = {Book("Stone"), Book("Rust"), Book("Apple"), Book("last")};
  // The text may match anywhere in the title, as in "Rust" and "last", and a match at the start is
  // not moved ahead of the others.
  EXPECT_EQ(Titles(SearchTitles(books, "ST")), (std::vector<std::string>{"Stone", "Rust", "last"}));
  EXPECT_TRUE(SearchTitles(books, "zz").empty());
  // Letters beyond ASCII fold too.
  BookList accents = {Book("\u00C9clair"), Book("Eclair")};
  // Folding covers case but not accents: the small accented letter finds its capital, while plain
  // "Eclair" stays out.
  EXPECT_EQ(Titles(SearchTitles(accents, "\u00E9cl")), (std::vector<std::string>{"\u00C9clair"}));
  // A title from a file name need not be UTF-8: a stray lead byte takes
  // none of the letters after it with it.
  BookList named = {Book("Notes \xF0"
                         "Quartz and more text past the short buffer"),
                    Book("x")};
  // The byte F0 announces a four-byte UTF-8 sequence. A decoder that skipped four bytes on its
  // word would swallow "Qua", and the search for "quartz" would find nothing.
  EXPECT_EQ(Titles(SearchTitles(named, "quartz")).size(), 1u);
  EXPECT_EQ(Trimmed("  st \n"), "st");
}

TEST(BookListRulesTest, TableCells) {
  auto downloading = [](std::optional<std::int64_t> size) {
    auto b = Book("d", size);
    b->setDownloadInProgress(BoxedFlag::Int(1));
    return b;
  };
  // received: what the book's running download wrote; negative: none runs.
  struct Case {
    std::shared_ptr<InfoBook> book;
    long long received;
    const char* text;
    bool ends;
  };
  // KB figures are whole divisions by 1024, cut off and not rounded: 1023 gives 0 and 5000 gives
  // 4. A size of 50 is positive yet shows KB, which fits a percentage worked out as received /
  // (size / 100): 50 / 100 is 0 in whole numbers, while 10000 / 100 is 100 and 2500 / 100 gives
  // 25.
  for (const Case& c : {
           Case{Book("n", -1), -1, "", false},
           Case{Book("n"), -1, "", false},
           Case{Book("n", 2048), -1, "2 KB", false},
           Case{Book("n", 1023), -1, "0 KB", false},
           // A received count of a book that is not downloading is not shown.
           Case{Book("n", 2048), 100, "2 KB", false},
           Case{downloading(5000), -1, "4 KB", false},
           Case{downloading(10000), 0, "0 %", false},
           Case{downloading(10000), 2500, "25 %", false},
           Case{downloading(10000), 10000, "100 %", true},
           // No positive divisor: what arrived, in KB; nothing divides by zero.
           Case{downloading(50), 3000, "2 KB", false},
           Case{downloading(0), 4096, "4 KB", false},
           Case{downloading(-1), 2048, "2 KB", false},
       }) {
    const SizeCell cell = SizeCellFor(*c.book, c.received);
    // The -99 in the failure message marks a missing size, keeping it apart from the -1 that some
    // rows really store.
    EXPECT_EQ(cell.text, c.text) << c.book->size().value_or(-99);
    EXPECT_EQ(cell.endsDownload, c.ends) << c.text;
  }

  auto local = Book("l");
  local->setIsOnline(BoxedFlag::Int(0));
  EXPECT_EQ(OnlineCellFor(*local), "Offline");
  EXPECT_EQ(DownloadStatusCellFor(*local), "Completed");
  local->setWillResume(BoxedFlag::Int(1));
  EXPECT_EQ(DownloadStatusCellFor(*local), "Incompleted");
  // The resume flag set above is still on, so this also checks precedence: a running download wins
  // over one waiting to be resumed.
  local->setDownloadInProgress(BoxedFlag::Int(1));
  EXPECT_EQ(DownloadStatusCellFor(*local), "Downloading");
  auto online = Book("o");
  online->setIsOnline(BoxedFlag::Int(1));
  // The flag that gave "Downloading" for the local book has no effect here, because an online
  // book's status cell stays blank.
  online->setDownloadInProgress(BoxedFlag::Int(1));
  EXPECT_EQ(OnlineCellFor(*online), "Online");
  EXPECT_EQ(DownloadStatusCellFor(*online), "");
}

TEST(BookListRulesTest, DroppedBooks) {
  BookList shown = {Book("a"), Book("b"), Book("c")};
  shown[2]->setIsSelected(BoxedFlag::Int(1));
  // With true, the row numbers decide: 7 and -1 lie outside the three rows and are skipped, and
  // the result follows the order of the numbers, so "b" precedes "a". The selected "c" is ignored.
  EXPECT_EQ(Titles(BooksToDrop(true, {1, 7, -1, 0}, shown)), (std::vector<std::string>{"b", "a"}));
  // With false, the selection flags decide and row 1 is ignored.
  EXPECT_EQ(Titles(BooksToDrop(false, {1}, shown)), (std::vector<std::string>{"c"}));
}

TEST(BookListRulesTest, CommandsByWindowState) {
  WindowState home;
  home.libraryShown = false;
  // One book is selected so that the refusal of ReadBook below comes from the library being
  // hidden, not from an empty selection.
  home.selectedBooks = 1;
  const Command toolbar[] = {Command::ViewLibrary,      Command::ViewHome,
                             Command::OpenAddBookPanel, Command::CheckBooks,
                             Command::DisplayViewMenu,  Command::SearchBook};
  for (Command c : toolbar) EXPECT_EQ(Validate(c, home), c == Command::ViewLibrary) << int(c);
  EXPECT_FALSE(Validate(Command::ReadBook, home));
  EXPECT_TRUE(Validate(Command::RemoveCategory, home));  // not one of the library's

  // The defaults describe a shown library in shelf mode, which is why ShowShelf is refused and
  // ShowList allowed until listMode is set.
  WindowState library;
  for (Command c : toolbar) EXPECT_EQ(Validate(c, library), c != Command::ViewLibrary) << int(c);
  EXPECT_FALSE(Validate(Command::ShowShelf, library));
  EXPECT_TRUE(Validate(Command::ShowList, library));
  library.listMode = true;
  EXPECT_FALSE(Validate(Command::ShowList, library));

  struct Case {
    int selected;
    bool downloading, read, properties, remove;
  };
  // Reading needs exactly one selected book that is not downloading, properties exactly one in
  // either state, and removal at least one.
  for (const Case& c : {Case{0, false, false, false, false}, Case{1, false, true, true, true},
                        Case{1, true, false, true, true}, Case{2, false, false, false, true}}) {
    library.selectedBooks = c.selected;
    library.selectedDownloading = c.downloading;
    EXPECT_EQ(Validate(Command::ReadBook, library), c.read) << c.selected;
    EXPECT_EQ(Validate(Command::OpenPropertyPanel, library), c.properties) << c.selected;
    EXPECT_EQ(Validate(Command::RemoveBook, library), c.remove) << c.selected;
  }

  // The language code must end where the name ends or a separator begins: "en_GB.UTF-8" passes,
  // but "eng" does not, although it starts with "en".
  for (auto [name, on] : {std::pair{"en", true},
                          {"en_GB.UTF-8", true},
                          {"de_AT@euro", true},
                          {"fr_FR.UTF-8", false},
                          {"C", false},
                          {"eng", false}})
    EXPECT_EQ(HelpLanguage(name), on) << name;
  library.helpLanguage = false;
  EXPECT_FALSE(Validate(Command::ShowHelp, library));
}

TEST(BookListRulesTest, HomePageNewWindows) {
  // The scheme is compared without regard to case, and a web address alone is not enough: the same
  // https address is refused when the second argument is false.
  EXPECT_TRUE(NewWindowOpensBrowser("https://example.org/x", true));
  EXPECT_TRUE(NewWindowOpensBrowser("HTTP://example.org/", true));
  EXPECT_FALSE(NewWindowOpensBrowser("https://example.org/x", false));
  // The second argument is true throughout, so the scheme alone causes each refusal.
  for (const char* uri : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b", "ftp://h/"})
    EXPECT_FALSE(NewWindowOpensBrowser(uri, true)) << uri;
}

}  // namespace
