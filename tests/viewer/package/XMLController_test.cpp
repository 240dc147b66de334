/*
 * Feeds OPF package text to XMLController::GetAllDic and checks which documents it accepts and
 * what lands in its metadata, manifest and spine tables. Most tests build the markup in memory and
 * go through one helper that wraps, parses and loads it, while the last writes a real archive,
 * unpacks it with ExtractBook and loads the extracted package file. The tables are read only after
 * a load, either by key or by walking positions, and the assertions lean on insertion order as
 * well as on content. Each test uses its own controller, so no state passes between them.
 */
#include "viewer/package/XMLController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/BookLimits.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/package/ExtractBook.h"

namespace {

// x-metadata comes last inside metadata, as the reader demands: the cases below show that a
// dc:title placed after it, or its absence, makes the load fail.
const char* kMetadata =
    "<metadata><dc:title>T</dc:title>"
    "<x-metadata><meta name=\"autoflip\" content=\"no\"/></x-metadata></metadata>";
const char* kManifest =
    "<manifest><item id=\"p1\" href=\"p1.flp\" media-type=\"application/x-flp\"/></manifest>";
const char* kSpine = "<spine><itemref idref=\"p1\"/></spine>";

// Returns false both when the text does not parse and when GetAllDic refuses it, so an expected
// false does not tell which stage failed. The controller is the caller's, which lets a test look
// at its tables after a failed load too.
bool Read(XMLController& c, const std::string& body) {
  CXML xml;
  std::string doc = "<package>" + body + "</package>";
  if (!xml.OpenData(PPx::CFData(doc), PPx::CFString("p.opf"), PPx::CFString())) return false;
  return c.GetAllDic(xml);
}

// Flattens the spine to "key=idref" strings in map order, so one comparison covers the key, the
// record and its place. GetValue reads at pos without moving it; GetNext advances it, and the walk
// ends when it turns null.
std::vector<std::string> SpineKeys(const XMLController& c) {
  std::vector<std::string> keys;
  for (POSITION pos = c.GetSpineMap().GetHeadPosition(); pos;) {
    PPx::CFString key;
    spine* record = nullptr;
    c.GetSpineMap().GetValue(pos, key, record);
    keys.push_back(key.GetUtf8() + "=" + record->idref.GetUtf8());
    c.GetSpineMap().GetNext(pos);
  }
  return keys;
}

TEST(GetAllDicTest, AcceptsOnlyMetadataManifestSpineInThatOrder) {
  const std::string m = kMetadata, f = kManifest, s = kSpine;
  struct Case {
    std::string body;
    bool ok;
  };
  // Comments and processing instructions between sections are ignored, and an extra element is
  // tolerated after the spine, but the same kind of element between metadata and manifest fails.
  // The prefixed opf:metadata is not taken for metadata.
  const Case cases[] = {
      {m + f + s, true},
      {m + f + s + "<guide/>", true},
      {m + "<!-- note -->" + f + "<?pi x?>" + s, true},
      {f + m + s, false},
      {m + s + f, false},
      {m + "<other/>" + f + s, false},
      {m + f, false},
      {"", false},
      {"<opf:metadata><x-metadata/></opf:metadata>" + f + s, false},
      {"<metadata><x-metadata/><dc:title/></metadata>" + f + s, false},
      {"<metadata/>" + f + s, false},
      {"<metadata><x-metadata/></metadata>" + f + s, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // A new controller for each case keeps rows loaded by an earlier one from affecting the
    // result.
    XMLController controller;
    EXPECT_EQ(c.ok, Read(controller, c.body));
  }
}

// A spine may list kMaxSpineItems items: one more fails the package.
TEST(GetAllDicTest, ASpineLongerThanTheLimitFailsThePackage) {
  for (std::int64_t items : {lt::limits::kMaxSpineItems, lt::limits::kMaxSpineItems + 1}) {
    // From here to the end of the loop body this string hides the record type of the same name.
    std::string spine = "<spine>";
    // Every entry repeats the same idref, so the limit counts itemrefs, not distinct pages.
    for (std::int64_t i = 0; i < items; ++i) spine += "<itemref idref=\"p1\"/>";
    spine += "</spine>";
    XMLController c;
    EXPECT_EQ(items <= lt::limits::kMaxSpineItems,
              Read(c, kMetadata + std::string(kManifest) + spine))
        << items;
  }
}

TEST(GetAllDicTest, ReadsTheThreeTables) {
  XMLController c;
  ASSERT_TRUE(
      Read(c,
           "<metadata><x-metadata>"
           "<meta name=\"autoflip\" content=\"first\"/>"
           "<meta name=\"bg\" content=\"x\"/>"
           "<meta name=\"autoflip\" content=\"second\"/>"
           "<meta name=\"\" content=\"skipped\"/><meta name=\"nocontent\"/>"
           "<meta name=\"music\" content=\"m\"><a href=\"1.mp3\"/><b/><c href=\"3.mp3\"/></meta>"
           "</x-metadata></metadata>"
           "<manifest>"
           "<item id=\"p1\" href=\"pages\\p1.flp\" media-type=\"application/x-flp\"/>"
           "<item id=\"img\" href=\"a.jpg\"/><item href=\"noid.flp\"/>"
           "</manifest>"
           "<spine><itemref idref=\"p1\" pageside=\"left\"/></spine>"));

  const auto& meta = c.GetXMetadataMap();
  // Five named or unnamed entries reduce to three: the two autoflip rows merge, while the empty
  // name and the meta without content are dropped, leaving autoflip, bg and music.
  ASSERT_EQ(3, meta.GetCount());
  // A repeated name keeps the first one's place with the second one's value.
  PPx::CFString key;
  xmetadata* first = nullptr;
  meta.GetValue(meta.GetHeadPosition(), key, first);
  EXPECT_EQ("autoflip", key.GetUtf8());
  EXPECT_EQ("second", first->content.GetUtf8());
  xmetadata* music = meta.GetValue(PPx::CFString("music"));
  ASSERT_NE(nullptr, music);
  // Each child element takes a slot whatever its tag, and one without an href leaves an empty
  // string, so the third link stays at index 2 instead of sliding to 1.
  ASSERT_EQ(3, music->hrefs.GetCount());
  EXPECT_EQ("1.mp3", music->hrefs[0].GetUtf8());
  EXPECT_EQ("", music->hrefs[1].GetUtf8());
  EXPECT_EQ("3.mp3", music->hrefs[2].GetUtf8());

  const auto& man = c.GetManifestMap();
  // The item without an id has no key to be stored under and is left out; a missing media-type
  // only yields an empty string.
  EXPECT_EQ(2, man.GetCount());
  // The backslash in the manifest's href comes back as a forward slash.
  EXPECT_EQ("pages/p1.flp", man.GetValue(PPx::CFString("p1"))->href.GetUtf8());
  EXPECT_EQ("application/x-flp", man.GetValue(PPx::CFString("p1"))->mediaType.GetUtf8());
  EXPECT_EQ("", man.GetValue(PPx::CFString("img"))->mediaType.GetUtf8());

  spine* item = c.GetSpineMap().GetValue(XMLController::SpineKey(PPx::CFString("p1"), 0));
  ASSERT_NE(nullptr, item);
  // idref is kept among the attributes as well, at index 0, which puts pageside at index 1.
  ASSERT_EQ(2, item->attributes.GetCount());
  auto* side = static_cast<CAttribute*>(item->attributes[1]);
  EXPECT_EQ("pageside", side->m_name.GetUtf8());
  EXPECT_EQ("left", side->m_value.GetUtf8());
}

TEST(GetAllDicTest, SpineKeysAreUniqueAndKeepReadingOrder) {
  // 'p1' first and 'p' eleventh would share a key if the index followed the
  // idref directly; every item must stay, in order.
  std::string spine = "<spine><itemref idref=\"p1\"/><itemref/>";
  for (int i = 1; i < 10; ++i) spine += "<itemref idref=\"q" + std::to_string(i) + "\"/>";
  spine += "<itemref idref=\"p\"/><itemref idref=\"p1\"/></spine>";
  XMLController c;
  ASSERT_TRUE(Read(c, std::string(kMetadata) + kManifest + spine));
  // With the index glued on, p1 at 0 and p at 10 would both become "p10"; the # separator gives
  // "p1#0" and "p#10". The final p1 repeats an idref and is still kept, told apart by its index
  // 11.
  std::vector<std::string> keys = SpineKeys(c);
  ASSERT_EQ(12u, keys.size());
  EXPECT_EQ("p1#0=p1", keys[0]);
  EXPECT_EQ("q1#1=q1", keys[1]);
  EXPECT_EQ("p#10=p", keys[10]);
  EXPECT_EQ("p1#11=p1", keys[11]);
}

TEST(GetAllDicTest, ASecondReadReplacesTheTables) {
  XMLController c;
  ASSERT_TRUE(Read(c, std::string(kMetadata) + kManifest + kSpine));
  // This package has a manifest but no metadata, so it is refused. The tables must then be empty:
  // neither the first load's rows nor this manifest's item may remain.
  EXPECT_FALSE(Read(c, std::string(kManifest)));
  EXPECT_EQ(0, c.GetManifestMap().GetCount());
  EXPECT_EQ(0, c.GetSpineMap().GetCount());
  EXPECT_EQ(0, c.GetXMetadataMap().GetCount());
}

TEST(GetAllDicTest, AnUnpackedBookListsItsPagesInReadingOrder) {
  std::string opf =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>"
      "<metadata><x-metadata><meta name=\"autoflip\" content=\"no\"/></x-metadata></metadata>"
      "<manifest>";
  std::string spine = "<spine>";
  // "p1" first and "p" eleventh: both pages must be listed.
  const char* ids[] = {"p1", "q2", "q3", "q4", "q5", "q6", "q7", "q8", "q9", "q10", "p"};
  for (const char* id : ids) {
    opf += std::string("<item id=\"") + id + "\" href=\"pages\\" + id +
           ".flp\" media-type=\"application/x-flp\"/>";
    spine += std::string("<itemref idref=\"") + id + "\"/>";
  }
  opf += "</manifest>" + spine + "</spine></package>";

  lt::test::OpzWriter w;
  w.bookFolder = "ordered";
  w.packageName = "book.opf";
  w.Add("book.opf", opf);
  // Each page's content is its own id, so reading a file back proves which page an href leads to.
  for (const char* id : ids) w.Add(std::string("pages\\") + id + ".flp", id);
  std::string dir = lt::test::MakeTempDir("order");
  w.WriteFile(dir + "/b.opz");

  ExtractBook ex;
  ASSERT_EQ(ExtractBook::kExtracted, ex.DoExtract(PPx::CFString::FromUtf8(dir + "/b.opz"),
                                                  PPx::CFString::FromUtf8(dir + "/")));
  CXML xml;
  ASSERT_TRUE(xml.Open(ex.GetExtractedFileName(), PPx::CFString(), nullptr));
  XMLController c;
  ASSERT_TRUE(c.GetAllDic(xml));
  std::vector<std::string> hrefs;
  PPx::CFString key, href, type;
  // GetContent returns false once the index passes the last page, which ends the loop; the index
  // follows spine order.
  for (int i = 0; c.GetContent(i, key, href, type); ++i) hrefs.push_back(href.GetUtf8());
  ASSERT_EQ(11u, hrefs.size());
  EXPECT_EQ("pages/p1.flp", hrefs.front());
  EXPECT_EQ("pages/p.flp", hrefs.back());
  // Joins the href to the book's folder under the extraction directory, showing that the
  // normalized path opens the page that was stored under a backslash name.
  EXPECT_EQ(std::string("p1"), lt::test::ReadFileBytes(dir + "/ordered/" + hrefs.front()));
}

}  // namespace
