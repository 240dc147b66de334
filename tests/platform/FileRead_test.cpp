// Small local files read whole: only regular files within the bound, and a
// named pipe in a file's place is refused at once instead of blocking.
#include "platform/FileRead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/TestEnv.h"

namespace {

TEST(FileRead, OnlyARegularFileWithinTheBoundIsRead) {
  const std::string dir = lt::test::MakeTempDir("fileread");
  {
    std::ofstream(dir + "/ten") << "0123456789";
    std::ofstream(dir + "/empty");
  }
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink((dir + "/ten").c_str(), (dir + "/link").c_str()), 0);
  const struct {
    std::string name;
    std::size_t limit;
    const char* expected;  // null: refused
  } cases[] = {
      {"ten", 10, "0123456789"},  {"ten", 9, nullptr},    {"empty", 0, ""},
      {"link", 10, "0123456789"}, {"pipe", 100, nullptr}, {"missing", 100, nullptr},
      {"", 100, nullptr},
  };
  for (const auto& c : cases) {
    const auto bytes = lt::io::ReadSmallFile(c.name.empty() ? dir : dir + "/" + c.name, c.limit);
    if (c.expected)
      ASSERT_TRUE(bytes && *bytes == c.expected) << c.name << " within " << c.limit;
    else
      EXPECT_FALSE(bytes) << c.name << " within " << c.limit;
  }
  EXPECT_FALSE(lt::io::ReadSmallFile("", 100));
}

}  // namespace
