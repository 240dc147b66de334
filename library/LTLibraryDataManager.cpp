#include "library/LTLibraryDataManager.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <set>
#include <unordered_set>

#include "library/CoverPicture.h"
#include "library/PlistText.h"
#include "library/PlistTree.h"
#include "platform/AsciiCase.h"
#include "platform/Encoding.h"
#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/PlistNesting.h"
#include "platform/PlistNumbers.h"
#include "platform/threads/OffThread.h"

using lt::library::BoxedFlag;
using lt::library::LibDate;

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the epoch of property-list dates.
constexpr std::int64_t kPlistEpoch = 978307200;
constexpr int kMaxXmlDepth = LTLibraryDataManager::kMaxXmlDepth;

// ---- property-list values

using lt::library::PlistNode;
using Node = const PlistNode*;

Node Item(Node dict, const char* key) { return dict ? dict->Get(key) : nullptr; }

bool IsType(Node node, plist_type type) { return node && node->type == type; }

// A number of any kind as an integer; nothing for other kinds and values
// that are not finite.
std::optional<std::int64_t> Integer(Node node) {
  if (!node) return std::nullopt;
  switch (node->type) {
    case PLIST_UINT:
      return node->integer;
    case PLIST_REAL:
      if (!std::isfinite(node->real) || std::fabs(node->real) > 9e18) return std::nullopt;
      return static_cast<std::int64_t>(node->real);
    case PLIST_BOOLEAN:
      return node->boolean ? 1 : 0;
    default:
      return std::nullopt;
  }
}

