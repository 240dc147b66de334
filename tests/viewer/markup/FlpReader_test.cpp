// The markup page reader: the attribute lookup rules, the reader's edge
// cases (one table of small pages), the fixture page's items, and hostile
// files (oversized, unclosed, undecodable). Pictures are not decoded here.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/FlpFixture.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/markup/AnnoItem.h"
#include "viewer/markup/ImageItem.h"
#include "viewer/markup/MMItem.h"
#include "viewer/markup/PDFItem.h"
#include "viewer/markup/wFlp.h"

namespace {

// Writes small markup pages into a temporary folder, has a CpwFlp read them, and compares a
// one-line description of the resulting object list with the text expected. The fixture puts in a
// picture loader that decodes nothing; Read then saves the markup and opens it, and Describe turns
// the list into text through the small formatting helpers. The lookup tests need neither folder
// nor widget and call CFlpUtil directly. Tests that look at single fields keep a widget of their
// own, because the items are reached through its list.
std::string U(const CFAString& s) { return s.GetUtf8(); }

std::string Str(const Rect& r) {
  return "(" + std::to_string(r.top) + "," + std::to_string(r.left) + "," +
         std::to_string(r.bottom) + "," + std::to_string(r.right) + ")";
}

// Reads no picture: the reader and builders are under test, not decoding.
bool NoPicture(CImage&, PPx::CFString&, bool*, const lt::gfx::PictureFit&) { return true; }

class FlpReaderTest : public testing::Test {
 protected:
  // Empty files are enough, as nothing decodes them. One is called LEFT: 1 because the unquoted
  // SRC case ends up with that text as its source, and the accented name is spelled in UTF-8, the
  // form the Windows-1252 case must arrive at.
  void SetUp() override {
    CImageItem::SetPictureLoader(&NoPicture);
    // The files the pages name: a page reads only files of its folder.
    for (const char* name :
         {"a.jpg", "b.jpg", " a b.jpg ", "b.pdf", "d.pdf", "s.Mp3", "LEFT: 1", "caf\xc3\xa9.jpg"})
      lt::test::WriteAll(dir + "/" + name, "");
  }
  // The loader is set on the class, not on a widget, so without this it would stay in force for
  // whatever test runs next in the process.
  void TearDown() override { CImageItem::SetPictureLoader(nullptr); }

  // Reads text as page.flp with the shared widget (the whole file at once)
  // and describes its items: kind, page rectangle, and source or text.
  std::string Read(const std::string& text, CpwFlp* widget = nullptr) {
    const std::string path = dir + "/page.flp";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the widget opens it. Binary mode keeps CR and non-UTF-8 bytes as given.
    std::ofstream(path, std::ios::binary) << text;
    CpwFlp own(nullptr);
    CpwFlp& w = widget ? *widget : own;
    CFAString p(path.c_str());
    w.OpenFlpFile(p, true);
    return Describe(w);
  }
  std::string Describe(CpwFlp& w) {
    std::string out;
    POSITION pos = w.GetObjList()->GetHeadPosition();
    while (pos) {
      auto* item = dynamic_cast<CItem*>(w.GetObjList()->GetNext(pos));
      if (!out.empty()) out += " ";
      if (auto* image = dynamic_cast<CImageItem*>(item)) {
        out += "img" + Str(image->getOriginalBound()) + Rel(image->getImgURL());
        if (image->getTransparent()) out += "*";
        // Only a picture's link is printed, so a text box inside a link reads the same as one
        // without, as in the link row of EdgeCases.
        if (!image->getLinkURL().IsEmpty()) out += "->" + U(image->getLinkURL());
      } else if (auto* box = dynamic_cast<CAnnoItem*>(item)) {
        out += "box" + Str(box->getOriginalBound()) + "[" + U(box->getRtfText()) + "]";
      } else if (auto* video = dynamic_cast<CVideoItem*>(item)) {
        out += "video" + Rel(video->getPath());
      } else if (auto* audio = dynamic_cast<CAudioItem*>(item)) {
        out += "audio" + Rel(audio->getPath());
      } else if (auto* pdf = dynamic_cast<CPDFItem*>(item)) {
        // The number is one more than PAGENO: a PAGENO of 2 reads #3, and a tag without PAGENO
        // reads #1.
        out += "pdf" + Rel(pdf->getPath()) + "#" + std::to_string(pdf->getPageNumber());
      }
    }
    return out;
  }
  // A path relative to the test folder.
  std::string Rel(const CFAString& path) {
    std::string p = U(path);
    // rfind from position 0 can match only at the start, so this is a prefix test; the extra 1
    // drops the slash. A path outside the folder stays whole and so shows up in the comparison.
    if (p.rfind(dir + "/", 0) == 0) p = p.substr(dir.size() + 1);
    return ":" + p;
  }

