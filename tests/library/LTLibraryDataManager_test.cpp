// The library file: what a save writes, what a load rebuilds, and how damaged
// or hostile files are handled.
#include "library/LTLibraryDataManager.h"

#include <expat.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "library/CoverPicture.h"
#include "platform/Encoding.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;
using lt::library::BoxedFlag;
using lt::test::ReadFileBytes;
using lt::test::WriteFileBytes;

namespace {

// Each test gets its own data folder.
class LibraryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dataHome = lt::test::MakeTempDir("data");
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    path = dataHome + "/Mac LTLibrary/MacLTLib.plist";
  }

  // Root with the default shelf "My Pagefolds".
  LibraryData NewLibrary() {
    LibraryData data;
    data.category = InfoCategory::createRootCategory("");
    InfoCategory::initWithName("My Pagefolds", data.category.get());
    return data;
  }
  InfoCategory& Default(const LibraryData& data) { return *data.category->children().at(0); }

  std::optional<LibraryData> Reload(LibraryLoadReport* report = nullptr) {
    return LTLibraryDataManager::loadLibraryData(report);
  }

  std::string dataHome, path;
};

std::set<std::string> TopKeys(const std::string& xml) {
  plist_t root = nullptr;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
  std::set<std::string> keys;
  if (!root) return keys;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(root, &it);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(root, it, &key, &value);
    if (!key) break;
    keys.insert(key);
    free(key);
  }
  free(it);
  plist_free(root);
  return keys;
}

bool ExpatAccepts(const std::string& xml) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

// A PNG picture of width x height pixels of noise (which PNG cannot
// shrink): about 3 bytes a pixel.
std::string NoisePng(int width, int height, std::uint32_t seed) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      std::memcpy(data + y * stride + x * 4, &seed, 4);
    }
  cairo_surface_mark_dirty(s);
  std::string png = lt::test::PngBytes(s);
  cairo_surface_destroy(s);
  return png;
}

std::string Plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
         "</plist>\n";
}

TEST_F(LibraryFileTest, EmptyLibrarySavesOnlyTheShelfAndTheCounters) {
  LibraryData data;
  data.category = InfoCategory::createRootCategory("");
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
  EXPECT_EQ((std::set<std::string>{"Book_UUID_Count", "Category", "Category_UUID_Count",
                                   "Subscription_UUID_Count"}),
            TopKeys(ReadFileBytes(path)));
  // Nothing to save is not saved.
  LibraryData none;
  EXPECT_FALSE(LTLibraryDataManager::saveLibraryData(&none));
  EXPECT_FALSE(LTLibraryDataManager::saveLibraryData(nullptr));
}

TEST_F(LibraryFileTest, BookOnTwoShelvesIsWrittenOnceAndSharedAfterLoading) {
  LibraryData data = NewLibrary();
  auto other = InfoCategory::initWithName("Other", &Default(data));
  auto book = InfoBook::initWithCategoryUUID(Default(data).uuid());
  book->setTitle("Shared");
  Default(data).addBook(book);
  other->addBook(book);
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));

  std::string xml = ReadFileBytes(path);
  plist_t root = nullptr;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
  ASSERT_TRUE(root);
  EXPECT_EQ(1u, plist_array_get_size(plist_dict_get_item(root, "Book")));
  plist_free(root);

  std::optional<LibraryData> back = Reload();
  ASSERT_TRUE(back && back->category);
  InfoCategory& shelf = *back->category->children().at(0);
  InfoCategory& shelf2 = *shelf.children().at(0);
  ASSERT_EQ(1u, shelf.books().size());
  ASSERT_EQ(1u, shelf2.books().size());
  EXPECT_EQ(shelf.books()[0], shelf2.books()[0]);
  EXPECT_EQ("Shared", shelf.books()[0]->title());
  // Each shelf stands once in the book's list after the load.
  EXPECT_EQ((std::vector<std::int32_t>{*shelf.uuid(), *shelf2.uuid()}),
            shelf.books()[0]->categories());
}

