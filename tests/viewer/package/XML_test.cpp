/*
 * Checks CXML by handing it XML as text in memory, as local files and from a test HTTP server,
 * then walking the tree it built. Most cases go through Parse, then reach nodes with Child and
 * read their text with CharValues. Refused input is tested as closely as good input: the boolean
 * result is compared, and often also what the tree holds afterwards. Size limits are tried at the
 * limit and one past it. The lower-level expatpp layer is driven directly near the end, to show
 * how a nested handler takes over part of a document.
 */
#include "viewer/package/XML.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/BookLimits.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"

namespace {

// Returns OpenData's result unchanged. The tree stays in xml, so a caller can look at it after a
// failure as well.
bool Parse(CXML& xml, const std::string& text) {
  return xml.OpenData(PPx::CFData(text), PPx::CFString("mem.xml"), PPx::CFString());
}

// Copies the list from head to tail, so the vector shows both how many pieces the text is in and
// their order. GetNext moves pos on, which is why the loop has no step of its own.
std::vector<std::string> CharValues(XTree* node) {
  std::vector<std::string> out;
  CStringList& list = node->getCharValueList();
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos).GetUtf8());
  return out;
}

// Has no bounds or type check: the index must exist, so callers check the count first or rely on
// the shape of the document they just parsed.
XTree* Child(XTree* node, int index) { return static_cast<XTree*>(node->getSubtreeList()[index]); }

TEST(CXMLTest, BuildsTheTreeWithAttributesInOrder) {
  CXML xml;
  ASSERT_TRUE(Parse(xml,
                    "<?xml version=\"1.0\"?>\n<!-- c -->\n<opf:package a=\"1\" b=\"2\">\n"
                    "  <metadata><x-metadata/></metadata>\n  <?pi data?>\n"
                    "  <manifest><item id=\"p1\" href=\"p1.flp\"/></manifest>\n"
                    "</opf:package>"));
  XTree* root = xml.getXMLTree();
  EXPECT_EQ("opf:package", root->getName().GetUtf8());
  EXPECT_EQ(nullptr, root->getParent());
  // The two are metadata and manifest. The comment before the root and the processing instruction
  // between the children make no nodes.
  ASSERT_EQ(2, root->getSubtreeList().GetCount());
  // Whitespace between elements adds no character values anywhere.
  EXPECT_TRUE(CharValues(root).empty());

  CObList* attributes = nullptr;
  xml.GetTreeAttribute(root, attributes);
  // The pointer handed back is the node's own list, not a copy, so there is nothing for the caller
  // to free and changes to it would change the node.
  ASSERT_EQ(&root->getAttributeList(), attributes);
  ASSERT_EQ(2, attributes->GetCount());
  EXPECT_EQ("a", static_cast<CAttribute*>((*attributes)[0])->m_name.GetUtf8());
  EXPECT_EQ("2", static_cast<CAttribute*>((*attributes)[1])->m_value.GetUtf8());

  XTree* item = Child(Child(root, 1), 0);
  EXPECT_EQ(Child(root, 1), item->getParent());
  EXPECT_EQ("p1.flp", xml.GetElementAttribute(item, PPx::CFString("href")).GetUtf8());

  CObList elements;
  xml.GetAllSubTrees(root, elements);
  // Only direct children are listed: x-metadata and item lie one level deeper and are not among
  // the two.
  ASSERT_EQ(2, elements.GetCount());
  auto* second = static_cast<CElement*>(elements[1]);
  EXPECT_EQ("manifest", second->m_name.GetUtf8());
  // m_tree points at the node inside the tree, so it is good only as long as xml keeps that tree.
  EXPECT_EQ(Child(root, 1), second->m_tree);
  xml.RemoveAllObjects(elements);
  EXPECT_EQ(0, elements.GetCount());

  CElement* found = xml.GetSubTree(root, PPx::CFString("manifest"));
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(Child(root, 1), found->m_tree);
  // Names are compared with case, so the capital M finds nothing, and nothing found is a null
  // pointer.
  EXPECT_EQ(nullptr, xml.GetSubTree(root, PPx::CFString("Manifest")));
}

