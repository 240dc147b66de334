// Book package inspection: header facts, the cover thumbnail, and damaged or
// hostile packages.
#include "library/Extractor.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>

#include "library/CustomZLib.h"
#include "library/LibraryPrefs.h"
#include "library/SimpleOPFParser.h"
#include "platform/Preferences.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;
using lt::test::OpzLayout;
using lt::test::OpzWriter;

namespace {

lt::test::OpzEntry Entry(std::string name, std::string data) {
  lt::test::OpzEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

// A repeatable sequence from a linear congruential generator; the unsigned arithmetic wraps at 32
// bits by design. The top byte is used because the low bits of such a generator repeat after short
// periods. The result hardly compresses, so the 100000 byte cover stays a long stream and the
// damage tests can patch or cut well inside it.
std::string Pseudo(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

class ExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests append "OPZ/..." and file names directly to this string, so it has to end in a slash.
    temp = lt::test::MakeTempDir("temp") + "/";
    // The preference domain of the library manager names the folder.
    lt::test::WriteFileBytes(lt::prefs::DomainFile(lt::library::kLibraryDomain),
                             "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                             "<key>TempFilesPath</key><string>" +
                                 temp + "</string></dict></plist>");
  }

  // A version-3000 book whose first entry with data is the thumbnail.
  OpzWriter Book(std::int32_t version = 3000) {
    OpzWriter w;
    w.version = version;
    w.bookFolder = "mybook";
    w.packageName = "book.opf";
    w.thumbnailName = "thumb.jpg";
    w.Add("images", "");
    // Keep this entry second: other tests reach it as entries[1]. Its name has a folder and a
    // backslash, while the header names just "thumb.jpg", so finding it takes a comparison with
    // the last part of the name.
    w.Add("sub\\thumb.jpg", cover);
    w.Add("book.opf", "<package/>");
    return w;
  }

  // Returns whether a thumbnail was written, which says nothing about the header: bookID and
  // m_BookName can be filled although this is false. The extractor shares ownership of its own
  // copy of the bytes, so the argument may be a temporary.
  bool Inspect(const std::string& bytes, Extractor& ex) {
    ex.setInOPZData(std::make_shared<const std::string>(bytes));
    return ex.getThumbnail();
  }

  std::string temp;
  // Book() reads this member at each call, so a test can change it to get a package with another
  // cover.
  std::string cover = Pseudo(100000, 7);
};

TEST_F(ExtractorTest, ThumbnailIsWrittenBelowTheBooksThumbnailFolder) {
  Extractor ex;
  ASSERT_TRUE(Inspect(Book().Build(), ex));
  EXPECT_EQ("mybook", ex.bookID());
  EXPECT_EQ("book.opf", ex.m_BookName());
  const std::string want = temp + "OPZ/mybook/Thumbnail/sub/thumb.jpg";
  EXPECT_EQ(want, ex.thumbnailPath());
  EXPECT_EQ(cover, lt::test::ReadFileBytes(want));

  // A second package replaces the file; init forgets everything.
  cover = "other";
  ASSERT_TRUE(Inspect(Book().Build(), ex));
  // The new cover has 5 bytes where the old one had 100000, so an overwrite that did not shorten
  // the file would show here.
  EXPECT_EQ("other", lt::test::ReadFileBytes(want));
  ex.init();
  EXPECT_EQ("", ex.bookID());
  EXPECT_FALSE(ex.thumbnailPath());
  // init drops the package along with the facts, so there is nothing left to inspect until data or
  // a file is set again.
  EXPECT_FALSE(ex.getThumbnail());
}

// A package read from its file, in pieces rather than whole, gives the same;
// a folder or a missing file gives nothing.
TEST_F(ExtractorTest, PackageFileIsInspectedInPlace) {
  const std::string file = temp + "book.opz";
  Book().WriteFile(file);
  Extractor ex;
  ASSERT_TRUE(ex.setInOPZFile(file));
  ASSERT_TRUE(ex.getThumbnail());
  EXPECT_EQ("mybook", ex.bookID());
  EXPECT_EQ(cover, lt::test::ReadFileBytes(*ex.thumbnailPath()));
  EXPECT_FALSE(ex.setInOPZFile(temp));
  // The refused folder also lets go of the package set before it. Otherwise this call would
  // succeed with the earlier book.
  EXPECT_FALSE(ex.getThumbnail());
  EXPECT_FALSE(ex.setInOPZFile(temp + "missing.opz"));
}

// The trailer is looked for at the end of the package only: padding longer
// than the searched tail hides it (the header facts stay), shorter padding
// does not. A large file is never read through.
TEST_F(ExtractorTest, TrailerIsLookedForInABoundedTail) {
  const std::string file = temp + "padded.opz";
  for (const std::int64_t padding : {std::int64_t{0}, ExtractBook::kMagicSearchBytes - 100,
                                     ExtractBook::kMagicSearchBytes + 1}) {
    SCOPED_TRACE(padding);
    lt::test::WriteFileBytes(file, Book().Build() + std::string(std::size_t(padding), '\0'));
    Extractor ex;
    ASSERT_TRUE(ex.setInOPZFile(file));
    // The paddings lie on both sides of the limit: kMagicSearchBytes - 100 is below
    // kMagicSearchBytes - 24, so the thumbnail is found, and kMagicSearchBytes + 1 is above it, so
    // it is not.
    EXPECT_EQ(ex.getThumbnail(), padding < ExtractBook::kMagicSearchBytes - 24);
    EXPECT_EQ("mybook", ex.bookID());
  }
}

// Another program may cut the file short after it was opened for inspection,
// before the header or the trailer is read. The inspection fails; the
// program goes on.
TEST_F(ExtractorTest, PackageFileCutShortDuringInspectionFails) {
  const std::string file = temp + "cut.opz";
  const std::size_t whole = Book().Build().size();
  // The cuts leave nothing at all, the header with a little more, half of the package, and
  // everything but the last 40 bytes, so reading fails at a different point each time.
  for (std::size_t keep : {std::size_t{0}, Extractor::kHeaderSize + 100, whole / 2, whole - 40}) {
    SCOPED_TRACE(keep);
    // Written anew in each round, as the round before left the file truncated.
    Book().WriteFile(file);
    Extractor ex;
    ASSERT_TRUE(ex.setInOPZFile(file));
    // The cut has to come after setInOPZFile, which has then seen the full length. Code that
    // mapped the file would be killed by SIGBUS on touching a page past the new end; reads that
    // come up short can be reported.
    ASSERT_EQ(0, ::truncate(file.c_str(), static_cast<off_t>(keep)));
    EXPECT_FALSE(ex.getThumbnail());
  }
}

TEST_F(ExtractorTest, OldVersionGivesHeaderFactsOnly) {
  Extractor ex;
  // 2999 is one below the version that Book() uses by default. The header is still read, but
  // nothing is written, not even the OPZ folder.
  EXPECT_FALSE(Inspect(Book(2999).Build(), ex));
  EXPECT_EQ("mybook", ex.bookID());
  EXPECT_EQ("book.opf", ex.m_BookName());
  EXPECT_FALSE(ex.thumbnailPath());
  EXPECT_FALSE(fs::exists(temp + "OPZ"));
}

TEST_F(ExtractorTest, WhereTheThumbnailMayStand) {
  struct Case {
    const char* name;
    // Applied to a fresh Book() in each case, so the changes do not add up.
    std::function<void(OpzWriter&)> change;
    bool found;
  } cases[] = {
      {"name differs in case only", [](OpzWriter& w) { w.thumbnailName = "THUMB.JPG"; }, true},
      {"after a data entry",
       [](OpzWriter& w) { w.entries.insert(w.entries.begin(), Entry("p1.flp", "page")); }, false},
      {"fifth entry",
       [](OpzWriter& w) {
         // The cover is normally second, behind "images". Three more entries without data in front
         // make it fifth, which is too late.
         for (int i = 0; i < 3; ++i)
           w.entries.insert(w.entries.begin(), Entry("dir" + std::to_string(i), ""));
       },
       false},
      {"fourth entry",
       [](OpzWriter& w) {
         // Two in front make it fourth, which is still found. Together with the case above this
         // fixes the search at the first four entries. Entries without data are passed over, while
         // one with data ahead of the cover ends the search.
         for (int i = 0; i < 2; ++i)
           w.entries.insert(w.entries.begin(), Entry("dir" + std::to_string(i), ""));
       },
       true},
      {"no thumbnail named", [](OpzWriter& w) { w.thumbnailName = ""; }, false},
      {"absolute entry name", [](OpzWriter& w) { w.entries[1].name = "/tmp/thumb.jpg"; }, false},
      {"entry name climbing out", [](OpzWriter& w) { w.entries[1].name = "..\\..\\thumb.jpg"; },
       false},
      {"bytes after the trailer", [](OpzWriter& w) { w.appendAfterTrailer = "junk"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the round before wrote, or its Thumbnail folder would satisfy the check for
    // this one.
    fs::remove_all(temp + "OPZ");
    OpzWriter w = Book();
    c.change(w);
    Extractor ex;
    EXPECT_EQ(c.found, Inspect(w.Build(), ex));
    EXPECT_EQ(c.found, ex.thumbnailPath().has_value());
    EXPECT_EQ(c.found, fs::exists(temp + "OPZ/mybook/Thumbnail"));
    EXPECT_FALSE(fs::exists(temp + "thumb.jpg"));
    // The id is known in every case: a thumbnail that is missing or refused does not take the
    // header facts away.
    EXPECT_EQ("mybook", ex.bookID());
  }
}

// The facts are taken together or not at all: with the absolute package name the id itself is in
// order, yet bookID stays empty. The id becomes a folder name below OPZ, so one like "../x" would
// lead out of it.
TEST_F(ExtractorTest, BadHeadersGiveNoFacts) {
  struct Case {
    const char* name;
    std::function<void(OpzWriter&)> change;
  } cases[] = {
      {"signature in another case", [](OpzWriter& w) { w.signatureText = "QUILLMARK OPZ"; }},
      {"old format", [](OpzWriter& w) { w.signature = false; }},
      {"id climbing out", [](OpzWriter& w) { w.bookFolder = "../x"; }},
      {"id \"..\"", [](OpzWriter& w) { w.bookFolder = ".."; }},
      {"empty id", [](OpzWriter& w) { w.bookFolder = ""; }},
      {"id with a control byte", [](OpzWriter& w) { w.bookFolder = "a\x01"; }},
      {"absolute package name", [](OpzWriter& w) { w.packageName = "/etc/book.opf"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpzWriter w = Book();
    c.change(w);
    Extractor ex;
    EXPECT_FALSE(Inspect(w.Build(), ex));
    EXPECT_EQ("", ex.bookID());
    EXPECT_EQ("", ex.m_BookName());
  }
  EXPECT_FALSE(fs::exists(temp + "OPZ"));
}

TEST_F(ExtractorTest, DamagedPackagesGiveNoThumbnail) {
  OpzLayout layout;
  const std::string good = Book().Build(&layout);
  // The start of the cover's compressed stream. Its size field is the four bytes just before,
  // which is why the cases below patch thumbData - 4.
  const std::size_t thumbData = layout.entries[1].dataStart;
  // Overwrites as many bytes as it is given in a copy of the good package. The length does not
  // change, so the other positions in the layout stay valid.
  auto patch = [&](std::size_t at, std::string bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // Little-endian, whatever the machine: 100001 is 0x186A1 and gives A1 86 01 00, and -8 gives F8
  // FF FF FF. The cast to unsigned keeps the shift of a negative number well defined.
  auto int32 = [](std::int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
      s[i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
  };
  const std::string magic = int32(static_cast<std::int32_t>(OpzWriter::kMagic));
  std::string allMagic;
  // Every fourth byte now looks like the start of a trailer, so a search has to reject one
  // candidate after another and still come to an end.
  for (int i = 0; i < 1000; ++i) allMagic += magic;
  std::string brokenTrailer = good;
  // The first word of the trailer is left intact, so a check of that word alone would accept this
  // package.
  brokenTrailer.replace(layout.trailerEnd - 4, 4, "xxxx");  // a later word differs

  // Each case damages one thing, so a failure points at one check. The sizes go wrong in different
  // ways: 100001 is one more than the stream yields, while the one above the cap has to be refused
  // whatever the stream holds.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"23 bytes", std::string(23, 'x')},
      {"header only", good.substr(0, OpzWriter::kFullHeaderSize)},
      {"all magic", good.substr(0, OpzWriter::kFullHeaderSize) + allMagic},
      {"trailer with a wrong word", brokenTrailer},
      {"table size beyond the start", patch(layout.tableSizePos, int32(0x7FFFFFF0))},
      {"negative table size", patch(layout.tableSizePos, int32(-8))},
      {"count 0", patch(layout.countPos, int32(0))},
      {"name length past the table", patch(layout.entries[1].start, int32(0x7FFFFFF))},
      {"negative size", patch(thumbData - 4, int32(-1))},
      {"size larger than the stream gives", patch(thumbData - 4, int32(100001))},
      {"size above the cap", patch(thumbData - 4, int32(Extractor::kMaxThumbnailSize + 1))},
      {"damaged stream", patch(thumbData + 10, std::string(40, '\x55'))},
      {"cut in the stream", good.substr(0, thumbData + 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extractor ex;
    EXPECT_FALSE(Inspect(c.bytes, ex));
    EXPECT_FALSE(fs::exists(temp + "OPZ/mybook/Thumbnail/sub/thumb.jpg"));
  }
}

TEST_F(ExtractorTest, InflatedThumbnailIsCapped) {
  OpzWriter w = Book();
  // A run of one letter deflates to a small fraction of its length, so the package is small and
  // the limit has to be applied to the inflated size.
  w.entries[1].data = std::string(Extractor::kMaxThumbnailSize + 1, 'z');
  Extractor ex;
  EXPECT_FALSE(Inspect(w.Build(), ex));
  // One byte less is exactly kMaxThumbnailSize, which is accepted: the limit itself is still
  // allowed.
  w.entries[1].data.pop_back();
  EXPECT_TRUE(Inspect(w.Build(), ex));
}

TEST_F(ExtractorTest, DefaultTempFolderIsTheViewersWorkFolder) {
  // Takes away the preference file that SetUp wrote, so the extractor has to fall back on its
  // default folder below the documents folder.
  fs::remove(lt::prefs::DomainFile(lt::library::kLibraryDomain));
  Extractor ex;
  ASSERT_TRUE(Inspect(Book().Build(), ex));
  EXPECT_EQ(std::string(std::getenv("XDG_DOCUMENTS_DIR")) +
                "/.tmp/QuillMark/OPZ/mybook/Thumbnail/sub/thumb.jpg",
            ex.thumbnailPath());
}

TEST_F(ExtractorTest, CustomZLibInflatesOneEntry) {
  const std::string data = "prefix" + OpzWriter::Deflate(cover) + "suffix";
  CustomZLib z;
  std::string out(cover.size(), '\0');
  z.prepareDecompress(data, 6);
  // read returns the number of compressed bytes it used, not the number it produced. Those are the
  // data without the 6 bytes of "prefix" and the 6 of "suffix", so the text behind the stream is
  // left alone.
  EXPECT_EQ(static_cast<std::int64_t>(data.size() - 12), z.read(out.data(), out.size()));
  EXPECT_EQ(cover, out);
  // Asked for fewer bytes than the stream holds, or past a limit: refused.
  z.prepareDecompress(data, 6);
  EXPECT_EQ(-1, z.read(out.data(), 10));
  z.prepareDecompress(data, 6, 100);
  // The buffer is large enough this time, so the refusal comes from the limit of 100 alone.
  EXPECT_EQ(-1, z.read(out.data(), out.size()));
}

// ---- OPF text

TEST(SimpleOPFParserTest, ThumbnailPathInTheText) {
  // The value comes back as written, backslash included, and names match in any case. A missing,
  // unquoted or unclosed value gives the same empty string as an empty one, so callers cannot tell
  // these apart.
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"<package><Thumbnail IMAGE=\"images\\cover.jpg\"/></package>", "images\\cover.jpg"},
      {"<thumbnail image = \"\"/>", ""},
      {"<package><thumbnail/></package>", ""},
      {"<thumbnail image=\"unclosed", ""},
      {"<thumbnail image=unquoted>", ""},
      {"<thumbnail image=\"a\xff.jpg\"/>", ""},  // not UTF-8
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.want, SimpleOPFParser::GetCoverThumbnailFromText(c.text)) << c.text;

  using Range = SimpleOPFParser::Range;
  std::string text = "key=\"one\" KEY=\"two\"";
  // The range starts at 5, inside the first value, so the search meets the second key, whatever
  // its case. The result counts from the start of the whole text, not of the range: "two" is at 15
  // with length 3.
  auto r = SimpleOPFParser::GetRangeOfValueFromString(text, "key", Range{5, text.size() - 5});
  ASSERT_TRUE(r);
  EXPECT_EQ("two", text.substr(r->location, r->length));
  // These 6 characters are KEY="t, so the closing quote lies outside the range and the value is
  // not taken.
  EXPECT_FALSE(SimpleOPFParser::GetRangeOfValueFromString(text, "key", Range{10, 6}));
  EXPECT_FALSE(SimpleOPFParser::GetRangeOfValueFromString(text, "", Range{0, text.size()}));
}

TEST(SimpleOPFParserTest, TitleOfTheDocument) {
  // Entities that are known are decoded and the white space at both ends goes, while unknown ones
  // stay as they are. The length limit counts bytes but does not split a character: after 1023
  // letters the two bytes of the accented e no longer fit, so both are dropped.
  struct Case {
    std::string text, want;
  } cases[] = {
      {"<package><metadata><dc:title>Moby Dick</dc:title></metadata></package>", "Moby Dick"},
      {"<package><Title lang=\"en\">\n  Tom &amp; Jerry &#x263A;&#33;\t </Title>",
       "Tom & Jerry \u263A!"},
      {"<title><![CDATA[A <b> B]]></title>", "A <b> B"},
      // Not a title: other names, end tags, an empty element.
      {"<titles>no</titles><subtitle>no</subtitle></title>", ""},
      {"<title/><title>later</title>", ""},
      {"<title>unknown &nbsp; &#0; kept</title>", "unknown &nbsp; &#0; kept"},
      {"<title>a\xff</title>", ""},  // not UTF-8
      {"<title>" + std::string(3000, 'x') + "</title>",
       std::string(SimpleOPFParser::kMaxTitle, 'x')},
      {"<title>" + std::string(1023, 'x') + "\u00e9</title>", std::string(1023, 'x')},
      {"<title>unclosed", "unclosed"},
      {"<title", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.want, SimpleOPFParser::GetTitleFromText(c.text)) << c.text.substr(0, 80);
}

// The viewer opens a package document that names its DTD, and refuses one
// that declares entities: the library manager reads the first as the
// viewer does, past the declaration, and nothing of the second.
TEST(SimpleOPFParserTest, DocumentTypeDeclarations) {
  const std::string body =
      "<package><metadata><dc:title>Moby &amp; Dick</dc:title></metadata>"
      "<thumbnail image=\"c.jpg\"/></package>";
  // The DTD cases hold traps: a title and a thumbnail inside comments, and "]>" inside a quoted
  // default value, which would end the declaration too early if quotes were ignored. A parameter
  // entity is refused like a general one.
  struct Case {
    std::string prolog;
    bool read;
  } cases[] = {
      {"", true},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE package PUBLIC \"+//ISBN 0-9673008-1-9//DTD OEB 1.2 "
       "Package//EN\" \"http://openebook.org/dtds/oeb-1.2/oebpkg12.dtd\">\n",
       true},
      // Nothing in the DTD is taken for an element.
      {"<!-- c --><!DOCTYPE package [ <!ELEMENT title ANY> <!-- <title>No</title> -->"
       "<!ATTLIST package a CDATA \"]>\"> <!-- <thumbnail image=\"no.jpg\"/> --> ]>",
       true},
      {"<!DOCTYPE package [ <!ENTITY e \"x\"> ]>", false},
      // A byte-order mark before the prolog, as many writers put it.
      {"\xEF\xBB\xBF<!DOCTYPE package [ <!-- <title>No</title> --> ]>", true},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE package [ <!ENTITY e \"x\"> ]>", false},
      {"<?xml version=\"1.0\"?><!DOCTYPE package SYSTEM \"p.dtd\" [<!ENTITY % p \"x\">]>", false},
  };
  for (const Case& c : cases) {
    const std::string text = c.prolog + body;
    // The body is the same in each case, so an empty result can only come from the prolog.
    EXPECT_EQ(c.read ? "Moby & Dick" : "", SimpleOPFParser::GetTitleFromText(text)) << c.prolog;
    EXPECT_EQ(c.read ? "c.jpg" : "", SimpleOPFParser::GetCoverThumbnailFromText(text)) << c.prolog;
  }
}

TEST(SimpleOPFParserTest, LargeTextsAreScannedOnce) {
  // 50 MB of near-misses, then the element; and an unclosed quote at the end.
  std::string text;
  // 50 << 20 is 52428800 bytes. Reserving them once spares the loop repeated copying as the text
  // grows.
  text.reserve(50 << 20);
  while (text.size() < (50u << 20)) text += "<thumbnail imag";
  // Each near-miss opens an element that is not closed before the next, so a scan that ran ahead
  // from every one and then started over would take quadratic time on some 3.5 million of them.
  std::string found = text + "<thumbnail image=\"c.jpg\"/>";
  EXPECT_EQ("c.jpg", SimpleOPFParser::GetCoverThumbnailFromText(found));
  std::string quotes = text + "<thumbnail image=\"" + std::string(1 << 20, 'x');
  EXPECT_EQ("", SimpleOPFParser::GetCoverThumbnailFromText(quotes));
}

TEST(SimpleOPFParserTest, ReadsLocalFilesAndAddresses) {
  std::string dir = lt::test::MakeTempDir("opf");
  lt::test::WriteFileBytes(dir + "/book.opf", "<thumbnail image=\"t/c.jpg\"/>");
  EXPECT_EQ("t/c.jpg", SimpleOPFParser::GetCoverThumbnail(dir + "/book.opf", false));
  EXPECT_EQ("", SimpleOPFParser::GetCoverThumbnail(dir + "/missing.opf", false));
  // A folder can be opened on Linux but not read as a file; like the missing file it has to give
  // an empty string.
  EXPECT_EQ("", SimpleOPFParser::GetCoverThumbnail(dir, false));

  lt::test::HttpTestServer server;
  server.AddFile("/book.opf", "<thumbnail image=\"remote.jpg\"/>");
  EXPECT_EQ("remote.jpg", SimpleOPFParser::GetCoverThumbnail(server.Url("/book.opf"), true));
  // No file was added under this address, so the server has no document to give and the result is
  // empty, as for a missing local file.
  EXPECT_EQ("", SimpleOPFParser::GetCoverThumbnail(server.Url("/none.opf"), true));
}

}  // namespace
