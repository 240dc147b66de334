#include "viewer/package/ExtractBook.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <md5.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/BookLimits.h"
#include "platform/FolderLock.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/StringFunc.h"

namespace fs = std::filesystem;
using lt::test::OpzEntry;
using lt::test::OpzLayout;
using lt::test::OpzWriter;

namespace {

// Every file and folder below root: relative path -> bytes, or "<dir>".
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    out[rel] = e.is_directory() ? "<dir>" : lt::test::ReadFileBytes(e.path().string());
  }
  return out;
}

std::string Md5Name(const std::string& bytes) {
  MD5_CTX c;
  MD5Init(&c);
  MD5Update(&c, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  MD5Update(&c, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  unsigned char d[16];
  MD5Final(d, &c);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
  return hex;
}

std::string Pseudo(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>("abcdefgh \n"[rng() % 10]);
  return s;
}

OpzWriter SampleBook(std::int32_t version) {
  OpzWriter w;
  w.version = version;
  w.bookFolder = "mybook";
  w.packageName = "book.opf";
  w.Add("book.opf", "<package/>");
  w.Add("pages\\p1.flp", Pseudo(70000, 1));  // larger than one input block
  w.Add("pages/p2.flp", "page two");
  w.Add("images/deep/pic.jpg", Pseudo(5000, 2));
  w.Add("emptydir", "");
  return w;
}

class ExtractBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = lt::test::MakeTempDir("opz");
    dest = dir + "/work/";
    fs::create_directories(dest);
  }

  std::string Write(const OpzWriter& w, const std::string& name = "book.opz",
                    OpzLayout* layout = nullptr) {
    std::string path = dir + "/" + name;
    w.WriteFile(path, layout);
    return path;
  }

  int Extract(const std::string& archive, const std::string& destination,
              ExtractBook* ex = nullptr) {
    ExtractBook local;
    ExtractBook& e = ex ? *ex : local;
    return e.DoExtract(PPx::CFString::FromUtf8(archive), PPx::CFString::FromUtf8(destination));
  }

  // Nothing but the archives' own files next to dest, nothing in dest.
  void ExpectWorkFolderEmpty() {
    EXPECT_TRUE(fs::is_empty(dest)) << "left behind: " << fs::directory_iterator(dest)->path();
  }

  std::string dir, dest;
};

TEST_F(ExtractBookTest, BothLayoutsUnpackToTheSameTree) {
  std::string a = Write(SampleBook(3000), "a.opz");
  std::string b = Write(SampleBook(2999), "b.opz");
  std::string da = dir + "/da/", db = dir + "/db/";
  fs::create_directories(da);
  fs::create_directories(db);

  ExtractBook ex;
  EXPECT_EQ(ExtractBook::kExtracted, Extract(a, da, &ex));
  EXPECT_EQ(da + "mybook/book.opf", ex.GetExtractedFileName().GetUtf8());
  EXPECT_EQ(ExtractBook::kExtracted, Extract(b, db));

  auto ta = Tree(da + "mybook"), tb = Tree(db + "mybook");
  EXPECT_EQ(ta, tb);
  // '\' and '/' give the same paths; a size-0 entry leaves a folder and no file.
  EXPECT_EQ(Pseudo(70000, 1), ta["pages/p1.flp"]);
  EXPECT_EQ("page two", ta["pages/p2.flp"]);
  EXPECT_EQ(Pseudo(5000, 2), ta["images/deep/pic.jpg"]);
  EXPECT_EQ("<dir>", ta["emptydir"]);
  EXPECT_EQ(8u, ta.size());  // 5 entries + pages, images, images/deep
}

