// The library file's own property-list reader: it reads what the
// property-list library reads, hands the streamed array's elements out
// instead of keeping them, and refuses what it cannot hold safely.
#include "library/PlistTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lt::library::PlistNode;
using lt::library::ReadPlistXml;

std::string Plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
         "</plist>\n";
}

void ExpectSame(const PlistNode& want, const PlistNode& got, const std::string& at = "/") {
  SCOPED_TRACE(at);
  ASSERT_EQ(want.type, got.type);
  EXPECT_EQ(want.text, got.text);
  EXPECT_EQ(want.integer, got.integer);
  EXPECT_EQ(want.real, got.real);
  EXPECT_EQ(want.boolean, got.boolean);
  EXPECT_EQ(want.keys, got.keys);
  ASSERT_EQ(want.items.size(), got.items.size());
  for (std::size_t i = 0; i < want.items.size(); ++i)
    ExpectSame(want.items[i], got.items[i], at + std::to_string(i) + "/");
}

// A list of every kind of value, with a streamable array "nested".
std::string Sample() {
  return Plist(
      "<dict><key>a &amp; &lt;b&gt;</key><string>caf\xC3\xA9 &amp; &#x41;</string>"
      "<key>empty</key><string/><key>data</key><data>\n\tAAEC\n\tA/8=\n</data>"
      "<key>n</key><integer>-42</integer><key>big</key><integer>18446744073709551615</integer>"
      "<key>r</key><real>-3.25</real><key>d</key><date>2026-12-17T09:00:00Z</date>"
      "<key>t</key><true/><key>f</key><false/><key>none</key><array/>"
      "<key>nested</key><array><dict><key>x</key><array><integer>1</integer></array></dict>"
      "<dict/></array></dict>");
}

TEST(PlistTreeTest, ReadsWhatThePropertyListLibraryReads) {
  const std::string xml = Sample();
  plist_t parsed = nullptr;
  plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &parsed);
  ASSERT_TRUE(parsed);
  const PlistNode want = lt::library::PlistNodeFrom(parsed);
  plist_free(parsed);
  PlistNode got;
  ASSERT_TRUE(ReadPlistXml(xml, got));
  ExpectSame(want, got);

  // The streamed array's dictionaries go to the sink, in order, and are not kept.
  std::vector<std::string> streamed;
  ASSERT_TRUE(ReadPlistXml(xml, got, "nested", [&](const PlistNode& n) {
    streamed.push_back(n.keys.empty() ? "" : n.keys[0]);
  }));
  EXPECT_EQ(streamed, (std::vector<std::string>{"x", ""}));
  ASSERT_TRUE(got.Get("nested"));
  EXPECT_TRUE(got.Get("nested")->items.empty());
}

// A text given in pieces, as a file is read, reads as the whole text: every
// piece size, pieces ending inside a tag, an entity or a character, and a
// piece larger than the reader hands the parser at once.
TEST(PlistTreeTest, PiecesReadAsTheWholeText) {
  std::string longText;
  while (longText.size() < (std::size_t{5} << 19)) longText += "x\xC3\xA9&amp;";
  const std::string texts[] = {
      Sample(),
      Plist("<dict><key>long</key><string>" + longText +
            "</string><key>nested</key><array><dict><key>y</key><true/></dict></array></dict>"),
  };
  for (const std::string& xml : texts) {
    PlistNode whole;
    std::vector<PlistNode> wholeStreamed;
    ASSERT_TRUE(ReadPlistXml(xml, whole, "nested",
                             [&](const PlistNode& n) { wholeStreamed.push_back(n); }));
    for (std::size_t size :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}, xml.size()}) {
      if (xml.size() > 100000 && size < 4096) continue;
      SCOPED_TRACE(size);
      PlistNode got;
      std::vector<PlistNode> streamed;
      lt::library::PlistXmlReader reader(got, "nested",
                                         [&](const PlistNode& n) { streamed.push_back(n); });
      bool fed = true;
      for (std::size_t at = 0; at < xml.size() && fed; at += size)
        fed = reader.Feed(std::string_view(xml).substr(at, size));
      ASSERT_TRUE(fed && reader.End());
      ExpectSame(whole, got);
      ASSERT_EQ(wholeStreamed.size(), streamed.size());
      for (std::size_t i = 0; i < streamed.size(); ++i) ExpectSame(wholeStreamed[i], streamed[i]);
    }
  }
  // A text that fails whole fails in pieces, and a cut one at its end.
  for (const std::string& bad :
       {Plist("<dict><key>a</key><key>b</key><string/></dict>"), Sample().substr(0, 200)}) {
    PlistNode got;
    lt::library::PlistXmlReader reader(got);
    bool fed = true;
    for (std::size_t at = 0; at < bad.size() && fed; ++at)
      fed = reader.Feed(std::string_view(bad).substr(at, 1));
    EXPECT_FALSE(fed && reader.End());
  }
}

TEST(PlistTreeTest, RefusesWhatItCannotHoldSafely) {
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "<array>";
  for (int i = 0; i < 100; ++i) deep += "</array>";
  // Entities that would expand to 10^10 bytes.
  std::string laughs = "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">";
  for (char c = 'b'; c <= 'j'; ++c) {
    laughs += std::string("<!ENTITY ") + c + " \"";
    for (int i = 0; i < 10; ++i) laughs += std::string("&") + char(c - 1) + ";";
    laughs += "\">";
  }
  laughs += "]>";
  const struct {
    const char* name;
    std::string xml;
  } cases[] = {
      {"deeper than allowed", Plist(deep)},
      {"entities declared", "<?xml version=\"1.0\"?>" + laughs +
                                "<plist><dict><key>k</key><string>&j;</string></dict></plist>"},
      {"a value without its key", Plist("<dict><string>v</string></dict>")},
      {"two keys in a row", Plist("<dict><key>a</key><key>b</key><string/></dict>")},
      {"an element inside a scalar", Plist("<string><dict/></string>")},
      {"an unknown element", Plist("<dict><key>a</key><blob/></dict>")},
      {"no plist element", "<dict/>"},
      {"not well-formed", Plist("<dict><key>a</key>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlistNode root;
    EXPECT_FALSE(ReadPlistXml(c.xml, root, {}, {}, 64));
  }
  // The same nesting within the bound reads.
  PlistNode root;
  EXPECT_TRUE(ReadPlistXml(Plist(deep), root, {}, {}, 100));
}

}  // namespace