  std::string dir = lt::test::MakeTempDir("flp");
};

TEST(FlpLookup, AttributeRules) {
  // Each row names the rule to run; name is not used by link and rtf. Some results look odd but
  // are the rule: with SRC=a.jpg unquoted, the next two quotes after SRC belong to STYLE, so the
  // answer is left:1.
  struct Case {
    const char* rule;
    const char* name;
    const char* text;
    const char* expected;
  } cases[] = {
      // NAME="x" in a tag, and the style form NAME: value.
      {"tag", "3D-WIDTH", "<IMG SRC=\"a.jpg\" 3D-WIDTH=\"5\" SHADOW-WIDTH=\"3\">", "5"},
      {"tag", "left", "\"position:absolute; LEFT: 1A; TOP: 2\"", "1A"},
      {"tag", "HEIGHT", "\"LEFT: 1; HEIGHT: 40\"", "40"},
      {"tag", "TOP", "{ TOP: 7 }", "7"},
      {"tag", "ROTATE", "<IMG SRC=\"a.jpg\">", ""},
      // The first "=" after the name decides, even far behind it.
      {"tag", "LEFT", "LEFT: 5; X=\"9\">", "9"},
      // The quoted rule takes the next two quotes after the name.
      {"url", "SRC", "<IMG SRC=\" a b.jpg \" STYLE=\"x\">", "a b.jpg"},
      {"url", "SRC", "<IMG SRC=a.jpg STYLE=\"left:1\">", "left:1"},
      {"url", "SRC", "SRC=\"a.jpg\"", ""},  // at the very start
      {"url", "SRC", "<IMG SRC=\"a.jpg>", ""},
      // The style rule keeps its quotes and skips names without "= \"".
      {"quote", "STYLE", "<IMG STYLEX STYLE = \"left:1\">", "\"left:1\""},
      {"quote", "STYLE", "<IMG STYLE=\"\">", ""},
      {"quote", "STYLE", "<IMG STYLE=left>", ""},
      {"link", "", "<A HREF=\"#p2\" TITLE=\"t\">", "#p2"},
      {"link", "", "\"a\" b", ""},
      {"rtf", "", "<rtf>{\\rtf1 x}</RTF> tail", "{\\rtf1 x}"},
      {"rtf", "", "<RTF>{\\rtf1 x}", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " " + c.name + " in " + c.text);
    const std::string rule = c.rule;
    CFAString result;
    // A rule word that matches none of these five leaves result empty, so a new row must use one
    // of them. GetURL takes the text before the name, the other way round from GetTag and
    // GetQuote.
    if (rule == "tag") result = CFlpUtil::GetTag(c.name, c.text);
    if (rule == "url") result = CFlpUtil::GetURL(c.text, c.name);
    if (rule == "quote") result = CFlpUtil::GetQuote(c.name, c.text);
    if (rule == "link") result = CFlpUtil::GetLink(c.text);
    if (rule == "rtf") result = CFlpUtil::GetAnnoContent(c.text);
    EXPECT_EQ(U(result), c.expected);
  }
}

TEST(FlpLookup, NumbersAndBounds) {
  // total matters only for a percentage: 50% of 601 is 300.5 and is cut to 300, while 12 stays 12
  // with a total of 0. 1A is read as hexadecimal 26, 10px gives 0, and a result too large for an
  // int stops at 2147483647.
  struct Case {
    const char* value;
    int total;
    int expected;
  } cases[] = {{"", 100, 0},    {"12", 0, 12},     {"1A", 0, 26},
               {"10px", 0, 0},  {"50%", 601, 300}, {"50%", 0, 0},
               {"12.7", 0, 12}, {"-3", 0, -3},     {"1e30%", 100, 2147483647}};
  for (const Case& c : cases)
    EXPECT_EQ(CFlpUtil::CheckExcept(c.value, "", c.total), c.expected) << c.value;

  CFAString style("\"LEFT: 10; TOP: 20; WIDTH: 50%; HEIGHT: 25%\"");
  Rect bounds{};
  // The parent rectangle is top 0, left 0, bottom 400, right 200. WIDTH 50% is thus 100 and the
  // right edge 10 + 100 = 110; HEIGHT 25% is also 100 and the bottom edge 20 + 100 = 120.
  CFlpUtil::GetBounds(style, bounds, Rect{0, 0, 400, 200});
  EXPECT_EQ(Str(bounds), "(20,10,120,110)");
  // Edges saturate to the 16-bit rectangle instead of wrapping.
  CFAString huge("\"LEFT: 30000; TOP: -30000; WIDTH: 99999999; HEIGHT: -99999\"");
  // The right edge 30000 + 99999999 stops at 32767 and the bottom edge -30000 - 99999 at -32768.
  // LEFT and TOP fit in 16 bits and come through unchanged.
  CFlpUtil::GetBounds(huge, bounds, Rect{});
  EXPECT_EQ(Str(bounds), "(-30000,30000,-32768,32767)");
}

TEST_F(FlpReaderTest, EdgeCases) {
  // Rectangles in expected run top, left, bottom, right. In the hexadecimal row LEFT 1A is 26 and
  // WIDTH 5 puts the right edge at 31, while TOP 10px becomes 0 and HEIGHT 5 puts the bottom at 5.
  struct Case {
    const char* what;
    std::string markup;
    std::string expected;
  } cases[] = {
      {"img is read like IMG", "<img src=\"a.jpg\" style=\"left:10;top:20;width:30;height:40\">\n",
       "img(20,10,60,40):a.jpg"},
      {"a lower-case </head> swallows the rest",
       "<HEAD> WIDTH: 600; HEIGHT: 800\n</head>\n<IMG SRC=\"a.jpg\" STYLE=\"LEFT: 1\">\n", ""},
      {"a picture before a comment on its line builds nothing",
       "<IMG SRC=\"a.jpg\" STYLE=\"LEFT: 1\"> <!-- note -->\n", ""},
      {"LEFT: 1A is hexadecimal; 10px is 0",
       "<IMG SRC=\"a.jpg\" STYLE=\"LEFT: 1A; TOP: 10px; WIDTH: 5; HEIGHT: 5\">\n",
       "img(0,26,5,31):a.jpg"},
      {"50% of a page 601 wide is 300 for a text box, 0 for a picture",
       "<HEAD>\"LEFT: 0; TOP: 0; WIDTH: 601; HEIGHT: 400\"</HEAD>\n"
       "<DIV STYLE=\"LEFT: 0; TOP: 0; WIDTH: 50%; HEIGHT: 10\"><RTF>x</RTF></DIV>\n"
       "<IMG SRC=\"a.jpg\" STYLE=\"LEFT: 0; TOP: 0; WIDTH: 50%; HEIGHT: 10\">\n",
       "box(0,0,10,300)[x] img(0,0,10,0):a.jpg"},
      {"an SRC without quotes takes the next quoted value", "<IMG SRC=a.jpg STYLE=\"LEFT: 1\">\n",
       "img(0,1,0,1):LEFT: 1"},
      {"a .MOV in another attribute makes a video",
       "<IMG SRC=\"a.jpg\" TITLE=\"clip.mov\" STYLE=\"LEFT: 1\">\n", "video:a.jpg"},
      {"audio and PDF kinds", "<IMG SRC=\"s.Mp3\">\n<IMG SRC=\"d.pdf\" PAGENO=\"2\">\n",
       "audio:s.Mp3 pdf:d.pdf#3"},
      {"IDBODY divisions are ignored, other IDs are text boxes",
       "<DIV IDBODY><RTF>a</RTF></DIV>\n<DIV ID=\"x\"><RTF>b</RTF></DIV>\n", "box(0,0,0,0)[b]"},
      {"TRANSPARENT-COLOR outside STYLE is not seen",
       "<IMG SRC=\"a.jpg\" TRANSPARENT-COLOR=\"#FF0000\" STYLE=\"LEFT: 1\">\n"
       "<IMG SRC=\"b.jpg\" STYLE=\"LEFT: 1; TRANSPARENT-COLOR: #FF0000\">\n",
       "img(0,1,0,1):a.jpg img(0,1,0,1):b.jpg*"},
      {"a closing line is examined again",
       "<DIV STYLE=\"LEFT: 1\">\n<RTF>t</RTF></DIV><IMG SRC=\"a.jpg\">\n",
       "box(0,1,0,1)[t] img(0,0,0,0):a.jpg"},
      {"a link around a picture or a text box",
       "<A HREF=\"#p2\">\n<IMG SRC=\"a.jpg\">\n</A>\n<A "
       "HREF=\"http://x/\"><DIV><RTF>t</RTF></DIV></A>\n"
       "<A HREF=\"#p3\">text only</A>\n",
       "img(0,0,0,0):a.jpg->#p2 box(0,0,0,0)[t]"},
      {"an unclosed <A on line 1 takes the rest of the file",
       "<A HREF=\"#x\">\n<IMG SRC=\"a.jpg\">\n<IMG SRC=\"b.jpg\">\n", "img(0,0,0,0):a.jpg->#x"},
      {"a picture on the last line without a line end", "<IMG SRC=\"a.jpg\">",
       "img(0,0,0,0):a.jpg"},
      {"no SRC, no item", "<IMG STYLE=\"LEFT: 1\">\n<IMG SRC=\"\">\n", ""},
      {"CR line ends and blank lines", "\r\n\r\n<IMG SRC=\"a.jpg\">\r<IMG SRC=\"b.jpg\">\r\n",
       "img(0,0,0,0):a.jpg img(0,0,0,0):b.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.markup), c.expected) << c.what;
}

TEST_F(FlpReaderTest, BuildersKeepWhatTheTagSays) {
  CpwFlp w(nullptr);
  Read(
      "<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n"
      "<IMG SRC=\"a.jpg\" STYLE=\"LEFT: 1; WIDTH: 300; HEIGHT: 10; TRANSPARENT-COLOR: #112233\""
      " 3D-WIDTH=\"3\" SHADOW-WIDTH=\"2\" ROTATE=\"90\" FRAME FRMSTYLE=\"flat\" "
      "FRMCORNER=\"round\" FRMWIDTH=\"4\" FRMCOLOR=\"#ABCDEF0123456789XYZ\">\n"
      "<DIV BACKGROUND-COLOR=\"#FFFF00\" TRANSLUCENT RTFSRC=\"notes.rtf\">plain</DIV>\n"
      "<DIV><RTF>x</RTF></DIV>\n",
      &w);
  // The checks below take the head, the item at index 1 and the tail as three different items, so
  // the test stops here on another count.
  ASSERT_EQ(w.GetObjList()->GetCount(), 3);
  auto* image = dynamic_cast<CImageItem*>(w.GetObjList()->GetHead());
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->getTransparent());
  // Each pair of digits becomes the high byte of a 16-bit channel: 11 gives 0x1100, 22 gives
  // 0x2200 and 33 gives 0x3300.
  const RGBColor key = image->getTransparentColor();
  // Colour texts are hexadecimal even when they hold digits only.
  EXPECT_EQ(key.red, 0x1100);
  EXPECT_EQ(key.green, 0x2200);
  EXPECT_EQ(key.blue, 0x3300);
  EXPECT_TRUE(image->get3DEffect());
  EXPECT_EQ(image->get3DEffectWidth(), 6) << "3 on an item 300 wide is doubled";
  EXPECT_EQ(image->getShadowWidth(), 2);
  EXPECT_EQ(image->getRotateDegree(), 90);
  EXPECT_TRUE(image->hasFrame());
  EXPECT_EQ(image->getFrameData().frmStyle, 2);
  EXPECT_EQ(image->getFrameData().frmCorner, 2);
  EXPECT_EQ(image->getFrameWidth(), 4);
  // The leading # counts among the 14. EXPECT_STREQ reads up to a zero byte, so the cut text must
  // also be terminated.
  EXPECT_STREQ(image->getFrameData().frmColor, "#ABCDEF0123456") << "cut at 14 bytes";

  auto* box = dynamic_cast<CAnnoItem*>(w.GetObjList()->GetAt(w.GetObjList()->FindIndex(1)));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(U(box->getBackgroundColorText()), "FFFF00");
  // RTFSRC makes the box refer to a file: getRtfText then returns the file's name and not the text
  // between the tags.
  EXPECT_FALSE(box->isInline());
  EXPECT_EQ(U(box->getRtfText()), "notes.rtf");
  EXPECT_TRUE(box->getTranslucent());
  // A page read with fill true gives the box a picture object; LoadAnnotationOnly leaves it null,
  // as the last test checks.
  EXPECT_NE(box->getPicture(), nullptr);
  auto* plain = dynamic_cast<CAnnoItem*>(w.GetObjList()->GetTail());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(U(plain->getBackgroundColorText()), "A8FFFF");
  EXPECT_TRUE(plain->isInline());
}

TEST_F(FlpReaderTest, FixturePageGivesItsItemsInOrder) {
  CpwFlp w(nullptr);
  CFAString path(lt::test::WriteFlpFixturePage(dir).c_str());
  w.OpenFlpFile(path, true);
  EXPECT_EQ(w.GetPageWidth(), 600);
  EXPECT_EQ(w.GetPageHeight(), 800);
  EXPECT_EQ(w.GetLinePos(), POSITION(0)) << "the shared widget reads all in one step";
  auto pic = [](int n) {
    const auto r = lt::test::FlpFixturePictureRect(n);
    return "img(" + std::to_string(r.top) + "," + std::to_string(r.left) + "," +
           std::to_string(r.bottom) + "," + std::to_string(r.right) + "):p" + std::to_string(n) +
           ".bmp";
  };
  EXPECT_EQ(Describe(w),
            pic(1) + " box(700,40,780,560)[{\\rtf1\\ansi\\fs32 Hello {\\b world}\\par Second}] " +
                pic(2) + " " + pic(3) + "->#page3 " + pic(4) + " " + pic(5) + " " + pic(6));
}

TEST_F(FlpReaderTest, OpeningByKindOfFile) {
  // The extension decides, not the bytes: a.gif opens with a GIF signature and c.txt holds valid
  // markup, yet neither gives an item, while b.JPG holds only an x and becomes a stand-alone
  // picture.
  std::ofstream(dir + "/a.gif") << "GIF89a";
  std::ofstream(dir + "/b.JPG") << "x";
  std::ofstream(dir + "/c.txt") << "<IMG SRC=\"a.jpg\">";
  struct Case {
    std::string path;
    int items;
    bool standAlone;
  } cases[] = {{dir + "/a.gif", 0, false},
               {dir + "/b.JPG", 1, true},
               {dir + "/c.txt", 0, false},
               {dir + "/missing.flp", 0, false},
               {dir, 0, false}};
  for (const Case& c : cases) {
    CpwFlp w(nullptr);
    CFAString p(c.path.c_str());
    w.OpenFlpFile(p, true);
    EXPECT_EQ(w.GetObjList()->GetCount(), c.items) << c.path;
    EXPECT_EQ(w.IsStandAloneImage(), c.standAlone) << c.path;
    // This holds for b.JPG too, whose one item is made without any markup line.
    EXPECT_TRUE(w.GetLines().IsEmpty()) << c.path;
  }
}

TEST_F(FlpReaderTest, HostileFilesStayBounded) {
  // Over 8 MB: not read at all.
  std::string big(CpwFlp::kMaxFileBytes + 1, ' ');
  // The tag is 17 characters long and replaces 17 spaces, so the size stays one byte over the
  // limit.
  big.replace(0, 17, "<IMG SRC=\"a.jpg\">");
  EXPECT_EQ(Read(big), "");
  // Just under: read.
  big.resize(CpwFlp::kMaxFileBytes);
  // The resize drops one trailing space and leaves exactly kMaxFileBytes, so the limit itself is
  // still accepted.
  EXPECT_EQ(Read(big), "img(0,0,0,0):a.jpg");
  // Bytes that are not UTF-8 read as Windows-1252.
  EXPECT_EQ(Read("<IMG SRC=\"caf\xe9.jpg\">\n"), "img(0,0,0,0):caf\xc3\xa9.jpg");

  // 20,000 lines under an unclosed comment, and many unclosed tags each on
  // its own line: every line is joined once and the reading ends.
  std::string lines = "<!-- open\n";
  for (int i = 0; i < 20000; ++i) lines += "<IMG SRC=\"a.jpg\" STYLE=\"LEFT: 1\"\n";
  EXPECT_EQ(Read(lines), "");
  std::string tags;
  for (int i = 0; i < 20000; ++i) tags += "<DIV STYLE=\"LEFT: 1\">\n";
  // Only the first box is compared, 14 characters of text; how many boxes follow is left open.
  // LEFT 1 with no width puts both the left and right edges at 1.
  EXPECT_EQ(Read(tags).substr(0, 14), "box(0,1,0,1)[]");
}

TEST_F(FlpReaderTest, AnnotationOnlyReadingBuildsSearchableItems) {
  CpwFlp w(nullptr);
  const std::string path = dir + "/page.flp";
  std::ofstream(path) << "<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n<IMG SRC=\"a.jpg\">\n"
                         "<!-- <DIV><RTF>hidden</RTF></DIV> -->\n<IMG SRC=\"b.pdf\">\n";
  CFAString p(path.c_str());
  w.OpenFlpFile(p, false);
  EXPECT_EQ(w.GetObjList()->GetCount(), 0) << "fill false reads the lines only";
  // Works on the lines that OpenFlpFile has read, so it must come after that call. It builds the
  // text box and the PDF item and passes over the picture a.jpg.
  w.LoadAnnotationOnly();
  // Comments are not recognised here: the box inside one is built too.
  EXPECT_EQ(Describe(w), "box(0,0,0,0)[hidden] pdf:b.pdf#1");
  auto* box = dynamic_cast<CAnnoItem*>(w.GetObjList()->GetHead());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->getPicture(), nullptr);
  EXPECT_EQ(w.GetPageWidth(), 600);
  EXPECT_EQ(w.GetLinePos(), POSITION(0));
}

}  // namespace
