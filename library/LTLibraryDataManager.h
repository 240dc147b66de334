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
  // Larger files are not read; larger cover images are dropped.
  static constexpr std::size_t kMaxFileSize = std::size_t{512} << 20;
  static constexpr std::size_t kMaxThumbnailSize = std::size_t{16} << 20;

  // The library file's full path, its folder made when missing; nothing when
  // the user's data folder does not exist and cannot be made.
  static std::optional<std::string> GetMacLTLibXMLPath();

  // Loads the library file. Nothing when there is no file (an empty one is
  // then made), the file is empty, or it cannot be loaded and no backup can;
  // report tells what the user must be shown.
  static std::optional<LibraryData> loadLibraryData(LibraryLoadReport* report = nullptr);
  // Writes the library; false (the old file untouched) when data is absent or
  // empty, or it cannot be serialised or written, and when the library file
  // is read-only; why then gets the reason for the user.
  static bool saveLibraryData(const LibraryData* data, std::string* why = nullptr);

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

  // The message telling the user what a load found: where an unreadable file
  // went and whether the library came from the backup, so that changes made
  // after it are missing; empty when there is nothing to tell.
  static std::string LoadMessage(const LibraryLoadReport& report);
};
