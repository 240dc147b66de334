// The library file "MacLTLib.plist": finds it below the user's data folder,
// turns shelves, books and subscriptions into property-list dictionaries and
// back, and loads and saves the whole library. Saves replace the file
// atomically and keep the previous one as a backup; a file that cannot be
// read is moved aside so that the next save never overwrites it, and an
// empty or missing one gives way to the backup.
#pragma once
#include <plist/plist.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/InfoBook.h"
#include "library/InfoCategory.h"
#include "library/InfoSubscription.h"

// The library as loaded and saved: the root shelf with its subtree and the
// subscriptions; either may be missing.
struct LibraryData {
  std::shared_ptr<InfoCategory> category;
  std::optional<std::vector<std::shared_ptr<InfoSubscription>>> subscriptions;
  // Saves leave the backup as it is: the library was started from nothing
  // while a backup that could not be loaded stays on disk.
  bool keepBackup = false;

  bool empty() const { return !category && !subscriptions; }
};

// A library taken for one save, so that the main thread spends little on it
// and any thread may write it: the books' texts in the file's form (shared
// with the books, made again only for a book changed since) and copies of
// the shelves and subscriptions, which the writer puts into text.
struct LibrarySnapshot {
  // The books of each shelf in the order a listing of the whole library
  // meets them; a book on several shelves comes more than once, and the
  // writer keeps its first.
  struct Book {
    const InfoBook* book = nullptr;  // identifies it only: never read
    std::shared_ptr<const std::string> text;
  };
  std::vector<Book> books;
  struct Shelf {
    std::optional<std::int32_t> uuid, parent, state;
    std::optional<std::string> name;
    std::optional<lt::library::LibDate> date;
    std::vector<std::int32_t> bookUUIDs;
    std::vector<Shelf> children;
  };
  std::optional<Shelf> root;
  struct Subscription {
    std::optional<std::int32_t> uuid;
    std::optional<std::string> publisherName, subscriptionID, subscriptionURL;
  };
  std::vector<Subscription> subscriptions;
  std::int32_t bookCount = 0, shelfCount = 0, subscriptionCount = 0;
  bool keepBackup = false;
  // A book was being downloaded (downloadInProgress 1) when it was taken.
  bool downloading = false;
  // Taken in this order: a snapshot never replaces the file of a later one.
  std::uint64_t sequence = 0;

  // The file's text as pieces, with its size in bytes and deepest element
  // nesting; any thread.
  struct Text {
    std::vector<std::shared_ptr<const std::string>> pieces;
    std::size_t size = 0;
    int nesting = 0;
  };
  Text MakeText() const;
};

// A snapshot taken a slice at a time on the main thread, so that saving a
// large library never stops the window for long. Step walks the shelves,
// making the text of each book changed since its last save, until the time
// given, and answers true once done; a change to the library meanwhile
// starts the walk again. Take gives the snapshot once done; null for empty
// data, and when the taker gave up: the library changed during each of
// kMaxRestarts walks, or, with stopAtDownload, a book is being downloaded
// (its state is not saved half-way). A library that keeps changing is
// saved later, never walked whole in one step.
class LibrarySnapshotTaker {
 public:
  explicit LibrarySnapshotTaker(const LibraryData& data, bool keepCovers = true,
                                bool stopAtDownload = false);
  bool Step(std::int64_t untilMonotonicUs);
  std::shared_ptr<LibrarySnapshot> Take() { return m_snapshot; }

  static constexpr int kMaxRestarts = 3;

 private:
  // A shelf being walked, and its copy in the snapshot (the walk goes
  // depth first: a copy stays where it is while its subtree is walked).
  struct Place {
    std::shared_ptr<InfoCategory> shelf;
    LibrarySnapshot::Shelf* copy = nullptr;
    std::size_t book = 0, child = 0;
  };
  void Restart();

  LibraryData m_data;
  bool m_keepCovers, m_stopAtDownload;
  std::vector<Place> m_walk;
  std::vector<LibrarySnapshot::Book> m_books;
  std::optional<LibrarySnapshot::Shelf> m_root;
  bool m_downloading = false;
  std::uint64_t m_revision = 0;
  int m_restarts = 0;
  std::shared_ptr<LibrarySnapshot> m_snapshot;
  bool m_done = false;
};

// What a load found that the program must tell the user.
struct LibraryLoadReport {
  // No data folder: show kNoApplicationSupport (title "Alert", button "Quit") and quit.
  bool noApplicationSupport = false;
  // The file could not be loaded and was renamed to this path ("" when not).
  std::string movedAside;
  // The file was missing or empty although a backup was there.
  bool fileLost = false;
  // The library came from the backup of the previous save.
  bool fromBackup = false;
  // A backup was there but could not be loaded; moved to this path when it
  // could be ("" when not). Nothing loaded then, and saves keep the backup.
  bool backupUnreadable = false;
  std::string backupMovedAside;
};

class LTLibraryDataManager {
 public:
  using BookMap = std::map<std::int32_t, std::shared_ptr<InfoBook>>;

