// The library window's rules as plain functions: the sort keys of the sort
// menus, sorting and title search of the shown books, new shelf names and the
// duplicate-name rule, what the book table's cells show, which books a drop
// onto a shelf adds, and which commands are usable in a window state.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/InfoBook.h"
#include "library/InfoCategory.h"

namespace lt::library::booklist {

using BookList = std::vector<std::shared_ptr<InfoBook>>;

// The commands of the window's toolbar and menus.
enum class Command {
  None,
  SubmenuAction,
  ViewHome,
  ViewLibrary,
  ReadBook,
  OpenAddBookPanel,
  CheckBooks,
  DisplayViewMenu,
  SearchBook,
  DisplaySearchPanel,
  CreateChildCategory,
  RenameCategory,
  RemoveCategory,
  RemoveBook,
  OpenPropertyPanel,
  SelectAllBooks,
  ContextOrderBy,
  ShowShelf,
  ShowList,
  CancelDownloadBook,
  ResumeDownloadBook,
  ChangeWallpaper,
  ShowHelp,
  // Editing the title of the one selected book in the book table.
  RenameBook,
  // The dialog that arranges the toolbar.
  CustomizeToolbar,
};

// A row of the sort key table: the English title of a sort item, the book
// property it sorts by, and the comparison.
struct SortKey {
  const char* title;
  const char* key;
  const char* compare;
};
inline constexpr const char* kCompareText = "caseInsensitiveCompare:";
inline constexpr const char* kCompareValue = "compare:";
const std::vector<SortKey>& SortKeys();
// The row whose localized title equals title ignoring case; none otherwise.
const SortKey* SortKeyForTitle(std::string_view title);
// The comparison a property sorts with.
const char* CompareFor(std::string_view key);

// Sorts books stably by the property named key (ignoring case); a book
// without the value comes first when ascending. Texts compare ignoring case.
// An unknown key leaves the order as it is.
void SortBooks(BookList& books, std::string_view key, bool ascending);

// Where book goes among books sorted as SortBooks(key, ascending) sorts
// (book not among them): after the books that sort before it, and among
// those with an equal value by earlier(a, b), whether a came before b in the
// order they were sorted from. A binary search: a book that changed or
// came finds its row without sorting the list again.
std::size_t SortedPosition(const BookList& books, const InfoBook& book, std::string_view key,
                           bool ascending,
                           const std::function<bool(const InfoBook&, const InfoBook&)>& earlier);

// Trimmed of spaces and line ends.
std::string Trimmed(std::string_view text);
// The books whose title contains keyword ignoring case, in their order.
BookList SearchTitles(const BookList& books, std::string_view keyword);

// The first "Shelf #n" (n = 1, 2...) that no child of shelf is named,
// ignoring case.
std::string NewChildName(const InfoCategory& shelf);
// Whether another child of shelf's parent is named name, ignoring case.
bool SiblingHasName(const InfoCategory& shelf, std::string_view name);
// Whether the shelf keeps its name: the top-level default shelf.
bool IsFixedShelf(const InfoCategory& shelf, const InfoCategory* defaultShelf);

// A menu label with a mnemonic: an underscore before its first ASCII letter
// or digit that no other label of the same menu has taken (taken collects
// them, in lower case); the label's own underscores are doubled. No letter
// left: no mnemonic.
std::string WithMnemonic(std::string_view label, std::string& taken);

// The book table's cells.
struct SizeCell {
  std::string text;
  // The download has received its expected size: the table ends its state.
  bool endsDownload = false;
};
// received: the bytes the book's running download has written so far, or
// negative when none runs for it.
SizeCell SizeCellFor(const InfoBook& book, long long received);
std::string OnlineCellFor(const InfoBook& book);
std::string DownloadStatusCellFor(const InfoBook& book);

// The books a drop onto a shelf adds: in the list mode those of the dragged
// rows (rows past the shown books are skipped), in the shelf mode the
// selected ones.
BookList BooksToDrop(bool listMode, const std::vector<int>& draggedRows,
                     const BookList& booksInView);

// What the toolbar and the menus are enabled by.
struct WindowState {
  bool libraryShown = true;
  bool listMode = false;
  int selectedBooks = 0;
  // The one selected book is downloading.
  bool selectedDownloading = false;
  bool helpLanguage = false;
};
bool Validate(Command command, const WindowState& state);
// Whether the home page's request for a new window opens uri in the
// browser: only a web address, and only for the user's own click.
bool NewWindowOpensBrowser(std::string_view uri, bool userGesture);
// Whether help is offered for that language name ("en_GB.UTF-8"): English
// and German.
bool HelpLanguage(std::string_view languageName);

}  // namespace lt::library::booklist