TEST(CXMLTest, EachElementKeepsItsTextAsOne) {
  CXML xml;
  ASSERT_TRUE(Parse(xml,
                    "<r><t>a &amp; b</t><u>first\nsecond</u><v>  </v>"
                    "<w>caf\xc3\xa9 &#x263A;</w><m> x<i>in</i> &lt;y&gt; </m>"
                    "<q a='&quot;&#65;&apos;'/></r>"));
  XTree* root = xml.getXMLTree();
  EXPECT_EQ((std::vector<std::string>{"a & b"}), CharValues(Child(root, 0)));
  EXPECT_EQ((std::vector<std::string>{"first\nsecond"}), CharValues(Child(root, 1)));
  // Text of blanks alone leaves the list empty rather than holding a blank string.
  EXPECT_TRUE(CharValues(Child(root, 2)).empty());
  // Character data is UTF-8.
  EXPECT_EQ((std::vector<std::string>{"caf\xc3\xa9 \xe2\x98\xba"}), CharValues(Child(root, 3)));
  // An element's own text, around its children, blanks kept.
  EXPECT_EQ((std::vector<std::string>{" x <y> "}), CharValues(Child(root, 4)));
  // The child's text stays with the child. The parent's pieces " x" and " <y> " are joined as if
  // the child were not there, which gives " x <y> ".
  EXPECT_EQ((std::vector<std::string>{"in"}), CharValues(Child(Child(root, 4), 0)));
  // The references in the value are resolved in turn: the double quote, character 65 which is A,
  // and the apostrophe.
  EXPECT_EQ("\"A'", xml.GetElementAttribute(Child(root, 5), PPx::CFString("a")).GetUtf8());

  // A description of 200,000 short lines, each a piece of its own to the
  // parser, is one text.
  std::string lines;
  for (int i = 0; i < 200000; ++i) lines += "a\n";
  CXML many;
  ASSERT_TRUE(Parse(many, "<package><description>" + lines + "</description></package>"));
  // All 400,000 bytes must come back as a single list entry; one entry for each line would make
  // this comparison fail.
  EXPECT_EQ((std::vector<std::string>{lines}), CharValues(Child(many.getXMLTree(), 0)));
}