std::optional<std::int32_t> Int32(Node node) {
  std::optional<std::int64_t> v = Integer(node);
  if (!v || *v < std::numeric_limits<std::int32_t>::min() ||
      *v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

// An object id: 0 up to (not including) the largest integer, so that the
// counter after it still fits.
std::optional<std::int32_t> Id(Node node) {
  std::optional<std::int32_t> v = Int32(node);
  if (!v || *v < 0 || *v == std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return v;
}

std::optional<double> Real(Node node) {
  if (IsType(node, PLIST_REAL)) {
    if (std::isfinite(node->real)) return node->real;
    return std::nullopt;
  }
  if (std::optional<std::int64_t> v = Integer(node)) return static_cast<double>(*v);
  return std::nullopt;
}

InfoBook::Flag Flag(Node node) {
  if (IsType(node, PLIST_BOOLEAN)) return BoxedFlag::Bool(node->boolean);
  if (std::optional<std::int32_t> v = Int32(node)) return BoxedFlag::Int(*v);
  return std::nullopt;
}

std::optional<std::string> Text(Node node) {
  if (!IsType(node, PLIST_STRING)) return std::nullopt;
  return node->text;
}

std::shared_ptr<std::string> Data(Node node, std::size_t limit) {
  if (!IsType(node, PLIST_DATA) || node->text.size() > limit) return nullptr;
  return std::make_shared<std::string>(node->text);
}

// Calls fn with each element of an array, in order; nothing for other nodes.
template <typename Fn>
void ForEach(Node array, Fn fn) {
  if (!IsType(array, PLIST_ARRAY)) return;
  for (const PlistNode& item : array->items) fn(&item);
}

// A text kept as a string or as data (the launch parameters, paths).
std::optional<std::string> TextOrData(Node node) {
  if (IsType(node, PLIST_DATA)) {
    std::shared_ptr<std::string> bytes = Data(node, std::size_t{1} << 20);
    if (bytes) return *bytes;
    return std::nullopt;
  }
  return Text(node);
}

std::optional<LibDate> Date(Node node) {
  if (!IsType(node, PLIST_DATE)) return std::nullopt;
  // Whole seconds in 32 bits from the file's epoch, as a save writes them: a
  // date beyond is held at the nearest end, well inside the clock's range.
  const std::int64_t seconds =
      std::clamp<std::int64_t>(node->integer, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max());
  const double micros = std::isfinite(node->real) ? std::clamp(node->real, 0.0, 999999.0) : 0.0;
  return LibDate(std::chrono::seconds(kPlistEpoch + seconds) +
                 std::chrono::microseconds(static_cast<std::int64_t>(micros)));
}

// Text as the file can hold it: ill-formed UTF-8 is mended, and the C0
// controls other than tab, line feed and carriage return and the
// non-characters U+FFFE and U+FFFF, which XML does not allow, are dropped.
std::string CleanText(std::string_view text) {
  std::string valid;
  if (!lt::text::IsValidUtf8(text)) {
    valid = lt::text::EncodeUtf8(lt::text::DecodeUtf8(text));
    text = valid;
  }
  auto bad = [&](std::size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20) return c != '\t' && c != '\n' && c != '\r' ? 1 : 0;
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
      return 3;
    return 0;
  };
  std::size_t i = 0;
  while (i < text.size() && !bad(i)) ++i;
  if (i == text.size()) return std::string(text);
  std::string out(text.substr(0, i));
  while (i < text.size()) {
    int skip = bad(i);
    if (skip) {
      i += static_cast<std::size_t>(skip);
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

// Writing, with the keys of one object in the file's order.

using lt::library::PlistText;

void TextItem(PlistText& w, const char* key, const std::optional<std::string>& text) {
  if (!text) return;
  w.Key(key);
  w.String(CleanText(*text));
}

// A file path or file name, kept byte for byte: as a string when XML text
// can hold it unchanged, otherwise as data (a name in another encoding, a
// control character), so that the file is found again after a restart.
void PathItem(PlistText& w, const char* key, const std::optional<std::string>& path) {
  if (!path) return;
  w.Key(key);
  if (path->find('\0') == std::string::npos && CleanText(*path) == *path)
    w.String(*path);
  else
    w.Data(*path);
}

void FlagItem(PlistText& w, const char* key, const InfoBook::Flag& flag) {
  if (!flag) return;
  w.Key(key);
  if (flag->boolean)
    w.Bool(flag->value != 0);
  else
    w.Integer(flag->value);
}

template <typename T>
void IntegerItem(PlistText& w, const char* key, const std::optional<T>& v) {
  if (!v) return;
  w.Key(key);
  w.Integer(static_cast<std::int64_t>(*v));
}

void RealItem(PlistText& w, const char* key, std::optional<double> v) {
  if (!v) return;
  w.Key(key);
  w.Real(std::isfinite(*v) ? *v : 0.0);
}

void DateItem(PlistText& w, const char* key, std::optional<LibDate> date) {
  if (!date) return;
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(date->time_since_epoch()).count();
  std::int64_t sec = us / 1000000 - kPlistEpoch;
  if (us % 1000000 < 0) --sec;
  sec = std::clamp<std::int64_t>(sec, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max());
  w.Key(key);
  w.Date(sec);
}

// Depth of a book's dictionary in the file: top dictionary, "Book" array.
constexpr int kBookDepth = 2;

void WriteBook(PlistText& w, const InfoBook& book) {
  w.BeginDict();
  IntegerItem(w, "uuid", book.uuid());
  PathItem(w, "bookID", book.bookID());
  PathItem(w, "coverPath", book.coverPath());
  PathItem(w, "fileName", book.fileName());
  TextItem(w, "infoURL", book.infoURL());
  // The launch parameters hold the byte 0x01, which XML text cannot.
  if (book.paramData()) {
    w.Key("paramData");
    w.Data(*book.paramData());
  }
  PathItem(w, "path", book.path());
  TextItem(w, "publisher", book.publisher());
  TextItem(w, "subscriptionID", book.subscriptionID());
  TextItem(w, "title", book.title());
  TextItem(w, "url", book.url());
  // The cover's bytes stand inline only while no file holds them (one that
  // could not be written); the size check of the save bounds them.
  if (book.thumbnailFile()) {
    PathItem(w, "thumbnailFile", book.thumbnailFile());
  } else if (book.thumbnail()) {
    w.Key("thumbnail");
    w.Data(*book.thumbnail());
  }
  DateItem(w, "addDate", book.addDate());
  IntegerItem(w, "size", book.size());
  RealItem(w, "xPosition", book.xPosition());
  RealItem(w, "yPosition", book.yPosition());
  FlagItem(w, "readStatus", book.readStatus());
  FlagItem(w, "willRead", book.willRead());
  FlagItem(w, "willResume", book.willResume());
  FlagItem(w, "downloadInProgress", book.downloadInProgress());
  FlagItem(w, "isFileFound", book.isFileFound());
  FlagItem(w, "isOnline", book.isOnline());
  FlagItem(w, "isSelected", book.isSelected());
  w.Key("categoryUUIDs");
  w.IntegerArray(book.categories());
  PathItem(w, "opfName", book.opfName());
  PathItem(w, "thumbnailURL", book.thumbnailURL());
  IntegerItem(w, "useThumb", book.useThumb());
  w.EndDict();
}

// The book's text at its depth in the file, made again only after it changed.
std::shared_ptr<const std::string> BookText(const InfoBook& book) {
  InfoBook::SavedText& saved = book.savedText();
  if (!saved.text || saved.revision != book.revision()) {
    PlistText w(kBookDepth);
    WriteBook(w, book);
    saved.text = std::make_shared<const std::string>(std::move(w.text()));
    saved.revision = book.revision();
  }
  return saved.text;
}

using SavedShelf = LibrarySnapshot::Shelf;
using SavedSubscription = LibrarySnapshot::Subscription;

// A shelf without its children.
SavedShelf CopyOneShelf(const InfoCategory& shelf) {
  SavedShelf out;
  out.uuid = shelf.uuid();
  out.parent = shelf.parent() ? shelf.parent()->uuid() : std::nullopt;
  out.state = shelf.state();
  out.name = shelf.name();
  out.date = shelf.date();
  out.bookUUIDs = shelf.bookUUIDs();
  out.children.reserve(shelf.children().size());
  return out;
}

SavedShelf CopyShelf(const InfoCategory& shelf) {
  SavedShelf out = CopyOneShelf(shelf);
  for (const auto& child : shelf.children()) out.children.push_back(CopyShelf(*child));
  return out;
}

SavedSubscription CopySubscription(const InfoSubscription& sub) {
  return {sub.uuid(), sub.publisherName(), sub.subscriptionID(), sub.subscriptionURL()};
}

// A shelf with its subtree; depth gets the deepest element nesting reached.
void WriteShelf(PlistText& w, const SavedShelf& shelf, int level, int& depth) {
  // plist, dict, the root shelf's dict (level 0), two more a level, then
  // an array and its integers.
  depth = std::max(depth, 5 + 2 * level);
  w.BeginDict();
  IntegerItem(w, "uuid", shelf.uuid);
  TextItem(w, "name", shelf.name);
  DateItem(w, "date", shelf.date);
  IntegerItem(w, "parent", shelf.parent);
  w.Key("bookUUIDs");
  w.IntegerArray(shelf.bookUUIDs);
  IntegerItem(w, "state", shelf.state);
  if (!shelf.children.empty()) {
    w.Key("children");
    w.BeginArray();
    for (const SavedShelf& child : shelf.children) WriteShelf(w, child, level + 1, depth);
    w.EndArray();
  }
  w.EndDict();
}

void WriteSubscription(PlistText& w, const SavedSubscription& sub) {
  w.BeginDict();
  IntegerItem(w, "uuid", sub.uuid);
  TextItem(w, "publisherName", sub.publisherName);
  TextItem(w, "subscriptionID", sub.subscriptionID);
  TextItem(w, "subscriptionURL", sub.subscriptionURL);
  w.EndDict();
}

// A whole property list around one object's text, parsed into a tree.
plist_t TreeOf(const std::string& text) {
  std::string xml(PlistText::kHead);
  xml += text;
  xml += PlistText::kTail;
  plist_t node = nullptr;
  lt::plist::PlainNumbers numbers;
  plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &node);
  return node;
}

// ---- loading helpers

struct LoadState {
  const LTLibraryDataManager::BookMap* books;
  std::set<std::int32_t> shelfIds;  // ids of the shelves built so far
  std::int32_t highestShelf = -1;
};

std::shared_ptr<InfoCategory> BuildCategory(Node dict, InfoCategory* parent, int depth,
                                            LoadState& state) {
  if (!IsType(dict, PLIST_DICT) || depth > LTLibraryDataManager::kMaxShelfDepth) return nullptr;
  std::optional<std::int32_t> id = Id(Item(dict, "uuid"));
  // A shelf whose id is taken (by an ancestor, a sibling or the root) would
  // make the tree ambiguous, or a cycle once shelves are looked up by id.
  if (!id || (depth > 0 && *id == 0) || !state.shelfIds.insert(*id).second) return nullptr;
  state.highestShelf = std::max(state.highestShelf, *id);

  std::shared_ptr<InfoCategory> shelf = InfoCategory::initWithUUID(*id);
  shelf->setName(Text(Item(dict, "name")));
  shelf->setDate(Date(Item(dict, "date")));
  shelf->setState(Int32(Item(dict, "state")));
  ForEach(Item(dict, "children"), [&](Node item) {
    // The child placed itself below this shelf; the ids are distinct, so
    // addSubCategory's search of the children is needed only when it did not.
    if (auto child = BuildCategory(item, shelf.get(), depth + 1, state))
      if (child->parent() != shelf.get()) shelf->addSubCategory(child);
  });
  shelf->setParent(parent);
  ForEach(Item(dict, "bookUUIDs"), [&](Node item) {
    if (std::optional<std::int32_t> bookId = Id(item)) {
      auto it = state.books->find(*bookId);
      if (it != state.books->end()) shelf->addBook(it->second);
    }
  });
  return shelf;
}

std::int32_t CounterAfterLoad(Node root, const char* key, std::int32_t highest) {
  std::int32_t stored = Int32(Item(root, key)).value_or(0);
  return std::max<std::int32_t>({stored, highest + 1, 0});
}

// ---- files

bool MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  struct stat st;
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i)
    if ((i == path.size() || path[i] == '/') && !MakeFolder(path.substr(0, i))) return false;
  return true;
}

std::string DataHome() {
  if (const char* env = std::getenv("XDG_DATA_HOME"); env && env[0] == '/') return env;
  const char* home = std::getenv("HOME");
  std::string base = home && home[0] == '/' ? home : g_get_home_dir();
  return base + "/.local/share";
}

// Renames a file that failed to load to "<path>.bad-<time>"; the new path,
// or "" when it could not be moved.
std::string MoveAside(const std::string& path) {
  std::string target = lt::io::MoveAside(path);
  if (target.empty())
    g_warning("cannot move the library file %s aside: %s", path.c_str(), std::strerror(errno));
  return target;
}

// The library file as last loaded or saved by this program, so that a save
// can tell whether another wrote it since. Saves replace the file by
// renaming a new one into place: each has a new inode.
struct FileSeen {
  std::string path;
  bool known = false, absent = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};

  static FileSeen Of(const std::string& path, const struct stat& st) {
    return {path, true, false, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  }
  static FileSeen At(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return Of(path, st);
    FileSeen none;
    none.path = path;
    none.known = errno == ENOENT;
    none.absent = true;
    return none;
  }
  // Whether the file at path is not the one seen (false when none was seen there).
  bool Replaced(const std::string& at) const { return known && at == path && !Same(At(at)); }
  bool Same(const FileSeen& o) const {
    if (absent || o.absent) return absent == o.absent;
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// Guards what follows, and lets one write run at a time. Never destroyed:
// a worker may still write while the program ends.
std::mutex& WriteLock() {
  static std::mutex& writing = *new std::mutex;
  return writing;
}
FileSeen g_fileSeen;
bool g_watchOthers = false;

void SeenNow(const FileSeen& seen) {
  std::lock_guard<std::mutex> lock(WriteLock());
  g_fileSeen = seen;
}

bool FileHasBytes(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Whether a load would read the file at all.
bool FileReadableSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 &&
         static_cast<std::uint64_t>(st.st_size) <= LTLibraryDataManager::kMaxFileSize;
}

}  // namespace

// ---------------------------------------------------------------------------

std::optional<std::string> LTLibraryDataManager::GetMacLTLibXMLPath() {
  std::string data = DataHome();
  if (!MakeFolders(data)) return std::nullopt;
  std::string folder = data + "/" + kFolderName;
  if (!MakeFolder(folder)) return std::nullopt;
  return folder + "/" + kFileName;
}

namespace {

std::optional<std::string> CoverFolder() {
  std::optional<std::string> file = LTLibraryDataManager::GetMacLTLibXMLPath();
  if (!file) return std::nullopt;
  return file->substr(0, file->rfind('/') + 1) + "Covers";
}

// Writes cover bytes to the file named by the book's id and a hash of the
// bytes, so that a new cover never overwrites the one an earlier save (the
// backup) names; the file's path, nothing when it cannot be written.
std::optional<std::string> KeepThumbnailBytes(std::int32_t bookId, const std::string& bytes) {
  std::optional<std::string> folder = CoverFolder();
  if (bytes.empty() || !folder || !MakeFolder(*folder)) return std::nullopt;
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ULL;
  char name[64];
  std::snprintf(name, sizeof name, "%d-%016llx.cover", static_cast<int>(bookId),
                static_cast<unsigned long long>(hash));
  const std::string target = *folder + "/" + name;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) == bytes.size())
    return target;
  const std::string temp = target + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  bool ok = lt::io::WriteAll(fd, bytes.data(), bytes.size());
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
    g_warning("cannot keep the cover %s: %s", target.c_str(), std::strerror(errno));
    ::unlink(temp.c_str());
    return std::nullopt;
  }
  return target;
}

}  // namespace

