// The Open Recent list: which locations are kept and how, the list's order
// and size, and its round trip through the preference domain.
#include "viewer/app/PreferenceMgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/Preferences.h"

namespace {

using List = std::vector<std::string>;

List Entries(const CPreferenceMgr& mgr) {
  return mgr.getOpenRecentList() ? *mgr.getOpenRecentList() : List{};
}

TEST(PreferenceMgr, ValidateOpfUrl) {
  struct Case {
    const char* in;
    const char* out;  // null: rejected
  } cases[] = {
      {"http://h/dir/A.OPZ?p=1", "http://h/dir/A.OPZ"},
      {"/dir/A.OPZ?p=1", "/dir/A.OPZ"},
      {"http://h/dir/book.opz/content.opf", "http://h/dir/book.opz"},
      {"/x/a.opf/b.opz", "/x/a.opf/b.opz"},
      // A local file ending in an extension is kept whole, whatever its
      // folders are named.
      {"/books/Shelf.opz.d/novel.opz", "/books/Shelf.opz.d/novel.opz"},
      {"/books/a.opz/novel.OPF", "/books/a.opz/novel.OPF"},
      {"file:///b/Shelf.opz.d/n.opz", "file:///b/Shelf.opz.d/n.opz"},
      {"/b/Shelf.opz.d/n.opz?p=2", "/b/Shelf.opz.d/n.opz"},
      {"http://h/Shelf.opz.d/n.opz/c.opf", "http://h/Shelf.opz.d/n.opz"},
      {"http://h/a.opf/b.opz#x", "http://h/a.opf/b.opz"},  // ".opz" wins over an earlier ".opf"
      {"https://h/b.Opf#frag", "https://h/b.Opf"},
      {"file:///home/u/é/b.opf", "file:///home/u/é/b.opf"},
      {"/b.opfx", nullptr},
      {"/Shelf.opz.d/notes.txt", nullptr},
      {"HTTP://h/a.opz", nullptr},
      {"Http://h/a.opz", nullptr},
      {"ftp://h/a.opz", nullptr},
      {"books/a.opz", nullptr},
      {" /a.opz", nullptr},
      {"/x/a.epub", nullptr},
      {"/x/a.op", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto v = CPreferenceMgr::validateOpfUrl(c.in);
    if (c.out)
      EXPECT_EQ(v, std::optional<std::string>(c.out)) << c.in;
    else
      EXPECT_FALSE(v) << c.in << " -> " << *v;
  }
}

TEST(PreferenceMgr, AddKeepsNewestFirstWithoutDuplicates) {
  CPreferenceMgr mgr("test.recent.add");
  EXPECT_EQ(mgr.getOpenRecentList(), nullptr);
  mgr.addOpenRecentList("ftp://h/a.opz");  // rejected: still no list
  EXPECT_EQ(mgr.getOpenRecentList(), nullptr);
  EXPECT_EQ(mgr.getOpenRecentCount(), 0);
  mgr.addOpenRecentList("/A.opz");
  mgr.addOpenRecentList("/b.opz?x");
  EXPECT_EQ(Entries(mgr), (List{"/b.opz", "/A.opz"}));
  // Names differing only in letter case are two books.
  mgr.addOpenRecentList("/a.OPZ");
  EXPECT_EQ(Entries(mgr), (List{"/a.OPZ", "/b.opz", "/A.opz"}));
  mgr.addOpenRecentList("/b.opz");
  EXPECT_EQ(Entries(mgr), (List{"/b.opz", "/a.OPZ", "/A.opz"}));
}

TEST(PreferenceMgr, ListNeverExceedsTenEntries) {
  auto full = [] {
    auto mgr = std::make_unique<CPreferenceMgr>("test.recent.full");
    for (int i = 9; i >= 0; --i) mgr->addOpenRecentList("/b" + std::to_string(i) + ".opz");
    return mgr;
  };
  {
    auto mgr = full();  // /b0 (newest) ... /b9 (oldest)
    mgr->addOpenRecentList("/Books/a.opz");
    List got = Entries(*mgr);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got.front(), "/Books/a.opz");
    EXPECT_EQ(got.back(), "/b8.opz");  // the oldest went
  }
  {
    auto mgr = full();  // the only duplicate is the oldest: the trim takes it
    mgr->addOpenRecentList("/b9.opz");
    List got = Entries(*mgr);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got.front(), "/b9.opz");
    EXPECT_EQ(got.back(), "/b8.opz");
  }
  {
    // A duplicate inside a full list: the trim still takes the oldest, so
    // the list shrinks to nine.
    auto mgr = full();
    mgr->addOpenRecentList("/b4.opz");
    List got = Entries(*mgr);
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(got.front(), "/b4.opz");
    EXPECT_EQ(got.back(), "/b8.opz");
    EXPECT_EQ(std::count(got.begin(), got.end(), "/b4.opz"), 1);
  }
}

TEST(PreferenceMgr, SaveLoadClearRoundTrip) {
  const std::string d = "test.recent.store";
  {
    CPreferenceMgr mgr(d);
    mgr.addOpenRecentList("/a.opz");
    mgr.addOpenRecentList("http://h/b.opf");
    mgr.savePreference();
  }
  EXPECT_EQ(lt::prefs::GetStringArray(d, "openrecent"), (List{"http://h/b.opf", "/a.opz"}));
  {
    CPreferenceMgr mgr(d);
    mgr.loadPreference();
    EXPECT_EQ(Entries(mgr), (List{"http://h/b.opf", "/a.opz"}));
    mgr.clearOpenRecentList();  // cleared: an empty list, written as such
    EXPECT_NE(mgr.getOpenRecentList(), nullptr);
    EXPECT_EQ(mgr.getOpenRecentCount(), 0);
    mgr.savePreference();
  }
  EXPECT_EQ(lt::prefs::GetStringArray(d, "openrecent"), List{});
  {
    CPreferenceMgr mgr(d);  // no list at all: the key goes
    mgr.clearOpenRecentList();
    EXPECT_EQ(mgr.getOpenRecentList(), nullptr);
    mgr.savePreference();
  }
  EXPECT_FALSE(lt::prefs::GetStringArray(d, "openrecent"));
}

TEST(PreferenceMgr, LoadSkipsForeignEntriesAndIgnoresWrongTypes) {
  auto load = [](const std::string& d, const std::string& value) {
    std::filesystem::create_directories(
        std::filesystem::path(lt::prefs::DomainFile(d)).parent_path());
    std::ofstream(lt::prefs::DomainFile(d))
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>openrecent</key>" << value
        << "</dict></plist>";
    auto mgr = std::make_unique<CPreferenceMgr>(d);
    mgr->addOpenRecentList("/kept.opz");
    mgr->loadPreference();
    return mgr;
  };
  EXPECT_EQ(Entries(*load("test.recent.mixed",
                          "<array><string>/a.opz</string><integer>1</integer>"
                          "<string>/b.opz</string></array>")),
            (List{"/a.opz", "/b.opz"}));
  EXPECT_EQ(Entries(*load("test.recent.wrong", "<string>/a.opz</string>")), List{"/kept.opz"});
  std::string twelve = "<array>";
  for (int i = 0; i < 12; ++i) twelve += "<string>/b" + std::to_string(i) + ".opz</string>";
  EXPECT_EQ(load("test.recent.long", twelve + "</array>")->getOpenRecentCount(), 10);
}

}  // namespace