// A package document that names its DTD, as those of the older package
// family are written, opens whether it says it is standalone or not; the
// DTD is never read (one that could not be parsed changes nothing).
TEST(CXMLTest, ExternalDtdsAreNeverRead) {
  std::string dir = lt::test::MakeTempDir("xmldtd");
  lt::test::WriteFileBytes(dir + "/broken.dtd", "<!ENTITY % bad \"<\"> %bad; <<<");
  const std::string body = "<package><metadata><title>T &amp; U</title></metadata></package>";
  const std::string doctypes[] = {
      "<!DOCTYPE package PUBLIC \"+//ISBN 0-9673008-1-9//DTD OEB 1.2 Package//EN\" "
      "\"http://openebook.org/dtds/oeb-1.2/oebpkg12.dtd\">",
      "<!DOCTYPE package SYSTEM \"" + dir + "/broken.dtd\">",
      "<!DOCTYPE package SYSTEM \"package.dtd\" [ <!ELEMENT package ANY> ]>",
      "<!DOCTYPE package [ ]>",
      "",
  };
  // Four openings with five doctypes make 20 documents. The last opening starts with the UTF-8
  // byte order mark, which must not count as text before the declaration.
  for (const char* declaration :
       {"<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" standalone=\"yes\"?>", "",
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>"}) {
    for (const std::string& doctype : doctypes) {
      CXML xml;
      ASSERT_TRUE(Parse(xml, declaration + doctype + "\n" + body)) << declaration << doctype;
      // Goes from package to metadata to title, so the same path must hold whatever stood before
      // the root.
      XTree* title = Child(Child(xml.getXMLTree(), 0), 0);
      EXPECT_EQ((std::vector<std::string>{"T & U"}), CharValues(title)) << doctype;
    }
  }
}

// Entities a document declares could multiply its text without end (a
// chain of ten copies each, used once in an attribute value, is 10^n
// bytes): such a document is refused at the declaration, wherever it
// would be used, and also when the entity is never used.
TEST(CXMLTest, DocumentsThatDeclareEntitiesAreRefused) {
  std::string chain = "<!ENTITY e0 \"0123456789\">";
  for (int i = 1; i <= 5; ++i) {
    std::string copies;
    // Each entity is ten references to the one before it. With 10 bytes in e0, e1 stands for 100
    // and e5 for 1,000,000, from a declaration of a few hundred bytes.
    for (int k = 0; k < 10; ++k) copies += "&e" + std::to_string(i - 1) + ";";
    chain += "<!ENTITY e" + std::to_string(i) + " \"" + copies + "\">";
  }
  // The cases cover use in an attribute, in text and in a default attribute value, no use at all,
  // and parameter, external and unparsed entities.
  const std::string cases[] = {
      "<!DOCTYPE package [" + chain + "]><package><meta content=\"&e5;x\"/></package>",
      "<!DOCTYPE package [" + chain + "]><package><title>&e5;</title></package>",
      "<!DOCTYPE package [<!ENTITY e \"x\">]><package/>",
      "<!DOCTYPE package [<!ENTITY e \"x\"><!ATTLIST package a CDATA \"&e;\">]><package/>",
      "<!DOCTYPE package [<!ENTITY % p \"x\">]><package/>",
      "<!DOCTYPE package [<!ENTITY e SYSTEM \"e.xml\">]><package>&e;</package>",
      "<!DOCTYPE package [<!NOTATION n SYSTEM \"n\"><!ENTITY e SYSTEM \"e\" NDATA n>]><package/>",
  };
  for (const std::string& text : cases) {
    for (const char* declaration : {"", "<?xml version=\"1.0\" standalone=\"yes\"?>"}) {
      CXML xml;
      EXPECT_FALSE(Parse(xml, declaration + text)) << declaration << text.substr(0, 120);
      // The tree pointer is still usable after a refusal. In the first two cases the package has a
      // child element, so there a count of zero also shows that parsing stopped before the body.
      EXPECT_EQ(0, xml.getXMLTree()->getSubtreeList().GetCount());
    }
  }
}

TEST(CXMLTest, ParseErrorKeepsTheNodesBuiltBeforeIt) {
  CXML xml;
  EXPECT_FALSE(Parse(xml, "<r><a/><b></r>"));
  XTree* root = xml.getXMLTree();
  EXPECT_EQ("r", root->getName().GetUtf8());
  // The mismatched end tag comes while b is still open. Since b was attached at its start tag, it
  // counts beside a although it was never closed.
  ASSERT_EQ(2, root->getSubtreeList().GetCount());
  EXPECT_EQ("a", Child(root, 0)->getName().GetUtf8());
}

TEST(CXMLTest, OpenReadsLocalFilesAndRejectsWhatIsNotOne) {
  std::string dir = lt::test::MakeTempDir("xml");
  lt::test::WriteFileBytes(dir + "/ok.xml", "<doc k=\"v\"/>");
  lt::test::WriteFileBytes(dir + "/empty.xml", "");

  CXML ok;
  EXPECT_TRUE(ok.Open(PPx::CFString::FromUtf8(dir + "/ok.xml"), PPx::CFString("base"), nullptr));
  // A second argument that is not empty becomes the reported name in place of the path.
  EXPECT_EQ("base", ok.GetFileName().GetUtf8());
  EXPECT_EQ("v", ok.GetElementAttribute(ok.getXMLTree(), PPx::CFString("k")).GetUtf8());

  // Every failing case has its own object, so no result can be left over from an earlier one.
  CXML empty, missing, folder, ftp, nothing;
  EXPECT_FALSE(empty.Open(PPx::CFString::FromUtf8(dir + "/empty.xml"), PPx::CFString(), nullptr));
  // With an empty second argument the path itself is the name, and it is set even though the open
  // failed.
  EXPECT_EQ(dir + "/empty.xml", empty.GetFileName().GetUtf8());
  EXPECT_FALSE(missing.Open(PPx::CFString::FromUtf8(dir + "/none.xml"), PPx::CFString(), nullptr));
  EXPECT_FALSE(folder.Open(PPx::CFString::FromUtf8(dir), PPx::CFString(), nullptr));
  EXPECT_FALSE(ftp.Open(PPx::CFString("ftp://host/doc.xml"), PPx::CFString(), nullptr));
  EXPECT_FALSE(nothing.Open(PPx::CFString(), PPx::CFString("b"), nullptr));
  // With no path the name given as "b" is not taken over either.
  EXPECT_TRUE(nothing.GetFileName().IsEmpty());
}

// A package document larger than the limit is not read, nor is one of more
// elements than a package of the longest spine has. (Downloads keep the
// same limit as the bytes arrive: HttpDownloadTest.)
TEST(CXMLTest, DocumentsOverTheLimitsOpenNothing) {
  std::string dir = lt::test::MakeTempDir("xmllimit");
  const std::string doc = "<package>" + std::string(1000, ' ') + "</package>";
  const std::int64_t limit = lt::limits::kMaxPackageDocumentBytes;
  for (std::int64_t size : {limit, limit + 1}) {
    // The document padded with spaces to size bytes (a hole reads as NULs,
    // which end no document: the padding is written).
    std::string padded = doc + std::string(static_cast<std::size_t>(size) - doc.size(), ' ');
    // The same path is overwritten for each size. Blanks after the root element are legal XML, so
    // the size alone decides the result.
    lt::test::WriteFileBytes(dir + "/big.opf", padded);
    CXML xml;
    EXPECT_EQ(size <= limit,
              xml.Open(PPx::CFString::FromUtf8(dir + "/big.opf"), PPx::CFString(), nullptr))
        << size;
  }
  for (long elements : {lt::limits::kMaxPackageElements, lt::limits::kMaxPackageElements + 1}) {
    std::string many = "<package>";
    // Starts at 1 because the package element itself counts: a limit of 5 would mean the package
    // and four children.
    for (long i = 1; i < elements; ++i) many += "<a/>";
    many += "</package>";
    CXML xml;
    EXPECT_EQ(elements <= lt::limits::kMaxPackageElements, Parse(xml, many)) << elements;
  }
  // Attributes count too, the many of one element as those of many.
  for (long attributes :
       {lt::limits::kMaxPackageAttributes, lt::limits::kMaxPackageAttributes + 1}) {
    std::string one = "<package><item";
    for (long i = 0; i < attributes; ++i) {
      // Starts a new item before a name can repeat, since XML forbids the same attribute twice in
      // one element. The first item gets a0 to a198; the next starts with a199 and goes on with a0
      // to a198.
      if (i % 200 == 199) one += "/><item";
      one += " a" + std::to_string(i % 200) + "=''";
    }
    one += "/></package>";
    CXML xml;
    EXPECT_EQ(attributes <= lt::limits::kMaxPackageAttributes, Parse(xml, one)) << attributes;
  }
  // Text counts in bytes, all elements together; the blanks between
  // elements not at all.
  const long long text = lt::limits::kMaxPackageTextBytes;
  // As many blanks as the whole text allowance: if they counted, even the document at the limit
  // would be refused.
  const std::string blanks(static_cast<std::size_t>(text), '\n');
  for (long long bytes : {text, text + 1}) {
    const std::string half(static_cast<std::size_t>(bytes / 2), 'x');
    // One byte is taken off for the newline put before rest, which counts because it belongs to
    // text that is not blank. For 11 bytes: 5 in half, the newline, and 5 in rest.
    const std::string rest(static_cast<std::size_t>(bytes - bytes / 2) - 1, 'y');
    CXML xml;
    EXPECT_EQ(bytes <= text, Parse(xml, "<package><a>" + half + "</a>" + blanks + "<b>\n" + rest +
                                            "</b></package>"))
        << bytes;
  }
}

TEST(CXMLTest, FailedDownloadsOpenNothing) {
  lt::test::HttpTestServer server;
  server.AddFile("/missing.opf", "gone", 404);
  std::string url = server.Url("/missing.opf");

  CXML missing;
  EXPECT_FALSE(missing.Open(PPx::CFString::FromUtf8(url), PPx::CFString(), nullptr));
  EXPECT_EQ(url, missing.GetFileName().GetUtf8());
  EXPECT_EQ(0, missing.getXMLTree()->getSubtreeList().GetCount());

  // A marker value: finding 7 again after the call shows that a failed load leaves status
  // untouched.
  int status = 7;
  std::unique_ptr<PPx::CFData> data(
      LoadRemoteFile(PPx::CFURL::FromString(PPx::CFString::FromUtf8(url)), status, nullptr, 1000));
  EXPECT_EQ(nullptr, data);
  EXPECT_EQ(7, status);
  // An empty URL gives null as well, without any server being involved.
  data.reset(LoadRemoteFile(PPx::CFURL(), status, nullptr, 1000));
  EXPECT_EQ(nullptr, data);
}

TEST(CXMLTest, AttributeLookupAndFreeFunctions) {
  CXML xml;
  ASSERT_TRUE(Parse(xml, "<r empty=\"\" k=\"1\" k2=\"2\"/>"));
  XTree* root = xml.getXMLTree();
  EXPECT_EQ("", xml.GetElementAttribute(root, PPx::CFString("empty")).GetUtf8());
  EXPECT_EQ("", xml.GetElementAttribute(root, PPx::CFString("missing")).GetUtf8());
  // The overload taking the list returns a pointer, so an empty value and a missing attribute can
  // be told apart; the string overload above gives "" for both.
  EXPECT_NE(nullptr, xml.GetElementAttribute(&root->getAttributeList(), PPx::CFString("empty")));
  EXPECT_EQ(nullptr, xml.GetElementAttribute(&root->getAttributeList(), PPx::CFString("K")));

  EXPECT_TRUE(RemoteFile(PPx::CFString("https://host/x")));
  EXPECT_TRUE(RemoteFile(PPx::CFString("httpfoo")));
  EXPECT_FALSE(RemoteFile(PPx::CFString("ftp://host/x")));
  EXPECT_FALSE(RemoteFile(PPx::CFString("HTTP://host/x")));

  EXPECT_TRUE(expatpp::emptyCharData("\r\n", 2));
  EXPECT_TRUE(expatpp::emptyCharData("   ", 3));
  // A tab is not empty character data here, though skipWhiteSpace below does step over it. The two
  // helpers do not agree on what a blank is.
  EXPECT_FALSE(expatpp::emptyCharData("\t", 1));
  EXPECT_EQ(3, expatpp::skipWhiteSpace(" \t\nx"));
}

TEST(CXMLTest, NestingPastTheLimitFailsAndDeepTreesDeleteWithoutRecursion) {
  // Opens depth elements and closes them all, each inside the last: 2 gives two start tags, then
  // two end tags.
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
  };
  {
    CXML xml;
    EXPECT_TRUE(Parse(xml, nested(priParser::kMaxDepth)));
  }
  {
    CXML xml;
    EXPECT_FALSE(Parse(xml, nested(priParser::kMaxDepth + 1)));
  }
  {
    // A damaged package: 200,000 elements never closed.
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "<a>";
    CXML xml;
    EXPECT_FALSE(Parse(xml, text));
  }
  // A tree far deeper than any stack, built by hand, is deleted all the same.
  auto* root = new XTree;
  XTree* node = root;
  for (int i = 0; i < 1000000; ++i) {
    auto* child = new XTree;
    child->setParent(node);
    node->AddSubTree(child);
    // Every second node carries an attribute, so the deletion meets nodes with and without them
    // along the chain.
    if (i % 2 == 0) node->AddAttribute(PPx::CFString("k"), PPx::CFString("v"));
    node = child;
  }
  delete root;
}

