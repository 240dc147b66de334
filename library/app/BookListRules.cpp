/*
 * Makes the library window's decisions as functions that take books, shelves or window state and
 * return an answer, without touching a widget. Sorting runs in three steps: Getter turns a
 * property name into a reader, the reader gives a book's Value, and Compare orders two Values.
 * SortBooks and SortedPosition both go this way, so a list sorted by the first can be searched by
 * the second. Titles and shelf names are matched by passing both sides through Folded. Nothing is
 * kept between calls except constant tables.
 */
#include "library/app/BookListRules.h"

#include <glib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <variant>

#include "library/app/LibraryRequest.h"
#include "library/app/MessagePack.h"
#include "platform/AsciiCase.h"

namespace lt::library::booklist {

namespace {

// An unset flag equals no value: it fails the test for 0 as well as the test for 1, so "is 0" and
// "is not 1" give different answers for it.
bool FlagIs(const InfoBook::Flag& flag, int value) { return flag && flag->value == value; }

std::string Folded(std::string_view text) {
  // Plain ASCII folds by itself; other text through the Unicode tables.
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  // Ill-formed bytes (a title from a file name) are replaced first: the
  // folding would read a stray lead byte's sequence past them.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  // Folding can change the length of a text: "Straße" becomes "strasse" and so equals a folded
  // "STRASSE".
  gchar* f = g_utf8_casefold(valid, -1);
  std::string out = f ? f : "";
  g_free(f);
  g_free(valid);
  return out;
}

// One book's sort value: absent, a number, or a folded text.
using Value = std::variant<std::monostate, std::int64_t, std::string>;

// Finds the reader for a property name, or null for an unknown one. A reader returns a filled
// optional even when the book lacks the value; it then holds the empty Value. SortBooks and
// SortedPosition dereference the result unchecked, so a new reader must not return nullopt.
std::optional<Value> (*Getter(std::string_view key))(const InfoBook&) {
  struct Entry {
    const char* key;
    std::optional<Value> (*get)(const InfoBook&);
  };
  static const Entry entries[] = {
      {"title",
       [](const InfoBook& b) -> std::optional<Value> {
         return b.title() ? Value{Folded(*b.title())} : Value{};
       }},
      {"url",
       [](const InfoBook& b) -> std::optional<Value> {
         return b.url() ? Value{Folded(*b.url())} : Value{};
       }},
      {"publisher",
       [](const InfoBook& b) -> std::optional<Value> {
         return b.publisher() ? Value{Folded(*b.publisher())} : Value{};
       }},
      {"size",
       [](const InfoBook& b) -> std::optional<Value> {
         return b.size() ? Value{*b.size()} : Value{};
       }},
      {"addDate",
       [](const InfoBook& b) -> std::optional<Value> {
         if (!b.addDate()) return Value{};
         return Value{std::int64_t{
             std::chrono::duration_cast<std::chrono::milliseconds>(b.addDate()->time_since_epoch())
                 .count()}};
       }},
#define LT_FLAG_KEY(name)                                                 \
  {                                                                       \
#name, [](const InfoBook& b) -> std::optional < Value>                \
    { return b.name() ? Value{std::int64_t{b.name()->value}} : Value{}; } \
  }
      LT_FLAG_KEY(isFileFound),
      LT_FLAG_KEY(readStatus),
      LT_FLAG_KEY(isOnline),
      LT_FLAG_KEY(downloadInProgress),
      LT_FLAG_KEY(willResume),
#undef LT_FLAG_KEY
  };
  for (const Entry& e : entries)
    if (EqualsIgnoringCase(e.key, key)) return e.get;
  return nullptr;
}

// Absent first, then numbers or texts in their order.
int Compare(const Value& a, const Value& b) {
  // The order of the alternatives in Value matters here: the empty one has index 0, which is what
  // puts books without a value first.
  if (a.index() != b.index()) return a.index() < b.index() ? -1 : 1;
  if (const auto* x = std::get_if<std::int64_t>(&a)) {
    const auto y = std::get<std::int64_t>(b);
    return *x < y ? -1 : (*x > y ? 1 : 0);
  }
  // Compares bytes, not by a language's collation: "zebra" comes before "école". Callers may use
  // only the sign of the result.
  if (const auto* x = std::get_if<std::string>(&a)) return x->compare(std::get<std::string>(b));
  return 0;
}

}  // namespace

// The keys must be names that Getter knows, or SortBooks leaves the list as it is. SortKeyForTitle
// hands out pointers into this vector, which stay valid because it is built once and never
// changed.
const std::vector<SortKey>& SortKeys() {
  static const std::vector<SortKey> keys = {
      {"Availability", "isFileFound", kCompareValue},
      {"Read Status", "readStatus", kCompareValue},
      {"URL", "url", kCompareText},
      {"Title", "title", kCompareText},
      {"Date", "addDate", kCompareValue},
      {"Size", "size", kCompareValue},
  };
  return keys;
}

const SortKey* SortKeyForTitle(std::string_view title) {
  const std::string folded = Folded(title);
  for (const SortKey& k : SortKeys())
    if (Folded(Localized(k.title)) == folded) return &k;
  return nullptr;
}

const char* CompareFor(std::string_view key) {
  for (const char* text : {"title", "url", "publisher"})
    if (EqualsIgnoringCase(key, text)) return kCompareText;
  return kCompareValue;
}

void SortBooks(BookList& books, std::string_view key, bool ascending) {
  auto get = Getter(key);
  if (!get || books.size() < 2) return;
  // Each book's value is taken once; the sort then moves indices.
  struct Item {
    Value value;
    std::size_t index;
  };
  std::vector<Item> items;
  items.reserve(books.size());
  for (std::size_t i = 0; i < books.size(); ++i) items.push_back({*get(*books[i]), i});
  // Descending tests for c > 0 rather than reversing an ascending result. Equal books so keep
  // their former order in both directions, and books without a value come last.
  std::stable_sort(items.begin(), items.end(), [ascending](const Item& a, const Item& b) {
    const int c = Compare(a.value, b.value);
    return ascending ? c < 0 : c > 0;
  });
  BookList sorted;
  sorted.reserve(books.size());
  // Each index occurs once in items, so no pointer is moved from twice. The old list holds only
  // emptied pointers until the assignment below.
  for (const Item& it : items) sorted.push_back(std::move(books[it.index]));
  books = std::move(sorted);
}

std::size_t SortedPosition(const BookList& books, const InfoBook& book, std::string_view key,
                           bool ascending,
                           const std::function<bool(const InfoBook&, const InfoBook&)>& earlier) {
  auto get = Getter(key);
  const Value value = get ? *get(book) : Value{};
  // The books before it: those that sort before it, and the equal ones
  // that came before it.
  const auto before = std::partition_point(books.begin(), books.end(), [&](const auto& other) {
    // With an unknown key all books count as equal and earlier alone decides. The list must
    // already be in this order, or the binary search ends at a meaningless row. Example: sizes 10,
    // 20, 20, 30 ascending and a new book of 20 that came between the two equal ones give position
    // 2.
    const int c = get ? Compare(*get(*other), value) : 0;
    if (c != 0) return ascending ? c < 0 : c > 0;
    return earlier(*other, book);
  });
  return static_cast<std::size_t>(before - books.begin());
}

std::string Trimmed(std::string_view text) {
  const char* ws = " \t\r\n";
  const std::size_t a = text.find_first_not_of(ws);
  // Text of nothing but blanks must leave here, since substr would throw for a start of npos. For
  // "  a b" and a line end, the first kept index is 2 and the last 4, so 3 characters remain.
  if (a == std::string_view::npos) return "";
  return std::string(text.substr(a, text.find_last_not_of(ws) - a + 1));
}

BookList SearchTitles(const BookList& books, std::string_view keyword) {
  BookList found;
  const std::string wanted = Folded(keyword);
  // An empty keyword is found in every title, so it returns all books that have one; books without
  // a title never match.
  for (const auto& b : books)
    if (b->title() && Folded(*b->title()).find(wanted) != std::string::npos) found.push_back(b);
  return found;
}

std::string NewChildName(const InfoCategory& shelf) {
  std::vector<std::string> taken;
  for (const auto& child : shelf.children()) taken.push_back(Folded(child->name().value_or("")));
  const std::string base = Localized("Shelf");
  // Ends at the latest one past the number of children, as each child can block only one number.
  // With "shelf #1" and "Shelf #3" taken, the result is "Shelf #2" where the base word is "Shelf".
  for (int n = 1;; ++n) {
    std::string name = base + " #" + std::to_string(n);
    if (std::find(taken.begin(), taken.end(), Folded(name)) == taken.end()) return name;
  }
}

bool SiblingHasName(const InfoCategory& shelf, std::string_view name) {
  const InfoCategory* parent = shelf.parent();
  if (!parent) return false;
  const std::string wanted = Folded(name);
  // The shelf itself is skipped by address, so a rename that changes only the case of its own name
  // is no duplicate.
  for (const auto& child : parent->children())
    if (child.get() != &shelf && Folded(child->name().value_or("")) == wanted) return true;
  return false;
}

bool IsFixedShelf(const InfoCategory& shelf, const InfoCategory* defaultShelf) {
  if (!defaultShelf || !shelf.parent() || !shelf.parent()->isRoot()) return false;
  // Decided by folded name among the root's children, not by whether both are the same object.
  return Folded(shelf.name().value_or("")) == Folded(defaultShelf->name().value_or(""));
}

std::string WithMnemonic(std::string_view label, std::string& taken) {
  std::string out;
  bool marked = false;
  for (char ch : label) {
    const char lower = lt::ascii::Lower(ch);
    // The caller passes the same taken string for all labels of one menu. With "o" taken, "Open"
    // becomes "O_pen" and taken grows to "op"; "a_b" in a new menu becomes "_a__b".
    if (!marked && lt::ascii::IsAlnum(ch) && taken.find(lower) == std::string::npos) {
      out += '_';
      taken += lower;
      marked = true;
    }
    if (ch == '_') out += '_';
    out += ch;
  }
  return out;
}

SizeCell SizeCellFor(const InfoBook& book, long long receivedBytes) {
  SizeCell cell;
  char text[64];
  // -1 stands for an unknown size through the rest of the function.
  const std::int64_t size = book.size().value_or(-1);
  if (FlagIs(book.downloadInProgress(), 1)) {
    if (receivedBytes >= 0) {
      const auto received = static_cast<std::int64_t>(receivedBytes);
      if (size > 0 && received / size == 1) cell.endsDownload = true;
      // Unknown or tiny expected sizes show what arrived.
      const std::int64_t divisor = size / 100;
      // Sizes under 100 and unknown ones give a divisor of 0, which must not be divided by. With
      // 5000 expected and 2500 received the divisor is 50 and the cell reads "50 %".
      if (divisor > 0)
        std::snprintf(text, sizeof text, "%" PRId64 " %%", received / divisor);
      else
        std::snprintf(text, sizeof text, "%" PRId64 " KB", received / 1024);
    } else {
      // No running download reports bytes, so the recorded size is shown, and an unknown one as 0
      // KB.
      std::snprintf(text, sizeof text, "%" PRId64 " KB", std::max<std::int64_t>(size, 0) / 1024);
    }
    cell.text = text;
    return cell;
  }
  if (size < 0) return cell;
  std::snprintf(text, sizeof text, "%" PRId64 " KB", size / 1024);
  cell.text = text;
  return cell;
}

std::string OnlineCellFor(const InfoBook& book) {
  // Only a flag set to 0 reads as offline; an unset one shows "Online".
  return Localized(FlagIs(book.isOnline(), 0) ? "Offline" : "Online");
}

std::string DownloadStatusCellFor(const InfoBook& book) {
  if (!FlagIs(book.isOnline(), 0)) return "";
  // Asked before willResume, so a book with both flags set shows as downloading.
  if (FlagIs(book.downloadInProgress(), 1)) return Localized("Downloading");
  if (FlagIs(book.willResume(), 1)) return Localized("Incompleted");
  return Localized("Completed");
}

BookList BooksToDrop(bool listMode, const std::vector<int>& draggedRows,
                     const BookList& booksInView) {
  BookList books;
  if (listMode) {
    // Books come in the order of the dragged rows, and a row listed twice adds its book twice. The
    // sign is checked before the cast, which would turn -1 into a huge index.
    for (int row : draggedRows)
      if (row >= 0 && static_cast<std::size_t>(row) < booksInView.size())
        books.push_back(booksInView[static_cast<std::size_t>(row)]);
  } else {
    for (const auto& b : booksInView)
      if (FlagIs(b->isSelected(), 1)) books.push_back(b);
  }
  return books;
}

// Works in two passes: the first rejects what the shown or hidden library rules out, the second
// checks selection, mode and help language for what is left. In list mode ShowList is refused,
// while ShowShelf passes both.
bool Validate(Command command, const WindowState& state) {
  if (state.libraryShown) {
    if (command == Command::ViewLibrary) return false;
    if (command == Command::ShowList && state.listMode) return false;
    if (command == Command::ShowShelf && !state.listMode) return false;
  } else {
    switch (command) {
      case Command::ReadBook:
      case Command::OpenAddBookPanel:
      case Command::CreateChildCategory:
      case Command::RemoveBook:
      case Command::OpenPropertyPanel:
      case Command::SelectAllBooks:
      case Command::ContextOrderBy:
      case Command::CheckBooks:
      case Command::ShowShelf:
      case Command::ShowList:
      case Command::ViewHome:
      case Command::DisplaySearchPanel:
      // The toolbar's view switch and search field go with the library.
      case Command::DisplayViewMenu:
      case Command::SearchBook:
      case Command::RenameBook:
        return false;
      default:
        break;
    }
  }
  switch (command) {
    case Command::ReadBook:
      return state.selectedBooks == 1 && !state.selectedDownloading;
    case Command::OpenPropertyPanel:
      return state.selectedBooks == 1;
    case Command::RemoveBook:
      return state.selectedBooks >= 1;
    case Command::ShowHelp:
      return state.helpLanguage;
    case Command::RenameBook:
      return state.listMode && state.selectedBooks == 1;
    default:
      return true;
  }
}

bool NewWindowOpensBrowser(std::string_view uri, bool userGesture) {
  return userGesture && IsWebAddress(uri);
}

bool HelpLanguage(std::string_view name) {
  // Without a separator, end is npos and substr keeps the whole name. "de_AT.UTF-8" gives "de";
  // the comparison is case-sensitive, so "DE" is refused.
  const std::size_t end = name.find_first_of("_.@");
  const std::string_view language = name.substr(0, end);
  return language == "en" || language == "de";
}

}  // namespace lt::library::booklist