std::optional<std::string> LTLibraryDataManager::KeepCover(std::int32_t bookId,
                                                           const std::string& source) {
  std::shared_ptr<std::string> bytes =
      lt::io::ReadSmallFile(source, lt::library::kMaxCoverBytes + 1);
  std::optional<std::string> folder = CoverFolder();
  if (!bytes || !lt::library::IsCoverPicture(*bytes) || !folder || !MakeFolder(*folder))
    return std::nullopt;
  // The book's id names the copy; the image's own extension, when it is a
  // plain one, tells its kind to whoever looks.
  std::string name = std::to_string(bookId);
  const std::size_t slash = source.rfind('/');
  const std::size_t dot = source.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
      source.size() - dot <= 6 &&
      std::all_of(source.begin() + static_cast<std::ptrdiff_t>(dot) + 1, source.end(),
                  lt::ascii::IsAlnum))
    name += source.substr(dot);
  const std::string target = *folder + "/" + name;
  if (target == source) return target;
  const std::string temp = target + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  bool ok = lt::io::WriteAll(fd, bytes->data(), bytes->size());
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
    g_warning("cannot keep the cover %s: %s", target.c_str(), std::strerror(errno));
    ::unlink(temp.c_str());
    return std::nullopt;
  }
  return target;
}

bool LTLibraryDataManager::IsKeptCover(const std::string& path) {
  std::optional<std::string> folder = CoverFolder();
  return folder && path.size() > folder->size() + 1 && path.starts_with(*folder + "/") &&
         path.find('/', folder->size() + 1) == std::string::npos;
}