TEST_F(LibraryFileTest, EveryPropertySurvivesSaveAndLoad) {
  LibraryData data = NewLibrary();
  auto book = InfoBook::initWithCategoryUUID(Default(data).uuid());
  const std::string params =
      "SubID\x01"
      "12\x01"
      "DisplayURL\x01http://h/b.opz";
  book->setParamData(params);
  book->setBookID("id");
  book->setCoverPath("/c/cover.jpg");
  book->setFileName("b.opz");
  book->setInfoURL("http://h/info");
  book->setPath("/d/b.opz");
  book->setPublisher("P & <Q>");
  book->setSubscriptionID("s1");
  book->setTitle("T\xC3\xA9tra\x02 \"x\"");  // a control byte is dropped
  book->setUrl("http://h/b.opz");
  book->setThumbnail(std::make_shared<std::string>("\x89PNG\0\x01", 6));
  book->setAddDate(lt::library::LibNow());
  book->setSize(std::int64_t{5} << 32);
  book->setXPosition(12.5);
  book->setYPosition(-3.25);
  book->setReadStatus(BoxedFlag::Int(1));
  book->setIsSelected(std::nullopt);
  book->setOpfName("book.opf");
  book->setThumbnailURL("http://h/t.jpg");
  book->setUseThumb(3);
  Default(data).addBook(book);
  data.subscriptions.emplace();
  data.subscriptions->push_back(
      InfoSubscription::initWithPublisherName("Pub", "s1", "http://h/l.csv"));
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));

  std::string xml = ReadFileBytes(path);
  EXPECT_TRUE(ExpatAccepts(xml));
  EXPECT_NE(std::string::npos, xml.find("<key>paramData</key>\n\t\t\t<data>"));
  EXPECT_NE(std::string::npos, xml.find("<key>readStatus</key>\n\t\t\t<integer>1</integer>"));
  EXPECT_NE(std::string::npos, xml.find("<key>willRead</key>\n\t\t\t<true/>"));

  std::optional<LibraryData> back = Reload();
  ASSERT_TRUE(back && back->category && back->subscriptions);
  const InfoBook& b = *back->category->children().at(0)->books().at(0);
  EXPECT_EQ(params, b.paramData());
  EXPECT_EQ(book->uuid(), b.uuid());
  EXPECT_EQ("T\xC3\xA9tra \"x\"", b.title());
  EXPECT_EQ("P & <Q>", b.publisher());
  for (auto [got, want] : {std::pair{b.bookID(), book->bookID()},
                           {b.coverPath(), book->coverPath()},
                           {b.fileName(), book->fileName()},
                           {b.infoURL(), book->infoURL()},
                           {b.path(), book->path()},
                           {b.subscriptionID(), book->subscriptionID()},
                           {b.url(), book->url()},
                           {b.opfName(), book->opfName()},
                           {b.thumbnailURL(), book->thumbnailURL()}})
    EXPECT_EQ(want, got);
  ASSERT_TRUE(LTLibraryDataManager::ThumbnailOf(b));
  EXPECT_EQ(*book->thumbnail(), *LTLibraryDataManager::ThumbnailOf(b));
  EXPECT_EQ(book->addDate(), b.addDate());
  EXPECT_EQ(book->size(), b.size());
  EXPECT_EQ(12.5, b.xPosition());
  EXPECT_EQ(-3.25, b.yPosition());
  EXPECT_EQ(3, b.useThumb());
  // Flags keep their value and form; an absent one stays absent.
  ASSERT_TRUE(b.readStatus() && b.willRead());
  EXPECT_FALSE(b.readStatus()->boolean);
  EXPECT_EQ(1, b.readStatus()->value);
  EXPECT_TRUE(b.willRead()->boolean);
  EXPECT_FALSE(b.isSelected());
  const InfoSubscription& s = *back->subscriptions->at(0);
  EXPECT_EQ("Pub", s.publisherName());
  EXPECT_EQ("http://h/l.csv", s.subscriptionURL());
  EXPECT_EQ(Default(data).date(), back->category->children().at(0)->date());
}

// The file is put together from pieces; it reads as the property-list
// library would write the same tree, byte for byte.
TEST_F(LibraryFileTest, FileTextIsWhatThePropertyListLibraryWrites) {
  LibraryData data = NewLibrary();
  auto shelf = InfoCategory::initWithName("A & <B>", &Default(data));
  auto book = InfoBook::initWithCategoryUUID(Default(data).uuid());
  book->setParamData(
      std::string("SubID\x01"
                  "12",
                  8));
  book->setPath("/d/caf\xe9.opz");
  book->setTitle("T\xC3\xA9 <a> & \"b\"");
  book->setThumbnail(std::make_shared<std::string>(std::string(200, '\x89')));
  book->setAddDate(lt::library::LibNow());
  book->setXPosition(0.1);
  book->setYPosition(-3.25);
  book->setSize(std::int64_t{5} << 32);
  book->setReadStatus(BoxedFlag::Int(1));
  Default(data).addBook(book);
  shelf->addBook(book);
  data.subscriptions.emplace();
  data.subscriptions->push_back(
      InfoSubscription::initWithPublisherName("P", "s", "http://h/l.csv"));
  const std::optional<std::string> text = LTLibraryDataManager::SerializeLibrary(data);
  ASSERT_TRUE(text);
  plist_t root = nullptr;
  plist_from_xml(text->data(), static_cast<uint32_t>(text->size()), &root);
  ASSERT_TRUE(root);
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(root, &xml, &length);
  plist_free(root);
  ASSERT_TRUE(xml);
  EXPECT_EQ(std::string(xml, length), *text);
  plist_to_xml_free(xml);
}