TEST_F(ExtractBookTest, AFolderIsReusedOnlyForTheArchiveItWasUnpackedFrom) {
  // Each step opens an archive of the folder "shared"; its page says which.
  auto Archive = [&](const std::string& name, const std::string& page) {
    OpzWriter w;
    w.bookFolder = "shared";
    w.Add("book.opf", "<package/>");
    w.Add("page.txt", page);
    return Write(w, name);
  };
  auto Page = [&] { return lt::test::ReadFileBytes(dest + "shared/page.txt"); };
  auto MTime = [](const std::string& path) {
    struct stat st;
    EXPECT_EQ(0, ::stat(path.c_str(), &st));
    return st.st_mtim;
  };

  std::string red = Archive("red.opz", "red page");
  ASSERT_EQ(ExtractBook::kExtracted, Extract(red, dest));
  // The same archive again: nothing is written (a file removed stays removed).
  fs::remove(dest + "shared/page.txt");
  EXPECT_EQ(ExtractBook::kAlreadyExtracted, Extract(red, dest));
  EXPECT_FALSE(fs::exists(dest + "shared/page.txt"));

  // Another book that names the same folder.
  std::string green = Archive("green.opz", "green page");
  EXPECT_EQ(ExtractBook::kExtracted, Extract(green, dest));
  EXPECT_EQ("green page", Page());
  EXPECT_EQ(ExtractBook::kAlreadyExtracted, Extract(green, dest));

  // A new edition written over the book's file.
  Archive("green.opz", "green, second edition");
  EXPECT_EQ(ExtractBook::kExtracted, Extract(green, dest));
  EXPECT_EQ("green, second edition", Page());

  // Same size and modification time, other bytes: the digest tells them apart.
  timespec before = MTime(green);
  Archive("green.opz", "green, third  edition");
  timespec times[2] = {before, before};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, green.c_str(), times, 0));
  EXPECT_EQ(ExtractBook::kExtracted, Extract(green, dest));
  EXPECT_EQ("green, third  edition", Page());

  // A folder that names no archive (made by hand, or by an older viewer).
  ASSERT_EQ(0, ::lremovexattr((dest + "shared").c_str(), ExtractBook::kSourceAttribute));
  fs::remove(dest + "shared/page.txt");
  EXPECT_EQ(ExtractBook::kExtracted, Extract(green, dest));
  EXPECT_EQ("green, third  edition", Page());
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dest), fs::directory_iterator()));
}

TEST_F(ExtractBookTest, AFolderAWindowShowsIsNeverReplacedByAnotherArchive) {
  // Red is open in a window (its folder carries the locked mark) when green,
  // another book naming the same folder, or a new edition of red is opened.
  auto Archive = [&](const std::string& name, const std::string& page) {
    OpzWriter w;
    w.bookFolder = "shared";
    w.Add("book.opf", "<package/>");
    w.Add("page.txt", page);
    return Write(w, name);
  };
  auto PageOf = [](ExtractBook& e) {
    fs::path package = e.GetExtractedFileName().GetUtf8();
    return lt::test::ReadFileBytes((package.parent_path() / "page.txt").string());
  };
  auto Shown = [&] { return lt::test::ReadFileBytes(dest + "shared/page.txt"); };
  const std::string red = Archive("red.opz", "red page");
  const std::string green = Archive("green.opz", "green page");
  ASSERT_EQ(ExtractBook::kExtracted, Extract(red, dest));
  ASSERT_TRUE(lt::fs::SetFolderLocked(dest + "shared", true));

  ExtractBook first;
  ASSERT_EQ(ExtractBook::kExtracted, Extract(green, dest, &first));
  EXPECT_EQ("red page", Shown());
  EXPECT_EQ("green page", PageOf(first));
  // Green again finds its own folder; red's is left alone.
  ExtractBook again;
  EXPECT_EQ(ExtractBook::kAlreadyExtracted, Extract(green, dest, &again));
  EXPECT_EQ(first.GetExtractedFileName().GetUtf8(), again.GetExtractedFileName().GetUtf8());
  EXPECT_EQ("red page", Shown());
  // Red itself still reuses the folder it is shown from.
  ExtractBook redAgain;
  EXPECT_EQ(ExtractBook::kAlreadyExtracted, Extract(red, dest, &redAgain));
  EXPECT_EQ(dest + "shared/book.opf", redAgain.GetExtractedFileName().GetUtf8());

  // A new edition of red while the old one is shown.
  Archive("red.opz", "red, second edition");
  ExtractBook edition;
  ASSERT_EQ(ExtractBook::kExtracted, Extract(red, dest, &edition));
  EXPECT_EQ("red, second edition", PageOf(edition));
  EXPECT_EQ("red page", Shown());

  // Once no window shows the folder, a book naming it unpacks into it.
  ASSERT_TRUE(lt::fs::SetFolderLocked(dest + "shared", false));
  ASSERT_EQ(ExtractBook::kExtracted, Extract(Archive("blue.opz", "blue page"), dest));
  EXPECT_EQ("blue page", Shown());
}