void LTLibraryDataManager::ForgetCover(const std::string& path) {
  if (IsKeptCover(path)) ::unlink(path.c_str());
}

void LTLibraryDataManager::ForgetCovers(const InfoBook& book) {
  ForgetCover(book.coverPath().value_or(""));
  ForgetCover(book.thumbnailFile().value_or(""));
}

bool LTLibraryDataManager::SetThumbnail(InfoBook& book, const InfoBook::Bytes& bytes) {
  if (!bytes || !lt::library::IsCoverPicture(*bytes)) return false;
  const std::optional<std::string> old = book.thumbnailFile();
  book.setThumbnail(bytes);
  if (book.uuid())
    if (auto file = KeepThumbnailBytes(*book.uuid(), *bytes)) book.setThumbnailFile(*file);
  if (old && old != book.thumbnailFile()) ForgetCover(*old);
  return true;
}

InfoBook::Bytes LTLibraryDataManager::ThumbnailOf(const InfoBook& book) {
  if (book.thumbnail()) return book.thumbnail();
  if (!book.thumbnailFile()) return nullptr;
  return lt::io::ReadSmallFile(*book.thumbnailFile(), lt::library::kMaxCoverBytes);
}

std::string LTLibraryDataManager::LoadMessage(const LibraryLoadReport& report) {
  auto name = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
  std::string message;
  if (!report.movedAside.empty())
    message =
        "The library file could not be read. It was kept as \"" + name(report.movedAside) + "\".";
  else if (report.fileLost)
    message = "The library file was empty or missing.";
  else if (report.fromBackup || report.backupUnreadable)
    message = "The library file could not be read.";
  if (report.fromBackup)
    return message +
           " The library was restored from the last backup, so changes made after that backup are "
           "missing.";
  if (report.backupUnreadable) {
    message += " The backup of the library could not be read either";
    message += report.backupMovedAside.empty()
                   ? "; it is left as it is."
                   : ". It was kept as \"" + name(report.backupMovedAside) + "\".";
    message += " The library starts empty.";
  }
  return message;
}

// ---- dictionaries

plist_t LTLibraryDataManager::CreateDictionaryFromBook(const InfoBook* book) {
  if (!book) return nullptr;
  PlistText w;
  WriteBook(w, *book);
  return TreeOf(w.text());
}

plist_t LTLibraryDataManager::CreateDictionaryFromCategory(const InfoCategory* category) {
  if (!category) return nullptr;
  PlistText w;
  int depth = 0;
  WriteShelf(w, CopyShelf(*category), 0, depth);
  return TreeOf(w.text());
}

plist_t LTLibraryDataManager::CreateDictionaryFromSubscription(const InfoSubscription* sub) {
  if (!sub) return nullptr;
  PlistText w;
  WriteSubscription(w, CopySubscription(*sub));
  return TreeOf(w.text());
}

