/*
 * Exercises the CFlpUtil helpers that fit and place rectangles, scale values, load and save lines
 * of text, find free file names and split off words. The geometry tests work on plain numbers,
 * while the file tests each write to a folder of their own. Line loaders append to the list they
 * are given, so a caller that wants only the new lines must start with an empty one. Several
 * helpers return results through reference parameters, which is why the tests preset those
 * variables and check whether they changed.
 */
#include "viewer/core/FlpUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/PPxException.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Items(CStringList& list) {
  std::vector<std::string> out;
  // GetNext returns the item and moves pos on, until it becomes null after the last one, so the
  // list is read but not emptied.
  POSITION pos = list.GetHeadPosition();
  while (pos) out.push_back(list.GetNext(pos).GetUtf8());
  return out;
}

// The order is top, left, bottom, right: R(0, 0, 300, 400) is 400 wide and 300 high.
Rect R(int top, int left, int bottom, int right) { return MakeRect(top, left, bottom, right); }

// The scale keeps the proportions, so 400x300 in 200x200 becomes 200x150. A side that would nearly
// vanish is held at 2: 1000x1 in 100x100 gives 100x2 instead of a height of 0.1, though a 1x1 box
// still gives 1x1. A source side of zero gives 0x0.
TEST(FitImageSize, Table) {
  struct {
    int w, h, boxW, boxH;
    bool enlarge;
    int outW, outH;
  } cases[] = {
      {400, 300, 200, 200, false, 200, 150}, {100, 50, 400, 400, false, 100, 50},
      {100, 50, 400, 400, true, 400, 200},   {1000, 1, 100, 100, false, 100, 2},
      {0, 300, 200, 200, false, 0, 0},       {300, 0, 200, 200, true, 0, 0},
      {100000, 100, 1, 1, false, 1, 1},      {-10, 10, 100, 100, false, 2, 2},
  };
  for (const auto& c : cases) {
    // The box arguments are replaced by the fitted size, so copies are passed and the table keeps
    // the original box for the failure message.
    int bw = c.boxW, bh = c.boxH;
    CFlpUtil::GeneralFitImageSize(c.w, c.h, bw, bh, c.enlarge);
    EXPECT_EQ(bw, c.outW) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
    EXPECT_EQ(bh, c.outH) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
  }
}

TEST(PositionRect, InAnother) {
  // 400x300 shrinks by half to 200x150, and the spare height of 50 is shared equally, giving a top
  // of 25. The smaller 100x50 below is only centred unless enlarging is asked for.
  EXPECT_EQ(CFlpUtil::PositionRectInAnother(R(0, 0, 300, 400), R(0, 0, 200, 200), false),
            R(25, 0, 175, 200));
  EXPECT_EQ(CFlpUtil::PositionRectInAnother(R(0, 0, 50, 100), R(0, 0, 200, 200), false),
            R(75, 50, 125, 150));
  EXPECT_EQ(CFlpUtil::PositionRectInAnother(R(0, 0, 50, 100), R(0, 0, 200, 200), true),
            R(50, 0, 150, 200));
  // Taller than wide: spans the target's height.
  EXPECT_EQ(CFlpUtil::PositionRectInAnother(R(0, 0, 400, 100), R(10, 10, 210, 210), false),
            R(10, 85, 210, 135));
  // Degenerate targets give a rectangle without crashing.
  CFlpUtil::PositionRectInAnother(R(0, 0, 10, 10), R(0, 0, 0, 0), true);
  // Nothing is asserted for these two calls, so no caller should rely on a particular result; they
  // pass if they return.
  CFlpUtil::PositionRectInAnother(R(0, 0, 0, 10), R(0, 0, 0, 5), true);

  CGRect out = CFlpUtil::PositionHIRectInAnother(CGRectMake(0, 0, 400.7, 300.2),
                                                 CGRectMake(0, 0, 200, 200), false);
  // The result is in whole units: keeping the fractions would give a height of 200 * 300.2 /
  // 400.7, about 149.84.
  EXPECT_EQ(out, CGRectMake(0, 25, 200, 150));
}

TEST(PositionRect, FitAnother) {
  // The flag selects the side to fill: true spans the width, false the height, and the other side
  // follows in proportion. Here 300 wide gives 150 high, more than the 100 available, and the top
  // is held at 0 instead of going to -25; with a height of 400 it is centred at 125.
  EXPECT_EQ(CFlpUtil::PositionRectFitAnother(R(0, 0, 50, 100), R(0, 0, 100, 300), true),
            R(0, 0, 150, 300));
  EXPECT_EQ(CFlpUtil::PositionRectFitAnother(R(0, 0, 50, 100), R(0, 0, 400, 300), true),
            R(125, 0, 275, 300));
  EXPECT_EQ(CFlpUtil::PositionRectFitAnother(R(0, 0, 100, 50), R(0, 0, 100, 300), false),
            R(0, 125, 100, 175));
  // A source without width or height gives an empty span instead of dividing by zero.
  EXPECT_EQ(CFlpUtil::PositionRectFitAnother(R(0, 0, 50, 0), R(0, 0, 100, 300), true),
            R(50, 0, 50, 300));
  EXPECT_EQ(CFlpUtil::PositionRectFitAnother(R(0, 0, 0, 50), R(0, 0, 100, 300), false),
            R(0, 150, 100, 150));
}