// Covers live in files of the cover folder: however large they are, the
// library file stays small, loads back whole, and so does its backup. A
// cover an older file held inline still loads and moves to its file.
TEST_F(LibraryFileTest, LargeCoversLiveInFilesAndLoadBackWhole) {
  LibraryData data = NewLibrary();
  std::vector<std::string> covers;
  for (int i = 0; i < 6; ++i) {
    covers.push_back(NoisePng(1000, 1000, static_cast<std::uint32_t>(i)));
    ASSERT_LE(covers.back().size(), lt::library::kMaxCoverBytes);
    auto book = InfoBook::initWithCategoryUUID(Default(data).uuid());
    ASSERT_TRUE(
        LTLibraryDataManager::SetThumbnail(*book, std::make_shared<std::string>(covers.back())));
    Default(data).addBook(book);
  }
  // Neither a text nor a picture beyond the limits is a cover.
  auto other = InfoBook::initWithCategoryUUID(Default(data).uuid());
  for (const std::string& bytes :
       {std::string("<html>not a cover</html>"), NoisePng(5000, 4000, 9)})
    EXPECT_FALSE(LTLibraryDataManager::SetThumbnail(*other, std::make_shared<std::string>(bytes)));
  EXPECT_FALSE(other->hasThumbnail());

  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
  EXPECT_LT(fs::file_size(path), 64u * 1024);
  for (const std::string& file : {path, path + ".bak"}) {
    SCOPED_TRACE(file);
    std::optional<LibraryData> back = LTLibraryDataManager::ParseLibrary(ReadFileBytes(file));
    ASSERT_TRUE(back && back->category);
    const auto& books = back->category->children().at(0)->books();
    ASSERT_EQ(books.size(), covers.size());
    for (std::size_t i = 0; i < covers.size(); ++i) {
      InfoBook::Bytes cover = LTLibraryDataManager::ThumbnailOf(*books[i]);
      ASSERT_TRUE(cover);
      EXPECT_TRUE(*cover == covers[i]) << i;
    }
  }

  const std::string small = NoisePng(8, 8, 1);
  gchar* inline64 = g_base64_encode(reinterpret_cast<const guchar*>(small.data()), small.size());
  WriteFileBytes(path, Plist("<dict><key>Book</key><array><dict><key>uuid</key><integer>3</integer>"
                             "<key>thumbnail</key><data>" +
                             std::string(inline64) +
                             "</data></dict></array><key>Category</key><dict><key>uuid</key>"
                             "<integer>0</integer><key>bookUUIDs</key><array><integer>3</integer>"
                             "</array></dict></dict>"));
  g_free(inline64);
  std::optional<LibraryData> old = Reload();
  ASSERT_TRUE(old && old->category);
  ASSERT_TRUE(old->category->books().at(0)->thumbnail());
  EXPECT_EQ(*old->category->books().at(0)->thumbnail(), small);
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&*old));
  EXPECT_EQ(ReadFileBytes(path).find("<key>thumbnail</key>"), std::string::npos);
  std::optional<LibraryData> moved = Reload();
  ASSERT_TRUE(moved && moved->category);
  InfoBook::Bytes cover = LTLibraryDataManager::ThumbnailOf(*moved->category->books().at(0));
  ASSERT_TRUE(cover);
  EXPECT_EQ(*cover, small);
}

