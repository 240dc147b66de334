/*
 * Exercises the reading and writing of bookmark property lists: which values survive a round trip,
 * which files count as damaged, and what happens when a write fails or another viewer changes the
 * file. Each read or write uses a new LocalPropertyIO, so the bookmarks kept after a failed write,
 * and the record of those this viewer has read or written, must outlive the object. Read goes
 * through that shared state while FileText looks at the bytes on disk, and the later tests depend
 * on the difference.
 */
#include "viewer/package/LocalPropertyIO.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/FullDisk.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/PageBookmark.h"

namespace fs = std::filesystem;

namespace {

// Owns the bookmarks in its list: the destructor takes off and deletes each one, so a test can
// hand a new object to AddTail and forget it. The cast in at() is unchecked and relies on the list
// holding nothing but CPageBookmark objects.
struct OwnedList {
  CObList list;
  ~OwnedList() {
    while (!list.IsEmpty()) delete list.RemoveHead();
  }
  CPageBookmark* at(int i) { return static_cast<CPageBookmark*>(list[i]); }
};

std::string Plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

// The path is only a name until a test writes to it. The directory must hold nothing else, since
// one test counts its entries to find leftover temporary files.
class BookmarkFileTest : public ::testing::Test {
 protected:
  void SetUp() override { path = lt::test::MakeTempDir("bm") + "/_bmabc.plist"; }
  bool Read(CBookmarkItem& style, OwnedList& out) {
    return LocalPropertyIO().readBookmarkFromFile(&style, &out.list, PPx::CFString::FromUtf8(path));
  }
  std::string path;
};

TEST_F(BookmarkFileTest, RoundTripKeepsStyleAndEightBitColours) {
  CBookmarkItem style(eNo);
  style.setShape(2);
  style.setAutoSize(true);
  style.set3dEffect(false);
  style.setGap(-3);
  style.setSlope(25);
  OwnedList marks;
  auto* a = new CPageBookmark();
  a->setText(PPx::CFString::FromUtf8("Chapter \xc3\xa9"));
  a->setId(PPx::CFString("file:///book/p1.flp"));
  a->setColor(RGBColor{0xFFFF, 0x8000, 0x0000});
  a->setPageNumber(7);
  marks.list.AddTail(a);
  marks.list.AddTail(new CPageBookmark());

  ASSERT_TRUE(
      LocalPropertyIO().writeBookmarktoFile(&style, &marks.list, PPx::CFString::FromUtf8(path)));
  std::string xml = lt::test::ReadFileBytes(path);
  // Each component is cut to its high byte, with red lowest and green next: 0xFF + 0x80 * 256 =
  // 33023.
  EXPECT_NE(std::string::npos, xml.find("<integer>33023</integer>"));
  EXPECT_NE(std::string::npos, xml.find("<string>triangle</string>"));

  CBookmarkItem back(eNo);
  OwnedList read;
  Read(back, read);
  EXPECT_EQ(1, back.getShape());
  EXPECT_TRUE(back.getAutoSize());
  EXPECT_FALSE(back.get3dEffect());
  EXPECT_TRUE(back.getGradEffect());
  EXPECT_EQ(-3, back.getGap());
  EXPECT_EQ(25, back.getSlope());
  ASSERT_EQ(2, read.list.GetCount());
  // The low byte of red was dropped on writing, so 0xFFFF comes back as 0xFF00. The extra
  // parentheses keep the macro from splitting the braces at their commas.
  EXPECT_EQ((RGBColor{0xFF00, 0x8000, 0x0000}), read.at(0)->getColor());
  EXPECT_EQ("Chapter \xc3\xa9", read.at(0)->getText().GetUtf8());
  EXPECT_EQ("file:///book/p1.flp", read.at(0)->getId().GetUtf8());
  // The page number 7 does not come back from the file; the bookmark read has the -1 of a new one.
  EXPECT_EQ(-1, read.at(0)->getPageNumber());
  EXPECT_EQ((RGBColor{}), read.at(1)->getColor());
}

TEST_F(BookmarkFileTest, WhatTheFileLacksOrMistypesChangesNothing) {
  // For each content, marks is the number of bookmarks expected in the list and readable the
  // expected result of the read. A damaged file must leave both the style and the list as they
  // were.
  struct Case {
    const char* what;
    std::string content;
    int marks;
    bool readable;  // false: the file counts as damaged
  };
  std::string nested;
  for (int i = 0; i < 20; ++i) nested += "<array>";
  for (int i = 0; i < 20; ++i) nested += "</array>";
  // Placed in a comment ahead of the real nesting, these would start a plain count of tags at -20,
  // so that the 20 openings after them seem to bring it back only to 0.
  std::string closings;
  for (int i = 0; i < 20; ++i) closings += "</array>";
  // Each real opening carries a closing in its attribute, and each real closing follows an opening
  // in one. A count that looked inside attributes would stay near 1 while the true nesting reaches
  // 20.
  std::string hidden;
  for (int i = 0; i < 20; ++i) hidden += "<array a=\"</array>\">";
  for (int i = 0; i < 20; ++i) hidden += "<true a=\"<array>\"/></array>";
  // The binary case passes its length, 16, because the literal contains null bytes that would
  // otherwise end the string early. In the last case the string entry is skipped and the three
  // dictionaries each give a bookmark, whatever count says; 99999999999 is beyond a 32-bit
  // integer, and "Triangle" differs in case from the name the writer uses.
  const Case cases[] = {
      {"not a property list", "this is not XML at all", 0, false},
      {"empty file", "", 0, false},
      {"root not a dictionary", Plist("<array/>"), 0, false},
      {"binary property list", std::string("bplist00\xd0\x08\0\0\0\0\0\0", 16), 0, false},
      {"nested deeper than the bound",
       Plist("<dict><key>pagemarks</key><array>" + nested + "<dict/></array></dict>"), 0, false},
      {"unterminated nesting tag", "<plist><dict><key>pagemarks</key><array", 0, false},
      // Closing tags the parser never sees must not pay for deeper nesting.
      {"closings hidden in a comment",
       Plist("<!-- " + closings + " --><dict><key>pagemarks</key><array>" + nested +
             "<dict/></array></dict>"),
       0, false},
      // Nor closings or openings inside a tag, where the parser sees none.
      {"closings hidden in attributes", Plist("<dict><key>pagemarks</key>" + hidden + "</dict>"), 0,
       false},
      // Parsed on the main thread while the book opens: size is bounded.
      {"larger than the size bound",
       Plist("<dict><key>pagemarks</key><array/></dict>") +
           std::string(LocalPropertyIO::kMaxFileBytes, ' '),
       0, false},
      {"no description, empty pagemarks", Plist("<dict><key>pagemarks</key><array/></dict>"), 0,
       true},
      {"mistyped and unknown values",
       Plist(
           "<dict><key>description</key><dict>"
           "<key>shape</key><string>Triangle</string>"
           "<key>3deffect</key><string>no</string>"
           "<key>gap</key><string>4</string>"
           "<key>slope</key><integer>99999999999</integer>"
           "<key>count</key><integer>5</integer></dict>"
           "<key>pagemarks</key><array><string>skip</string>"
           "<dict><key>bgcolor</key><string>#fff</string><key>text</key><integer>1</integer></dict>"
           "<dict/><dict/></array></dict>"),
       3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lt::test::WriteFileBytes(path, c.content);
    // Comparing with an untouched item checks that nothing changed without repeating the default
    // values here.
    CBookmarkItem style(eNo), defaults(eNo);
    OwnedList read;
    EXPECT_EQ(c.readable, Read(style, read));
    EXPECT_EQ(defaults.getShape(), style.getShape());
    EXPECT_EQ(defaults.get3dEffect(), style.get3dEffect());
    EXPECT_EQ(defaults.getGap(), style.getGap());
    EXPECT_EQ(defaults.getSlope(), style.getSlope());
    // This must stop the test on a mismatch, since the loop below indexes the list up to the
    // expected count.
    ASSERT_EQ(c.marks, read.list.GetCount());
    for (int i = 0; i < c.marks; ++i) {
      EXPECT_TRUE(read.at(i)->getText().IsEmpty());
      EXPECT_EQ((RGBColor{}), read.at(i)->getColor());
    }
  }
}

TEST_F(BookmarkFileTest, ARewriteReplacesTheFileAndAFailedOneReportsFalse) {
  CBookmarkItem style(eNo);
  OwnedList marks;
  marks.list.AddTail(new CPageBookmark());
  ASSERT_TRUE(
      LocalPropertyIO().writeBookmarktoFile(&style, &marks.list, PPx::CFString::FromUtf8(path)));
  OwnedList none;
  // The bookmark written just before counts as this viewer's own, so an empty list removes it from
  // the file instead of merging it back.
  ASSERT_TRUE(
      LocalPropertyIO().writeBookmarktoFile(&style, &none.list, PPx::CFString::FromUtf8(path)));
  OwnedList read;
  Read(style, read);
  EXPECT_EQ(0, read.list.GetCount());
  // No temporary file stays behind.
  EXPECT_EQ(1, std::distance(fs::directory_iterator(fs::path(path).parent_path()),
                             fs::directory_iterator()));

  std::string missing = fs::path(path).parent_path().string() + "/no/such/folder/x.plist";
  EXPECT_FALSE(
      LocalPropertyIO().writeBookmarktoFile(&style, &marks.list, PPx::CFString::FromUtf8(missing)));
}

using lt::test::FullDisk;

// Reads the raw bytes, past any bookmarks LocalPropertyIO still holds for the file. A file that
// cannot be opened gives an empty string.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(BookmarkFileTest, AFailedWriteIsKeptForTheRunAndWrittenLater) {
  CBookmarkItem style(eNo);
  // Returned through a pointer so that a single OwnedList deletes the bookmarks. In the calls
  // below it lives until the end of the full statement, long enough for the write to use it.
  auto list = [](std::initializer_list<const char*> texts) {
    auto owned = std::make_unique<OwnedList>();
    for (const char* t : texts) {
      owned->list.AddTail(new CPageBookmark());
      owned->at(owned->list.GetCount() - 1)->setText(PPx::CFString::FromUtf8(t));
    }
    return owned;
  };
  const PPx::CFString file = PPx::CFString::FromUtf8(path);
  ASSERT_TRUE(LocalPropertyIO().writeBookmarktoFile(&style, &list({"first"})->list, file));

  std::string why;
  {
    FullDisk full;
    // The list passed here is destroyed when the statement ends, yet its bookmarks are read back
    // later, so what is kept cannot point to these objects.
    EXPECT_FALSE(LocalPropertyIO().writeBookmarktoFile(&style, &list({"first", "second"})->list,
                                                       file, &why));
    EXPECT_FALSE(LocalPropertyIO::WritePendingBookmarks(nullptr)) << "the disk is still full";
  }
  EXPECT_FALSE(why.empty());
  // The file keeps its former bookmarks; reading it gives the newer ones.
  EXPECT_EQ(FileText(path).find("second"), std::string::npos);
  OwnedList read;
  // The read succeeds and returns both bookmarks although the file on disk still has only the
  // first.
  EXPECT_TRUE(Read(style, read));
  ASSERT_EQ(read.list.GetCount(), 2);
  EXPECT_EQ(read.at(1)->getText().GetUtf8(), "second");

  // Once the disk takes writes, the kept bookmarks are written.
  LocalPropertyIO::WritePendingBookmarks(nullptr);
  EXPECT_NE(FileText(path).find("second"), std::string::npos);

  // A later write of another book's file writes what a failed one kept.
  {
    FullDisk full;
    EXPECT_FALSE(LocalPropertyIO().writeBookmarktoFile(&style, &list({"third"})->list, file, &why));
  }
  const std::string other = fs::path(path).parent_path().string() + "/_bmother.plist";
  // The empty list is for another file; the point is that this successful write also brings
  // "third" into the first one.
  EXPECT_TRUE(LocalPropertyIO().writeBookmarktoFile(&style, &list({})->list,
                                                    PPx::CFString::FromUtf8(other)));
  EXPECT_NE(FileText(path).find("third"), std::string::npos);
}

// Two viewers on one book (they could not reach each other over the bus):
// a write keeps the bookmarks the other added to the file since this one
// read it, and drops only those this one removed.
TEST_F(BookmarkFileTest, AWriteKeepsWhatAnotherViewerAddedMeanwhile) {
  CBookmarkItem style(eNo);
  // The text repeats the id inside a longer string, so a search for the id has to match the whole
  // element.
  auto marks = [](std::initializer_list<const char*> ids) {
    auto owned = std::make_unique<OwnedList>();
    for (const char* id : ids) {
      auto* mark = new CPageBookmark();
      mark->setId(PPx::CFString::FromUtf8(id));
      mark->setText(PPx::CFString::FromUtf8(std::string("text of ") + id));
      owned->list.AddTail(mark);
    }
    return owned;
  };
  auto entry = [](const char* id) {
    return std::string("<dict><key>id</key><string>") + id + "</string></dict>";
  };
  const PPx::CFString file = PPx::CFString::FromUtf8(path);
  ASSERT_TRUE(LocalPropertyIO().writeBookmarktoFile(&style, &marks({"p1", "p2"})->list, file));
  // This read sets what the viewer knows of the file: p1 and p2. A later write can then tell a
  // bookmark removed here from one added elsewhere.
  OwnedList opened;
  ASSERT_TRUE(Read(style, opened));

  // The other viewer adds p3 and p4.
  std::ofstream(path) << Plist("<dict><key>pagemarks</key><array>" + entry("p1") + entry("p2") +
                               entry("p3") + entry("p4") + "</array></dict>");
  // This one removes p1 and adds p5.
  ASSERT_TRUE(LocalPropertyIO().writeBookmarktoFile(&style, &marks({"p2", "p5"})->list, file));
  // Read as the file's text: reading through the class would make this
  // viewer take the other's bookmarks as its own.
  auto ids = [&] {
    std::vector<std::string> out;
    const std::string text = FileText(path);
    // Searching with both tags skips "text of p1", which would match the bare id. The result
    // follows the order of this array, not that of the file.
    for (const char* id : {"p1", "p2", "p3", "p4", "p5"})
      if (text.find(std::string("<string>") + id + "</string>") != std::string::npos)
        out.push_back(id);
    return out;
  };
  // p1 was known and is missing from the new list, so it goes; p3 and p4 were not known, so they
  // stay; p5 is new.
  EXPECT_EQ(ids(), (std::vector<std::string>{"p2", "p3", "p4", "p5"}));
  // Written again, the other's bookmarks still stay (this viewer never
  // showed them), and a bookmark of its own it removes goes.
  ASSERT_TRUE(LocalPropertyIO().writeBookmarktoFile(&style, &marks({"p2"})->list, file));
  // p5 became this viewer's own with the write before, so leaving it out now removes it, while p3
  // and p4 stay although they are again absent from the list.
  EXPECT_EQ(ids(), (std::vector<std::string>{"p2", "p3", "p4"}));
}

TEST(PageBookmarkTest, CopyTakesAllButTheTabRectangle) {
  CPageBookmark a;
  EXPECT_EQ(-1, a.getPageNumber());
  EXPECT_EQ(eYes, a.getFromContext());
  a.setPageNumber(4);
  a.setText(PPx::CFString("t"));
  a.setId(PPx::CFString("id"));
  a.setColor(RGBColor{1, 2, 3});
  // Set to something other than the default, so that a rectangle taken over by the copy would fail
  // the check for an empty one below.
  a.setRect(Rect{1, 2, 3, 4});
  CPageBookmark b(&a);
  EXPECT_EQ(4, b.getPageNumber());
  EXPECT_EQ("t", b.getText().GetUtf8());
  EXPECT_EQ("id", b.getId().GetUtf8());
  EXPECT_EQ((RGBColor{1, 2, 3}), b.getColor());
  EXPECT_EQ((Rect{}), b.getRect());
  EXPECT_EQ(eYes, b.getFromContext());
}

}  // namespace
