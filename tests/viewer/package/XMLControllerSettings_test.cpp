// Book and page settings read from a package document.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/core/Font.h"
#include "viewer/package/AudioController.h"
#include "viewer/package/Autoflip.h"
#include "viewer/package/Background.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/BookBinder.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/ContentAttributes.h"
#include "viewer/package/PageBookmark.h"
#include "viewer/package/PageInset.h"
#include "viewer/package/Resize.h"
#include "viewer/package/TextType.h"
#include "viewer/package/XML.h"
#include "viewer/package/XMLController.h"

namespace {

// The colour part of a background that was read as a texture, and the value of a new text group's
// background.
constexpr RGBColor kWhite{65535, 65535, 65535};
// A hex pair fills the high byte of a 16-bit channel: FF becomes 0xFF00, which is 65280 and not
// 65535.
constexpr RGBColor kRed{65280, 0, 0};

// Makes text fit for a double-quoted XML attribute, where the ampersand, the less-than sign and
// the double quote can't stand as they are. Text that is already escaped would be escaped a second
// time, so callers pass it raw.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// One meta element of the package. The hrefs become item children; they default to none so that
// most tests can write just a name and a content.
struct Setting {
  std::string name;
  std::string content;
  std::vector<std::string> hrefs = {};
};

// One manifest entry. The media type defaults to the one most tests use, so an id and an href are
// enough.
struct Item {
  std::string id;
  std::string href;
  std::string mediaType = "application/x-flp";
};

// One spine item: its idref and further attributes in order.
struct SpineItem {
  std::string idref;
  std::vector<std::pair<std::string, std::string>> attributes = {};
};

// Builds the package text in memory, with settings, manifest and spine in the order given. Nothing
// checks that a spine idref has a manifest entry, which lets a test build a spine with a gap in
// it.
std::string MakePackage(std::initializer_list<Setting> settings, const std::vector<Item>& manifest,
                        const std::vector<SpineItem>& spine) {
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata>\n"
      << "<dc-title>Test book</dc-title>\n<x-metadata>\n";
  for (const auto& s : settings) {
    xml << "<meta name=\"" << Escape(s.name) << "\" content=\"" << Escape(s.content) << "\"";
    if (s.hrefs.empty()) {
      xml << "/>\n";
      continue;
    }
    xml << ">";
    for (const auto& h : s.hrefs) xml << "<item href=\"" << Escape(h) << "\"/>";
    xml << "</meta>\n";
  }
  xml << "</x-metadata>\n</metadata>\n<manifest>\n";
  for (const auto& m : manifest)
    xml << "<item id=\"" << Escape(m.id) << "\" href=\"" << Escape(m.href) << "\" media-type=\""
        << Escape(m.mediaType) << "\"/>\n";
  xml << "</manifest>\n<spine>\n";
  for (const auto& s : spine) {
    xml << "<itemref idref=\"" << Escape(s.idref) << "\"";
    for (const auto& [name, value] : s.attributes)
      xml << " " << name << "=\"" << Escape(value) << "\"";
    xml << "/>\n";
  }
  xml << "</spine>\n</package>\n";
  return xml.str();
}

std::string WriteFile(const std::string& folder, const std::string& name, const std::string& text) {
  const std::string path = folder + "/" + name;
  // The temporary stream closes at the end of the statement, so the file is complete before its
  // path is returned. The folder must already exist: a stream creates no directories, and a failed
  // write raises no error here.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// An audio description of one page range.
const std::string kOneRange =
    "<audio><background_music><range start=\"0\" end=\"3\"><song content=\"a.mp3\"/></range>"
    "</background_music></audio>";

// A package read as the content provider reads it: parsed, tabled, settings filled.
struct Package {
  // The package goes into in, else into a new folder.
  explicit Package(std::initializer_list<Setting> settings, const std::vector<Item>& manifest = {},
                   const std::vector<SpineItem>& spine = {},
                   const std::function<void(CBookAttributes&)>& before = {},
                   const std::string& in = {}) {
    folder = in.empty() ? lt::test::MakeTempDir("opf") : in;
    const std::string path = WriteFile(folder, "book.opf", MakePackage(settings, manifest, spine));
    // The order is fixed: the document is parsed, its tables are built from it, and then the
    // settings are read from those tables. EXPECT is used because the ASSERT macros return from
    // the function, which a constructor doesn't allow.
    EXPECT_TRUE(xml.Open(PPx::CFString(path.c_str()), PPx::CFString(), nullptr));
    EXPECT_TRUE(controller.GetAllDic(xml));
    // Runs between parsing and filling, so a test can put values into the settings and then see
    // which of them the reader overwrites and which it leaves.
    if (before) before(book);
    // The folder stands for the place the book came from; relative names in the settings are
    // looked up against it.
    controller.GetBookAttributes(book, PPx::CFString(folder.c_str()));
  }

  std::string folder;
  CXML xml;
  // Stays usable after construction: several tests call it again, to read pages or to fill a
  // second settings object.
  XMLController controller;
  CBookAttributes book;
};

std::string Str(const PPx::CFString& s) { return s.GetUtf8(); }

std::string Str(const RGBColor& c) {
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

// The stream prints six significant digits, so a computed 0.06 compares as "0.06" whatever its
// last bits are.
std::string Str(double d) {
  std::ostringstream out;
  out << d;
  return out.str();
}

// A blank always separates colour and url, so a background without a texture ends in a blank, as
// in "colour 65280,0,0 ". Expected texts must carry that blank too.
std::string Str(CBackground* bg) {
  return (bg->getThisisColor() ? "colour " : "texture ") + Str(bg->getBg()) + " " +
         Str(bg->getUrl()) + (bg->getTiled() ? " tiled" : "");
}

// Joins the entries with a bar, so two songs read as "a.mp3|b.mp3". GetNext returns the entry at
// pos and moves pos on, which ends the loop. An empty list gives an empty text.
std::string Str(CStringList& list) {
  std::string out;
  POSITION pos = list.GetHeadPosition();
  while (pos) out += (out.empty() ? "" : "|") + Str(list.GetNext(pos));
  return out;
}

// --- Book settings, one setting at a time ----------------------------------

TEST(BookSettingsReader, PageInsetAttributeTextTakesPercentagesAboveOneHalf) {
  // Each number is judged on its own. 5, 10 and 4 are above one half and are divided by 100,
  // giving 0.05, 0.10 and 0.04, while the outer 0.04 is already a fraction and stays.
  Package p({{"page_inset", "top:5 bottom:10 outer:0.04 inner:4"}});
  EXPECT_DOUBLE_EQ(p.book.m_pPageInset->getTop(), 0.05);
  EXPECT_DOUBLE_EQ(p.book.m_pPageInset->getBot(), 0.10);
  EXPECT_DOUBLE_EQ(p.book.m_pPageInset->getOuter(), 0.04);
  EXPECT_DOUBLE_EQ(p.book.m_pPageInset->getInner(), 0.04);

  // 0.5 is not a percentage; the inset's own limit then holds it at 0.25.
  Package half({{"page_inset", "top:0.5 bottom:0.1 outer:0.1 inner:0.1"}});
  EXPECT_DOUBLE_EQ(half.book.m_pPageInset->getTop(), 0.25);

  // Without "inner" the text is tried as four numbers: three pieces, no change.
  Package three({{"page_inset", "top:5 bottom:10 outer:0.04"}});
  // 0.03 and 0.15 are the top and bottom a new settings object starts with.
  EXPECT_DOUBLE_EQ(three.book.m_pPageInset->getTop(), 0.03);
  EXPECT_DOUBLE_EQ(three.book.m_pPageInset->getBot(), 0.15);
}

TEST(BookSettingsReader, FourNumberPageInsetIsMeasuredAgainstThePageContentSize) {
  // Top and bottom against the content height, inner and outer against its
  // width; the order of the entries does not matter.
  Package sized({{"page_inset", "40\t80  20 20"}, {"page_content_size", "1000 800"}});
  // Worked against 1000 by 800: 40 / 800 = 0.05, 80 / 800 = 0.1, and 20 / 1000 = 0.02 for both
  // sides. The tab and the double blank each count as one gap between numbers.
  EXPECT_DOUBLE_EQ(sized.book.m_pPageInset->getTop(), 0.05);
  EXPECT_DOUBLE_EQ(sized.book.m_pPageInset->getBot(), 0.1);
  EXPECT_DOUBLE_EQ(sized.book.m_pPageInset->getInner(), 0.02);
  EXPECT_DOUBLE_EQ(sized.book.m_pPageInset->getOuter(), 0.02);

  // No content size (absent, malformed or zero): the inset keeps its value,
  // whatever window size the settings hold.
  auto windowSized = [](CBookAttributes& b) { b.m_WindowRect = CGRectMake(0, 0, 1000, 800); };
  // Each of these leaves no usable size. With "0 800" the height alone would do for the top, yet
  // the top stays at 0.03 as well, so the four numbers are taken together or not at all.
  for (const char* contentSize : {"", "1000", "0 800"}) {
    SCOPED_TRACE(contentSize);
    Package none({{"page_inset", "40 80 20 20"}, {"page_content_size", contentSize}}, {}, {},
                 windowSized);
    EXPECT_DOUBLE_EQ(none.book.m_pPageInset->getTop(), 0.03);
    EXPECT_DOUBLE_EQ(none.book.m_pPageInset->getInner(), 0.04);
  }
}

TEST(BookSettingsReader, WindowFormIsRelativeToAStoredWindowSize) {
  // A new settings object has no window size: the setting stays.
  Package none({{"window", "10 20 300 400"}, {"page_content_size", "1000 800"}});
  // The untouched starting value, with -1 for both origins and an empty size. The page content
  // size given beside it is not used in place of the window size.
  EXPECT_EQ(none.book.m_WindowRect, CGRectMake(-1, -1, 0, 0));

  Package sized({{"window", "100 200 500 400"}}, {}, {},
                [](CBookAttributes& b) { b.m_WindowRect = CGRectMake(0, 0, 1000, 800); });
  // Each figure is a share of the stored 1000 by 800: 100 / 1000 = 0.1, 200 / 800 = 0.25, 500 /
  // 1000 = 0.5 and 400 / 800 = 0.5.
  EXPECT_EQ(sized.book.m_WindowRect, CGRectMake(0.1, 0.25, 0.5, 0.5));
}

// Tells apart three inputs. An explicit "no" switches off and restores all three texts, a missing
// setting switches off and leaves the texts, and "yes" switches on and changes just what it names.
TEST(BookSettingsReader, AutoflipOffResetsItsTexts) {
  Package off({{"autoflip", "no"}}, {}, {}, [](CBookAttributes& b) {
    b.m_pAutoflip->setEnabled(true);
    b.m_pAutoflip->setFlipDirection(PPx::CFString("backward"));
    b.m_pAutoflip->setFlipInterval(PPx::CFString("10"));
    b.m_pAutoflip->setAtend(PPx::CFString("stop"));
  });
  EXPECT_FALSE(off.book.m_pAutoflip->getEnabled());
  EXPECT_EQ(off.book.m_pAutoflip->getFlipDirection(), "forward");
  EXPECT_EQ(off.book.m_pAutoflip->getFlipInterval(), "3000");
  EXPECT_EQ(off.book.m_pAutoflip->getAtend(), "reverse");

  Package absent({}, {}, {}, [](CBookAttributes& b) {
    b.m_pAutoflip->setEnabled(true);
    b.m_pAutoflip->setFlipInterval(PPx::CFString("10"));
  });
  // The flag was on and is now off, though nothing in the package mentions it. The interval of 10
  // survives, unlike in the case above.
  EXPECT_FALSE(absent.book.m_pAutoflip->getEnabled());
  EXPECT_EQ(absent.book.m_pAutoflip->getFlipInterval(), "10");

  Package on({{"autoflip", "yes interval:2500"}});
  EXPECT_TRUE(on.book.m_pAutoflip->getEnabled());
  EXPECT_EQ(on.book.m_pAutoflip->getFlipInterval(), "2500");
  EXPECT_EQ(on.book.m_pAutoflip->getFlipDirection(), "forward");
}

TEST(BookSettingsReader, BackgroundMusicForms) {
  // The switch word is matched here without regard to case, and what follows it is the file. Not
  // all settings are so lenient: "Yes" does not count for centerfold.
  Package lead({{"background_music", "YES theme.mp3"}});
  EXPECT_TRUE(lead.book.m_BackgroundMusicOn);
  EXPECT_EQ(Str(lead.book.m_BackgroundMusic), "theme.mp3");

  // With item children the content is just the switch, and the songs come from the hrefs in
  // document order.
  Package list({{"background_music", "yes", {"a.mp3", "b.mp3"}}});
  EXPECT_TRUE(list.book.m_BackgroundMusicOn);
  EXPECT_EQ(Str(list.book.m_BackgroundMusic), "a.mp3|b.mp3");

  // The text is no switch word, so it is itself the file name, with the blanks around it removed,
  // and naming a file turns the music on.
  Package file({{"background_music", "  music/one.mp3 "}});
  EXPECT_TRUE(file.book.m_BackgroundMusicOn);
  EXPECT_EQ(Str(file.book.m_BackgroundMusic), "music/one.mp3");

  // "no" switches music off; it is not taken for a file name.
  Package no({{"background_music", "no"}});
  EXPECT_FALSE(no.book.m_BackgroundMusicOn);
  EXPECT_EQ(no.book.m_BackgroundMusic.GetCount(), 0);

  Package bare({{"background_music", "yes"}});
  EXPECT_TRUE(bare.book.m_BackgroundMusicOn);
  EXPECT_EQ(bare.book.m_BackgroundMusic.GetCount(), 0);

  // Hrefs with the switch off: the files are listed, music stays off.
  Package quiet({{"background_music", "off", {"c.mp3"}}});
  EXPECT_FALSE(quiet.book.m_BackgroundMusicOn);
  EXPECT_EQ(Str(quiet.book.m_BackgroundMusic), "c.mp3");
}

TEST(BookSettingsReader, PageSideBackgroundsFollowThePageBackground) {
  // One setting colours three backgrounds: with nothing of their own, the right page and the
  // centerfold take over the page background.
  Package red({{"page_background", "color:#FF0000"}});
  EXPECT_EQ(Str(red.book.m_pRightPageBackground), "colour " + Str(kRed) + " ");
  EXPECT_EQ(Str(red.book.m_pCenterfoldBackground), "colour " + Str(kRed) + " ");

  Package texture({{"page_background", "texture:paper.jpg tiled:yes"},
                   {"centerfold_page_background", "color:$0000FF"}});
  EXPECT_EQ(Str(texture.book.m_pRightPageBackground),
            "texture " + Str(kWhite) + " paper.jpg tiled");
  // The centerfold names its own colour and so does not follow the texture. The dollar form puts
  // red in the last pair, so $0000FF is red, where #0000FF would be blue.
  EXPECT_EQ(Str(texture.book.m_pCenterfoldBackground), "colour " + Str(kRed) + " ");

  Package none({});
  // With no background setting at all, the right page keeps a texture whose name contains
  // RightPage.jpg. Just that part is compared, not the whole name or its colour.
  EXPECT_FALSE(none.book.m_pRightPageBackground->getThisisColor());
  EXPECT_EQ(Str(none.book.m_pRightPageBackground).substr(0, 8), "texture ");
  EXPECT_NE(Str(none.book.m_pRightPageBackground).find("RightPage.jpg"), std::string::npos);

  // The texture text is used as written, even when the manifest has that id.
  Package asWritten({{"book_background", "texture:img1 tiled:yes"}},
                    {{"img1", "images/wood.jpg", "image/jpeg"}}, {{"img1"}});
  EXPECT_EQ(Str(asWritten.book.m_pBookBackground), "texture " + Str(kWhite) + " img1 tiled");
}

// Shows which way each flag falls on a word it doesn't know. Centerfold turns off for anything but
// an exact "yes", so "Yes" clears it. The window frame turns on for "maybe". A trailing blank is
// enough for "yes " not to switch the flipping sound on.
TEST(BookSettingsReader, FlagsTakeOnlyTheirWords) {
  struct Case {
    Setting setting;
    std::function<bool(CBookAttributes&)> flag;
    bool before;
    bool after;
  };
  auto centerfold = [](CBookAttributes& b) { return b.m_Centerfold; };
  auto openbook = [](CBookAttributes& b) { return b.m_OpenBook; };
  auto frame = [](CBookAttributes& b) { return b.m_WindowFrame; };
  auto sound = [](CBookAttributes& b) { return b.m_FlippingSound; };
  auto direction = [](CBookAttributes& b) { return b.m_StandardDirection; };
  const Case cases[] = {
      {{"centerfold", "yes"}, centerfold, false, true},
      {{"centerfold", "Yes"}, centerfold, true, false},
      {{"openbook", "no"}, openbook, true, false},
      {{"openbook", "maybe"}, openbook, false, false},
      {{"window_frame", "maybe"}, frame, false, true},
      {{"window_frame", "no"}, frame, true, false},
      {{"flipping_sound", "no"}, sound, true, false},
      {{"flipping_sound", "yes "}, sound, false, false},
      {{"standard_direction", "no"}, direction, true, false},
      {{"standard_direction", "left"}, direction, false, false},
      {{"other", "x"}, direction, false, true},  // absent: standard direction
  };
  for (const auto& c : cases) {
    Package p({c.setting}, {}, {}, [&](CBookAttributes& b) {
      // All five flags get the same starting value, and the row's own flag is the one looked at
      // afterwards. The lambda runs inside the Package constructor, so holding the row by
      // reference is fine.
      b.m_Centerfold = b.m_OpenBook = b.m_WindowFrame = b.m_FlippingSound = b.m_StandardDirection =
          c.before;
    });
    EXPECT_EQ(c.flag(p.book), c.after) << c.setting.name << " " << c.setting.content;
  }
}

TEST(BookSettingsReader, BookmarkBinderAndTextItems) {
  // "no" is stored as the pattern and nothing more happens: the shape set beforehand and the 3D
  // effect both survive.
  Package no({{"bookmark", "no"}}, {}, {},
             [](CBookAttributes& b) { b.m_pBookmarkStyle->setShape(1); });
  EXPECT_EQ(no.book.m_pBookmarkStyle->getPattern(), "no");
  EXPECT_EQ(no.book.m_pBookmarkStyle->getShape(), 1);
  EXPECT_TRUE(no.book.m_pBookmarkStyle->get3dEffect());

  // Once the text has a type, switches that it leaves out read as off, so the 3D and gradient
  // effects go from their default true to false. A missing slope is treated differently and keeps
  // its 10.
  Package type({{"bookmark", "type:1"}});
  EXPECT_EQ(type.book.m_pBookmarkStyle->getType(), "1");
  EXPECT_FALSE(type.book.m_pBookmarkStyle->getAutoSize());
  EXPECT_FALSE(type.book.m_pBookmarkStyle->get3dEffect());
  EXPECT_FALSE(type.book.m_pBookmarkStyle->getGradEffect());
  EXPECT_EQ(type.book.m_pBookmarkStyle->getSlope(), 10);

  // A binder without a ring type reads as an empty type. That is not the same as having no binder
  // setting, which gives -1 rings and the type "None".
  Package rings({{"book_binder", "numrings:3"}});
  EXPECT_EQ(rings.book.m_pBookBinder->getNumRings(), 3);
  EXPECT_EQ(rings.book.m_pBookBinder->getRingType(), "");
  Package noBinder({});
  EXPECT_EQ(noBinder.book.m_pBookBinder->getNumRings(), -1);
  EXPECT_EQ(noBinder.book.m_pBookBinder->getRingType(), "None");

  // The style list replaces the face and doesn't add to it: bold and underline are set beforehand
  // and must be gone.
  Package italic({{"file_name", "yes fontstyle:[italic]"}}, {}, {}, [](CBookAttributes& b) {
    b.m_FileNameText.getFont()->setBold(true);
    b.m_FileNameText.getFont()->setUnderline(true);
  });
  CFont* font = italic.book.m_FileNameText.getFont();
  EXPECT_EQ(italic.book.m_FileNameText.getContent(), 1);
  EXPECT_EQ(font->getFace(), 2);  // italic only

  // After "no" the rest of the text is not applied, so the size stays 0 and doesn't become 40.
  Package hidden({{"page_number", "no fontsize:40"}}, {}, {},
                 [](CBookAttributes& b) { b.m_PageNumberText.setContent(1); });
  EXPECT_EQ(hidden.book.m_PageNumberText.getContent(), 0);
  EXPECT_EQ(hidden.book.m_PageNumberText.getFont()->getSize(), 0);
}

TEST(BookSettingsReader, NumbersThatDoNotParseReadAsZeroOrChangeNothing) {
  Package p({{"flipping_speed", "fast"},
             {"page_content_size", "600"},
             {"page_inset", "top:abc bottom:x outer:y inner:z"}});
  // Three outcomes for bad numbers: the speed becomes 0, the content size with one number missing
  // leaves the rectangle alone, and an inset whose names are all present takes 0.0 in place of its
  // default 0.03.
  EXPECT_EQ(p.book.m_FlippingSpeed, 0);
  EXPECT_EQ(p.book.m_PageContentRect, CGRectMake(-1, -1, 0, 0));
  EXPECT_DOUBLE_EQ(p.book.m_pPageInset->getTop(), 0.0);

  Package big({{"flipping_speed", "99999999999999"}, {"page_content_size", "1e999 -3"}});
  // A number too large for an int is held at the largest int and does not wrap round.
  EXPECT_EQ(big.book.m_FlippingSpeed, 2147483647);
  // 1e999 is beyond the range of a double and reads as 0. The -3 beside it is kept, so no lower
  // limit is applied to this size.
  EXPECT_EQ(big.book.m_PageContentRect.size.width, 0);
  EXPECT_EQ(big.book.m_PageContentRect.size.height, -3);
}

// --- The whole package ------------------------------------------------------

TEST(BookSettingsReader, WholePackageFillsEveryField) {
  // The folder is made first because the audio file is written into it and named by its full path
  // in the settings. The package goes into the same folder, which puts that path inside the book.
  const std::string folder = lt::test::MakeTempDir("book");
  const std::string audio =
      WriteFile(folder, "audio.xml",
                "<audio><background_music>"
                "<range start=\"0\" end=\"3\"><song content=\"m\\one.mp3\"/></range>"
                "<range start=\"4\" end=\"9\"><song content=\"two.mp3\"/></range>"
                "</background_music></audio>");
  Package p(
      {{"centerfold", "yes"},
       {"openbook", "no"},
       {"page_inset", "top:0.1 bottom:0.2 outer:0.05 inner:6"},
       {"book_background", "texture:wood.jpg tiled:yes"},
       {"page_background", "color:#00FF00"},
       {"right_page_background", "texture:right.jpg"},
       {"centerfold_page_background", "color:255"},
       {"background_music", "yes", {"a.mp3", "b.mp3"}},
       {"flipping_sound", "no"},
       {"book_binder", "numrings:4 ringtype:metal"},
       {"flipping_speed", "35"},
       {"window_frame", "no"},
       {"autoflip", "yes direction:backward interval:4500 atend:stop"},
       {"bookmark",
        "yes type:2 autosize:yes shape:triangle 3deffect:no gradienteffect:yes slope:5 gap:-3"},
       {"file_name",
        "yes extension:yes transparent:yes border:no backcolor:#0000FF position:top alignment:left "
        "fontname:Sans fontsize:14 fontcolor:#FF0000 fontstyle:[bold, underline]"},
       {"page_number", "yes position:bottom"},
       {"window", "1 2 3 4"},
       {"resize", "yes resizetype:ratio"},
       {"page_content_size", "600.5 800"},
       {"standard_direction", "no"},
       {"audio_file", audio},
       {"Leafmeter", "http://stats.example/report"}},
      {}, {}, {}, folder);
  CBookAttributes& b = p.book;
  CFont* name = b.m_FileNameText.getFont();
  // Every setting is turned into a label and a text, so that a failure names the setting and shows
  // both values. Entries are compared by position; a new one must go at the same place in both
  // lists.
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"centerfold", b.m_Centerfold ? "yes" : "no"},
      {"openbook", b.m_OpenBook ? "yes" : "no"},
      {"page inset", Str(b.m_pPageInset->getTop()) + " " + Str(b.m_pPageInset->getBot()) + " " +
                         Str(b.m_pPageInset->getInner()) + " " + Str(b.m_pPageInset->getOuter())},
      {"book background", Str(b.m_pBookBackground)},
      {"page background", Str(b.m_pPageBackground)},
      {"right page background", Str(b.m_pRightPageBackground)},
      {"centerfold background", Str(b.m_pCenterfoldBackground)},
      {"music on", b.m_BackgroundMusicOn ? "yes" : "no"},
      {"music", Str(b.m_BackgroundMusic)},
      {"flipping sound", b.m_FlippingSound ? "yes" : "no"},
      {"binder",
       std::to_string(b.m_pBookBinder->getNumRings()) + " " + Str(b.m_pBookBinder->getRingType())},
      {"flipping speed", std::to_string(b.m_FlippingSpeed)},
      {"window frame", b.m_WindowFrame ? "yes" : "no"},
      {"autoflip", std::string(b.m_pAutoflip->getEnabled() ? "on " : "off ") +
                       Str(b.m_pAutoflip->getFlipDirection()) + " " +
                       Str(b.m_pAutoflip->getFlipInterval()) + " " +
                       Str(b.m_pAutoflip->getAtend())},
      {"bookmark", Str(b.m_pBookmarkStyle->getType()) + " " +
                       std::to_string(b.m_pBookmarkStyle->getAutoSize()) +
                       std::to_string(b.m_pBookmarkStyle->getShape()) +
                       std::to_string(b.m_pBookmarkStyle->get3dEffect()) +
                       std::to_string(b.m_pBookmarkStyle->getGradEffect()) + " " +
                       std::to_string(b.m_pBookmarkStyle->getSlope()) + " " +
                       std::to_string(b.m_pBookmarkStyle->getGap())},
      {"file name flags", std::to_string(b.m_FileNameText.getContent()) +
                              std::to_string(b.m_FileNameText.getExtension()) +
                              std::to_string(b.m_FileNameText.getTransparent()) +
                              std::to_string(b.m_FileNameText.getBorder())},
      {"file name text", Str(b.m_FileNameText.getPosition()) + " " +
                             Str(b.m_FileNameText.getAlignment()) + " " +
                             Str(b.m_FileNameText.getBackcolor())},
      {"file name font", std::to_string(name->getSize()) + " " + std::to_string(name->getFace()) +
                             " " + Str(name->getFontColor()) + " " + Str(name->getBackColor())},
      {"page number", std::to_string(b.m_PageNumberText.getContent()) + " " +
                          Str(b.m_PageNumberText.getPosition()) + " " +
                          Str(b.m_PageNumberText.getAlignment())},
      {"window", Str(b.m_WindowRect.origin.x) + " " + Str(b.m_WindowRect.size.height)},
      {"resize",
       std::to_string(b.m_pResize->getCanResize()) + " " + Str(b.m_pResize->getResizeType())},
      {"page content", Str(b.m_PageContentRect.origin.x) + " " + Str(b.m_PageContentRect.origin.y) +
                           " " + Str(b.m_PageContentRect.size.width) + " " +
                           Str(b.m_PageContentRect.size.height)},
      {"standard direction", b.m_StandardDirection ? "yes" : "no"},
      {"audio file", Str(b.m_AudioFile)},
      {"audio ranges", std::to_string(b.m_AudioRanges.GetCount())},
      {"leafmeter", Str(b.m_Leafmeter)},
  };
  // Values that need working out: inner 6 is a percentage, 0.06. The plain number 255 has red in
  // its low byte, so it is red. The window stays at its starting value, as no window size was
  // stored. In "1101" the digits are autosize, shape (triangle is 1), 3D effect and gradient. The
  // font face 5 is bold, 1, plus underline, 4.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"centerfold", "yes"},
      {"openbook", "no"},
      {"page inset", "0.1 0.2 0.06 0.05"},
      {"book background", "texture " + Str(kWhite) + " wood.jpg tiled"},
      {"page background", "colour 0,65280,0 "},
      {"right page background", "texture " + Str(kWhite) + " right.jpg"},
      {"centerfold background", "colour " + Str(kRed) + " "},
      {"music on", "yes"},
      {"music", "a.mp3|b.mp3"},
      {"flipping sound", "no"},
      {"binder", "4 metal"},
      {"flipping speed", "35"},
      {"window frame", "no"},
      {"autoflip", "on backward 4500 stop"},
      {"bookmark", "2 1101 5 -3"},
      {"file name flags", "1110"},
      {"file name text", "top left 0,0,65280"},
      {"file name font", "14 5 " + Str(kRed) + " 0,0,65280"},
      {"page number", "1 bottom center"},
      {"window", "-1 0"},
      {"resize", "1 ratio"},
      {"page content", "0 0 600.5 800"},
      {"standard direction", "no"},
      {"audio file", audio},
      {"audio ranges", "2"},
      {"leafmeter", "http://stats.example/report"},
  };
  // Has to be fatal: the loop indexes both lists by the same number and would run past the end of
  // the shorter one.
  ASSERT_EQ(fields.size(), expected.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i].first, expected[i].first);
    EXPECT_EQ(fields[i].second, expected[i].second) << fields[i].first;
  }
  // The list holds untyped pointers, hence the cast. The ranges keep their document order, so the
  // head is the one for pages 0 to 3, and the backslash in its song name has become a slash.
  auto* first = static_cast<bgaudio*>(b.m_AudioRanges.GetHead());
  EXPECT_EQ(first->start, 0);
  EXPECT_EQ(first->end, 3);
  EXPECT_EQ(Str(first->songs), "m/one.mp3");

  // The reset before the next book forgets the statistics server and the ranges.
  b.ResetToDefaultBookAttributes();
  EXPECT_TRUE(b.m_Leafmeter.IsEmpty());
  EXPECT_EQ(b.m_AudioRanges.GetCount(), 0);
}