// A save that the next load would refuse is not written: the file and its
// backup stay as they were, and the reason is given for the user.
TEST_F(LibraryFileTest, ASaveTheLoadWouldRefuseIsNotWritten) {
  LibraryData data = NewLibrary();
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
  InfoCategory::initWithName("Second", data.category.get());
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
  const std::string file = ReadFileBytes(path), backup = ReadFileBytes(path + ".bak");

  // Larger than a load reads: the size is the text's own, counted whole.
  // (Stand-ins of a mebibyte each, as no test can afford the real books.)
  std::shared_ptr<LibrarySnapshot> big = LTLibraryDataManager::TakeSnapshot(data);
  ASSERT_TRUE(big);
  auto mebibyte = std::make_shared<const std::string>(std::size_t{1} << 20, ' ');
  std::vector<std::shared_ptr<InfoBook>> standIns;
  for (std::size_t size = 0; size <= LTLibraryDataManager::kMaxFileSize; size += mebibyte->size()) {
    standIns.push_back(std::make_shared<InfoBook>());
    big->books.push_back({standIns.back().get(), mebibyte});
  }
  std::string why;
  EXPECT_FALSE(LTLibraryDataManager::WriteSnapshot(*big, &why));
  EXPECT_NE(why.find("MB"), std::string::npos) << why;

  // Shelves nested deeper than the file's nesting limit.
  InfoCategory* shelf = &Default(data);
  for (int i = 0; i < LTLibraryDataManager::kMaxXmlDepth / 2; ++i)
    shelf = InfoCategory::initWithName("deep", shelf).get();
  why.clear();
  EXPECT_FALSE(LTLibraryDataManager::saveLibraryData(&data, &why));
  EXPECT_FALSE(why.empty());

  EXPECT_EQ(ReadFileBytes(path), file);
  EXPECT_EQ(ReadFileBytes(path + ".bak"), backup);
  EXPECT_FALSE(fs::exists(path + ".tmp"));

  // A file that a load would not read (as an older save could write) is
  // replaced, but never becomes the backup. (Sparse: it takes no disk.)
  Default(data).removeSubCategory(Default(data).children().back().get());
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(LTLibraryDataManager::kMaxFileSize + 1)),
            0);
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
  EXPECT_EQ(ReadFileBytes(path + ".bak"), backup);
  EXPECT_TRUE(LTLibraryDataManager::ParseLibrary(ReadFileBytes(path)));
}

TEST_F(LibraryFileTest, ParamDataWrittenAsTextIsReadToo) {
  std::optional<LibraryData> data = LTLibraryDataManager::ParseLibrary(
      Plist("<dict><key>Book</key><array><dict><key>uuid</key><integer>3</integer>"
            "<key>paramData</key><string>SubID\x01"
            "12</string></dict></array>"
            "<key>Category</key><dict><key>uuid</key><integer>0</integer><key>bookUUIDs</key>"
            "<array><integer>3</integer></array></dict></dict>"));
  ASSERT_TRUE(data && data->category);
  EXPECT_EQ(
      "SubID\x01"
      "12",
      data->category->books().at(0)->paramData());
}

TEST_F(LibraryFileTest, CountersGoPastTheHighestIdLoaded) {
  std::optional<LibraryData> data = LTLibraryDataManager::ParseLibrary(
      Plist("<dict><key>Book</key><array><dict><key>uuid</key><integer>9</integer></dict></array>"
            "<key>Book_UUID_Count</key><integer>2</integer>"
            "<key>Category</key><dict><key>uuid</key><integer>0</integer><key>children</key><array>"
            "<dict><key>uuid</key><integer>1</integer></dict>"
            "<dict><key>uuid</key><integer>4</integer></dict></array></dict>"
            "<key>Subscription</key><array><dict><key>uuid</key><integer>2</integer></dict></array>"
            "<key>Subscription_UUID_Count</key><integer>50</integer></dict>"));
  ASSERT_TRUE(data && data->category);
  EXPECT_EQ(2u, data->category->children().size());
  EXPECT_EQ(5, InfoCategory::initWithName("new", data->category.get())->uuid());
  EXPECT_EQ(10, InfoBook::bookUUIDCount());
  EXPECT_EQ(50, InfoSubscription::subscriptionUUIDCount());
  // A missing or empty shelf stays missing; the rebuilt root is a root.
  EXPECT_TRUE(data->category->isRoot());
  EXPECT_FALSE(data->category->name());
  EXPECT_FALSE(data->category->date());
}

TEST_F(LibraryFileTest, RemovedBookStaysRemovedAfterReload) {
  LibraryData data = NewLibrary();
  auto other = InfoCategory::initWithName("Other", data.category.get());
  auto book = InfoBook::initWithCategoryUUID(Default(data).uuid());
  Default(data).addBook(book);
  other->addBook(book);
  other->removeBook(book);
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
  std::optional<LibraryData> back = Reload();
  ASSERT_TRUE(back && back->category);
  EXPECT_EQ(1u, back->category->children().at(0)->books().size());
  EXPECT_TRUE(back->category->children().at(1)->books().empty());
}

TEST_F(LibraryFileTest, FirstLoadMakesTheFolderAndAnEmptyFile) {
  EXPECT_FALSE(fs::exists(dataHome + "/Mac LTLibrary"));
  LibraryLoadReport report;
  EXPECT_FALSE(Reload(&report));
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(0u, fs::file_size(path));
  // The empty file is not a damaged one.
  EXPECT_FALSE(Reload(&report));
  EXPECT_TRUE(report.movedAside.empty());
  EXPECT_FALSE(report.noApplicationSupport);
}