// In the first case the margin leaves 190 of 200, and 190 * 300 / 400 = 142.5 is cut to 142; the
// negative corner then moves to 0.
TEST(PositionRect, AdjustBoundsAndValidity) {
  // 400x300 at (-5,-5) in a 200x200 area with margin 10: fits 190x142, kept inside.
  EXPECT_EQ(CFlpUtil::AdjustBounds(R(-5, -5, 295, 395), 200, 200, 10), R(0, 0, 142, 190));
  // A small rectangle near the right edge moves back inside.
  EXPECT_EQ(CFlpUtil::AdjustBounds(R(10, 180, 60, 230), 200, 200, 0), R(10, 150, 60, 200));
  EXPECT_TRUE(CFlpUtil::IsRectValid(R(0, 0, 1, 1)));
  EXPECT_FALSE(CFlpUtil::IsRectValid(R(0, 0, 0, 0)));
  // One negative extent is enough to fail: the width is 10, but the bottom lies above the top.
  EXPECT_FALSE(CFlpUtil::IsRectValid(R(10, 10, 5, 20)));
}

// The value is scaled by new size over old size and then capped at ratio times the new size: 10
// going from 100 to 1000 becomes 100, and the cap of 20 wins. A maximum of 0 sets no upper limit.
// The minimum outranks the cap, as the row raised from 25 to 30 shows.
TEST(AdjustedValue, Table) {
  struct {
    int value;
    float ratio;
    int oldSize, newSize, minimum, maximum, expected;
  } cases[] = {
      {10, 0.02f, 100, 1000, 0, 0, 20},  // grows, capped at 2 % of the new size
      {10, 0.02f, 1000, 100, 0, 0, 1},   // shrinks to 1, not above the cap of 2
      {10, 0.02f, 100, 0, 0, 0, 0},      // no new size: the cap
      {0, 1.0f, 100, 200, 7, 0, 7},      // no value, ratio 1: the minimum
      {-1, 0.5f, 100, 200, 0, 0, 100},   // below the minimum: the cap
      {5, 0.5f, 100, 200, 0, 8, 8},      // grows to 10, held at the maximum
      {50, 0.5f, 100, 50, 30, 40, 30},   // shrinks to 25, raised to the minimum
      {3, 0.02f, 100, 10, 0, 0, 1},      // 0.3 rounds to 0: half the value
      {10, 0.02f, 0, 100, 0, 0, 2},      // old size 0 counts as 1
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        CFlpUtil::GetAdjustedValue(c.value, c.ratio, c.oldSize, c.newSize, c.minimum, c.maximum),
        c.expected)
        << c.value << " " << c.oldSize << "->" << c.newSize;
}

// CR, LF and CRLF each end a line. The flag matters only at the start of the text, where any run
// of breaks becomes a single empty item; the blank line between a and b is dropped either way.
TEST(LoadLines, FromBuffer) {
  struct {
    const char* bytes;
    bool keepBlank;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\n\r\nb\n", false, {"a", "b"}},
      {"a\r\n\r\nb\n", true, {"a", "b"}},
      {"\nx", true, {"", "x"}},
      {"\nx", false, {"x"}},
      {"\r\n\r\nx\ry", true, {"", "x", "y"}},
      {"one", false, {"one"}},
      {"\n\n", false, {}},
      {"caf\xc3\xa9\nx", false, {"café", "x"}},       // valid UTF-8
      {"na\xefve\ny", false, {"na\xc3\xafve", "y"}},  // else Windows-1252
  };
  for (const auto& c : cases) {
    CStringList lines;
    std::string bytes = c.bytes;
    CFlpUtil::LoadFromBuffer(bytes.data(), static_cast<int>(bytes.size()), lines, c.keepBlank,
                             PPx::encoding_System);
    EXPECT_EQ(Items(lines), c.lines) << c.bytes;
  }
  CStringList lines;
  lines.AddTail(PPx::CFString("kept"));
  // A null buffer is ignored whatever length comes with it, and the item already in the list
  // stays.
  CFlpUtil::LoadFromBuffer(nullptr, 5, lines, false, PPx::encoding_System);
  char one[] = "z";
  CFlpUtil::LoadFromBuffer(one, 1, lines, false, PPx::encoding_System);
  EXPECT_EQ(Items(lines), (std::vector<std::string>{"kept", "z"}));  // appended, never cleared

  // The byte 0xFF never occurs in UTF-8. With UTF-8 named explicitly that is an error, whereas
  // encoding_System would fall back to Windows-1252.
  char bad[] = "a\xff";
  EXPECT_THROW(CFlpUtil::LoadFromBuffer(bad, 2, lines, false, PPx::encoding_UTF8), PPx::Exception);
}