TEST(BookSettingsReader, RelativeAudioFileIsFoundInTheBookFolder) {
  Package p({{"audio_file", "sound/audio.xml"}}, {{"p1", "p1.flp"}},
            {{"p1", {{"music", "intro"}}}});
  // Written after the package was read; read again to pick it up.
  std::string sound = p.folder + "/sound";
  std::filesystem::create_directories(sound);
  WriteFile(sound, "audio.xml",
            "<audio><music_resources><res id=\"intro\">"
            "<list loop=\"no\"><song content=\"a.mp3\"/></list>"
            "<list><song content=\"b.mp3\"/></list></res></music_resources></audio>");
  CBookAttributes book;
  // This reading goes into a second settings object; the one inside p was filled before the audio
  // file existed.
  p.controller.GetBookAttributes(book, PPx::CFString(p.folder.c_str()));
  // The setting keeps the name as written, although the file was found by joining it to the book
  // folder.
  EXPECT_EQ(book.m_AudioFile, "sound/audio.xml");

  CContentAttributes attr;
  PPx::CFString href, type;
  // The settings are passed along because the music id "intro" is looked up in the audio resources
  // read into them.
  ASSERT_TRUE(p.controller.GetContent(XMLController::SpineKey(PPx::CFString("p1"), 0), attr, href,
                                      type, &book));
  // The first list says loop="no" and doesn't loop; the second has no loop attribute and does.
  EXPECT_FALSE(attr.getPrimaryLoop());
  EXPECT_TRUE(attr.getSecondaryLoop());
  EXPECT_EQ(Str(*attr.getPrimaryList()), "a.mp3");
  EXPECT_EQ(Str(*attr.getSecondaryList()), "b.mp3");
  // The id was resolved to lists of songs, so no single music file is left in the page settings.
  EXPECT_EQ(attr.getMusic(), "");
}

