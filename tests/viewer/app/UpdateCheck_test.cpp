// The update check without its dialog: the version rule, the reading of the
// update file (the search, damaged files), the update address from the
// preferences, and the download off the main thread against the local server.
#include "viewer/app/UpdateCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Preferences.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/Wait.h"
#include "viewer/app/FlipToPageDialog.h"

using namespace lt::update;

// Checks the steps of an update check one at a time, each through plain strings: comparing
// versions, reading a version and url out of the file's bytes, building the file's address from a
// setting, and fetching a body. The reader separates two outcomes: false for a file it refuses,
// true with an empty version for a readable file that offers nothing. The address test changes a
// stored setting and removes it before and after. The fetch test has to run the main loop, because
// answers arrive by callback. A last test covers the placing of a dialog's rectangle.
TEST(UpdateVersion, ComparesDotSeparatedPartsAsNumbers) {
  struct Case {
    const char *a, *b;
    int expected;
  } cases[] = {
      {"2.10", "2.9", 1},   {"2.1.10", "2.1.5", 1}, {"2.9", "2.10", -1},
      {"1.0", "1.0.0", 0},  {"1.0.1", "1.0", 1},    {"01.2", "1.2", 0},
      {"99.0", "1.0.1", 1}, {"1.0.1", "1.0.1", 0},  {"1.0b", "1.0", 1},
      {"1.0b", "1.0c", -1}, {"", "1.0", -1},        {"123456789012345678901", "9", 1},
  };
  // "2.10" against "2.9" gives 1 because 10 is more than 9, where comparing text would say the
  // opposite. Missing parts count as zero, so "1.0" equals "1.0.0". The 21-digit part does not fit
  // a 64-bit integer and must still rank above 9.
  for (const auto& c : cases)
    EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  EXPECT_TRUE(IsNewer("1.0.2", "1.0.1"));
  EXPECT_FALSE(IsNewer("", "")) << "an empty version is never newer";
}

namespace {

// Puts the given elements directly under the root, the only level at which the reader looks for a
// product.
std::string File(const std::string& products) {
  return "<?xml version=\"1.0\"?><updates>" + products + "</updates>";
}

}  // namespace

TEST(UpdateFile, FindsTheFirstVersionWithADownloadLocationInTheLanguage) {
  // The marker in url shows whether the reader wrote to it.
  std::string version, url = "unchanged";
  // Only the second version has a location: it is the one offered.
  std::string twoVersions = File(
      "<macleafturner><english>"
      "<version id=\"3.0\"><note/></version>"
      "<version id=\"3.1\"><download_location url=\"https://example.test/get\"/></version>"
      "<version id=\"4.0\"><download_location url=\"https://example.test/late\"/></version>"
      "</english></macleafturner>");
  ASSERT_TRUE(ReadUpdateFile(twoVersions, 0, version, url));
  // 3.0 is passed over for lacking a location, and the search stops at 3.1, so the higher 4.0 is
  // not considered.
  EXPECT_EQ(version, "3.1");
  EXPECT_EQ(url, "https://example.test/get");

  // Without any location: the last version seen, the url untouched.
  url = "unchanged";
  ASSERT_TRUE(ReadUpdateFile(File("<macleafturner><german><version id=\"5\"/>"
                                  "<version id=\"6\"/></german></macleafturner>"),
                             2, version, url));
  EXPECT_EQ(version, "6");
  EXPECT_EQ(url, "unchanged");

  // Only an English element while the interface is German: nothing.
  ASSERT_TRUE(ReadUpdateFile(twoVersions, 2, version, url));
  // version still held "6" before this call, so the empty value proves that the reader clears it
  // even when it succeeds.
  EXPECT_EQ(version, "");
  // Only the first product element counts, and only the root's children.
  ASSERT_TRUE(ReadUpdateFile(File("<macleafturner/><macleafturner><english><version id=\"7\"/>"
                                  "</english></macleafturner>"),
                             0, version, url));
  // The first product element is empty and ends the search; the 7 in the second is not reached.
  EXPECT_EQ(version, "");
  ASSERT_TRUE(ReadUpdateFile(File("<x><macleafturner><english><version id=\"7\"/></english>"
                                  "</macleafturner></x>"),
                             0, version, url));
  EXPECT_EQ(version, "");
  // Names compare exactly; an index outside 0 to 9 has no language.
  ASSERT_TRUE(ReadUpdateFile(File("<macleafturner><English><version id=\"8\"/></English>"
                                  "</macleafturner>"),
                             0, version, url));
  EXPECT_EQ(version, "");
  EXPECT_EQ(LanguageElementName(9), std::string("dutch"));
  // 9 is the last valid index; beyond it the result is null, so callers must check before using
  // the name.
  EXPECT_EQ(LanguageElementName(10), nullptr);
  ASSERT_TRUE(ReadUpdateFile(twoVersions, -1, version, url));
  EXPECT_EQ(version, "");
}