TEST_F(LibraryFileTest, NoDataFolderIsReported) {
  WriteFileBytes(dataHome + "/file", "x");
  setenv("XDG_DATA_HOME", (dataHome + "/file/share").c_str(), 1);
  LibraryLoadReport report;
  EXPECT_FALSE(Reload(&report));
  EXPECT_TRUE(report.noApplicationSupport);
  EXPECT_FALSE(LTLibraryDataManager::GetMacLTLibXMLPath());
  LibraryData data = NewLibrary();
  EXPECT_FALSE(LTLibraryDataManager::saveLibraryData(&data));
}

TEST_F(LibraryFileTest, DamagedFileIsMovedAsideAndTheBackupLoads) {
  LibraryData data = NewLibrary();
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
  InfoCategory::initWithName("Second", data.category.get());
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
  ASSERT_TRUE(fs::exists(path + ".bak"));

  std::string full = ReadFileBytes(path);
  WriteFileBytes(path, full.substr(0, full.size() / 2));
  LibraryLoadReport report;
  std::optional<LibraryData> back = Reload(&report);
  ASSERT_FALSE(report.movedAside.empty());
  EXPECT_EQ(full.substr(0, full.size() / 2), ReadFileBytes(report.movedAside));
  const std::string message = LTLibraryDataManager::LoadMessage(report);
  EXPECT_NE(std::string::npos, message.find(fs::path(report.movedAside).filename().string()));
  EXPECT_NE(std::string::npos, message.find("restored from the last backup")) << message;
  EXPECT_FALSE(fs::exists(path));
  // The backup holds the save before the last one: one shelf.
  ASSERT_TRUE(back && back->category);
  EXPECT_TRUE(report.fromBackup);
  EXPECT_EQ(1u, back->category->children().size());

  // The next save leaves the damaged file alone and keeps the backup.
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&*back));
  EXPECT_EQ(full.substr(0, full.size() / 2), ReadFileBytes(report.movedAside));
  EXPECT_TRUE(Reload());
}

TEST_F(LibraryFileTest, FailedSaveLeavesTheOldFile) {
  LibraryData data = NewLibrary();
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
  std::string before = ReadFileBytes(path);
  fs::create_directory(path + ".tmp");  // the temporary file cannot be made
  InfoCategory::initWithName("Lost", data.category.get());
  EXPECT_FALSE(LTLibraryDataManager::saveLibraryData(&data));
  EXPECT_EQ(before, ReadFileBytes(path));
}

// The periodic save's snapshot, taken a slice a turn, never walks the whole
// library in one turn: one that changes at every turn is given up (and
// saved later), as is one with a book being downloaded, where asked.
TEST_F(LibraryFileTest, ASnapshotTakerNeverWalksAChangingLibraryInOneStep) {
  LibraryData data = NewLibrary();
  // Enough books that a walk dropped is let go of on a worker.
  std::vector<std::shared_ptr<InfoBook>> books;
  for (int i = 0; i < 5000; ++i) {
    books.push_back(InfoBook::initWithCategoryUUID(Default(data).uuid()));
    Default(data).addBook(books.back());
  }
  // Every turn's time is up at once: each step walks a few books only.
  auto take = [&](LibrarySnapshotTaker& taker, bool change) {
    int steps = 0;
    while (!taker.Step(0) && ++steps < 100000)
      if (change) books[steps % books.size()]->setTitle(std::to_string(steps));
    return taker.Take();
  };
  LibrarySnapshotTaker still(data);
  const auto snapshot = take(still, false);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->books.size(), books.size());
  LibrarySnapshotTaker changing(data);
  EXPECT_FALSE(take(changing, true));

  books[500]->setDownloadInProgress(BoxedFlag::Int(1));
  LibrarySnapshotTaker downloading(data, false, true);
  EXPECT_FALSE(take(downloading, false));
  // A quit saves it all the same.
  LibrarySnapshotTaker quitting(data, false);
  ASSERT_TRUE(take(quitting, false));
}

