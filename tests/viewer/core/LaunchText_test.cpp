// The launch-parameter text: the viewer's report as the library manager
// reads it byte for byte, and one table of texts read by both walks.
#include "viewer/core/LaunchText.h"

#include <gtest/gtest.h>

#include <string>

using namespace lt::launch;

namespace {

// "a|b" with '|' standing for the 0x01 delimiter.
std::string T(std::string s) {
  for (char& c : s)
    if (c == '|') c = kDelimiter;
  return s;
}

TEST(LaunchText, CloseReportIsExactlyTheFivePairsWithNothingAfterTheLastDelimiter) {
  EXPECT_EQ(WriteViewerReport("", "", "", "no", ""),
            T("SubID||LibraryID||UID||OpenBookStatus|no|thumbnailurl|"));
  EXPECT_EQ(WriteViewerReport("S1", "L2", "U3", "yes", "cover/t.jpg"),
            T("SubID|S1|LibraryID|L2|UID|U3|OpenBookStatus|yes|thumbnailurl|cover/t.jpg"));
}

TEST(LaunchText, ADelimiterInsideAValueIsDroppedAndAddsNoKey) {
  std::string text = WriteViewerReport("S1", "", "", "yes", T("x|OpenBookStatus|no"));
  EXPECT_EQ(text, T("SubID|S1|LibraryID||UID||OpenBookStatus|yes|thumbnailurl|xOpenBookStatusno"));
  StatusReport report = ReadStatusReport(text);
  EXPECT_TRUE(report.isStatusReport);
  EXPECT_FALSE(report.closed);
  EXPECT_EQ(report.thumbnailURL, "xOpenBookStatusno");
}

// Both walks over the same texts: what the viewer reads from an open request
// and a GetURL request, and how the library manager reads a report.
struct Case {
  const char* name;
  std::string text;
  std::string subID, libraryID, uid, displayURL;
  int page;     // the GetURL reading; open documents never read a page
  bool status;  // the library manager takes it as a status report
  bool closed;  // ... saying the book was closed
};

TEST(LaunchText, OneTableReadByBothWalks) {
  const Case cases[] = {
      {"leading delimiter", T("|SubID|S1"), "S1", "", "", "", -1, false, false},
      {"empty value", T("SubID||LibraryID|L9"), "", "L9", "", "", -1, false, false},
      {"SubID twice", T("SubID|first|UID|u|SubID|second"), "second", "", "u", "", -1, false, false},
      {"lower-case keys", T("subid|s|libraryid|l|uid|u|displayurl|http://h/b.opz|pn|7"), "s", "l",
       "u", "http://h/b.opz", 7, false, false},
      {"upper-case keys", T("SUBID|S|LIBRARYID|L|UID|U|PN|3"), "S", "L", "U", "", 3, false, false},
      {"PN 0", T("PN|0"), "", "", "", "", -1, false, false},
      {"PN not a number", T("PN|x"), "", "", "", "", -1, false, false},
      {"PN absent", T("SubID|S"), "S", "", "", "", -1, false, false},
      {"PN 15", T("PN|15"), "", "", "", "", 15, false, false},
      {"PN leading integer", T("PN| 12abc"), "", "", "", "", 12, false, false},
      {"PN negative", T("PN|-4"), "", "", "", "", -1, false, false},
      {"unknown token passed over alone", T("Foo|SubID|S|Bar"), "S", "", "", "", -1, false, false},
      {"key as last token has no value", T("UID|u|SubID"), "", "", "u", "", -1, false, false},
      {"trailing delimiter", T("SubID|S|"), "S", "", "", "", -1, false, false},
      {"closed report", T("SubID||LibraryID||UID||OpenBookStatus|no|thumbnailurl|"), "", "", "", "",
       -1, true, true},
      {"closed in any case", T("OpenBookStatus|No"), "", "", "", "", -1, true, true},
      {"closed upper case", T("openbookstatus|NO"), "", "", "", "", -1, true, true},
      {"open report", T("OpenBookStatus|yes|thumbnailurl|t.jpg"), "", "", "", "", -1, true, false},
      {"status key as last token", T("SubID|S|OpenBookStatus"), "S", "", "", "", -1, true, false},
      {"invalid UTF-8 read as Windows-1252", T("SubID|caf\xE9"), "caf\xC3\xA9", "", "", "", -1,
       false, false},
      {"empty text", "", "", "", "", "", -1, false, false},
      {"NUL ends the text", std::string("SubID\x01S\0UID\x01u", 11), "S", "", "", "", -1, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerParams get = ReadGetURLParams(c.text);
    EXPECT_EQ(get.subID, c.subID);
    EXPECT_EQ(get.libraryID, c.libraryID);
    EXPECT_EQ(get.uid, c.uid);
    EXPECT_EQ(get.displayURL, c.displayURL);
    EXPECT_EQ(get.page, c.page);
    ViewerParams open = ReadOpenDocumentsParams(c.text);
    EXPECT_EQ(open.subID, c.subID);
    EXPECT_EQ(open.libraryID, c.libraryID);
    EXPECT_EQ(open.uid, c.uid);
    EXPECT_EQ(open.displayURL, c.displayURL);
    EXPECT_EQ(open.page, -1);
    StatusReport report = ReadStatusReport(c.text);
    EXPECT_EQ(report.isStatusReport, c.status);
    EXPECT_EQ(report.closed, c.closed);
  }
}

// The viewer skips the value of a key it knows; the library manager looks at
// every token, so a value spelled like a key is a key to it.
TEST(LaunchText, TheWalksDifferWhereAValueEqualsAKey) {
  std::string text = T("SubID|UID|LibraryID|L");
  ViewerParams viewer = ReadOpenDocumentsParams(text);
  EXPECT_EQ(viewer.subID, "UID");
  EXPECT_EQ(viewer.uid, "");
  EXPECT_EQ(viewer.libraryID, "L");
  TokenScan every = ScanEveryToken(text, {"SubID", "UID", "LibraryID"});
  EXPECT_EQ(every.values["UID"], "LibraryID");
  EXPECT_EQ(every.values["SubID"], "UID");
}

TEST(LaunchText, OversizedTextsAreReadOnlyUpToTheirBounds) {
  std::string many;
  for (std::size_t i = 0; i < kMaxTokens + 10; ++i) many += T("x|");
  many += T("SubID|late");
  EXPECT_EQ(SplitTokens(many).size(), kMaxTokens);
  EXPECT_EQ(ReadOpenDocumentsParams(many).subID, "") << "tokens past the bound are not read";
  std::string longValue = T("SubID|") + std::string(kMaxTextBytes, 'a');
  EXPECT_EQ(ReadOpenDocumentsParams(longValue).subID.size(), kMaxTextBytes - 6);
}

}  // namespace
