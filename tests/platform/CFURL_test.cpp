/*
 * Builds URLs from text, raw bytes and local paths and reads them back. Text has to be a valid URL
 * already, or the result is null; bytes are repaired by escaping instead. Paths are escaped on the
 * way in and unescaped on the way out.
 */
#include "platform/CFURL.h"

#include <gtest/gtest.h>

namespace {

using PPx::CFString;
using PPx::CFURL;

TEST(CFURL, FromStringRefusesWhatAUrlCannotHold) {
  EXPECT_TRUE(CFURL().IsNull());
  CFURL ok = CFURL::FromString(CFString("http://host:8080/a/b%20c.jpg?x=1&y=2#top"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok.GetUtf8(), "http://host:8080/a/b%20c.jpg?x=1&y=2#top");
  EXPECT_EQ(ok.GetScheme(), "http");
  for (const char* bad : {"http://host/a b", "http://host/%zz", "http://host/%4", "http://host/%",
                          "http://host/\t", "http://host/\"q\""})
    EXPECT_TRUE(CFURL::FromString(CFString(bad)).IsNull()) << bad;
  EXPECT_TRUE(CFURL::FromString(CFString::FromUtf8("http://host/ü")).IsNull());
}

TEST(CFURL, FromBytesEscapesAndKeepsGoodEscapes) {
  CFURL url = CFURL::FromBytes("http://host/a b/%41%zz/\xc3\xbc");
  ASSERT_TRUE(url);
  // %41 is a whole escape and stays as it is, not decoded to A. %zz is none, so its percent sign
  // becomes %25.
  EXPECT_EQ(url.GetUtf8(), "http://host/a%20b/%41%25zz/%C3%BC");
}

TEST(CFURL, FileUrlsRoundTripLocalPaths) {
  CFURL url = CFURL::FromFileSystemPath(CFString::FromUtf8("/tmp/a b/ü%.txt"), false);
  EXPECT_EQ(url.GetUtf8(), "file:///tmp/a%20b/%C3%BC%25.txt");
  EXPECT_EQ(url.GetScheme(), "file");
  EXPECT_EQ(url.GetFileSystemPath(), "/tmp/a b/ü%.txt");
  // The flag marks a folder, which adds the closing slash.
  EXPECT_EQ(CFURL::FromFileSystemPath(CFString("/tmp/d"), true).GetUtf8(), "file:///tmp/d/");
  EXPECT_EQ(CFURL::FromString(CFString("file://localhost/x/y")).GetFileSystemPath(), "/x/y");
  EXPECT_EQ(CFURL::FromString(CFString("http://host/x")).GetFileSystemPath(), "");
  EXPECT_EQ(CFURL::FromString(CFString("no-scheme")).GetScheme(), "");
}

}  // namespace