// Where the folder cannot be locked, another manager may save the library:
// a save never replaces a file another wrote since this program read or
// saved it, as that one's books would be lost; its own saves go on.
TEST_F(LibraryFileTest, WatchedSavesNeverReplaceAFileAnotherWrote) {
  struct Watch {
    Watch() { LTLibraryDataManager::WatchForOtherWriters(true); }
    ~Watch() { LTLibraryDataManager::WatchForOtherWriters(false); }
  } watch;
  // Another manager's save: a new file renamed into place.
  auto otherSaves = [&](const std::string& bytes) {
    WriteFileBytes(path + ".other", bytes);
    fs::rename(path + ".other", path);
  };
  for (const bool firstStart : {false, true}) {
    SCOPED_TRACE(firstStart ? "first start" : "library loaded");
    fs::remove_all(dataHome + "/Mac LTLibrary");
    LibraryData data = NewLibrary();
    if (!firstStart) {
      ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
    }
    std::optional<LibraryData> loaded = Reload();
    ASSERT_EQ(!firstStart, loaded.has_value());
    if (loaded) data = *loaded;
    // This program's own saves follow one another.
    for (const char* name : {"Mine", "Mine too"}) {
      InfoCategory::initWithName(name, &Default(data));
      ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
    }

    LibraryData others = NewLibrary();
    auto book = InfoBook::initWithCategoryUUID(Default(others).uuid());
    book->setTitle("Added by the other");
    Default(others).addBook(book);
    const std::string theirs = *LTLibraryDataManager::SerializeLibrary(others);
    otherSaves(theirs);
    std::string why;
    EXPECT_FALSE(LTLibraryDataManager::saveLibraryData(&data, &why));
    EXPECT_EQ(LTLibraryDataManager::kWrittenByOther, why);
    EXPECT_EQ(theirs, ReadFileBytes(path));
    // Read again, the library is the other's, and saves go on.
    ASSERT_TRUE((loaded = Reload()));
    ASSERT_EQ(1u, Default(*loaded).books().size());
    EXPECT_TRUE(LTLibraryDataManager::saveLibraryData(&*loaded));
  }
  // Not watched (the folder is locked), the file is replaced as before.
  LTLibraryDataManager::WatchForOtherWriters(false);
  LibraryData data = NewLibrary();
  otherSaves(*LTLibraryDataManager::SerializeLibrary(NewLibrary()));
  EXPECT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
}

// A library file emptied (a full disk) or removed while its backup is there:
// the backup is the library, and the user is told.
TEST_F(LibraryFileTest, EmptyOrMissingFileGivesWayToTheBackup) {
  for (bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "missing" : "empty");
    LibraryData data = NewLibrary();
    auto book = InfoBook::initWithCategoryUUID(Default(data).uuid());
    book->setTitle("Kept");
    Default(data).addBook(book);
    ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
    ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
    if (removed)
      fs::remove(path);
    else
      WriteFileBytes(path, "");

    LibraryLoadReport report;
    std::optional<LibraryData> back = Reload(&report);
    ASSERT_TRUE(back && back->category);
    EXPECT_TRUE(report.fromBackup);
    EXPECT_TRUE(report.fileLost);
    EXPECT_TRUE(report.movedAside.empty());
    EXPECT_NE(std::string::npos,
              LTLibraryDataManager::LoadMessage(report).find("restored from the last backup"));
    ASSERT_EQ(1u, back->category->getAllBook().size());
    // Two saves later the backup still holds the book.
    ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&*back));
    ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&*back));
    auto fromBackup = LTLibraryDataManager::ParseLibrary(ReadFileBytes(path + ".bak"));
    ASSERT_TRUE(fromBackup && fromBackup->category);
    EXPECT_EQ(1u, fromBackup->category->getAllBook().size());
    fs::remove_all(dataHome + "/Mac LTLibrary");
  }
}

// When neither the file nor its backup loads, the backup is kept aside and
// saves of the library started from nothing never replace a backup.
TEST_F(LibraryFileTest, UnreadableBackupIsNeverReplaced) {
  fs::create_directories(dataHome + "/Mac LTLibrary");
  WriteFileBytes(path, "");
  WriteFileBytes(path + ".bak", "<plist><dict><key>Book</key>");
  LibraryLoadReport report;
  EXPECT_FALSE(Reload(&report));
  EXPECT_TRUE(report.backupUnreadable);
  ASSERT_FALSE(report.backupMovedAside.empty());
  EXPECT_EQ("<plist><dict><key>Book</key>", ReadFileBytes(report.backupMovedAside));
  const std::string message = LTLibraryDataManager::LoadMessage(report);
  EXPECT_NE(std::string::npos, message.find(fs::path(report.backupMovedAside).filename().string()));
  // Every finding is told in whole sentences, whatever could be moved.
  for (const LibraryLoadReport& r : {LibraryLoadReport{false, "", false, true, false, ""},
                                     LibraryLoadReport{false, "", false, false, true, ""},
                                     LibraryLoadReport{false, "", true, false, true, ""}}) {
    const std::string told = LTLibraryDataManager::LoadMessage(r);
    EXPECT_TRUE(!told.empty() && told.front() == 'T' && told.back() == '.') << told;
  }

  // A backup that could not be moved stays as it is through the saves of a
  // library started from nothing.
  WriteFileBytes(path + ".bak", "<plist><dict><key>Book</key>");
  LibraryData data = NewLibrary();
  data.keepBackup = true;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
  EXPECT_EQ("<plist><dict><key>Book</key>", ReadFileBytes(path + ".bak"));
  data.keepBackup = false;
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
  EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(path + ".bak"));
}