// The book's audio description is read only where the book may reach: a
// file of its own, or a web address off the reader's machine unless the book
// came from there.
TEST(BookSettingsReader, AnAudioFileIsReadOnlyWhereTheBookMayReach) {
  DocumentApp app;  // its login service makes the downloads
  lt::test::HttpTestServer server;
  server.AddFile("/audio.xml", kOneRange);
  const std::string root = lt::test::MakeTempDir("scope");
  // The two folders are siblings, and each gets the same valid description. A count of 0 for the
  // outside one therefore means that it was refused, not that it was absent or unreadable.
  const std::string book = root + "/book", outside = root + "/outside";
  std::filesystem::create_directories(book + "/sound");
  std::filesystem::create_directories(outside);
  WriteFile(book + "/sound", "audio.xml", kOneRange);
  WriteFile(outside, "audio.xml", kOneRange);
  struct Case {
    std::string named;
    // 1 when the file is read, 0 when it is not. "sound" is a folder, and "sound/../../outside"
    // starts inside the book but ends outside it.
    int ranges;
  } cases[] = {
      {"sound/audio.xml", 1},
      {book + "/sound/audio.xml", 1},
      {outside + "/audio.xml", 0},
      {"../outside/audio.xml", 0},
      {"sound/../../outside/audio.xml", 0},
      {"sound", 0},
      {server.Url("/audio.xml"), 0},
      {"ftp://example.org/audio.xml", 0},
  };
  for (const Case& c : cases) {
    // Placing the package in the book folder is what gives the book its reach; a new folder would
    // put all the local files outside.
    Package p({{"audio_file", c.named}}, {}, {}, {}, book);
    EXPECT_EQ(p.book.m_AudioRanges.GetCount(), c.ranges) << c.named;
  }
  EXPECT_EQ(server.RequestCount(), 0u) << "nothing asked of the reader's own machine";
}