// Unpacked books are a cache: each unpack records its bytes and each open
// its time; at a lone start those not opened for too long go, then the
// least recently opened until the rest fit, never a locked one. A book
// evicted is unpacked again when opened; one kept opens without unpacking.
TEST_F(ExtractBookTest, UnpackedBooksAreACacheEvictedOldestFirst) {
  const std::int64_t now = std::int64_t(::time(nullptr));
  const std::int64_t day = 24 * 3600, mib = std::int64_t{1} << 20;
  std::map<std::string, std::string> archives;
  for (const char* name : {"old", "older", "newer", "shown", "measured"}) {
    OpzWriter w;
    w.bookFolder = name;
    w.Add("book.opf", "<package/>");
    w.Add("page.txt", std::string(1000, 'x'));
    archives[name] = Write(w, std::string(name) + ".opz");
    ASSERT_EQ(ExtractBook::kExtracted, Extract(archives[name], dest));
  }
  // The unpack recorded its bytes and its time.
  char bytes[32] = {};
  ASSERT_GT(::lgetxattr((dest + "old").c_str(), ExtractBook::kBytesAttribute, bytes, 31), 0);
  EXPECT_GE(std::atoll(bytes), 1000);
  // Each book's last open and bytes; "measured" has no count of bytes and is
  // small; "shown" is locked. Together they exceed the cache's bytes.
  struct Book {
    const char* name;
    std::int64_t daysAgo;
    std::int64_t mibs;
    bool evicted;
  };
  const Book books[] = {
      {"older", 40, 1, true},      // past the age limit
      {"old", 10, 300, true},      // the oldest of the rest, which do not fit
      {"newer", 1, 300, false},    // the rest fit once "old" is gone
      {"shown", 100, 900, false},  // a window shows it
      {"measured", 5, -1, false},
  };
  static_assert(300 + 300 > (lt::limits::kUnpackedCacheBytes >> 20));
  for (const Book& b : books) {
    const std::string folder = dest + b.name;
    if (b.mibs >= 0) {
      const std::string count = std::to_string(b.mibs * mib);
      ASSERT_EQ(0, ::lsetxattr(folder.c_str(), ExtractBook::kBytesAttribute, count.data(),
                               count.size(), 0));
    } else {
      ASSERT_EQ(0, ::lremovexattr(folder.c_str(), ExtractBook::kBytesAttribute));
    }
    timespec times[2] = {{now - b.daysAgo * day, 0}, {now - b.daysAgo * day, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW));
  }
  ASSERT_TRUE(lt::fs::SetFolderLocked(dest + "shown", true));
  // Opening a book again marks it opened now.
  ASSERT_EQ(ExtractBook::kAlreadyExtracted, Extract(archives["newer"], dest));
  struct stat st;
  ASSERT_EQ(0, ::stat((dest + "newer").c_str(), &st));
  EXPECT_GE(st.st_mtim.tv_sec, now) << "the reuse did not mark the book opened";

  const std::vector<std::string> evicted = ExtractBook::EvictUnpacked(dest, now);
  EXPECT_EQ(evicted.size(), 2u);
  const std::vector<std::string> stale = ExtractBook::StaleWorkFolders(dest);
  for (const std::string& path : evicted)
    EXPECT_NE(std::find(stale.begin(), stale.end(), path), stale.end()) << path;
  for (const Book& b : books) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(fs::exists(dest + b.name + "/book.opf"), !b.evicted);
    EXPECT_EQ(Extract(archives[b.name], dest),
              b.evicted ? ExtractBook::kExtracted : ExtractBook::kAlreadyExtracted);
  }
}

TEST_F(ExtractBookTest, BackslashesInTheHeaderPackageNameMatchTheUnpackedEntry) {
  OpzWriter w;
  w.bookFolder = "slashed";
  w.packageName = "opf\\book.opf";
  w.Add("opf\\book.opf", "<package/>");
  std::string path = Write(w);
  ExtractBook first;
  ASSERT_EQ(ExtractBook::kExtracted, Extract(path, dest, &first));
  EXPECT_EQ(dest + "slashed/opf/book.opf", first.GetExtractedFileName().GetUtf8());
  EXPECT_TRUE(fs::is_regular_file(first.GetExtractedFileName().GetUtf8()));
  // Found again: the next open does not unpack a second time.
  EXPECT_EQ(ExtractBook::kAlreadyExtracted, Extract(path, dest));
}

TEST_F(ExtractBookTest, BytesAfterTheTrailerAreIgnored) {
  OpzWriter w = SampleBook(3000);
  w.appendAfterTrailer = std::string(1000, 'x') + "tail";
  ASSERT_EQ(ExtractBook::kExtracted, Extract(Write(w), dest));
  EXPECT_EQ("page two", lt::test::ReadFileBytes(dest + "mybook/pages/p2.flp"));
}