namespace {

std::shared_ptr<InfoBook> BookFrom(Node dict) {
  constexpr std::size_t kMaxThumbnailSize = LTLibraryDataManager::kMaxThumbnailSize;
  if (!IsType(dict, PLIST_DICT)) return nullptr;
  std::optional<std::int32_t> id = Id(Item(dict, "uuid"));
  if (!id) return nullptr;  // a book is found by its id; one without cannot be placed
  std::shared_ptr<InfoBook> book = InfoBook::initWithUUID(*id);
  book->setBookID(TextOrData(Item(dict, "bookID")));
  book->setCoverPath(TextOrData(Item(dict, "coverPath")));
  book->setFileName(TextOrData(Item(dict, "fileName")));
  book->setInfoURL(Text(Item(dict, "infoURL")));
  book->setParamData(TextOrData(Item(dict, "paramData")));
  book->setPath(TextOrData(Item(dict, "path")));
  book->setPublisher(Text(Item(dict, "publisher")));
  book->setSubscriptionID(Text(Item(dict, "subscriptionID")));
  book->setTitle(Text(Item(dict, "title")));
  book->setUrl(Text(Item(dict, "url")));
  book->setThumbnail(Data(Item(dict, "thumbnail"), kMaxThumbnailSize));
  book->setThumbnailFile(TextOrData(Item(dict, "thumbnailFile")));
  book->setAddDate(Date(Item(dict, "addDate")));
  book->setSize(Integer(Item(dict, "size")));
  book->setXPosition(Real(Item(dict, "xPosition")));
  book->setYPosition(Real(Item(dict, "yPosition")));
  book->setReadStatus(Flag(Item(dict, "readStatus")));
  book->setWillRead(Flag(Item(dict, "willRead")));
  book->setWillResume(Flag(Item(dict, "willResume")));
  book->setDownloadInProgress(Flag(Item(dict, "downloadInProgress")));
  book->setIsFileFound(Flag(Item(dict, "isFileFound")));
  book->setIsOnline(Flag(Item(dict, "isOnline")));
  book->setIsSelected(Flag(Item(dict, "isSelected")));
  std::set<std::int32_t> shelves;  // each shelf once, checked in log time
  ForEach(Item(dict, "categoryUUIDs"), [&](Node item) {
    std::optional<std::int32_t> shelf = Id(item);
    if (shelf && shelves.insert(*shelf).second) book->setOneCategory(*shelf);
  });
  book->setOpfName(TextOrData(Item(dict, "opfName")));
  book->setThumbnailURL(TextOrData(Item(dict, "thumbnailURL")));
  book->setUseThumb(Int32(Item(dict, "useThumb")));
  return book;
}

std::shared_ptr<InfoSubscription> SubscriptionFrom(Node dict) {
  if (!IsType(dict, PLIST_DICT)) return nullptr;
  std::optional<std::int32_t> id = Id(Item(dict, "uuid"));
  if (!id) return nullptr;
  std::shared_ptr<InfoSubscription> sub = InfoSubscription::initWithUUID(id);
  sub->setPublisherName(Text(Item(dict, "publisherName")));
  sub->setSubscriptionID(Text(Item(dict, "subscriptionID")));
  sub->setSubscriptionURL(Text(Item(dict, "subscriptionURL")));
  return sub;
}

}  // namespace

std::shared_ptr<InfoBook> LTLibraryDataManager::CreateBookFromDictionary(plist_t dict) {
  const PlistNode node = lt::library::PlistNodeFrom(dict);
  return BookFrom(&node);
}

std::shared_ptr<InfoCategory> LTLibraryDataManager::CreateCategoryFromDictionary(
    plist_t dict, const BookMap* books, InfoCategory* parent) {
  if (!books) return nullptr;
  const PlistNode node = lt::library::PlistNodeFrom(dict);
  LoadState state{books, {}, -1};
  return BuildCategory(&node, parent, 0, state);
}

std::shared_ptr<InfoSubscription> LTLibraryDataManager::CreateSubscriptionFromDictionary(
    plist_t dict) {
  const PlistNode node = lt::library::PlistNodeFrom(dict);
  return SubscriptionFrom(&node);
}

// ---- the whole library

LibrarySnapshot::Text LibrarySnapshot::MakeText() const {
  Text out;
  auto add = [&](std::shared_ptr<const std::string> text) {
    out.size += text->size();
    out.pieces.push_back(std::move(text));
  };
  PlistText head(1);
  head.text() = PlistText::kHead;
  head.text() += "<dict>\n";
  if (!books.empty()) {
    head.Key("Book");
    head.BeginArray();
    add(std::make_shared<const std::string>(std::move(head.text())));
    // Each book once, where it is first met.
    std::unordered_set<const InfoBook*> written;
    written.reserve(books.size());
    out.pieces.reserve(books.size() + 2);
    for (const Book& book : books)
      if (written.insert(book.book).second) add(book.text);
    // Back in the array, to close it.
    head = PlistText(kBookDepth);
    head.EndArray();
  }
  PlistText& w = head;
  w.Key("Book_UUID_Count");
  w.Integer(bookCount);
  out.nesting = 5;  // plist, dict, a book's dict, its categoryUUIDs array, an integer
  if (root) {
    w.Key("Category");
    WriteShelf(w, *root, 0, out.nesting);
  }
  w.Key("Category_UUID_Count");
  w.Integer(shelfCount);
  if (!subscriptions.empty()) {
    w.Key("Subscription");
    w.BeginArray();
    for (const Subscription& sub : subscriptions) WriteSubscription(w, sub);
    w.EndArray();
  }
  w.Key("Subscription_UUID_Count");
  w.Integer(subscriptionCount);
  w.text() += "</dict>\n";
  w.text() += PlistText::kTail;
  add(std::make_shared<const std::string>(std::move(w.text())));
  return out;
}

LibrarySnapshotTaker::LibrarySnapshotTaker(const LibraryData& data, bool keepCovers,
                                           bool stopAtDownload)
    : m_data(data), m_keepCovers(keepCovers), m_stopAtDownload(stopAtDownload) {
  Restart();
}