TEST_F(LibraryFileTest, ReadOnlyFileIsAFailedSave) {
  LibraryData data = NewLibrary();
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
  const std::string before = ReadFileBytes(path);
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  InfoCategory::initWithName("Lost", data.category.get());
  std::string why;
  EXPECT_FALSE(LTLibraryDataManager::saveLibraryData(&data, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(before, ReadFileBytes(path));
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(LTLibraryDataManager::saveLibraryData(&data, &why));
}

// Paths and file names keep every byte: the file is found again after a
// restart even when its name is no UTF-8 text or holds a control character.
TEST_F(LibraryFileTest, PathsKeepEveryByte) {
  const std::string names[] = {"/d/caf\xe9.opz", "/d/bell\x07.opz", "/d/ok\xC3\xA9.opz",
                               "/d/\xEF\xBF\xBEx.opz"};
  LibraryData data = NewLibrary();
  std::vector<std::shared_ptr<InfoBook>> books;
  for (const std::string& name : names) {
    auto book = InfoBook::initWithCategoryUUID(Default(data).uuid());
    book->setPath(name);
    book->setFileName(name.substr(3));
    book->setCoverPath(name + ".jpg");
    book->setBookID(name.substr(3, 4));
    book->setOpfName(name.substr(3) + ".opf");
    book->setThumbnailURL(name + ".png");
    book->setTitle(name.substr(3));
    Default(data).addBook(book);
    books.push_back(book);
  }
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&data));
  const std::string xml = ReadFileBytes(path);
  EXPECT_TRUE(ExpatAccepts(xml));
  // Text that XML holds unchanged stays text.
  EXPECT_NE(std::string::npos, xml.find("<string>/d/ok\xC3\xA9.opz</string>"));

  std::optional<LibraryData> back = Reload();
  ASSERT_TRUE(back && back->category);
  const auto& loaded = back->category->children().at(0)->books();
  ASSERT_EQ(books.size(), loaded.size());
  for (std::size_t i = 0; i < books.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(books[i]->path(), loaded[i]->path());
    EXPECT_EQ(books[i]->fileName(), loaded[i]->fileName());
    EXPECT_EQ(books[i]->coverPath(), loaded[i]->coverPath());
    EXPECT_EQ(books[i]->bookID(), loaded[i]->bookID());
    EXPECT_EQ(books[i]->opfName(), loaded[i]->opfName());
    EXPECT_EQ(books[i]->thumbnailURL(), loaded[i]->thumbnailURL());
    // Shown text is still cleaned.
    EXPECT_TRUE(lt::text::IsValidUtf8(*loaded[i]->title()));
  }
  EXPECT_EQ("bell.opz", loaded[1]->title());
}