  static constexpr const char* kFolderName = "Mac LTLibrary";
  static constexpr const char* kFileName = "MacLTLib.plist";
  static constexpr const char* kAlertTitle = "Alert";
  static constexpr const char* kNoApplicationSupport = "Can't find application support folder";
  static constexpr const char* kQuitButton = "Quit";
  // Shelves deeper than this below the root are not loaded.
  static constexpr int kMaxShelfDepth = 64;
  // Larger files are not read (nor written); larger inline cover images of
  // older files are dropped.
  static constexpr std::size_t kMaxFileSize = std::size_t{512} << 20;
  static constexpr std::size_t kMaxThumbnailSize = std::size_t{16} << 20;
  // Element nesting accepted in the file: far more than the shelf depth
  // needs, and low enough that freeing the parsed tree cannot exhaust the stack.
  static constexpr int kMaxXmlDepth = 512;

  // The library file's full path, its folder made when missing; nothing when
  // the user's data folder does not exist and cannot be made.
  static std::optional<std::string> GetMacLTLibXMLPath();

  // Loads the library file. Nothing when there is no file (an empty one is
  // then made), the file is empty, or it cannot be loaded and no backup can;
  // report tells what the user must be shown.
  static std::optional<LibraryData> loadLibraryData(LibraryLoadReport* report = nullptr);
  // Writes the library; false (the old file untouched) when data is absent or
  // empty, or it cannot be serialised or written, when the file would be
  // larger or deeper than a load accepts, and when the library file is
  // read-only; why then gets the reason for the user.
  static bool saveLibraryData(const LibraryData* data, std::string* why = nullptr);

  // A save in two steps. TakeSnapshot, on the main thread: the library
  // taken for writing (null for absent or empty data); with keepCovers, a
  // thumbnail still held only in memory (one an older file held inline) is
  // first put into its file. WriteSnapshot, on any thread: writes it as
  // saveLibraryData does; one write at a time, and a snapshot older than
  // the last one written is dropped (true, nothing written).
  static std::shared_ptr<LibrarySnapshot> TakeSnapshot(const LibraryData& data,
                                                       bool keepCovers = true);
  static bool WriteSnapshot(const LibrarySnapshot& snapshot, std::string* why = nullptr);

  // Where the data folder cannot be locked, another library manager may
  // save the same file. Watched, a save first looks whether the file is
  // still the one this program last loaded or saved, and refuses (why then
  // says so) to replace one that another wrote since: that one's books
  // would be lost.
  static void WatchForOtherWriters(bool watch);
  static constexpr const char* kWrittenByOther =
      "Another Mac LTLibrary saved this library after this one read it, so saving here would "
      "lose the books it added. Quit this one and start it again to see them; the changes made "
      "here since it started are not kept";

  // Dictionaries of one object (a shelf's with its subtree); null for null.
  // The caller frees them with plist_free.
  static plist_t CreateDictionaryFromBook(const InfoBook* book);
  static plist_t CreateDictionaryFromCategory(const InfoCategory* category);
  static plist_t CreateDictionaryFromSubscription(const InfoSubscription* subscription);

  // One object rebuilt from its dictionary; null for a missing dictionary or
  // one without a usable "uuid", and for a shelf also without a book map.
  static std::shared_ptr<InfoBook> CreateBookFromDictionary(plist_t dict);
  static std::shared_ptr<InfoCategory> CreateCategoryFromDictionary(plist_t dict,
                                                                    const BookMap* books,
                                                                    InfoCategory* parent);
  static std::shared_ptr<InfoSubscription> CreateSubscriptionFromDictionary(plist_t dict);

  // The file's text for a library, nothing when it cannot be serialised.
  static std::optional<std::string> SerializeLibrary(const LibraryData& data);
  // A library from the file's bytes, setting the three id counters; nothing
  // when the bytes are not an XML property list holding a dictionary.
  static std::optional<LibraryData> ParseLibrary(std::string_view bytes);

  // Covers are kept in the folder "Covers" beside the library file, so that
  // clearing the temporary files, where packages give them up, loses none.
  // KeepCover copies the image at source as the cover of book id and
  // answers the copy's path (nothing when it cannot); ForgetCover removes a
  // kept cover (only a path inside that folder).
  static std::optional<std::string> KeepCover(std::int32_t bookId, const std::string& source);
  static bool IsKeptCover(const std::string& path);
  static void ForgetCover(const std::string& path);
  // Both kept covers of a book: its package's and its thumbnail's.
  static void ForgetCovers(const InfoBook& book);

  // A book's thumbnail lives in a file of that folder, named by the book's
  // id and the bytes: SetThumbnail takes the bytes when they are a cover
  // picture (lt::library::IsCoverPicture), keeps them in memory for the run
  // and in their file (inline in the library file when the file cannot be
  // written); false, the book unchanged, for anything else. ThumbnailOf
  // answers the bytes, from memory or the file.
  static bool SetThumbnail(InfoBook& book, const InfoBook::Bytes& bytes);
  static InfoBook::Bytes ThumbnailOf(const InfoBook& book);

  // The message telling the user what a load found: where an unreadable file
  // went and whether the library came from the backup, so that changes made
  // after it are missing; empty when there is nothing to tell.
  static std::string LoadMessage(const LibraryLoadReport& report);
};