namespace {
// The books of the last snapshot taken: the next reserves as many at once
// rather than growing its list a step at a time.
std::atomic<std::size_t> g_lastSnapshotBooks{0};
}  // namespace

namespace {
// The books of a walk dropped (started again, or given up): a large list
// is let go of on a worker, as releasing its texts one by one would hold
// the main thread for as long as a whole slice.
void Discard(std::vector<LibrarySnapshot::Book>& books) {
  if (books.size() < 4096) {
    books.clear();
    return;
  }
  auto doomed = std::make_shared<std::vector<LibrarySnapshot::Book>>(std::move(books));
  books = {};
  lt::threads::StartOffMainThread([doomed] { doomed->clear(); }, nullptr);
}
}  // namespace

void LibrarySnapshotTaker::Restart() {
  m_walk.clear();
  m_root.reset();
  Discard(m_books);
  if (m_data.category) {
    m_root = CopyOneShelf(*m_data.category);
    m_walk.push_back({m_data.category, &*m_root});
  }
  m_books.clear();
  m_books.reserve(g_lastSnapshotBooks.load(std::memory_order_relaxed));
  m_downloading = false;
  m_revision = lt::library::CurrentRevision();
}

bool LibrarySnapshotTaker::Step(std::int64_t untilMonotonicUs) {
  if (m_done) return true;
  if (m_data.empty()) {
    m_done = true;
    return true;
  }
  auto giveUp = [this] {
    m_walk.clear();
    Discard(m_books);
    m_root.reset();
    m_done = true;
    return true;
  };
  std::size_t visited = 0;
  while (!m_walk.empty()) {
    if ((++visited & 63) == 0 && g_get_monotonic_time() >= untilMonotonicUs) return false;
    Place& at = m_walk.back();
    if (at.book < at.shelf->books().size()) {
      const std::shared_ptr<InfoBook>& book = at.shelf->books()[at.book++];
      if (const InfoBook::Flag& flag = book->downloadInProgress(); flag && flag->value == 1) {
        if (m_stopAtDownload) return giveUp();
        m_downloading = true;
      }
      // A thumbnail an older file held inline moves to its own file.
      if (m_keepCovers && book->thumbnail() && !book->thumbnailFile() && book->uuid())
        if (auto file = KeepThumbnailBytes(*book->uuid(), *book->thumbnail()))
          book->setThumbnailFile(*file);
      // No look-ups: the writer drops the repeats of a book on several shelves.
      m_books.push_back({book.get(), BookText(*book)});
    } else if (at.child < at.shelf->children().size()) {
      std::shared_ptr<InfoCategory> child = at.shelf->children()[at.child++];
      LibrarySnapshot::Shelf* copy = &at.copy->children.emplace_back(CopyOneShelf(*child));
      m_walk.push_back({std::move(child), copy});
    } else {
      m_walk.pop_back();
    }
  }
  // What was walked is the library as it is only when nothing changed since
  // the walk began.
  if (lt::library::CurrentRevision() != m_revision) {
    if (++m_restarts >= kMaxRestarts) return giveUp();
    Restart();
    return false;
  }
  static std::uint64_t sequence = 0;
  auto snap = std::make_shared<LibrarySnapshot>();
  snap->keepBackup = m_data.keepBackup;
  snap->sequence = ++sequence;
  g_lastSnapshotBooks.store(m_books.size(), std::memory_order_relaxed);
  snap->books = std::move(m_books);
  snap->downloading = m_downloading;
  snap->root = std::move(m_root);
  if (m_data.subscriptions)
    for (const auto& sub : *m_data.subscriptions)
      if (sub) snap->subscriptions.push_back(CopySubscription(*sub));
  snap->bookCount = InfoBook::bookUUIDCount();
  snap->shelfCount = InfoCategory::categoryUUIDCount();
  snap->subscriptionCount = InfoSubscription::subscriptionUUIDCount();
  m_snapshot = std::move(snap);
  m_done = true;
  return true;
}

std::shared_ptr<LibrarySnapshot> LTLibraryDataManager::TakeSnapshot(const LibraryData& data,
                                                                    bool keepCovers) {
  LibrarySnapshotTaker taker(data, keepCovers);
  while (!taker.Step(std::numeric_limits<std::int64_t>::max())) {
  }
  return taker.Take();
}

std::optional<std::string> LTLibraryDataManager::SerializeLibrary(const LibraryData& data) {
  std::shared_ptr<LibrarySnapshot> snap = TakeSnapshot(data, false);
  if (!snap) return std::nullopt;
  const LibrarySnapshot::Text text = snap->MakeText();
  std::string out;
  out.reserve(text.size);
  for (const auto& piece : text.pieces) out += *piece;
  return out;
}

namespace {

// The books of a library file, built as the reader meets them: their trees
// are never all held.
struct BookCollector {
  LTLibraryDataManager::BookMap books;
  std::int32_t highest = -1;

  void Add(const PlistNode& item) {
    if (std::shared_ptr<InfoBook> book = BookFrom(&item)) {
      highest = std::max(highest, *book->uuid());
      books.emplace(*book->uuid(), std::move(book));  // the first of equal ids stays
    }
  }
  void Clear() {
    books.clear();
    highest = -1;
  }
};

// The library from the file's tree and the books read from it (also those
// the tree still holds); sets the three id counters.
std::optional<LibraryData> LibraryFromTree(const PlistNode& tree, BookCollector& collected) {
  if (!IsType(&tree, PLIST_DICT)) return std::nullopt;
  Node root = &tree;
  ForEach(Item(root, "Book"), [&](Node item) { collected.Add(*item); });
  InfoBook::setBookUUIDCount(CounterAfterLoad(root, "Book_UUID_Count", collected.highest));

  LibraryData data;
  LoadState state{&collected.books, {}, -1};
  data.category = BuildCategory(Item(root, "Category"), nullptr, 0, state);
  InfoCategory::setCategoryUUIDCount(
      CounterAfterLoad(root, "Category_UUID_Count", state.highestShelf));

  std::int32_t highestSub = -1;
  Node subArray = Item(root, "Subscription");
  if (IsType(subArray, PLIST_ARRAY) && !subArray->items.empty()) {
    data.subscriptions.emplace();
    ForEach(subArray, [&](Node item) {
      if (auto sub = SubscriptionFrom(item)) {
        highestSub = std::max(highestSub, *sub->uuid());
        data.subscriptions->push_back(std::move(sub));
      }
    });
  }
  InfoSubscription::setSubscriptionUUIDCount(
      CounterAfterLoad(root, "Subscription_UUID_Count", highestSub));
  return data;
}

}  // namespace