// Skips the content of <skip> elements: the parent sees the <skip> start and
// end tags and everything outside them.
class SkippingParser : public expatpp {
 public:
  class Skipper : public expatppNesting {
   public:
    // The list is shared with the parser and not owned here, so calls from both handlers land in
    // one log in the order they happened.
    Skipper(expatpp* parent, std::vector<std::string>* seen)
        : expatppNesting(parent), m_seen(seen) {}
    void nestedStartElement(const XML_Char* name, const XML_Char**) override {
      m_seen->push_back("nested " + std::string(name) + " " + std::to_string(depth()));
    }

   private:
    std::vector<std::string>* m_seen;
  };

  void startElement(const XML_Char* name, const XML_Char**) override {
    seen.push_back(std::string("start ") + name);
    // No pointer is kept: the constructor gets the parser, and from then on start tags go to the
    // Skipper. The inner skip is therefore logged as nested and creates no second Skipper.
    if (std::string(name) == "skip") new Skipper(this, &seen);
  }
  void endElement(const XML_Char* name) override { seen.push_back(std::string("end ") + name); }

  std::vector<std::string> seen;
};

TEST(ExpatppNestingTest, TakesOverOneElementAndGivesTheParserBack) {
  SkippingParser parser;
  std::string text = "<r><skip><a><skip/></a><b/></skip><c/></r>";
  // The last argument marks this as the final piece of input, so an unclosed element would be
  // reported as an error.
  ASSERT_TRUE(parser.XML_Parse(text.data(), static_cast<int>(text.size()), 1));
  std::vector<std::string> expected = {"start r",       "start skip", "nested a 1",
                                       "nested skip 2", "nested b 1", "end skip",
                                       "start c",       "end c",      "end r"};
  // Depth counts from the skipped element: a is 1, the skip inside it 2, and b is 1 again. Nested
  // end tags leave no entry, while the end of the outer skip is back with the parser.
  EXPECT_EQ(parser.seen, expected);
}

TEST(CXMLTest, CreateTreeGivesAnEmptyNode) {
  // The name passed in is not used: the node comes back unnamed.
  XTree tree = CreateTree(PPx::CFString("ignored"));
  EXPECT_TRUE(tree.getName().IsEmpty());
  EXPECT_EQ(tree.getSubtreeList().GetCount(), 0);
  EXPECT_EQ(tree.getAttributeList().GetCount(), 0);
}

}  // namespace
