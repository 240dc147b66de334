#include "library/LTLibraryDataManager.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <set>

#include "platform/Encoding.h"
#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/PlistNesting.h"

using lt::library::BoxedFlag;
using lt::library::LibDate;

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the epoch of property-list dates.
constexpr std::int64_t kPlistEpoch = 978307200;
// Element nesting accepted in the file: far more than the shelf depth needs,
// and low enough that freeing the parsed tree cannot exhaust the stack.
constexpr int kMaxXmlDepth = 512;

// ---- property-list values

struct PlistHolder {
  plist_t node = nullptr;
  ~PlistHolder() {
    if (node) plist_free(node);
  }
};

plist_t Item(plist_t dict, const char* key) {
  return dict ? plist_dict_get_item(dict, key) : nullptr;
}

bool IsType(plist_t node, plist_type type) { return node && plist_get_node_type(node) == type; }

// A number of any kind as an integer; nothing for other kinds and values
// that are not finite.
std::optional<std::int64_t> Integer(plist_t node) {
  if (!node) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_UINT: {
      std::uint64_t v = 0;
      plist_get_uint_val(node, &v);
      return static_cast<std::int64_t>(v);
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      if (!std::isfinite(d) || std::fabs(d) > 9e18) return std::nullopt;
      return static_cast<std::int64_t>(d);
    }
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return b ? 1 : 0;
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::int32_t> Int32(plist_t node) {
  std::optional<std::int64_t> v = Integer(node);
  if (!v || *v < std::numeric_limits<std::int32_t>::min() ||
      *v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

// An object id: 0 up to (not including) the largest integer, so that the
// counter after it still fits.
std::optional<std::int32_t> Id(plist_t node) {
  std::optional<std::int32_t> v = Int32(node);
  if (!v || *v < 0 || *v == std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return v;
}

std::optional<double> Real(plist_t node) {
  if (IsType(node, PLIST_REAL)) {
    double d = 0;
    plist_get_real_val(node, &d);
    if (std::isfinite(d)) return d;
    return std::nullopt;
  }
  if (std::optional<std::int64_t> v = Integer(node)) return static_cast<double>(*v);
  return std::nullopt;
}

InfoBook::Flag Flag(plist_t node) {
  if (IsType(node, PLIST_BOOLEAN)) {
    std::uint8_t b = 0;
    plist_get_bool_val(node, &b);
    return BoxedFlag::Bool(b != 0);
  }
  if (std::optional<std::int32_t> v = Int32(node)) return BoxedFlag::Int(*v);
  return std::nullopt;
}

std::optional<std::string> Text(plist_t node) {
  if (!IsType(node, PLIST_STRING)) return std::nullopt;
  std::uint64_t length = 0;
  const char* s = plist_get_string_ptr(node, &length);
  if (!s) return std::nullopt;
  return std::string(s, length);
}

std::shared_ptr<std::string> Data(plist_t node, std::size_t limit) {
  if (!IsType(node, PLIST_DATA)) return nullptr;
  std::uint64_t length = 0;
  const char* bytes = plist_get_data_ptr(node, &length);
  if (length > limit) return nullptr;
  return std::make_shared<std::string>(bytes ? bytes : "", bytes ? length : 0);
}

// Calls fn with each element of an array, in order; nothing for other nodes.
template <typename Fn>
void ForEach(plist_t array, Fn fn) {
  if (!IsType(array, PLIST_ARRAY)) return;
  plist_array_iter it = nullptr;
  plist_array_new_iter(array, &it);
  for (;;) {
    plist_t item = nullptr;
    plist_array_next_item(array, it, &item);
    if (!item) break;
    fn(item);
  }
  std::free(it);
}

// A text kept as a string or as data (the launch parameters, paths).
std::optional<std::string> TextOrData(plist_t node) {
  if (IsType(node, PLIST_DATA)) {
    std::shared_ptr<std::string> bytes = Data(node, std::size_t{1} << 20);
    if (bytes) return *bytes;
    return std::nullopt;
  }
  return Text(node);
}

std::optional<LibDate> Date(plist_t node) {
  if (!IsType(node, PLIST_DATE)) return std::nullopt;
  std::int32_t sec = 0, usec = 0;
  plist_get_date_val(node, &sec, &usec);
  return LibDate(std::chrono::seconds(kPlistEpoch + sec) + std::chrono::microseconds(usec));
}

// Writing.

plist_t NewInteger(std::int64_t v) { return plist_new_uint(static_cast<std::uint64_t>(v)); }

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

void PutText(plist_t dict, const char* key, const std::optional<std::string>& text) {
  if (text) plist_dict_set_item(dict, key, plist_new_string(CleanText(*text).c_str()));
}

void PutData(plist_t dict, const char* key, const std::string& bytes) {
  plist_dict_set_item(dict, key, plist_new_data(bytes.data(), bytes.size()));
}

// A file path or file name, kept byte for byte: as a string when XML text
// can hold it unchanged, otherwise as data (a name in another encoding, a
// control character), so that the file is found again after a restart.
void PutPath(plist_t dict, const char* key, const std::optional<std::string>& path) {
  if (!path) return;
  if (path->find('\0') == std::string::npos && CleanText(*path) == *path)
    plist_dict_set_item(dict, key, plist_new_string(path->c_str()));
  else
    PutData(dict, key, *path);
}

void PutFlag(plist_t dict, const char* key, const InfoBook::Flag& flag) {
  if (!flag) return;
  plist_dict_set_item(dict, key,
                      flag->boolean ? plist_new_bool(flag->value != 0) : NewInteger(flag->value));
}

void PutReal(plist_t dict, const char* key, std::optional<double> v) {
  if (v) plist_dict_set_item(dict, key, plist_new_real(std::isfinite(*v) ? *v : 0.0));
}

void PutDate(plist_t dict, const char* key, std::optional<LibDate> date) {
  if (!date) return;
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(date->time_since_epoch()).count();
  std::int64_t sec = us / 1000000 - kPlistEpoch;
  std::int64_t usec = us % 1000000;
  if (usec < 0) {
    usec += 1000000;
    --sec;
  }
  sec = std::clamp<std::int64_t>(sec, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max());
  plist_dict_set_item(
      dict, key, plist_new_date(static_cast<std::int32_t>(sec), static_cast<std::int32_t>(usec)));
}

plist_t IdArray(const std::vector<std::int32_t>& ids) {
  plist_t array = plist_new_array();
  for (std::int32_t id : ids) plist_array_append_item(array, NewInteger(id));
  return array;
}

// ---- loading helpers

struct LoadState {
  const LTLibraryDataManager::BookMap* books;
  std::set<std::int32_t> shelfIds;  // ids of the shelves built so far
  std::int32_t highestShelf = -1;
};

std::shared_ptr<InfoCategory> BuildCategory(plist_t dict, InfoCategory* parent, int depth,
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
  ForEach(Item(dict, "children"), [&](plist_t item) {
    // The child placed itself below this shelf; the ids are distinct, so
    // addSubCategory's search of the children is needed only when it did not.
    if (auto child = BuildCategory(item, shelf.get(), depth + 1, state))
      if (child->parent() != shelf.get()) shelf->addSubCategory(child);
  });
  shelf->setParent(parent);
  ForEach(Item(dict, "bookUUIDs"), [&](plist_t item) {
    if (std::optional<std::int32_t> bookId = Id(item)) {
      auto it = state.books->find(*bookId);
      if (it != state.books->end()) shelf->addBook(it->second);
    }
  });
  return shelf;
}

std::int32_t CounterAfterLoad(plist_t root, const char* key, std::int32_t highest) {
  std::int32_t stored = Int32(Item(root, key)).value_or(0);
  return std::max<std::int32_t>({stored, highest + 1, 0});
}

// ---- files

// A file's bytes, read whole with bounded reads: a file cut short by
// another program while it is read gives fewer bytes, never a fault.
class FileBytes {
 public:
  // False when the file cannot be read, is no regular file or is too large;
  // missing tells whether it does not exist.
  bool Open(const std::string& path, bool* missing) {
    struct stat st;
    if (missing) *missing = ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
    m_bytes = lt::io::ReadSmallFile(path, LTLibraryDataManager::kMaxFileSize);
    return m_bytes != nullptr;
  }
  std::string_view Bytes() const {
    return m_bytes ? std::string_view(*m_bytes) : std::string_view();
  }

 private:
  std::shared_ptr<std::string> m_bytes;
};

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

bool FileHasBytes(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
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

}  // namespace

std::optional<std::string> LTLibraryDataManager::KeepCover(std::int32_t bookId,
                                                           const std::string& source) {
  std::shared_ptr<std::string> bytes = lt::io::ReadSmallFile(source, kMaxThumbnailSize);
  std::optional<std::string> folder = CoverFolder();
  if (!bytes || bytes->empty() || !folder || !MakeFolder(*folder)) return std::nullopt;
  // The book's id names the copy; the image's own extension, when it is a
  // plain one, tells its kind to whoever looks.
  std::string name = std::to_string(bookId);
  const std::size_t slash = source.rfind('/');
  const std::size_t dot = source.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
      source.size() - dot <= 6 &&
      std::all_of(source.begin() + static_cast<std::ptrdiff_t>(dot) + 1, source.end(),
                  [](unsigned char c) { return std::isalnum(c); }))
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
  plist_t d = plist_new_dict();
  if (book->uuid()) plist_dict_set_item(d, "uuid", NewInteger(*book->uuid()));
  PutPath(d, "bookID", book->bookID());
  PutPath(d, "coverPath", book->coverPath());
  PutPath(d, "fileName", book->fileName());
  PutText(d, "infoURL", book->infoURL());
  // The launch parameters hold the byte 0x01, which XML text cannot.
  if (book->paramData()) PutData(d, "paramData", *book->paramData());
  PutPath(d, "path", book->path());
  PutText(d, "publisher", book->publisher());
  PutText(d, "subscriptionID", book->subscriptionID());
  PutText(d, "title", book->title());
  PutText(d, "url", book->url());
  if (book->thumbnail()) PutData(d, "thumbnail", *book->thumbnail());
  PutDate(d, "addDate", book->addDate());
  if (book->size()) plist_dict_set_item(d, "size", NewInteger(*book->size()));
  PutReal(d, "xPosition", book->xPosition());
  PutReal(d, "yPosition", book->yPosition());
  PutFlag(d, "readStatus", book->readStatus());
  PutFlag(d, "willRead", book->willRead());
  PutFlag(d, "willResume", book->willResume());
  PutFlag(d, "downloadInProgress", book->downloadInProgress());
  PutFlag(d, "isFileFound", book->isFileFound());
  PutFlag(d, "isOnline", book->isOnline());
  PutFlag(d, "isSelected", book->isSelected());
  plist_dict_set_item(d, "categoryUUIDs", IdArray(book->categories()));
  PutPath(d, "opfName", book->opfName());
  PutPath(d, "thumbnailURL", book->thumbnailURL());
  if (book->useThumb()) plist_dict_set_item(d, "useThumb", NewInteger(*book->useThumb()));
  return d;
}

plist_t LTLibraryDataManager::CreateDictionaryFromCategory(const InfoCategory* category) {
  if (!category) return nullptr;
  plist_t d = plist_new_dict();
  if (category->uuid()) plist_dict_set_item(d, "uuid", NewInteger(*category->uuid()));
  PutText(d, "name", category->name());
  PutDate(d, "date", category->date());
  if (category->parent() && category->parent()->uuid())
    plist_dict_set_item(d, "parent", NewInteger(*category->parent()->uuid()));
  plist_dict_set_item(d, "bookUUIDs", IdArray(category->bookUUIDs()));
  if (category->state()) plist_dict_set_item(d, "state", NewInteger(*category->state()));
  if (!category->children().empty()) {
    plist_t children = plist_new_array();
    for (const auto& child : category->children())
      plist_array_append_item(children, CreateDictionaryFromCategory(child.get()));
    plist_dict_set_item(d, "children", children);
  }
  return d;
}

plist_t LTLibraryDataManager::CreateDictionaryFromSubscription(const InfoSubscription* sub) {
  if (!sub) return nullptr;
  plist_t d = plist_new_dict();
  if (sub->uuid()) plist_dict_set_item(d, "uuid", NewInteger(*sub->uuid()));
  PutText(d, "publisherName", sub->publisherName());
  PutText(d, "subscriptionID", sub->subscriptionID());
  PutText(d, "subscriptionURL", sub->subscriptionURL());
  return d;
}

std::shared_ptr<InfoBook> LTLibraryDataManager::CreateBookFromDictionary(plist_t dict) {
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
  ForEach(Item(dict, "categoryUUIDs"), [&](plist_t item) {
    std::optional<std::int32_t> shelf = Id(item);
    if (shelf && shelves.insert(*shelf).second) book->setOneCategory(*shelf);
  });
  book->setOpfName(TextOrData(Item(dict, "opfName")));
  book->setThumbnailURL(TextOrData(Item(dict, "thumbnailURL")));
  book->setUseThumb(Int32(Item(dict, "useThumb")));
  return book;
}

std::shared_ptr<InfoCategory> LTLibraryDataManager::CreateCategoryFromDictionary(
    plist_t dict, const BookMap* books, InfoCategory* parent) {
  if (!books) return nullptr;
  LoadState state{books, {}, -1};
  return BuildCategory(dict, parent, 0, state);
}

std::shared_ptr<InfoSubscription> LTLibraryDataManager::CreateSubscriptionFromDictionary(
    plist_t dict) {
  if (!IsType(dict, PLIST_DICT)) return nullptr;
  std::optional<std::int32_t> id = Id(Item(dict, "uuid"));
  if (!id) return nullptr;
  std::shared_ptr<InfoSubscription> sub = InfoSubscription::initWithUUID(id);
  sub->setPublisherName(Text(Item(dict, "publisherName")));
  sub->setSubscriptionID(Text(Item(dict, "subscriptionID")));
  sub->setSubscriptionURL(Text(Item(dict, "subscriptionURL")));
  return sub;
}

// ---- the whole library

std::optional<std::string> LTLibraryDataManager::SerializeLibrary(const LibraryData& data) {
  PlistHolder root{plist_new_dict()};
  if (data.category) {
    InfoCategory::BookList books = data.category->getAllBook();
    if (!books.empty()) {
      plist_t array = plist_new_array();
      for (const auto& book : books)
        plist_array_append_item(array, CreateDictionaryFromBook(book.get()));
      plist_dict_set_item(root.node, "Book", array);
    }
  }
  plist_dict_set_item(root.node, "Book_UUID_Count", NewInteger(InfoBook::bookUUIDCount()));
  if (data.category)
    plist_dict_set_item(root.node, "Category", CreateDictionaryFromCategory(data.category.get()));
  plist_dict_set_item(root.node, "Category_UUID_Count",
                      NewInteger(InfoCategory::categoryUUIDCount()));
  if (data.subscriptions && !data.subscriptions->empty()) {
    plist_t array = plist_new_array();
    for (const auto& sub : *data.subscriptions)
      if (sub) plist_array_append_item(array, CreateDictionaryFromSubscription(sub.get()));
    plist_dict_set_item(root.node, "Subscription", array);
  }
  plist_dict_set_item(root.node, "Subscription_UUID_Count",
                      NewInteger(InfoSubscription::subscriptionUUIDCount()));

  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(root.node, &xml, &length);
  if (!xml) return std::nullopt;
  std::string out(xml, length);
  plist_to_xml_free(xml);
  return out;
}

std::optional<LibraryData> LTLibraryDataManager::ParseLibrary(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kMaxFileSize ||
      plist_is_binary(bytes.data(), static_cast<std::uint32_t>(bytes.size())) ||
      !lt::plist::NestingWithin(bytes, kMaxXmlDepth))
    return std::nullopt;
  PlistHolder root;
  plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root.node);
  if (!IsType(root.node, PLIST_DICT)) return std::nullopt;

  BookMap books;
  std::int32_t highestBook = -1;
  ForEach(Item(root.node, "Book"), [&](plist_t item) {
    if (std::shared_ptr<InfoBook> book = CreateBookFromDictionary(item)) {
      highestBook = std::max(highestBook, *book->uuid());
      books.emplace(*book->uuid(), std::move(book));  // the first of equal ids stays
    }
  });
  InfoBook::setBookUUIDCount(CounterAfterLoad(root.node, "Book_UUID_Count", highestBook));

  LibraryData data;
  LoadState state{&books, {}, -1};
  data.category = BuildCategory(Item(root.node, "Category"), nullptr, 0, state);
  InfoCategory::setCategoryUUIDCount(
      CounterAfterLoad(root.node, "Category_UUID_Count", state.highestShelf));

  std::int32_t highestSub = -1;
  plist_t subArray = Item(root.node, "Subscription");
  if (IsType(subArray, PLIST_ARRAY) && plist_array_get_size(subArray) > 0) {
    data.subscriptions.emplace();
    ForEach(subArray, [&](plist_t item) {
      if (auto sub = CreateSubscriptionFromDictionary(item)) {
        highestSub = std::max(highestSub, *sub->uuid());
        data.subscriptions->push_back(std::move(sub));
      }
    });
  }
  InfoSubscription::setSubscriptionUUIDCount(
      CounterAfterLoad(root.node, "Subscription_UUID_Count", highestSub));
  return data;
}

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
  FileBytes file;
  bool readable = file.Open(*path, &missing);
  if (missing && !backupThere) {
    // The first start: an empty file, filled by the first save.
    int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  // Made empty by an earlier start that had nothing to save.
  if (readable && file.Bytes().empty() && !backupThere) return std::nullopt;

  if (readable && !file.Bytes().empty())
    if (std::optional<LibraryData> data = ParseLibrary(file.Bytes())) return data;

  if (missing || (readable && file.Bytes().empty())) {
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
  FileBytes backup;
  if (backup.Open(backupPath, nullptr)) {
    if (std::optional<LibraryData> data = ParseLibrary(backup.Bytes())) {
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
  std::string own;
  if (!why) why = &own;
  why->clear();
  if (!data || data->empty()) return false;
  std::optional<std::string> xml = SerializeLibrary(*data);
  if (!xml) {
    *why = "The library could not be put into the file's form.";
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

  const std::string temp = *path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return failed("cannot write a new", errno);
  int error = 0;
  if (!lt::io::WriteAll(fd, xml->data(), xml->size()) || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (error) {
    ::unlink(temp.c_str());
    return failed("cannot write a new", error);
  }
  // The previous save becomes the backup (an empty placeholder never does,
  // nor does a library started from nothing replace a backup there).
  const std::string backup = *path + ".bak";
  if (FileHasBytes(*path) && !(data->keepBackup && FileHasBytes(backup))) {
    ::unlink(backup.c_str());
    if (::link(path->c_str(), backup.c_str()) != 0)
      g_warning("cannot keep %s: %s", backup.c_str(), std::strerror(errno));
  }
  if (::rename(temp.c_str(), path->c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
    return failed("cannot replace", error);
  }
  return true;
}