// Hostile files: what is sound loads, the rest fails without harm.
TEST_F(LibraryFileTest, HostileFiles) {
  const std::string shelf0 = "<key>Category</key><dict><key>uuid</key><integer>0</integer>";
  std::string deepShelves = shelf0;
  for (int i = 1; i <= 70; ++i)
    deepShelves += "<key>children</key><array><dict><key>uuid</key><integer>" + std::to_string(i) +
                   "</integer>";
  for (int i = 1; i <= 70; ++i) deepShelves += "</dict></array>";
  deepShelves += "</dict>";
  std::string deepXml(200000 * 7, ' ');
  for (int i = 0; i < 200000; ++i) deepXml.replace(i * 7, 7, "<array>");
  // Arrays n deep below the top dictionary, which <plist> holds.
  auto nested = [&](int n) {
    std::string arrays;
    for (int i = 0; i < n; ++i) arrays += "<array>";
    for (int i = 0; i < n; ++i) arrays += "</array>";
    return Plist("<dict><key>x</key>" + arrays + shelf0 + "</dict></dict>");
  };
  const int limit = LTLibraryDataManager::kMaxXmlDepth - 2;
  // Books enough for a file read in several blocks, all on the root shelf
  // with the book after them, which the second of them adds: a control
  // character that only the property-list library's reader takes, after
  // megabytes that the first reader took.
  std::string manyBooks, manyIds;
  for (int i = 0; i < 3000; ++i) {
    const std::string id = std::to_string(i);
    manyBooks += "<dict><key>uuid</key><integer>" + id + "</integer><key>title</key><string>" +
                 std::string(1000, 't') + "</string></dict>";
    manyIds += "<integer>" + id + "</integer>";
  }
  auto many = [&](const std::string& last) {
    return Plist("<dict><key>Book</key><array>" + manyBooks + last + "</array>" + shelf0 +
                 "<key>bookUUIDs</key><array>" + manyIds +
                 "<integer>3000</integer></array></dict></dict>");
  };

  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
    int shelves;  // shelves below the root when it loads
    int books;    // books on the first level
  } cases[] = {
      {"not a plist", "hello", false, 0, 0},
      {"truncated", Plist("<dict>" + shelf0).substr(0, 90), false, 0, 0},
      {"array at the top", Plist("<array/>"), false, 0, 0},
      {"binary", std::string("bplist00\xd0\x08\0\0\0\0\0\0\x01\x01", 16) + std::string(32, '\0'),
       false, 0, 0},
      {"deep nesting", Plist(deepXml), false, 0, 0},
      // The parser ends this tag at the '>' in single quotes.
      {"deep nesting behind a single-quoted '>'", Plist("<array a='>" + deepXml), false, 0, 0},
      {"wrong types",
       Plist("<dict><key>Book</key><dict/>" + shelf0 +
             "<key>name</key><integer>3</integer><key>children</key><string/>"
             "<key>bookUUIDs</key><array><string>1</string></array></dict></dict>"),
       true, 0, 0},
      {"dangling and bad ids",
       Plist("<dict><key>Book</key><array><dict><key>uuid</key><integer>1</integer></dict>"
             "<dict><key>uuid</key><string>2</string></dict>"
             "<dict><key>uuid</key><integer>-4</integer></dict></array>" +
             shelf0 +
             "<key>bookUUIDs</key><array><integer>7</integer><integer>1</integer>"
             "<integer>-4</integer></array></dict></dict>"),
       true, 0, 1},
      {"shelf cycle by ids",
       Plist("<dict>" + shelf0 +
             "<key>children</key><array>"
             "<dict><key>uuid</key><integer>1</integer><key>children</key><array>"
             "<dict><key>uuid</key><integer>1</integer></dict>"
             "<dict><key>uuid</key><integer>0</integer></dict></array></dict>"
             "<dict><key>uuid</key><integer>1</integer></dict></array></dict></dict>"),
       true, 1, 0},
      {"huge data",
       Plist("<dict><key>Book</key><array><dict><key>uuid</key><integer>1</integer>"
             "<key>thumbnail</key><data>" +
             std::string((17 << 20) / 3 * 4, 'A') + "</data></dict></array>" + shelf0 +
             "<key>bookUUIDs</key><array><integer>1</integer></array></dict></dict>"),
       true, 0, 1},
      {"shelves 70 deep", Plist("<dict>" + deepShelves + "</dict>"), true, 1, 0},
      {"nested to the limit", nested(limit), true, 0, 0},
      {"nested past the limit", nested(limit + 1), false, 0, 0},
      {"many books", many(""), true, 0, 3000},
      {"many books, the last with a control character",
       many("<dict><key>uuid</key><integer>3000</integer>"
            "<key>paramData</key><string>a\x01</string></dict>"),
       true, 0, 3001},
  };
  fs::create_directories(dataHome + "/Mac LTLibrary");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bytes, and the same bytes as the library file, read a block at a time.
    WriteFileBytes(path, c.bytes);
    for (std::optional<LibraryData> data :
         {LTLibraryDataManager::ParseLibrary(c.bytes), Reload()}) {
      ASSERT_EQ(c.loads, data.has_value());
      if (!c.loads) continue;
      ASSERT_TRUE(data->category);
      EXPECT_EQ(c.shelves, static_cast<int>(data->category->children().size()));
      EXPECT_EQ(c.books, static_cast<int>(data->category->books().size()));
      for (const auto& book : data->category->books()) EXPECT_FALSE(book->thumbnail());
    }
  }

  // Shelves deeper than 64 levels below the root are not loaded.
  std::optional<LibraryData> deep =
      LTLibraryDataManager::ParseLibrary(Plist("<dict>" + deepShelves + "</dict>"));
  ASSERT_TRUE(deep && deep->category);
  int depth = 0;
  for (const InfoCategory* s = deep->category.get(); !s->children().empty();
       s = s->children()[0].get())
    ++depth;
  EXPECT_EQ(LTLibraryDataManager::kMaxShelfDepth, depth);

  // A damaged file on disk is moved aside, not overwritten.
  WriteFileBytes(path, "<plist><dict>");
  LibraryLoadReport report;
  EXPECT_FALSE(Reload(&report));
  EXPECT_FALSE(report.movedAside.empty());
  EXPECT_FALSE(report.fromBackup);
}

}  // namespace