// A texture, of the book or of one page, names only what the book may
// reach; one that is not there reads nothing and keeps its name.
TEST(BookSettingsReader, TexturesNameOnlyWhatTheBookMayReach) {
  const std::string root = lt::test::MakeTempDir("textures");
  const std::string book = root + "/book", outside = root + "/outside/wood.jpg";
  std::filesystem::create_directories(book);
  std::filesystem::create_directories(root + "/outside");
  WriteFile(book, "wood.jpg", "");
  WriteFile(root + "/outside", "wood.jpg", "");
  struct Case {
    std::string texture;
    // Whether the url read back equals the text that was written. For a refused texture the test
    // asks just that the name is gone, not what stands in its place.
    bool kept;
  } cases[] = {
      {"wood.jpg", true},
      {book + "/wood.jpg", true},
      {"none.jpg", true},
      {outside, false},
      {"../outside/wood.jpg", false},
      {"http://127.0.0.1:8080/wood.jpg", false},
      {"http://example.org/wood.jpg", true},
  };
  for (const Case& c : cases) {
    // The same text is used for the book background and for the page of the one spine item, so
    // both readers are held to the same rule.
    Package p({{"book_background", "texture:" + c.texture}}, {{"p", "p.flp"}},
              {{"p", {{"page_background", "texture:" + c.texture}}}}, {}, book);
    EXPECT_EQ(Str(p.book.m_pBookBackground->getUrl()) == c.texture, c.kept) << c.texture;
    CContentAttributes attr;
    PPx::CFString href, type;
    ASSERT_TRUE(p.controller.GetContent(XMLController::SpineKey(PPx::CFString("p"), 0), attr, href,
                                        type, &p.book));
    CBackground* page = attr.getBackground();
    // A refused texture may leave the page without a background, so the pointer is tested before
    // it is read.
    EXPECT_EQ(page && Str(page->getUrl()) == c.texture, c.kept) << c.texture;
  }
}