// The bytes this process has read with read calls so far ("rchar" of
// /proc/self/io); -1 when unknown.
std::int64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::int64_t value = -1;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// Writes head, then a hole of holeBytes that takes no disk space, then tail.
bool WriteWithHole(const std::string& path, const std::string& head, std::int64_t holeBytes,
                   const std::string& tail) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto end = static_cast<off_t>(head.size() + holeBytes);
  bool ok = ::pwrite(fd, head.data(), head.size(), 0) == ssize_t(head.size()) &&
            ::ftruncate(fd, end) == 0 &&
            ::pwrite(fd, tail.data(), tail.size(), end) == ssize_t(tail.size());
  return ::close(fd) == 0 && ok;
}

// The trailer is looked for at the end of a package only: a file of
// gigabytes (a hole between the header and the entries) whose trailer ends
// it opens, one without a trailer is refused, and neither is read through.
TEST_F(ExtractBookTest, AHugeFileIsNotReadThroughForItsTrailer) {
  constexpr std::int64_t kHole = std::int64_t{3} << 30;
  OpzLayout layout;
  const std::string whole = SampleBook(3000).Build(&layout);
  const std::string head = whole.substr(0, layout.countPos), tail = whole.substr(layout.countPos);
  struct Case {
    const char* name;
    std::string tail;
    int result;
  };
  for (const Case& c : {Case{"trailer at the end", tail, ExtractBook::kExtracted},
                        Case{"no trailer", "", ExtractBook::kFailed}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/huge.opz", into = dir + "/" + c.name + "/";
    fs::create_directories(into);
    ASSERT_TRUE(WriteWithHole(path, head, kHole, c.tail));
    const std::int64_t before = BytesReadSoFar();
    ASSERT_GE(before, 0) << "no read count for this process";
    EXPECT_EQ(c.result, Extract(path, into));
    EXPECT_LT(BytesReadSoFar() - before, 4 * ExtractBook::kMagicSearchBytes);
  }
}

TEST_F(ExtractBookTest, OldFormatUnpacksIntoTheMd5FolderWithPagefold) {
  for (bool lowerCaseSignature : {true, false}) {
    SCOPED_TRACE(lowerCaseSignature);
    OpzWriter w;
    w.signature = lowerCaseSignature;   // without signature: the old format
    w.signatureText = "quillmark opz";  // lower case: the old format too
    w.version = 3000;                   // ignored: old archives are stored
    ASSERT_FALSE(w.Compressed());
    w.Add("pagefold.opf", "<package/>").Add("p1.flp", "one");
    std::string archive = Write(w, "My Book.opz");
    std::string folder = dest + Md5Name("My Book") + "/";

    ExtractBook ex;
    ASSERT_EQ(ExtractBook::kExtracted, Extract(archive, dest, &ex));
    EXPECT_EQ(folder + "pagefold.opf", ex.GetExtractedFileName().GetUtf8());
    EXPECT_EQ("one", lt::test::ReadFileBytes(folder + "p1.flp"));
    fs::remove_all(folder);
  }
}

TEST_F(ExtractBookTest, EmptyDestinationUsesTheOpzWorkFolder) {
  std::string work = StringFunc::GetApplicationDataDir().GetUtf8() + "OPZ/";
  ExtractBook ex;
  ASSERT_EQ(ExtractBook::kExtracted, Extract(Write(SampleBook(3000)), "", &ex));
  EXPECT_EQ(work + "mybook/book.opf", ex.GetExtractedFileName().GetUtf8());
  EXPECT_TRUE(fs::is_regular_file(work + "mybook/pages/p1.flp"));
  fs::remove_all(work + "mybook");
}

TEST_F(ExtractBookTest, UnsafeHeaderNamesAreRefusedBeforeAnythingIsMade) {
  struct Case {
    std::string folder, package;
  };
  const Case cases[] = {
      {"", "book.opf"},
      {".", "book.opf"},
      {"..", "book.opf"},
      {"a/b", "book.opf"},
      {"a\\b", "book.opf"},
      {"a\x01"
       "b",
       "book.opf"},
      {"a\x7f", "book.opf"},
      {"book", "/etc/passwd"},
      {"book", "\\x.opf"},
      {"book", "../x.opf"},
      {"book", "a\\..\\x.opf"},
      {"book", "a/../x.opf"},
  };
  // With an empty destination not even the work folder may be created.
  std::string documents = lt::test::FreshHome() + "/Documents";
  fs::remove_all(documents);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + " | " + c.package);
    OpzWriter w = SampleBook(3000);
    w.bookFolder = c.folder;
    w.packageName = c.package;
    std::string archive = Write(w);
    EXPECT_EQ(ExtractBook::kRefused, Extract(archive, ""));
    EXPECT_EQ(ExtractBook::kRefused, Extract(archive, dest));
    EXPECT_FALSE(fs::exists(documents));
    ExpectWorkFolderEmpty();
  }
}

