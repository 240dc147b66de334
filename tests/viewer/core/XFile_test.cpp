// The in-memory file: modes, reads (also byte-reversed), line reads, appending
// writes and the flush that replaces the whole file.
#include "viewer/core/XFile.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/TestEnv.h"

namespace {

class XFileTest : public ::testing::Test {
 protected:
  std::string dir = lt::test::MakeTempDir("xfile");
  std::string path = dir + "/f.txt";
};

TEST_F(XFileTest, LineReadsStepOverEveryKindOfLineEnd) {
  // Longer than one 1000-byte read step, so the whole file must be gathered.
  std::string longLine(2500, 'x');
  lt::test::WriteAll(path, "a\r\nb\rc\n\nd" + std::string("\n") + longLine);
  XFile f;
  ASSERT_TRUE(f.Open(CFAString(path.c_str()), "r"));
  std::vector<std::string> lines;
  std::string line;
  while (f.ReadLine(line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "", "d", longLine}));
  EXPECT_EQ(f.Size(), 10 + 2500);
}

TEST_F(XFileTest, ReadsCanReverseTheBytesAndSeekStaysInside) {
  lt::test::WriteAll(path, std::string("\x01\x02\x03\x04\x05", 5));
  XFile f;
  ASSERT_TRUE(f.Open(CFAString(path.c_str()), "r"));
  std::uint8_t b[4] = {};
  EXPECT_EQ(f.Read(b, 4, true), 4);
  EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[3]}), (std::vector<int>{4, 3, 2, 1}));
  EXPECT_EQ(f.Read(b, 4), 1);  // only one byte left
  EXPECT_EQ(b[0], 5);
  EXPECT_EQ(f.Read(b, 4), 0);
  EXPECT_FALSE(f.Seek(6));
  EXPECT_FALSE(f.Seek(-1));
  EXPECT_TRUE(f.Seek(1));
  EXPECT_EQ(f.Read(b, 2), 2);
  EXPECT_EQ(b[0], 2);
  // Read-only: writing is refused and the file stays.
  EXPECT_FALSE(f.WriteLine("no"));
  f.Close();
  EXPECT_EQ(lt::test::ReadAll(path).size(), 5u);
}

TEST_F(XFileTest, ModesDecideWhatIsReadAndWritten) {
  lt::test::WriteAll(path, "old\n");
  struct Case {
    const char* mode;
    bool opens;
    const char* after;  // the file after writing "new" and closing
  } cases[] = {
      {"r", true, "old\n"},       {"w", true, "new\n"},  {"a", true, "old\nnew\n"},
      {"r+", true, "old\nnew\n"}, {"x", false, "old\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    lt::test::WriteAll(path, "old\n");
    {
      XFile f;
      EXPECT_EQ(f.Open(CFAString(path.c_str()), c.mode), c.opens);
      f.WriteLine("new");
    }  // the destructor flushes
    EXPECT_EQ(lt::test::ReadAll(path), c.after);
  }

  // Missing files: 'a' and 'w' make them, 'r' fails.
  XFile f;
  EXPECT_FALSE(f.Open(CFAString((dir + "/none").c_str()), "r"));
  ASSERT_TRUE(f.Open(CFAString((dir + "/new").c_str()), "a"));
  EXPECT_TRUE(f.Write("xy", 2));
  EXPECT_TRUE(f.Flush());
  EXPECT_EQ(lt::test::ReadAll(dir + "/new"), "xy");
  // 'w' without '+' cannot read back what it wrote; 'w+' can.
  ASSERT_TRUE(f.Open(CFAString(path.c_str()), "w"));
  f.WriteLine("one");
  std::string line;
  EXPECT_FALSE(f.ReadLine(line));
  ASSERT_TRUE(f.Open(CFAString(path.c_str()), "w+"));
  f.WriteLine("two");
  EXPECT_TRUE(f.ReadLine(line));
  EXPECT_EQ(line, "two");
}

TEST_F(XFileTest, CopyFromAppendsTheOtherWholeBuffer) {
  lt::test::WriteAll(path, "abc");
  XFile from, to;
  ASSERT_TRUE(from.Open(CFAString(path.c_str()), "r"));
  std::string line;
  from.ReadLine(line);  // the position does not matter
  ASSERT_TRUE(to.Open(CFAString((dir + "/copy").c_str()), "w"));
  to.WriteLine("head");
  EXPECT_TRUE(to.CopyFrom(from));
  EXPECT_FALSE(to.CopyFrom(to));
  to.Close();
  EXPECT_EQ(lt::test::ReadAll(dir + "/copy"), "head\nabc");
}

TEST_F(XFileTest, FailedFlushKeepsTheFileAndTheBuffer) {
  const std::string inside = dir + "/sub/f";
  XFile f;
  // A folder that is not there: the temporary file cannot be made.
  ASSERT_TRUE(f.Open(CFAString(inside.c_str()), "w"));
  f.WriteLine("kept");
  EXPECT_FALSE(f.Flush());
  EXPECT_EQ(f.Size(), 5);
}

}  // namespace