TEST(UpdateFile, DamagedFilesFailWithNoVersion) {
  const std::string good = File(
      "<macleafturner><english><version id=\"9.0\"><download_location url=\"http://h/\"/>"
      "</version></english></macleafturner>");
  // Every tag is closed, so the nesting, one level for the root plus kMaxDepth more, is the only
  // ground for refusing it.
  std::string deep = "<a>";
  for (int i = 0; i < kMaxDepth; ++i) deep += "<b>";
  for (int i = 0; i < kMaxDepth; ++i) deep += "</b>";
  deep += "</a>";
  std::string oversized = good;
  // The last 10 characters are the closing root tag, so the spaces go in just before it. The file
  // stays well formed and only its size exceeds the limit.
  oversized.insert(oversized.size() - 10, std::string(kMaxUpdateFileBytes, ' '));
  const std::string entity =
      "<!DOCTYPE u [<!ENTITY v \"9.0\">]><u><macleafturner><english><version id=\"&v;\"/>"
      "</english></macleafturner></u>";
  // Cutting 12 characters removes the closing root tag and the last two characters of the tag
  // before it, leaving the file broken off inside a tag.
  const std::string damaged[] = {
      good.substr(0, good.size() - 12), "not xml at all", "", deep, oversized, entity};
  for (const auto& bytes : damaged) {
    // Starts as "x" so that a failure which left the old version standing would be noticed.
    std::string version = "x", url;
    EXPECT_FALSE(ReadUpdateFile(bytes, 0, version, url)) << bytes.substr(0, 60);
    EXPECT_EQ(version, "");
  }
  std::string version, url;
  // The undamaged file reads correctly, so the failures above come from the damage and not from
  // the sample.
  EXPECT_TRUE(ReadUpdateFile(good, 0, version, url));
  EXPECT_EQ(version, "9.0");
}

TEST(UpdateAddress, ComesFromTheSettingWhenItIsAWebAddress) {
  auto set = [](const char* base) { lt::prefs::SetString(kDomain, "UpdateBaseURL", base); };
  lt::prefs::RemoveKey(kDomain, "UpdateBaseURL");
  EXPECT_EQ(UpdateFileUrl(), "") << "no setting, no check";
  set("https://updates.example.test");
  EXPECT_EQ(UpdateFileUrl(), "https://updates.example.test/onlineupdate/maclt/macltupd.xml");
  set("http://127.0.0.1:8080/base/");
  // A base that already ends in a slash gets no second one.
  EXPECT_EQ(UpdateFileUrl(), "http://127.0.0.1:8080/base/onlineupdate/maclt/macltupd.xml");
  for (const char* refused :
       {"", "file:///etc", "ftp://host", "custom://x", "host.test", "http://"}) {
    set(refused);
    EXPECT_EQ(UpdateFileUrl(), "") << refused;
  }
  lt::prefs::RemoveKey(kDomain, "UpdateBaseURL");
  // The scheme is matched without regard to case.
  EXPECT_TRUE(IsWebAddress("HTTPS://Host/x"));
  EXPECT_FALSE(IsWebAddress("javascript:alert(1)"));
}

TEST(UpdateFetch, DeliversTheBodyOnTheMainContextOrFails) {
  lt::test::HttpTestServer server;
  server.AddFile("/ok.xml", "<u/>");
  server.AddFile("/missing.xml", "gone", 404);
  // One byte over the limit, the smallest body that has to be refused.
  server.AddFile("/huge.xml", std::string(kMaxUpdateFileBytes + 1, 'x'));
  server.AddRedirect("/moved.xml", server.Url("/ok.xml"));
  // Redirects are followed, as "/moved.xml" shows, but not when they lead from the web to a file
  // address.
  server.AddRedirect("/away.xml", "file:///etc/passwd");
  struct Case {
    std::string path;
    bool ok;
    std::string body;
  } cases[] = {{"/ok.xml", true, "<u/>"},
               {"/missing.xml", false, ""},
               {"/huge.xml", false, ""},
               {"/moved.xml", true, "<u/>"},
               {"/away.xml", false, ""}};
  for (const auto& c : cases) {
    // Starts as the opposite of the expected result, so the later check passes only if the
    // callback set it.
    bool called = false, ok = !c.ok;
    std::string body = "unset";
    GThread* caller = nullptr;
    FetchAsync(server.Url(c.path), [&](bool o, std::string b) {
      called = true, ok = o, body = std::move(b), caller = g_thread_self();
    });
    // The callback writes to locals of this pass, so its answer is awaited before the next fetch
    // starts.
    ASSERT_TRUE(lt::test::Pump([&] { return called; })) << c.path;
    EXPECT_EQ(ok, c.ok) << c.path;
    EXPECT_EQ(body, c.body) << c.path;
    EXPECT_EQ(caller, g_thread_self()) << "answered on the main thread";
  }
  bool called = false, ok = true;
  // An address refused from the outset is still reported through the callback, so the caller has
  // one path for failures.
  FetchAsync("file:///etc/passwd", [&](bool o, std::string) { called = true, ok = o; });
  ASSERT_TRUE(lt::test::Pump([&] { return called; }));
  EXPECT_FALSE(ok);
}

TEST(FlipToPagePlacing, CentresAContentRectOfThreeHundredByOneHundredForty) {
  Rect screen{0, 0, 900, 1440};
  Rect r = CFlipToPageDialog::ContentRect(screen);
  // The fields run top, left, bottom, right: 530 - 390 is the height of 140 and 870 - 570 the
  // width of 300. The left edge is (1440 - 300) / 2 = 570.
  EXPECT_EQ(r, (Rect{390, 570, 530, 870}));
  // The horizontal offset comes first: -10 moves left and right to 560 and 860, 5 moves top and
  // bottom to 395 and 535.
  CFlipToPageDialog::RectOffSet(r, -10, 5);
  EXPECT_EQ(r, (Rect{395, 560, 535, 860}));
}
