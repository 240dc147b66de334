/*
 * Fixes the text CMD5 gives for a string and the form of the identifiers CGUID hands out. The Md5
 * helper makes a new CMD5 for each call, so no digest here depends on an earlier one.
 */
#include "viewer/core/MD5.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::string Md5(const char* utf8) {
  CMD5 md5;
  return md5.getMD5Value(PPx::CFString::FromUtf8(utf8)).GetUtf8();
}

TEST(MD5Name, DigestOfTheBytesFedTwice) {
  EXPECT_EQ(Md5("abc"), "440ac85892ca43ad26d44c7ad9d47d3e");  // MD5("abcabc")
  EXPECT_EQ(Md5(""), "d41d8cd98f00b204e9800998ecf8427e");     // MD5 of no bytes
  // Windows-1252 bytes: "é" is the single byte 0xE9, fed twice.
  EXPECT_EQ(Md5("é"), "7d3cef18b7bd667e54e6704431c8af56");
}

TEST(MD5Name, NamesAreLowerHexAndCaseSensitive) {
  std::string a = Md5("http://host/Page.jpg"), b = Md5("http://host/page.jpg");
  EXPECT_NE(a, b);
  for (const std::string& s : {a, b}) {
    ASSERT_EQ(s.size(), 32u);
    EXPECT_EQ(s.find_first_not_of("0123456789abcdef"), std::string::npos) << s;
  }
  EXPECT_NE(Md5(" abc"), Md5("abc"));  // no trimming
}

TEST(MD5Name, TextsDifferingAfterANonLatinCharacterGetDifferentNames) {
  // The first two differ only behind the Japanese characters, and the last two would coincide if
  // an unconvertible character were dropped. The set merges equal names, so a size of five means
  // no collision.
  std::set<std::string> names = {Md5("http://host/日本/a.jpg"), Md5("http://host/日本/b.jpg"),
                                 Md5("http://host/"), Md5("日"), Md5("")};
  EXPECT_EQ(names.size(), 5u);
  // Such a text is named after its UTF-8 bytes (fed twice).
  EXPECT_EQ(Md5("日"), "55b93b55a280d3e9719fc48b8c8f3e96");
}

TEST(GUID, FormAndUniqueness) {
  // One object makes all fifty identifiers, so repeated calls on it must differ.
  CGUID guid;
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string g = guid.GetGUID().GetUtf8();
    ASSERT_EQ(g.size(), 36u);
    // The dashes split the 36 characters into groups of 8, 4, 4, 4 and 12.
    for (int dash : {8, 13, 18, 23}) EXPECT_EQ(g[dash], '-') << g;
    EXPECT_EQ(g.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << g;
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