std::optional<LibraryData> LTLibraryDataManager::ParseLibrary(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kMaxFileSize ||
      plist_is_binary(bytes.data(), static_cast<std::uint32_t>(bytes.size())) ||
      !lt::plist::NestingWithin(bytes, kMaxXmlDepth))
    return std::nullopt;
  BookCollector collected;
  PlistNode tree;
  if (!lt::library::ReadPlistXml(bytes, tree, "Book",
                                 [&](const PlistNode& item) { collected.Add(item); })) {
    // Not XML as the reader takes it (a control character in a string, as
    // older files hold in the launch parameters, a name in another
    // encoding): the property-list library's own, slower, reader decides.
    collected.Clear();
    plist_t parsed = nullptr;
    {
      lt::plist::PlainNumbers numbers;
      plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed);
    }
    if (!parsed) return std::nullopt;
    tree = lt::library::PlistNodeFrom(parsed);
    plist_free(parsed);
  }
  return LibraryFromTree(tree, collected);
}

namespace {

// The library file, read a block at a time into the reader, so that a large
// library is never held whole in memory besides its books. Reads are
// bounded: a file cut short by another program while it is read gives
// fewer bytes, never a fault.
class LibraryFile {
 public:
  LibraryFile() = default;
  LibraryFile(const LibraryFile&) = delete;
  LibraryFile& operator=(const LibraryFile&) = delete;
  ~LibraryFile() {
    if (m_fd >= 0) ::close(m_fd);
  }

  // False when the file cannot be read, is no regular file or is too large;
  // missing tells whether it does not exist.
  bool Open(const std::string& path, bool* missing) {
    m_fd = lt::io::OpenRegularFile(path);
    if (missing) *missing = m_fd < 0 && errno == ENOENT;
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 ||
        static_cast<std::uint64_t>(st.st_size) > LTLibraryDataManager::kMaxFileSize)
      return false;
    m_empty = st.st_size == 0;
    return true;
  }
  bool Empty() const { return m_empty; }
  FileSeen Seen(const std::string& path) const {
    struct stat st;
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 ? FileSeen::Of(path, st) : FileSeen{};
  }

