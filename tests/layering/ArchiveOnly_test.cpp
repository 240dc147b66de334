// A program linked with only the platform layer, the core and the archive
// reader (what the library manager links) unpacks a book: the archive reader
// needs nothing of the viewer's model, views or windows, and works without
// the viewer's application object.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/CFString.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Application.h"
#include "viewer/core/StringFunc.h"
#include "viewer/package/ExtractBook.h"

namespace fs = std::filesystem;

TEST(ArchiveOnly, UnpacksABookIntoTheWorkFolder) {
  ASSERT_EQ(CApplication::getApp(), nullptr);
  std::string dir = lt::test::MakeTempDir("layering");
  lt::test::OpzWriter w;
  w.bookFolder = "shelfbook";
  w.Add("book.opf", "<package/>");
  w.Add("pages\\p1.flp", std::string(100000, 'p'));  // more than one read block
  w.Add("images/cover.jpg", "jpeg bytes");
  w.WriteFile(dir + "/shelfbook.opz");

  // The default destination: the OPZ work folder below the data folder.
  ExtractBook extractor;
  ASSERT_EQ(
      ExtractBook::kExtracted,
      extractor.DoExtract(PPx::CFString::FromUtf8(dir + "/shelfbook.opz"), PPx::CFString("")));

  std::string book = StringFunc::GetApplicationDataDir().GetUtf8() + "OPZ/shelfbook/";
  EXPECT_EQ(extractor.GetExtractedFileName().GetUtf8(), book + "book.opf");
  EXPECT_EQ(lt::test::ReadFileBytes(book + "book.opf"), "<package/>");
  EXPECT_EQ(lt::test::ReadFileBytes(book + "pages/p1.flp"), std::string(100000, 'p'));
  EXPECT_EQ(lt::test::ReadFileBytes(book + "images/cover.jpg"), "jpeg bytes");

  // A damaged archive is refused and leaves no book folder behind.
  std::string bytes = lt::test::ReadFileBytes(dir + "/shelfbook.opz");
  lt::test::WriteFileBytes(dir + "/cut.opz", bytes.substr(0, bytes.size() - 10));
  ExtractBook second;
  EXPECT_EQ(ExtractBook::kFailed, second.DoExtract(PPx::CFString::FromUtf8(dir + "/cut.opz"),
                                                   PPx::CFString::FromUtf8(dir + "/work/")));
  EXPECT_FALSE(fs::exists(dir + "/work/shelfbook"));
}
