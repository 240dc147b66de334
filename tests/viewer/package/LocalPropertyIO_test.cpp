#include "viewer/package/LocalPropertyIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/PageBookmark.h"

namespace fs = std::filesystem;

namespace {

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
  EXPECT_EQ((RGBColor{0xFF00, 0x8000, 0x0000}), read.at(0)->getColor());
  EXPECT_EQ("Chapter \xc3\xa9", read.at(0)->getText().GetUtf8());
  EXPECT_EQ("file:///book/p1.flp", read.at(0)->getId().GetUtf8());
  EXPECT_EQ(-1, read.at(0)->getPageNumber());
  EXPECT_EQ((RGBColor{}), read.at(1)->getColor());
}

TEST_F(BookmarkFileTest, WhatTheFileLacksOrMistypesChangesNothing) {
  struct Case {
    const char* what;
    std::string content;
    int marks;
    bool readable;  // false: the file counts as damaged
  };
  std::string nested;
  for (int i = 0; i < 20; ++i) nested += "<array>";
  for (int i = 0; i < 20; ++i) nested += "</array>";
  std::string closings;
  for (int i = 0; i < 20; ++i) closings += "</array>";
  std::string hidden;
  for (int i = 0; i < 20; ++i) hidden += "<array a=\"</array>\">";
  for (int i = 0; i < 20; ++i) hidden += "<true a=\"<array>\"/></array>";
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
    CBookmarkItem style(eNo), defaults(eNo);
    OwnedList read;
    EXPECT_EQ(c.readable, Read(style, read));
    EXPECT_EQ(defaults.getShape(), style.getShape());
    EXPECT_EQ(defaults.get3dEffect(), style.get3dEffect());
    EXPECT_EQ(defaults.getGap(), style.getGap());
    EXPECT_EQ(defaults.getSlope(), style.getSlope());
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

TEST(PageBookmarkTest, CopyTakesAllButTheTabRectangle) {
  CPageBookmark a;
  EXPECT_EQ(-1, a.getPageNumber());
  EXPECT_EQ(eYes, a.getFromContext());
  a.setPageNumber(4);
  a.setText(PPx::CFString("t"));
  a.setId(PPx::CFString("id"));
  a.setColor(RGBColor{1, 2, 3});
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