  // The library the file holds; nothing when it holds none.
  std::optional<LibraryData> Load() {
    BookCollector collected;
    PlistNode tree;
    bool read = false;
    {
      // The reader stops at the same depth as the nesting check of a
      // whole file, which counts <plist> too.
      lt::library::PlistXmlReader reader(
          tree, "Book", [&](const PlistNode& item) { collected.Add(item); }, kMaxXmlDepth - 1);
      std::string block(kBlock, '\0');
      std::size_t total = 0;
      for (;;) {
        const ssize_t n = ::pread(m_fd, block.data(), block.size(), static_cast<off_t>(total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          read = n == 0 && total > 0 && reader.End();
          break;
        }
        total += static_cast<std::size_t>(n);
        if (total > LTLibraryDataManager::kMaxFileSize ||
            !reader.Feed(std::string_view(block.data(), static_cast<std::size_t>(n))))
          break;
      }
    }
    if (read) return LibraryFromTree(tree, collected);
    // Not read as a property list this way: the whole file goes through
    // the checks and readers of ParseLibrary, which decide.
    collected.Clear();
    tree = PlistNode{};
    std::string bytes;
    if (!ReadWhole(bytes)) return std::nullopt;
    return LTLibraryDataManager::ParseLibrary(bytes);
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  bool ReadWhole(std::string& bytes) {
    std::string block(kBlock, '\0');
    for (;;) {
      const ssize_t n = ::pread(m_fd, block.data(), block.size(), static_cast<off_t>(bytes.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      bytes.append(block.data(), static_cast<std::size_t>(n));
      if (bytes.size() > LTLibraryDataManager::kMaxFileSize) return false;
    }
  }

  int m_fd = -1;
  bool m_empty = false;
};

}  // namespace

std::optional<LibraryData> LTLibraryDataManager::loadLibraryData(LibraryLoadReport* report) {
  LibraryLoadReport own;
  if (!report) report = &own;
  *report = LibraryLoadReport{};
  std::optional<std::string> path = GetMacLTLibXMLPath();
  if (!path) {
    report->noApplicationSupport = true;
    return std::nullopt;
  }
  const std::string backupPath = *path + ".bak";
  const bool backupThere = FileHasBytes(backupPath);

  bool missing = false;
  LibraryFile file;
  bool readable = file.Open(*path, &missing);
  // What was read is the file as this program saw it: a later save looks
  // whether another replaced it since. Taken from the open file, which is
  // what was read even should another replace it meanwhile.
  struct Seeing {
    const std::string& path;
    const LibraryFile& file;
    bool read = false;
    ~Seeing() { SeenNow(read ? file.Seen(path) : FileSeen::At(path)); }
  } seeing{*path, file};
  if (missing && !backupThere) {
    // The first start: an empty file, filled by the first save.
    int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  // Made empty by an earlier start that had nothing to save.
  if (readable && file.Empty() && !backupThere) return std::nullopt;

  if (readable && !file.Empty())
    if (std::optional<LibraryData> data = file.Load()) {
      seeing.read = true;
      return data;
    }

  if (missing || (readable && file.Empty())) {
    // Lost (emptied by a full disk, removed by hand) while the previous save
    // is still there: that save is the library.
    g_warning("the library file %s is %s; trying its backup", path->c_str(),
              missing ? "missing" : "empty");
    report->fileLost = true;
  } else {
    // Keep the unreadable file for the user, out of the way of the next save.
    g_warning("the library file %s cannot be loaded", path->c_str());
    report->movedAside = MoveAside(*path);
  }
  LibraryFile backup;
  if (backup.Open(backupPath, nullptr)) {
    if (std::optional<LibraryData> data = backup.Load()) {
      report->fromBackup = true;
      return data;
    }
  }
  if (backupThere) {
    // Nothing loads: the backup is kept aside too, as saves never replace it.
    g_warning("the library backup %s cannot be loaded", backupPath.c_str());
    report->backupUnreadable = true;
    report->backupMovedAside = MoveAside(backupPath);
  }
  return std::nullopt;
}

bool LTLibraryDataManager::saveLibraryData(const LibraryData* data, std::string* why) {
  if (why) why->clear();
  if (!data || data->empty()) return false;
  std::shared_ptr<LibrarySnapshot> snap = TakeSnapshot(*data);
  if (!snap) {
    if (why) *why = "The library could not be put into the file's form.";
    return false;
  }
  return WriteSnapshot(*snap, why);
}

bool LTLibraryDataManager::WriteSnapshot(const LibrarySnapshot& snapshot, std::string* why) {
  std::string own;
  if (!why) why = &own;
  why->clear();
  // One write at a time; a later snapshot written already stays.
  static std::uint64_t lastWritten = 0;
  std::lock_guard<std::mutex> lock(WriteLock());
  if (snapshot.sequence != 0 && snapshot.sequence < lastWritten) return true;
  const LibrarySnapshot::Text text = snapshot.MakeText();
  // A file the next start would refuse is never written: it would become
  // the backup at the save after, and both would be lost.
  if (text.size > kMaxFileSize) {
    g_warning("the library would take %zu bytes, more than the %zu a load accepts", text.size,
              kMaxFileSize);
    *why = "The library would take " + std::to_string((text.size + (1 << 20) - 1) >> 20) +
           " MB, more than the " + std::to_string(kMaxFileSize >> 20) +
           " MB that the library file may hold";
    return false;
  }
  if (text.nesting > kMaxXmlDepth) {
    *why = "The shelves are nested too deeply for the library file";
    return false;
  }
  std::optional<std::string> path = GetMacLTLibXMLPath();
  if (!path) {
    *why = "The folder of the library file cannot be made.";
    return false;
  }
  auto failed = [&](const std::string& what, int error) {
    g_warning("%s %s: %s", what.c_str(), path->c_str(), std::strerror(error));
    *why = std::strerror(error);
    return false;
  };
  // A library file made read-only is left as it is, as the user asked, even
  // where the rename would be allowed (by the folder's rights, or as root).
  struct stat st;
  if (::stat(path->c_str(), &st) == 0 &&
      (::access(path->c_str(), W_OK) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)) {
    failed("cannot replace the read-only file", EACCES);
    *why = "The library file is read-only.";
    return false;
  }

  if (g_watchOthers && g_fileSeen.Replaced(*path)) {
    g_warning("the library file %s was replaced by another program since it was read; not saved",
              path->c_str());
    *why = kWrittenByOther;
    return false;
  }

  // A name of this process's own: another manager saving the same library
  // at the same moment (where the folder cannot be locked) writes another.
  const std::string temp = *path + ".tmp" + (g_watchOthers ? std::to_string(::getpid()) : "");
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return failed("cannot write a new", errno);
  int error = 0;
  // The pieces go out in blocks: one write each would be a system call a book.
  std::string block;
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  block.reserve(kBlock);
  for (std::size_t i = 0; i <= text.pieces.size() && !error; ++i) {
    const bool last = i == text.pieces.size();
    if (!last) block += *text.pieces[i];
    if ((last || block.size() >= kBlock) && !block.empty()) {
      if (!lt::io::WriteAll(fd, block.data(), block.size())) error = errno;
      block.clear();
    }
  }
  if (!error && ::fsync(fd) != 0) error = errno;
  struct stat written;
  if (!error && ::fstat(fd, &written) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (error) {
    ::unlink(temp.c_str());
    return failed("cannot write a new", error);
  }
  // The previous save becomes the backup (an empty placeholder never does,
  // nor one larger than a load accepts, nor does a library started from
  // nothing replace a backup there).
  const std::string backup = *path + ".bak";
  if (FileHasBytes(*path) && FileReadableSize(*path) &&
      !(snapshot.keepBackup && FileHasBytes(backup))) {
    ::unlink(backup.c_str());
    if (::link(path->c_str(), backup.c_str()) != 0)
      g_warning("cannot keep %s: %s", backup.c_str(), std::strerror(errno));
  }
  if (::rename(temp.c_str(), path->c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
    return failed("cannot replace", error);
  }
  lastWritten = std::max(lastWritten, snapshot.sequence);
  g_fileSeen = FileSeen::Of(*path, written);
  return true;
}

void LTLibraryDataManager::WatchForOtherWriters(bool watch) {
  std::lock_guard<std::mutex> lock(WriteLock());
  g_watchOthers = watch;
}