TEST_F(ExtractBookTest, DamagedArchivesFailAndLeaveNoBookFolder) {
  struct Case {
    const char* what;
    std::function<void(OpzWriter&)> damage;
  };
  std::string stream = OpzWriter::Deflate(std::string(5000, 'z'));
  const Case cases[] = {
      {"no entries", [](OpzWriter& w) { w.entries.clear(); }},
      {"negative count", [](OpzWriter& w) { w.entryCountField = -3; }},
      {"count beyond table", [](OpzWriter& w) { w.entryCountField = 99; }},
      {"table size beyond file", [](OpzWriter& w) { w.tableSizeField = 1 << 30; }},
      {"table size too small", [](OpzWriter& w) { w.tableSizeField = 2; }},
      {"negative table size", [](OpzWriter& w) { w.tableSizeField = -40; }},
      {"no trailer", [](OpzWriter& w) { w.magicCount = 5; }},
      {"name length beyond table", [](OpzWriter& w) { w.entries[1].nameLengthField = 1 << 30; }},
      {"negative name length", [](OpzWriter& w) { w.entries[1].nameLengthField = -1; }},
      {"negative size", [](OpzWriter& w) { w.entries[1].sizeField = -5; }},
      {"size beyond table", [](OpzWriter& w) { w.entries[1].sizeField = 1 << 20; }},
      {"dot-dot entry", [](OpzWriter& w) { w.Add("pages/../../evil.txt", "x"); }},
      {"dot-dot backslash entry", [](OpzWriter& w) { w.Add("..\\evil.txt", "x"); }},
      {"name with NUL", [](OpzWriter& w) { w.Add(std::string("a\0b", 3), "x"); }},
      {"corrupt stream", [](OpzWriter& w) { w.entries[1].rawData = std::string(200, '\x5a'); }},
      {"stream ends early",
       [](OpzWriter& w) {
         w.entries[1].sizeField = static_cast<int>(w.entries[1].data.size()) + 10;
       }},
      {"stream gives more",
       [](OpzWriter& w) {
         w.entries[1].sizeField = static_cast<int>(w.entries[1].data.size()) - 1;
       }},
      {"stream cut by the table end",
       [stream](OpzWriter& w) {
         w.entries.resize(2);
         w.entries[1].data = std::string(5000, 'z');
         w.entries[1].rawData = stream.substr(0, stream.size() - 4);
       }},
      {"file where a folder must go", [](OpzWriter& w) { w.Add("book.opf/inner", "x"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpzWriter w = SampleBook(3000);
    c.damage(w);
    EXPECT_EQ(ExtractBook::kFailed, Extract(Write(w), dest));
    ExpectWorkFolderEmpty();
    EXPECT_FALSE(fs::exists(dir + "/evil.txt"));
  }
}

TEST_F(ExtractBookTest, StoredEntryReachingOutsideTheTableFails) {
  OpzWriter w = SampleBook(2999);
  w.entries.back().sizeField = 1000;  // the size-0 entry now claims the trailer's bytes
  EXPECT_EQ(ExtractBook::kFailed, Extract(Write(w), dest));
  ExpectWorkFolderEmpty();
}

TEST_F(ExtractBookTest, TruncatedArchivesFailAtEveryCut) {
  OpzLayout layout;
  std::string full = SampleBook(3000).Build(&layout);
  for (std::size_t cut :
       {std::size_t{0}, std::size_t{100}, OpzWriter::kHeaderSize, layout.entries[1].dataStart + 10,
        layout.tableSizePos, layout.fileSize - 1}) {
    SCOPED_TRACE(cut);
    std::string path = dir + "/cut.opz";
    lt::test::WriteFileBytes(path, full.substr(0, cut));
    EXPECT_EQ(ExtractBook::kFailed, Extract(path, dest));
    ExpectWorkFolderEmpty();
  }
}

TEST_F(ExtractBookTest, RandomlyDamagedArchivesNeverLeaveHalfABook) {
  for (std::int32_t version : {3000, 2999}) {
    OpzLayout layout;
    const std::string good = SampleBook(version).Build(&layout);
    std::mt19937 rng(static_cast<unsigned>(version));
    for (int round = 0; round < 60; ++round) {
      std::string bytes = good;
      int flips = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < flips; ++i) {
        // Behind the header: counts, lengths, names, streams and trailer.
        std::size_t at = layout.countPos + rng() % (bytes.size() - layout.countPos);
        bytes[at] = static_cast<char>(rng());
      }
      std::string path = dir + "/fuzz.opz";
      lt::test::WriteFileBytes(path, bytes);
      int rc = Extract(path, dest);
      SCOPED_TRACE(round);
      ASSERT_TRUE(rc == ExtractBook::kExtracted || rc == ExtractBook::kFailed) << rc;
      if (rc == ExtractBook::kFailed) ExpectWorkFolderEmpty();
      fs::remove_all(dest);
      fs::create_directories(dest);
    }
  }
}

TEST_F(ExtractBookTest, MissingArchiveFails) {
  EXPECT_EQ(ExtractBook::kFailed, Extract(dir + "/none.opz", dest));
  EXPECT_EQ(ExtractBook::kFailed, Extract(dir, dest));  // a folder is no archive
  ExpectWorkFolderEmpty();
}

TEST_F(ExtractBookTest, CancelLeavesNoBookFolder) {
  ExtractBook ex;
  ex.StopExtracting();
  EXPECT_EQ(ExtractBook::kCancelled, Extract(Write(SampleBook(3000)), dest, &ex));
  ExpectWorkFolderEmpty();
}

// Archives that unpack to more than a book may have: each is refused before
// or while writing, and leaves nothing behind. They are small on disk.
TEST_F(ExtractBookTest, BombsAreRefusedAndLeaveNothingBehind) {
  struct Case {
    const char* what;
    std::function<void(OpzWriter&)> add;
  };
  const Case cases[] = {
      {"one entry of 2,000,000,000 bytes",
       [](OpzWriter& w) {
         OpzEntry e;
         e.name = "huge.bin";
         e.sizeField = 2'000'000'000;
         e.rawData = OpzWriter::DeflateZeros(2'000'000'000);
         w.entries.push_back(e);
       }},
      {"many large entries",
       [](OpzWriter& w) {
         OpzEntry e;
         e.name = "large";
         e.sizeField = 4 << 20;
         e.rawData = OpzWriter::DeflateZeros(4 << 20);
         e.copies = 200;
         w.entries.push_back(e);
       }},
      {"1,000,000 empty folder entries",
       [](OpzWriter& w) {
         OpzEntry e;
         e.name = "d";
         e.copies = 1'000'000;
         w.entries.push_back(e);
       }},
      {"few entries that make many folders on their way",
       [](OpzWriter& w) {
         std::string deep;
         for (int i = 0; i < 2000; ++i) deep += "a/";
         OpzEntry e;
         e.name = deep + "f";
         e.data = "x";
         for (int i = 0; i < 60; ++i) {
           e.name = std::to_string(i) + "/" + deep + "f";
           w.entries.push_back(e);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpzWriter w;
    w.Add("book.opf", "<package/>");
    c.add(w);
    std::string archive = Write(w, "bomb.opz");
    EXPECT_LT(fs::file_size(archive), 20u << 20);
    EXPECT_EQ(ExtractBook::kTooLarge, Extract(archive, dest));
    ExpectWorkFolderEmpty();
  }
}

// What an archive's table says is counted before anything is written: one
// whose folders pass the limits (each counts as kUnpackFolderBytes) is
// refused before the first file is made, in either layout; one just within
// them opens.
int g_spaceChecks = 0;
std::int64_t CountedFreeSpace(const std::string&) {
  ++g_spaceChecks;
  return std::int64_t{1} << 40;
}

TEST_F(ExtractBookTest, WhatTheTableSaysIsCountedBeforeAnythingIsWritten) {
  struct RestoreProbe {
    ~RestoreProbe() { ExtractBook::SetFreeSpaceProbe(nullptr); }
  } restore;
  ExtractBook::SetFreeSpaceProbe(&CountedFreeSpace);
  // A small archive may unpack to kMinUnpackBytes: as many folders as that
  // holds, f and f/g among them, all before the first file (a compressed
  // archive's table is read no further without inflating it).
  const std::int64_t fit = lt::limits::kMinUnpackBytes / lt::limits::kUnpackFolderBytes;
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "a/";
  for (int version : {3000, 2999}) {
    for (std::int64_t folders : {fit - 1, fit + 1}) {
      SCOPED_TRACE(std::to_string(version) + ": " + std::to_string(folders) + " folders");
      OpzWriter w;
      w.version = version;
      OpzEntry d;
      d.name = "d";
      d.copies = static_cast<std::int32_t>(folders - 2);
      w.entries.push_back(d);
      w.Add("f/g", "");
      w.Add("book.opf", "<package/>");
      w.Add("f/g/page.flp", "page");
      const std::string archive = Write(w);
      g_spaceChecks = 0;
      const int rc = Extract(archive, dest);
      if (folders < fit) {
        EXPECT_EQ(ExtractBook::kExtracted, rc);
        EXPECT_EQ("page", lt::test::ReadFileBytes(dest + "book/f/g/page.flp"));
        fs::remove_all(dest + "book");
      } else {
        EXPECT_EQ(ExtractBook::kTooLarge, rc);
        EXPECT_EQ(0, g_spaceChecks) << "the free space is looked at before the first file";
      }
      ExpectWorkFolderEmpty();
    }
    // Few entries whose folders on the way pass the limits together: files
    // of a stored archive, empty entries (folders) of a compressed one.
    SCOPED_TRACE(version);
    OpzWriter w;
    w.version = version;
    for (int i = 0; i < 51; ++i)
      w.Add(std::to_string(i) + "/" + deep + "f", version > 2999 ? "" : "x");
    w.Add("book.opf", "<package/>");
    g_spaceChecks = 0;
    EXPECT_EQ(ExtractBook::kTooLarge, Extract(Write(w), dest));
    EXPECT_EQ(0, g_spaceChecks);
    ExpectWorkFolderEmpty();
  }
}

// The free space each check sees: plenty for the first `plentyFor` checks,
// then only just under the reserve.
int g_plentyFor = 0;
std::int64_t FreeSpace(const std::string&) {
  return g_plentyFor-- > 0 ? std::int64_t{1} << 40 : lt::limits::kUnpackFreeSpaceReserve - 1;
}

TEST_F(ExtractBookTest, AFullDiskStopsTheUnpackBeforeOrWhileWritingAndSaysSo) {
  struct RestoreProbe {
    ~RestoreProbe() { ExtractBook::SetFreeSpaceProbe(nullptr); }
  } restore;
  ExtractBook::SetFreeSpaceProbe(&FreeSpace);
  OpzWriter w = SampleBook(3000);
  OpzEntry big;
  big.name = "big.bin";
  big.sizeField = 100 << 20;
  big.rawData = OpzWriter::DeflateZeros(100 << 20);  // the space is looked at again meanwhile
  w.entries.push_back(big);
  w.gapAfterHeader = std::string(2 << 20, '\0');  // room for it within the limits
  std::string archive = Write(w);
  for (int plenty : {0, 1, 3, 6}) {
    SCOPED_TRACE(plenty);
    g_plentyFor = plenty;
    EXPECT_EQ(ExtractBook::kDiskFull, Extract(archive, dest));
    ExpectWorkFolderEmpty();
  }
  g_plentyFor = 1000;
  EXPECT_EQ(ExtractBook::kExtracted, Extract(archive, dest));
}

TEST_F(ExtractBookTest, IncompleteFolderIsReplacedAndLinksInItAreNotFollowed) {
  // A book folder without its package document, holding a link that points
  // outside: the new copy replaces it and nothing is written through the link.
  std::string outside = dir + "/outside";
  fs::create_directories(outside);
  fs::create_directories(dest + "mybook");
  fs::create_directory_symlink(outside, dest + "mybook/pages");
  lt::test::WriteFileBytes(dest + "mybook/stale.txt", "old");

  ASSERT_EQ(ExtractBook::kExtracted, Extract(Write(SampleBook(3000)), dest));
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::is_symlink(dest + "mybook/pages"));
  EXPECT_EQ("page two", lt::test::ReadFileBytes(dest + "mybook/pages/p2.flp"));
  EXPECT_FALSE(fs::exists(dest + "mybook/stale.txt"));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dest), fs::directory_iterator()));
}

TEST_F(ExtractBookTest, DuplicateEntryNamesKeepTheLastFile) {
  OpzWriter w = SampleBook(3000);
  w.Add("pages/p2.flp", "second");
  ASSERT_EQ(ExtractBook::kExtracted, Extract(Write(w), dest));
  EXPECT_EQ("second", lt::test::ReadFileBytes(dest + "mybook/pages/p2.flp"));
}

TEST_F(ExtractBookTest, Cp1252EntryNamesBecomeUtf8Paths) {
  OpzWriter w = SampleBook(3000);
  w.Add("caf\xe9.txt", "latin");      // Windows-1252 bytes
  w.Add("na\xc3\xafve.txt", "utf8");  // valid UTF-8 stays as it is
  ASSERT_EQ(ExtractBook::kExtracted, Extract(Write(w), dest));
  EXPECT_EQ("latin", lt::test::ReadFileBytes(dest + "mybook/caf\xc3\xa9.txt"));
  EXPECT_EQ("utf8", lt::test::ReadFileBytes(dest + "mybook/na\xc3\xafve.txt"));
}

// The block-wise trailer search agrees with the byte-by-byte one, over the
// whole file and over a tail of it.
TEST(ExtractBookTrailer, BlockSearchMatchesByteSearch) {
  const std::string magic = [] {
    std::string m;
    for (int i = 0; i < 4; ++i)
      m.push_back(static_cast<char>((OpzWriter::kMagic >> (8 * i)) & 0xFF));
    return m;
  }();
  auto naive = [&](const std::string& s, std::int64_t from = 0) -> std::int64_t {
    for (std::int64_t p = static_cast<std::int64_t>(s.size()); p >= from + 24; --p) {
      bool all = true;
      for (int k = 0; k < 6 && all; ++k) all = s.compare(p - 24 + 4 * k, 4, magic) == 0;
      if (all) return p;
    }
    return -1;
  };

  std::string dir = lt::test::MakeTempDir("trailer");
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string s(rng() % 400, '\0');
    for (auto& c : s) c = static_cast<char>(rng() % 3 == 0 ? magic[rng() % 4] : rng());
    int runs = static_cast<int>(rng() % 3);
    for (int r = 0; r < runs && s.size() >= 32; ++r) {
      std::size_t len = 4 * (5 + rng() % 3);  // 5 to 7 values: short runs must not count
      if (len > s.size()) continue;
      std::size_t at = rng() % (s.size() - len + 1);
      for (std::size_t k = 0; k < len; k += 4) s.replace(at + k, 4, magic);
    }
    std::string path = dir + "/t.bin";
    lt::test::WriteFileBytes(path, s);
    COpzFork fork;
    ASSERT_TRUE(fork.Open(path));
    for (std::size_t block : {48u, 50u, 64u, 1000u, 65536u}) {
      ASSERT_EQ(naive(s), ExtractBook::FindMagicRunEnd(fork, fork.GetLength(), block))
          << "round " << round << " block " << block;
      const std::int64_t from = static_cast<std::int64_t>(rng() % (s.size() + 1));
      ASSERT_EQ(naive(s, from), ExtractBook::FindMagicRunEnd(fork, fork.GetLength(), block, from))
          << "round " << round << " block " << block << " from " << from;
    }
  }
}

TEST(DecompressionStream, ReadGivesExactlySizeBytes) {
  std::string dir = lt::test::MakeTempDir("zs");
  std::string data = Pseudo(200000, 3);
  std::string stream = OpzWriter::Deflate(data);
  lt::test::WriteFileBytes(dir + "/z.bin", "pre" + stream + "next");
  COpzFork fork;
  ASSERT_TRUE(fork.Open(dir + "/z.bin"));
  fork.SetPosition(3);
  std::string out(data.size(), '\0');
  CDecompressionStream zs(&fork);
  EXPECT_EQ(static_cast<long>(stream.size()), zs.Read(out.data(), static_cast<long>(out.size())));
  EXPECT_EQ(data, out);
  EXPECT_EQ(static_cast<std::int64_t>(3 + stream.size()), fork.GetPosition());
}

TEST(VerifyFilePathTest, CreatesMissingLevelsAndFailsWithoutAnAncestor) {
  std::string dir = lt::test::MakeTempDir("vfp");
  EXPECT_TRUE(VerifyFilePath(CFAString(PPx::CFString::FromUtf8(" " + dir + "/a/b/c/\t"))));
  EXPECT_TRUE(fs::is_directory(dir + "/a/b/c"));
  lt::test::WriteFileBytes(dir + "/file", "x");
  EXPECT_FALSE(VerifyFilePath(CFAString(PPx::CFString::FromUtf8(dir + "/file/sub"))));
  EXPECT_FALSE(VerifyFilePath(CFAString(PPx::CFString::FromUtf8("no/such/relative"))));
  EXPECT_FALSE(VerifyFilePath(CFAString()));
}

}  // namespace