// One at a web address is fetched while the book opens: the reader returns
// at once, and what the file holds joins the book when it is there.
TEST(BookSettingsReader, AnAudioFileFromTheWebArrivesWhileTheBookOpens) {
  DocumentApp app;
  lt::test::HttpTestServer server;
  // Shared between the server's handler and the test body, so both are atomic. The first lets the
  // reply go; the second records that the handler got past its wait.
  std::atomic<bool> release{false}, answered{false};
  server.On("/book/audio.xml", [&](const lt::test::HttpTestRequest&) {
    // The reply waits until the test lets it go.
    const auto end = std::chrono::steady_clock::now() + lt::test::kWaitDeadline;
    // The deadline keeps the handler from waiting forever if the test ends before it sets the
    // flag.
    while (!release && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    answered = true;
    lt::test::HttpTestResponse r;
    r.body = kOneRange;
    return r;
  });
  // The book comes from the server: its host is the book's own.
  Package p({{"audio_file", "audio.xml"}});
  CBookAttributes book;
  // The reading inside Package used a local folder that holds no audio.xml. This one uses the
  // server's address, so the relative name becomes /book/audio.xml on the book's own host, which
  // is allowed even though that host is this machine.
  p.controller.GetBookAttributes(book, PPx::CFString(server.Url("/book/").c_str()));
  // The reply is still held back here, so a reader that waited for it would come back with this
  // flag set.
  EXPECT_FALSE(answered) << "the reader waited for the server";
  EXPECT_EQ(book.m_AudioRanges.GetCount(), 0);
  release = true;
  // The range arrives after the call has returned, so its count is polled. The settings object has
  // to stay alive until then.
  EXPECT_TRUE(lt::test::WaitUntil([&] { return book.m_AudioRanges.GetCount() == 1; }));
}

// --- Page settings ----------------------------------------------------------

TEST(PageSettingsReader, ContentListStopsAtTheFirstMissingManifestItem) {
  // The third spine item has no manifest entry on purpose, with a valid one after it.
  Package p({}, {{"c", "cover.jpg", "image/jpeg"}, {"p1", "pages\\p1.flp"}, {"p3", "p3.flp"}},
            {{"c"}, {"p1"}, {"gone"}, {"p3"}});
  PPx::CFString key("untouched"), href, type;
  ASSERT_TRUE(p.controller.GetContent(0, key, href, type));
  // A key is made from the idref and its place in the spine, so the place must be right to find
  // the record again.
  EXPECT_EQ(key, XMLController::SpineKey(PPx::CFString("c"), 0));
  EXPECT_EQ(href, "cover.jpg");
  EXPECT_EQ(type, "image/jpeg");
  ASSERT_TRUE(p.controller.GetContent(1, key, href, type));
  EXPECT_EQ(key, XMLController::SpineKey(PPx::CFString("p1"), 1));
  EXPECT_EQ(href, "pages/p1.flp");

  // The key is set back first, to show that a refused call leaves it as it was.
  key = PPx::CFString("untouched");
  EXPECT_FALSE(p.controller.GetContent(2, key, href, type));
  EXPECT_EQ(key, "untouched");
  EXPECT_TRUE(p.controller.GetContent(3, key, href, type));  // the provider never asks
  // One before the first item and one past the last: four items give indexes 0 to 3.
  EXPECT_FALSE(p.controller.GetContent(-1, key, href, type));
  EXPECT_FALSE(p.controller.GetContent(4, key, href, type));

  CContentAttributes attr;
  // Looking up by key fails for the same item as looking up by index, and also for a key that was
  // never made.
  EXPECT_FALSE(p.controller.GetContent(XMLController::SpineKey(PPx::CFString("gone"), 2), attr,
                                       href, type, &p.book));
  EXPECT_FALSE(p.controller.GetContent(PPx::CFString("nothing"), attr, href, type, &p.book));
}

// One spine attribute set and what it must lead to. The check runs its own expectations on the
// filled page settings.
struct PageCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::function<void(CContentAttributes&)> check;
};