TEST(LoadLines, FromFile) {
  std::string dir = lt::test::MakeTempDir("lines");
  std::string path = dir + "/page.flp";
  // Binary mode writes the CR and LF bytes exactly as given, and the temporary stream closes the
  // file before it is loaded.
  std::ofstream(path, std::ios::binary) << "\r\nfirst\r\n\r\nsecond";
  CStringList plain, blank, missing;
  CFlpUtil::LoadFromFile(CFAString(path.c_str()), plain);
  CFlpUtil::LoadFromFileWithBlankLine(CFAString(path.c_str()), blank);
  CFlpUtil::LoadFromFile(CFAString((dir + "/none.flp").c_str()), missing);
  EXPECT_EQ(Items(plain), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Items(blank), (std::vector<std::string>{"", "first", "second"}));
  EXPECT_EQ(missing.GetCount(), 0);
  CFlpUtil::LoadFromFile(CFAString(dir.c_str()), missing);  // a folder adds nothing
  EXPECT_EQ(missing.GetCount(), 0);
}

TEST(LoadLines, FileToBuffer) {
  std::string dir = lt::test::MakeTempDir("buf");
  std::ofstream(dir + "/f", std::ios::binary) << "abc";
  std::ofstream(dir + "/empty", std::ios::binary);
  void* buffer = nullptr;
  int length = -1;
  CFlpUtil::LoadFileToBuffer(PPx::CFString((dir + "/f").c_str()), &buffer, length);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(length, 3);
  // This comparison relies on a zero byte after the content, which the length of 3 does not count.
  EXPECT_STREQ(static_cast<char*>(buffer), "abc");
  // The caller owns the buffer and releases it with free, not delete.
  free(buffer);

  // Any recognisable address will do, since it is only compared. An empty file sets the length to
  // 0 but leaves the pointer alone, so callers must initialise it before they free it.
  void* untouched = &length;
  length = -1;
  CFlpUtil::LoadFileToBuffer(PPx::CFString((dir + "/missing").c_str()), &untouched, length);
  EXPECT_EQ(length, -1);
  EXPECT_EQ(untouched, &length);
  CFlpUtil::LoadFileToBuffer(PPx::CFString((dir + "/empty").c_str()), &untouched, length);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(untouched, &length);
}

TEST(FileNames, SaveNextFreeAndReplace) {
  std::string dir = lt::test::MakeTempDir("names");
  CStringList lines;
  lines.AddTail(PPx::CFString("a.jpg"));
  lines.AddTail(PPx::CFString("b.jpg b.jpg"));
  // Both line indexes are inclusive, and only the first b.jpg in the line changes. An end index of
  // 2 with two lines, as below, makes the whole call do nothing.
  CFlpUtil::ReplaceFileName(lines, 0, 1, CFAString("b.jpg"), CFAString("c.jpg"));
  EXPECT_EQ(Items(lines), (std::vector<std::string>{"a.jpg", "c.jpg b.jpg"}));
  CFlpUtil::ReplaceFileName(lines, 0, 2, CFAString("a.jpg"), CFAString("x"));  // to out of range
  EXPECT_EQ(Items(lines)[0], "a.jpg");

  CFlpUtil::SaveToFile(lines, CFAString((dir + "/p.flp").c_str()));
  std::ifstream in(dir + "/p.flp", std::ios::binary);
  std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A CR follows each line, including the last, even when the lines were loaded from CRLF text.
  EXPECT_EQ(saved, "a.jpg\rc.jpg b.jpg\r");

  CFAString folder(dir.c_str()), name("p");
  // This depends on p.flp having been saved above: the name is taken, so both helpers move on to
  // p1.flp.
  EXPECT_EQ(CFlpUtil::GetNonExistingFile(folder, name).GetUtf8(), dir + "/p1.flp");
  EXPECT_EQ(CFlpUtil::GetNextNonExistingFile(CFAString((dir + "/p.flp").c_str())).GetUtf8(),
            dir + "/p1.flp");
}

TEST(Words, FirstAndLast) {
  CFAString text("  one two three \t");
  EXPECT_EQ(CFlpUtil::GetFirstWordOfString(text).GetUtf8(), "one");
  // Outer white space is stripped first, but the blank that separated the first word stays in
  // front of the rest.
  EXPECT_EQ(CFlpUtil::RemoveFirstWordOfString(text).GetUtf8(), " two three");
  EXPECT_EQ(CFlpUtil::GetLastWordOfString(text).GetUtf8(), "three");
  EXPECT_EQ(CFlpUtil::RemoveLastWordOfString(text).GetUtf8(), "one two");
  CFAString single(" solo ");
  EXPECT_EQ(CFlpUtil::GetFirstWordOfString(single).GetUtf8(), "solo");
  EXPECT_EQ(CFlpUtil::RemoveFirstWordOfString(single).GetUtf8(), "");
  // A lone word counts as the first word and not as the last, so there is no last word, and
  // removing it leaves nothing.
  EXPECT_EQ(CFlpUtil::GetLastWordOfString(single).GetUtf8(), "");
  EXPECT_EQ(CFlpUtil::RemoveLastWordOfString(single).GetUtf8(), "");
}

}  // namespace
