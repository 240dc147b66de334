/*
 * Tests how the viewer joins and splits paths and addresses, lists folders, chooses its data
 * folders and names its cache files. The path functions are run through tables of inputs and
 * expected texts. The folder functions depend on environment variables, which ScopedEnv redirects
 * to temporary folders for one scope and then puts back. Cache file names tie the parts together:
 * the cache folder, the MD5 name of the address and its extension.
 */
#include "viewer/core/Paths.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/PPxException.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/MD5.h"
#include "viewer/core/OpzWorkDir.h"
#include "viewer/core/StringFunc.h"

namespace fs = std::filesystem;

namespace {

PPx::CFString S(const std::string& utf8) { return PPx::CFString::FromUtf8(utf8); }

// Points an environment variable elsewhere for one test.
class ScopedEnv {
 public:
  // A null value removes the variable. The name is kept as a bare pointer, so pass a literal or a
  // string that outlives the object.
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    // The old value is copied because a later setenv may invalidate what getenv returned. The flag
    // tells a variable that was unset from one that was set but empty.
    if (const char* old = std::getenv(name)) m_old = old, m_had = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_had)
      setenv(m_name, m_old.c_str(), 1);
    else
      unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::string m_old;
  bool m_had = false;
};

TEST(FormFullPath, JoinsBaseAndRelative) {
  struct {
    const char* base;
    const char* relative;
    const char* expected;
  } cases[] = {
      {"http://host/book", "p1.flp", "http://host/book/p1.flp"},
      {"www.host.com/book/", "p1.flp", "http://www.host.com/book/p1.flp"},
      {"Books/b1", "p1.flp", "/Books/b1/p1.flp"},
      {"/any", "/Users/me/x.jpg", "/Users/me/x.jpg"},
      {"", "p1.jpg", ""},
      {"", "/x/p1.jpg", "/x/p1.jpg"},
      {"/a/b", "", "/a/b/"},
      {"/a/b\\", "c.jpg", "/a/b\\c.jpg"},
      {"/a/b", "www.x.com/a", "http://www.x.com/a"},
      {"/a/b", "https://host/a", "https://host/a"},
      {"/a/b", "file:///x", "file:///x"},
      {"ftp://host/d", "f", "/ftp://host/d/f"},
      {"/a/日本", "ü.jpg", "/a/日本/ü.jpg"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormFullPath(S(c.base), S(c.relative)).GetUtf8(), c.expected)
        << c.base << " + " << c.relative;
}

TEST(PathParts, UrlPathFileNameExtension) {
  EXPECT_EQ(GetUrlPath(S("http://host/book/book.opf")).GetUtf8(), "http://host/book");
  EXPECT_EQ(GetUrlPath(S("/Users/me/b.opf")).GetUtf8(), "/Users/me");
  // Nothing stands before the only slash, so the folder of a file in the root is empty and not
  // "/".
  EXPECT_EQ(GetUrlPath(S("/b.opf")).GetUtf8(), "");
  // A path without a leading slash or scheme gives no folder, although it contains one.
  EXPECT_EQ(GetUrlPath(S("book/book.opf")).GetUtf8(), "");
  EXPECT_EQ(GetUrlPath(S("")).GetUtf8(), "");

  // The name begins behind the last slash, so the dot in a.b/c belongs to a folder and cuts
  // nothing. Where the name begins with its only dot, as in .hidden, the result is empty even when
  // the extension is asked for.
  struct {
    const char* path;
    const char* without;
    const char* with;
  } names[] = {{"a/b/page1.jpg", "page1", "page1.jpg"},
               {"a.b/c", "c", "c"},
               {"name", "name", "name"},
               {"dir/", "", ""},
               {"dir/.hidden", "", ""},
               {"page.flp", "page", "page.flp"},
               {".flp", "", ""},
               {"", "", ""}};
  for (const auto& n : names) {
    EXPECT_EQ(GetFileName(S(n.path), false).GetUtf8(), n.without) << n.path;
    EXPECT_EQ(GetFileName(S(n.path), true).GetUtf8(), n.with) << n.path;
  }

  struct {
    const char* path;
    const char* ext;
  } exts[] = {{"a/b.JPG", ".JPG"},
              {"http://host/dir.d/page", ""},
              {"name.", "."},
              {"dir.d/file", ""},
              {".jpg", ".jpg"},
              {"noext", ""},
              {"a\\b.c\\d", ""},
              {"http://host.com", ".com"},
              {"", ""}};
  for (const auto& e : exts) EXPECT_EQ(GetExtension(S(e.path)).GetUtf8(), e.ext) << e.path;
}

TEST(IsSameFile, PathsAndUrlsCompareExactly) {
  EXPECT_FALSE(IsSameFile(S("/Case/Red.opz"), S("/Case/red.opz")));
  EXPECT_TRUE(IsSameFile(S("/Case/Red.opz"), S("/Case/Red.opz")));
  // The host part is compared with its case as well, so two spellings of one host count as
  // different files.
  EXPECT_FALSE(IsSameFile(S("http://Host/a"), S("http://host/a")));
  EXPECT_TRUE(IsSameFile(S("http://host/a"), S("http://host/a")));
  EXPECT_FALSE(IsSameFile(S("/a/x"), S("/a/y")));
}

TEST(GetCFUrl, RemoteTextsAndLocalPaths) {
  // The outer blanks are trimmed and the inner one becomes %20.
  PPx::CFString remote = S("  http://host/a b.jpg ");
  PPx::CFURL url = GetCFUrl(remote);
  ASSERT_TRUE(url);
  EXPECT_EQ(url.GetUtf8(), "http://host/a%20b.jpg");

  PPx::CFString wide = S("http://host/日本.jpg");
  url = GetCFUrl(wide);
  ASSERT_TRUE(url);
  // Other characters are escaped byte by byte in UTF-8, three escapes for each of these two.
  EXPECT_EQ(url.GetUtf8(), "http://host/%E6%97%A5%E6%9C%AC.jpg");

  PPx::CFString local = S("/tmp/a b/c.flp");
  url = GetCFUrl(local);
  ASSERT_TRUE(url);
  EXPECT_EQ(url.GetScheme(), "file");
  // The path comes back from the file URL with its blank unescaped.
  EXPECT_EQ(url.GetFileSystemPath(), "/tmp/a b/c.flp");
}

TEST(ReadDir, ListsFilesOnlyInNameOrder) {
  std::string dir = lt::test::MakeTempDir("readdir");
  CStringList names;
  // An empty folder is a success with no names, unlike the missing folder at the end, which gives
  // a nonzero result.
  EXPECT_EQ(ReadDir(S(dir), names), 0);
  EXPECT_EQ(names.GetCount(), 0);

  fs::create_directory(fs::path(dir) / "sub");
  // b.jpg is created before a.flp, so the expected order comes from sorting and not from creation.
  for (const char* f : {"b.jpg", "a.flp", "ü.txt"}) std::ofstream(fs::path(dir) / f) << "x";
  EXPECT_EQ(ReadDir(S(dir), names), 0);
  std::vector<std::string> got;
  POSITION pos = names.GetHeadPosition();
  while (pos) got.push_back(names.GetNext(pos).GetUtf8());
  EXPECT_EQ(got, (std::vector<std::string>{"a.flp", "b.jpg", "ü.txt"}));

  CStringList none;
  EXPECT_NE(ReadDir(S(dir + "/missing"), none), 0);
  EXPECT_EQ(none.GetCount(), 0);
}

TEST(DataFolders, CacheFolderCreatesEveryLevelUnderDocuments) {
  std::string home = lt::test::MakeTempDir("docs");
  std::string docs = home + "/Documents";  // does not exist yet
  ScopedEnv env("XDG_DOCUMENTS_DIR", docs.c_str());

  // One call has to create Documents, .tmp, QuillMark and Cache, as only the folder above them
  // exists. The returned text ends in a slash so that a file name can be appended directly.
  std::string cache = StringFunc::GetCacheDir().GetUtf8();
  EXPECT_EQ(cache, docs + "/.tmp/QuillMark/Cache/");
  EXPECT_TRUE(fs::is_directory(docs + "/.tmp/QuillMark/Cache"));
  EXPECT_EQ(StringFunc::GetApplicationDataDir().GetUtf8(), docs + "/.tmp/QuillMark/");
  EXPECT_EQ(StringFunc::GetBookmarkDir().GetUtf8(), docs + "/.tmp/QuillMark/bookmark/");
  EXPECT_TRUE(fs::is_directory(docs + "/.tmp/QuillMark/bookmark"));

  // A removed level comes back on the next call.
  fs::remove_all(docs + "/.tmp");
  EXPECT_EQ(StringFunc::GetCacheDir().GetUtf8(), cache);
  EXPECT_TRUE(fs::is_directory(cache));
}

// A file where one of the viewer's folders belongs, or a documents folder
// that cannot be made (a share not mounted): the folder's namesake in the
// viewer's cache folder is used instead.
TEST(DataFolders, AFolderThatCannotBeUsedFallsBackToTheCacheFolder) {
  // XDG_CACHE_HOME must be set when this runs, because a std::string cannot be built from the null
  // that getenv would return.
  const std::string fallback =
      std::string(std::getenv("XDG_CACHE_HOME")) + "/com.quillmark.macleafturner/";
  struct Case {
    const char* blocked;  // below the documents folder; "" for itself
    const char* folder;   // the folder asked for
  } cases[] = {
      {"", "bookmark/"},
      {".tmp", "OPZ/"},
      {".tmp/QuillMark/bookmark", "bookmark/"},
      {".tmp/QuillMark/OPZ", "OPZ/"},
      {".tmp/QuillMark/Cache", "Cache/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    // Each case gets its own folder, so a file left in the way by one case cannot affect the next.
    std::string docs = lt::test::MakeTempDir("docs") + "/Documents";
    ScopedEnv env("XDG_DOCUMENTS_DIR", docs.c_str());
    const std::string blocked = *c.blocked ? docs + "/" + c.blocked : docs;
    // Everything above the obstacle is made properly, so that the file is the only hindrance. For
    // .tmp/QuillMark/OPZ this creates .tmp/QuillMark and then a file called OPZ.
    fs::create_directories(fs::path(blocked).parent_path());
    std::ofstream(blocked) << "not a folder";
    const std::string folder = c.folder;
    std::string got;
    // The expected folder name also picks the function to call. A folder that cannot be made must
    // not raise as long as the fallback works.
    ASSERT_NO_THROW(got = (folder == "OPZ/"     ? GetOpzWorkDir()
                           : folder == "Cache/" ? StringFunc::GetCacheDir()
                                                : StringFunc::GetBookmarkDir())
                              .GetUtf8());
    EXPECT_EQ(got, fallback + folder);
    EXPECT_TRUE(fs::is_directory(got));
    EXPECT_TRUE(fs::is_regular_file(blocked)) << "the file in the way is left alone";
  }
  // A documents folder on a share that is not mounted: its mount point
  // cannot be made ("Permission denied", also for root under /proc).
  ScopedEnv env("XDG_DOCUMENTS_DIR", "/proc/lt-share/Documents");
  EXPECT_EQ(StringFunc::GetApplicationDataDir().GetUtf8(), fallback);
}

TEST(DataFolders, WithoutAFolderToFallBackOnTheFailureIsRaised) {
  std::string docs = lt::test::MakeTempDir("docs");
  ScopedEnv env("XDG_DOCUMENTS_DIR", (docs + "/Documents").c_str());
  std::ofstream(docs + "/Documents") << "not a folder";
  // The cache location is a regular file too, so no folder can be made below it and the fallback
  // fails like the first choice.
  std::string cache = lt::test::MakeTempDir("cache") + "/file";
  std::ofstream(cache) << "not a folder either";
  ScopedEnv cacheEnv("XDG_CACHE_HOME", cache.c_str());
  EXPECT_THROW(StringFunc::GetApplicationDataDir(), PPx::OSError);
}

TEST(DataFolders, UserDirsFileWhenTheVariableIsUnset) {
  ScopedEnv env("XDG_DOCUMENTS_DIR", nullptr);
  std::string config = std::getenv("XDG_CONFIG_HOME");
  // With the variable unset, GLib reads the documents folder from this file and expands $HOME in
  // it.
  std::ofstream(config + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/MyDocs\"\n";
  // GLib keeps the folders it has read, so without this call the new file might go unnoticed.
  g_reload_user_special_dirs_cache();
  std::string home = std::getenv("HOME");
  EXPECT_EQ(StringFunc::GetApplicationDataDir().GetUtf8(), home + "/MyDocs/.tmp/QuillMark/");
  fs::remove(config + "/user-dirs.dirs");
  // Needed a second time after the removal, or later tests in this process could still be sent to
  // MyDocs.
  g_reload_user_special_dirs_cache();
}

TEST(CacheFilename, NameAndExtension) {
  std::string docs = lt::test::MakeTempDir("docs");
  ScopedEnv env("XDG_DOCUMENTS_DIR", docs.c_str());
  std::string cache = docs + "/.tmp/QuillMark/Cache/";
  CMD5 md5;
  struct {
    const char* url;
    // An address without an extension still gets the dot, so page becomes the digest followed by
    // "."; a query stays part of the extension. With true as second argument nothing follows the
    // digest.
    const char* suffix;
  } cases[] = {{"http://host/book/page1.jpg", ".jpg"},
               {"http://host/a.php?id=3", ".php?id=3"},
               {"http://host/dir/", "."},
               {"http://host/page", "."}};
  for (const auto& c : cases) {
    std::string name = md5.getMD5Value(S(c.url)).GetUtf8();
    EXPECT_EQ(GetCacheFilename(S(c.url), false).GetUtf8(), cache + name + c.suffix) << c.url;
    EXPECT_EQ(GetCacheFilename(S(c.url), true).GetUtf8(), cache + name) << c.url;
  }
  EXPECT_TRUE(fs::is_directory(cache));
  // Both names end in a bare dot, so the difference comes from the digest: the whole address is
  // hashed, with its final slash.
  EXPECT_NE(GetCacheFilename(S("http://host/a/"), false).GetUtf8(),
            GetCacheFilename(S("http://host/a"), false).GetUtf8());
}

TEST(DefaultFiles, AppendFixedNames) {
  // The names are simply appended, so the base must bring its own trailing slash; an empty base
  // gives the bare name.
  PPx::CFString base = S("/res/");
  EXPECT_EQ(StringFunc::GetSkinsDir(base).GetUtf8(), "/res/Skins/");
  EXPECT_EQ(StringFunc::GetDefaultHelpFile(base).GetUtf8(), "/res/MacLT Help/Mac_LT.htm");
  EXPECT_EQ(StringFunc::GetDefaultErrorImage(base).GetUtf8(), "/res/errorimage.bmp");
  EXPECT_EQ(StringFunc::GetDefaultMusicImage(base).GetUtf8(), "/res/Midicon.bmp");
  EXPECT_EQ(StringFunc::GetDefaultFlipSound(base).GetUtf8(), "/res/flipsnd.wav");
  EXPECT_EQ(StringFunc::GetDefaultBackCover(base).GetUtf8(), "/res/BackCover.jpg");
  EXPECT_EQ(StringFunc::GetDefaultFrontCover(base).GetUtf8(), "/res/FrontCover.jpg");
  EXPECT_EQ(StringFunc::GetDefaultCentrefoldBg(base).GetUtf8(), "/res/CenterfoldPage.jpg");
  EXPECT_EQ(StringFunc::GetDefaultRightPageBg(base).GetUtf8(), "/res/RightPage.jpg");
  EXPECT_EQ(StringFunc::GetDefaultLeftPageBg(base).GetUtf8(), "/res/LeftPage.jpg");
  EXPECT_EQ(StringFunc::GetDefaultBookBg(base).GetUtf8(), "/res/AlbumBackground.jpg");
  EXPECT_EQ(StringFunc::GetDefaultBookBg(S("")).GetUtf8(), "AlbumBackground.jpg");
}

TEST(BundleFolders, ResourceAndLanguageFolders) {
  std::string root = lt::test::MakeTempDir("res");
  fs::create_directories(root + "/strings/English.lproj");
  fs::create_directories(root + "/strings/Japanese.lproj");
  // GetCurrentBundleResourcePath looks for this picture. Once it is removed at the end of the
  // test, the same folder is no longer accepted and the result is empty.
  std::ofstream(root + "/AlbumBackground.jpg") << "x";
  ScopedEnv res("LT_RESOURCE_DIR", root.c_str());

  EXPECT_EQ(StringFunc::GetCurrentBundlePath().GetUtf8(), root + "/");
  EXPECT_EQ(StringFunc::GetCurrentBundleResourcePath().GetUtf8(), root + "/");
  {
    ScopedEnv lang("LANGUAGE", "ja_JP");
    EXPECT_EQ(StringFunc::GetCurrentLocalizationResourcePath().GetUtf8(),
              root + "/strings/Japanese.lproj/");
  }
  {
    // There is no German folder here, so the answer is English, which is also the second language
    // in the list.
    ScopedEnv lang("LANGUAGE", "de_DE:en");
    EXPECT_EQ(StringFunc::GetCurrentLocalizationResourcePath().GetUtf8(),
              root + "/strings/English.lproj/");
  }
  fs::remove(root + "/AlbumBackground.jpg");
  EXPECT_EQ(StringFunc::GetCurrentBundleResourcePath().GetUtf8(), "");
}

}  // namespace