TEST(PageSettingsReader, SpineAttributesFillThePageSettings) {
  // The rules behind the rows: an autoflip time that is zero, negative or no number falls back to
  // 3000, while "page_audio" gives 0. Side and index words must match in case, so "Left" sets no
  // side and "No" leaves the page in the index.
  const PageCase cases[] = {
      {"autoflip 5000",
       {{"autoflip_type", "5000"}},
       [](CContentAttributes& a) { EXPECT_EQ(a.getAutoflipType(), 5000); }},
      {"autoflip 0",
       {{"autoflip_type", "0"}},
       [](CContentAttributes& a) { EXPECT_EQ(a.getAutoflipType(), 3000); }},
      {"autoflip -2",
       {{"autoflip_type", "-2"}},
       [](CContentAttributes& a) { EXPECT_EQ(a.getAutoflipType(), 3000); }},
      {"autoflip abc",
       {{"autoflip_type", "abc"}},
       [](CContentAttributes& a) { EXPECT_EQ(a.getAutoflipType(), 3000); }},
      {"autoflip page audio",
       {{"autoflip_type", "page_audio"}},
       [](CContentAttributes& a) { EXPECT_EQ(a.getAutoflipType(), 0); }},
      {"side Left",
       {{"pageside", "Left"}},
       [](CContentAttributes& a) { EXPECT_EQ(a.getPreferredSide(), eNoSide); }},
      {"side right",
       {{"pageside", "right"}},
       [](CContentAttributes& a) { EXPECT_EQ(a.getPreferredSide(), eRightSide); }},
      {"side left",
       {{"pageside", "left"}},
       [](CContentAttributes& a) { EXPECT_EQ(a.getPreferredSide(), eLeftSide); }},
      {"index No", {{"index", "No"}}, [](CContentAttributes& a) { EXPECT_TRUE(a.getIndex()); }},
      {"index no", {{"index", "no"}}, [](CContentAttributes& a) { EXPECT_FALSE(a.getIndex()); }},
      {"texture by id",
       {{"page_background", "texture:bg1 tiled:yes"}},
       [](CContentAttributes& a) {
         // For a page, a texture that matches a manifest id is replaced by that item's href. The
         // book background differs and keeps the id as written.
         EXPECT_EQ(a.getBackground()->getUrl(), "images/paper.jpg");
         EXPECT_EQ(a.getBackground()->getTiled(), 1);
         EXPECT_FALSE(a.getBackground()->getThisisColor());
       }},
      {"texture as written",
       {{"page_background", "texture:other.jpg"}},
       [](CContentAttributes& a) {
         EXPECT_EQ(a.getBackground()->getUrl(), "other.jpg");
         EXPECT_EQ(a.getBackground()->getTiled(), 0);
       }},
      {"colour with empty texture",
       {{"page_background", "color:#00FF00 texture:"}},
       [](CContentAttributes& a) {
         // An empty texture entry counts as absent, so the colour beside it still decides the kind
         // of background.
         EXPECT_TRUE(a.getBackground()->getThisisColor());
         EXPECT_EQ(a.getBackground()->getBg(), (RGBColor{0, 65280, 0}));
       }},
      {"bookmark",
       {{"bookmark", "text:Chapter one bgcolor:#FFFF00"}},
       [](CContentAttributes& a) {
         // Returns from the lambda when there is no bookmark, so the lines below don't read
         // through a null pointer.
         ASSERT_NE(a.getBookmark(), nullptr);
         // The text runs on over the blank up to the next named part.
         EXPECT_EQ(a.getBookmark()->getText(), "Chapter one");
         EXPECT_EQ(a.getBookmark()->getColor(), (RGBColor{65280, 65280, 0}));
       }},
      {"bookmark without text",
       {{"bookmark", "bgcolor:#FFFF00"}},
       [](CContentAttributes& a) {
         // A colour alone is enough to create a bookmark; its text is then empty.
         ASSERT_NE(a.getBookmark(), nullptr);
         EXPECT_EQ(a.getBookmark()->getText(), "");
       }},
      {"music by id",
       {{"music", "snd"}},
       [](CContentAttributes& a) { EXPECT_EQ(a.getMusic(), "audio/song.mp3"); }},
      {"music as written",
       {{"music", "nowhere"}},
       [](CContentAttributes& a) { EXPECT_EQ(a.getMusic(), "nowhere"); }},
      {"preview by id",
       {{"preview", "bg1"}},
       [](CContentAttributes& a) { EXPECT_EQ(a.getPreview(), "images/paper.jpg"); }},
      {"empty values ignored",
       {{"index", ""}, {"autoflip_type", ""}, {"unknown", "x"}},
       [](CContentAttributes& a) {
         EXPECT_TRUE(a.getIndex());
         // An empty value is skipped altogether. It leaves the starting -1, where an unreadable
         // one would have given 3000.
         EXPECT_EQ(a.getAutoflipType(), -1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows share a manifest with an image and a sound item, so that ids such as "bg1" and
    // "snd" can be resolved; names not listed there stay as written.
    Package p({}, {{"p", "p.flp"}, {"bg1", "images/paper.jpg"}, {"snd", "audio/song.mp3"}},
              {{"p", c.attributes}});
    CContentAttributes attr;
    PPx::CFString href, type;
    ASSERT_TRUE(p.controller.GetContent(XMLController::SpineKey(PPx::CFString("p"), 0), attr, href,
                                        type, &p.book));
    EXPECT_EQ(href, "p.flp");
    EXPECT_EQ(type, "application/x-flp");
    c.check(attr);
  }
}

TEST(PageSettingsReader, BookCenterfoldAppliesToItemsWithoutTheirOwn) {
  // The book says yes. Item a says nothing and follows it, b overrides it with no, and c agrees.
  Package p({{"centerfold", "yes"}}, {{"a", "a.flp"}, {"b", "b.flp"}, {"c", "c.flp"}},
            {{"a"}, {"b", {{"centerfold", "no"}}}, {"c", {{"centerfold", "yes"}}}});
  PPx::CFString href, type;
  CContentAttributes a, b, c;
  ASSERT_TRUE(p.controller.GetContent(XMLController::SpineKey(PPx::CFString("a"), 0), a, href, type,
                                      &p.book));
  ASSERT_TRUE(p.controller.GetContent(XMLController::SpineKey(PPx::CFString("b"), 1), b, href, type,
                                      &p.book));
  ASSERT_TRUE(p.controller.GetContent(XMLController::SpineKey(PPx::CFString("c"), 2), c, href, type,
                                      &p.book));
  EXPECT_TRUE(a.getCenterfold());
  EXPECT_FALSE(b.getCenterfold());
  EXPECT_TRUE(c.getCenterfold());

  Package off({}, {{"a", "a.flp"}}, {{"a"}});
  CContentAttributes d;
  // Set beforehand so that the reader must actively clear it: with neither item nor book asking
  // for a centerfold, the result is false and not whatever was there.
  d.setCenterfold(true);
  ASSERT_TRUE(off.controller.GetContent(XMLController::SpineKey(PPx::CFString("a"), 0), d, href,
                                        type, &off.book));
  EXPECT_FALSE(d.getCenterfold());
}

// Reading twice into the same page settings is not neutral. The bookmark is replaced, but the
// songs are added again, so a caller that wants each song once must start from new settings.
TEST(PageSettingsReader, ReadingAgainReplacesTheBookmarkAndAppendsSongs) {
  const std::string folder = lt::test::MakeTempDir("book");
  const std::string audio =
      WriteFile(folder, "audio.xml",
                "<audio><music_resources><res id=\"r\"><list><song content=\"x.mp3\"/></list></res>"
                "</music_resources></audio>");
  Package p({{"audio_file", audio}}, {{"p", "p.flp"}},
            {{"p", {{"bookmark", "text:One"}, {"music", "r"}}}}, {}, folder);
  CContentAttributes attr;
  PPx::CFString href, type;
  ASSERT_TRUE(p.controller.GetContent(XMLController::SpineKey(PPx::CFString("p"), 0), attr, href,
                                      type, &p.book));
  // Checked before the second reading and not used after it, since that reading replaces the
  // bookmark this points to.
  CPageBookmark* first = attr.getBookmark();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(p.controller.GetContent(XMLController::SpineKey(PPx::CFString("p"), 0), attr, href,
                                      type, &p.book));
  EXPECT_NE(attr.getBookmark(), nullptr);
  EXPECT_EQ(attr.getBookmark()->getText(), "One");
  EXPECT_EQ(Str(*attr.getPrimaryList()), "x.mp3|x.mp3");
}

}  // namespace

// --- Writing settings back ---------------------------------------------------

namespace {

// A round trip through one controller: what WriteTextType produces must bring a different item to
// the same state when ReadTextType takes it in.
TEST(SettingsWriter, TextTypeReadsBackAsWritten) {
  Package p({});
  CTextType shown(eNo);
  shown.setContent(1);
  shown.setExtension(1);
  shown.setBorder(1);
  // The low bytes are zero because hex colours, as read in the tests above, fill just the high
  // byte of a channel.
  shown.setBackcolor(RGBColor{0x1200, 0x3400, 0x5600});
  shown.setPosition("bottom right");
  shown.setAlignment("left");
  shown.getFont()->setSize(14);
  shown.getFont()->setFontColor(kRed);
  shown.getFont()->setBold(true);
  shown.getFont()->setShadow(true);
  // Besides returning the text, the call stores it in the controller under this name, which is how
  // ReadTextType below finds it without being handed the text.
  const PPx::CFString text = p.controller.WriteTextType(&shown, "file_name");
  EXPECT_EQ(Str(text).substr(0, 4), "yes ");

  // Read into an item that differs in every field.
  CTextType back(eNo);
  // Both are on here and off in the written item, so the reading has to switch them off and not
  // merely add what is on.
  back.setTransparent(1);
  back.getFont()->setItalic(true);
  p.controller.ReadTextType(&back, "file_name");
  EXPECT_EQ(back.getContent(), 1);
  EXPECT_EQ(back.getExtension(), 1);
  EXPECT_EQ(back.getTransparent(), 0);
  EXPECT_EQ(back.getBorder(), 1);
  EXPECT_EQ(Str(back.getBackcolor()), Str(RGBColor{0x1200, 0x3400, 0x5600}));
  EXPECT_EQ(Str(back.getPosition()), "bottom right");
  EXPECT_EQ(Str(back.getAlignment()), "left");
  EXPECT_EQ(back.getFont()->getSize(), 14);
  EXPECT_EQ(Str(back.getFont()->getFontColor()), Str(kRed));
  EXPECT_EQ(back.getFont()->getFace(), shown.getFont()->getFace());
  EXPECT_EQ(Str(back.getFont()->getFontFamily()), Str(shown.getFont()->getFontFamily()));

  // A hidden item writes "no", which reads back hidden.
  CTextType hidden(eNo);
  EXPECT_EQ(Str(p.controller.WriteTextType(&hidden, "page_number")), "no");
  // Shown again first, so that reading "no" has something to change.
  back.setContent(1);
  p.controller.ReadTextType(&back, "page_number");
  EXPECT_EQ(back.getContent(), 0);
  // A null item is accepted and gives an empty text, which differs from the "no" of a hidden one.
  EXPECT_EQ(Str(p.controller.WriteTextType(nullptr, "x")), "");
}

// Each case writes page settings as a spine record, reads the record into new settings and
// compares the two. The empty package supplies no records of its own, so the indexes start at 0.
TEST(SettingsWriter, ContentRecordsReadBackAsTheirPageSettings) {
  Package p({});
  CBookAttributes book;
  struct Case {
    const char* name;
    std::function<void(CContentAttributes&)> set;
  } cases[] = {
      {"texture",
       [](CContentAttributes& a) {
         // The blank in the name matters, because blanks also separate the parts of a background
         // text.
         a.setBackground("images/paper 2.jpg", true);
         a.setPreferredSide(eLeftSide);
         a.setIndex(false);
         a.setCenterfold(true);
         a.setMusic("theme.mp3");
         a.setPreview("small.jpg");
         a.setAutoflipType(0);
       }},
      {"colour",
       [](CContentAttributes& a) {
         a.setBackground(RGBColor{0, 0xFF00, 0});
         a.setPreferredSide(eRightSide);
         auto* mark = new CPageBookmark;
         mark->setText("Chapter one");
         // The channels use the high byte alone, so the colour can come back unchanged from its
         // text form.
         mark->setColor(RGBColor{0xFF00, 0xFF00, 0});
         a.setBookmark(mark);
         a.setAutoflipType(5000);
       }},
      {"defaults", [](CContentAttributes&) {}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CContentAttributes written, read;
    c.set(written);
    // The returned key is the sole link to the new record. The index moves on with every case,
    // giving records 0, 1 and 2.
    const PPx::CFString key =
        p.controller.SetContent(index++, written, "page.flp", "application/x-flp");
    PPx::CFString href, mediaType;
    ASSERT_TRUE(p.controller.GetContent(key, read, href, mediaType, &book));
    EXPECT_EQ(Str(href), "page.flp");
    EXPECT_EQ(Str(mediaType), "application/x-flp");
    EXPECT_EQ(Str(read.getBackground()), Str(written.getBackground()));
    EXPECT_EQ(read.getPreferredSide(), written.getPreferredSide());
    EXPECT_EQ(read.getIndex(), written.getIndex());
    EXPECT_EQ(read.getCenterfold(), written.getCenterfold());
    EXPECT_EQ(Str(read.getMusic()), Str(written.getMusic()));
    EXPECT_EQ(Str(read.getPreview()), Str(written.getPreview()));
    EXPECT_EQ(read.getAutoflipType(), written.getAutoflipType());
    // Both sides must agree on having a bookmark before either is read; the next test looks at the
    // written one alone.
    ASSERT_EQ(read.getBookmark() != nullptr, written.getBookmark() != nullptr);
    if (written.getBookmark()) {
      EXPECT_EQ(Str(read.getBookmark()->getText()), Str(written.getBookmark()->getText()));
      EXPECT_EQ(Str(read.getBookmark()->getColor()), Str(written.getBookmark()->getColor()));
    }
  }
  // The records stand in reading order, and a negative index makes none.
  PPx::CFString key, href, mediaType;
  EXPECT_TRUE(p.controller.GetContent(2, key, href, mediaType));
  // The third record has the id "item2" and place 2, so the writer builds ids from the index it is
  // given.
  EXPECT_EQ(Str(key), Str(XMLController::SpineKey("item2", 2)));
  CContentAttributes unused;
  // An empty key reports that nothing was written, and index 3 below confirms that there are still
  // three records.
  EXPECT_EQ(Str(p.controller.SetContent(-1, unused, "x", "y")), "");
  EXPECT_FALSE(p.controller.GetContent(3, key, href, mediaType));
}

}  // namespace
