/*
 * Checks how a customisation record is filled from the XML of a book package and what it answers
 * afterwards. The fixture wraps the elements of a test in a minimal package, opens it as XML and
 * hands it to the record together with the package's location, which the skin paths are built
 * from. Many tests parse several documents into the same record, so they also show which values
 * start afresh with each reading and which stay. The last test leaves the fixture and works on the
 * shared registry, which hands out one record for each book location.
 */
#include "viewer/package/BookCustomization.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/CFData.h"
#include "viewer/core/MD5.h"
#include "viewer/core/StringFunc.h"
#include "viewer/package/XML.h"

namespace {

// Turns the text into a std::string, which gtest can compare with a literal and print when a check
// fails.
std::string U(const PPx::CFString& s) { return s.GetUtf8(); }

// Reads a package document whose customisation section holds the given
// elements, from a package at location.
class Customization : public testing::Test {
 protected:
  // The publisher element is part of each document, so tests can tell a publisher value that was
  // left alone from one that the customisation replaced.
  void Parse(const std::string& customized, const std::string& extra = "",
             const std::string& location = "/b/story.opf") {
    const std::string doc =
        "<package><metadata><x-metadata/></metadata><manifest/><spine/>"
        "<extension><publisher name=\"Quire Press\" url=\"http://quire\" "
        "tel=\"1\" fax=\"2\" email=\"a@b\" address=\"Here\" other=\"x\"/>" +
        customized + "</extension>" + extra + "</package>";
    CXML xml;
    // A document that does not open ends this helper before the record is touched. The calling
    // test still continues, with the values of the reading before.
    ASSERT_TRUE(xml.OpenData(PPx::CFData(doc), "", ""));
    record.ParsePackage(xml, PPx::CFString(location.c_str()));
  }
  void ParseAllowed(const std::string& children, const std::string& location = "/b/story.opf") {
    Parse("<customized allow=\"yes\">" + children + "</customized>", "", location);
  }

  // gtest builds a new fixture for each test, so values carry over between the readings inside one
  // test but not from test to test.
  CBookCustomization record;
};

// A record that has not read anything differs from one that has read a book without customisation:
// the zoom button, for example, is false before the first reading and true after it.
TEST_F(Customization, NewRecordAndBookWithoutCustomisation) {
  EXPECT_FALSE(record.getHideEBook());
  EXPECT_FALSE(record.getShowZoomBtn());
  EXPECT_EQ(record.getToolBarPosition(), 0);

  // The publisher stands outside the customized element, so its details are read even though
  // nothing is customised.
  Parse("");
  EXPECT_FALSE(record.getHideEBook());
  EXPECT_EQ(U(record.getPublisherName()), "Quire Press");
  EXPECT_EQ(U(record.getPublisherAddress()), "Here");
  // The values after reset.
  EXPECT_TRUE(record.getShowZoomBtn());
  EXPECT_TRUE(record.getShowFlipBtn());
  EXPECT_TRUE(record.getShowModeBtn());
  EXPECT_FALSE(record.getShowFlipToCoverBtn());
  EXPECT_FALSE(record.getShowFlipReUnDoBtn());
  EXPECT_TRUE(record.getShowPrintBtn());
  EXPECT_TRUE(record.getShowMusicBtn());
  EXPECT_FALSE(record.getShowFlipSndBtn());
  EXPECT_FALSE(record.getShowRefreshBtn());
  EXPECT_FALSE(record.getShowFindBtn());
  EXPECT_TRUE(record.getShowMoveBtn());
  EXPECT_TRUE(record.getShowMinimizeBtn());
  EXPECT_TRUE(record.getShowWinFrameBtn());
  EXPECT_TRUE(record.getIButtonShow());
  EXPECT_TRUE(record.getMoreInfoBtnShow());
  EXPECT_FALSE(record.getShowBookMarkBtn());
  EXPECT_FALSE(record.getToolBarGraphics());
  EXPECT_EQ(U(record.getToolBarSkin()), "");
}

// The child element is the same in all three documents, so the allow attribute alone decides. With
// "Yes" or no attribute the child is ignored and the zoom button keeps its value after reset,
// true; with "yes" the child's "no" is applied.
TEST_F(Customization, AllowMustBeExactlyYes) {
  Parse("<customized allow=\"Yes\"><zoompage show=\"no\"/></customized>");
  EXPECT_FALSE(record.getHideEBook());
  EXPECT_TRUE(record.getShowZoomBtn());
  Parse("<customized><zoompage show=\"no\"/></customized>");
  EXPECT_TRUE(record.getShowZoomBtn());
  Parse("<customized allow=\"yes\"><zoompage show=\"no\"/></customized>");
  EXPECT_TRUE(record.getHideEBook());
  EXPECT_FALSE(record.getShowZoomBtn());
}

TEST_F(Customization, ButtonFlagsFollowShowYesOnly) {
  ParseAllowed(
      "<printpage show=\"no\"/><fliptocover show=\"yes\"/><music/>"
      "<refresh show=\"Yes\"/><find other=\"1\" show=\"yes\"/>");
  EXPECT_FALSE(record.getShowPrintBtn());
  EXPECT_TRUE(record.getShowFlipToCoverBtn());
  EXPECT_TRUE(record.getShowMusicBtn());  // no "show": value after reset
  EXPECT_FALSE(record.getShowRefreshBtn());
  EXPECT_TRUE(record.getShowFindBtn());
}

// The rule is the reverse of the one for the other buttons: anything but an exact "no" leaves this
// one visible, so a missing attribute and "No" both show it.
TEST_F(Customization, InformationButtonHidesOnlyForNo) {
  ParseAllowed("<ibutton click=\"http://a\"/>");
  EXPECT_TRUE(record.getIButtonShow());
  EXPECT_EQ(U(record.getIButtonClick()), "http://a");
  ParseAllowed("<ibutton show=\"No\" click=\"mailto:x@y\"/>");
  EXPECT_TRUE(record.getIButtonShow());
  EXPECT_EQ(U(record.getIButtonClick()), "mailto:x@y");
  // Hiding the button also leaves the click target empty, though the element names one and the
  // reading before had stored another.
  ParseAllowed("<ibutton show=\"no\" click=\"http://a\"/>");
  EXPECT_FALSE(record.getIButtonShow());
  EXPECT_EQ(U(record.getIButtonClick()), "");
}

// Pairs the text of the position attribute with the code the record must give for it.
struct PositionCase {
  const char* value;
  int code;
};

class PositionCodes : public Customization, public testing::WithParamInterface<PositionCase> {};

// The toolbar floats in each case, since the position is not taken over otherwise.
TEST_P(PositionCodes, FloatingToolbarPosition) {
  ParseAllowed(std::string("<toolbar float=\"yes\" position=\"") + GetParam().value + "\"/>");
  EXPECT_TRUE(record.getToolBarFloating());
  EXPECT_EQ(record.getToolBarPosition(), GetParam().code) << GetParam().value;
}

// The codes run backwards in two groups: 0 to 2 give 2 - n and 3 to 8 give 11 - n, so "4" becomes
// 7. Numbers outside the range, other text and the empty string give 0, which is also the code of
// "2", so a caller cannot tell the two apart. Spaces around the number are ignored.
INSTANTIATE_TEST_SUITE_P(Table, PositionCodes,
                         testing::Values(PositionCase{"0", 2}, PositionCase{"1", 1},
                                         PositionCase{"2", 0}, PositionCase{"3", 8},
                                         PositionCase{"4", 7}, PositionCase{"5", 6},
                                         PositionCase{"6", 5}, PositionCase{"7", 4},
                                         PositionCase{"8", 3}, PositionCase{"9", 0},
                                         PositionCase{"-1", 0}, PositionCase{"x", 0},
                                         PositionCase{"", 0}, PositionCase{" 4 ", 7}));

// Position "3" would give 8 for a floating toolbar and stays 0 here, while the size is read either
// way.
TEST_F(Customization, PositionIsReadOnlyForAFloatingToolbar) {
  ParseAllowed("<toolbar float=\"no\" position=\"3\" size=\"2\"/>");
  EXPECT_FALSE(record.getToolBarFloating());
  EXPECT_EQ(record.getToolBarPosition(), 0);
  EXPECT_EQ(record.getToolBarIcon(), 2);
  // Size 3 is not taken over, and the 2 of the reading before does not remain either: the result
  // is 0.
  ParseAllowed("<toolbar size=\"3\"/>");
  EXPECT_EQ(record.getToolBarIcon(), 0);
}

// Without an archive name the path is derived from the package: the dot of the extension becomes
// an underscore and "_files/Skins.opr" follows, so /b/story.opf leads to
// /b/story_opf_files/Skins.opr.
TEST_F(Customization, SkinArchivePath) {
  ParseAllowed("<toolbar graphics=\"yes\"/>");
  EXPECT_TRUE(record.getToolBarGraphics());
  EXPECT_EQ(U(record.getToolBarSkin()), "/b/story_opf_files/Skins.opr");

  // A given name is joined to the folder of the package and its backslashes become slashes. It
  // stands before the graphics attribute here, so the result must not depend on the order of the
  // two.
  ParseAllowed("<toolbar graphicsUrl=\"pics\\skin.opr\" graphics=\"yes\"/>");
  EXPECT_EQ(U(record.getToolBarSkin()), "/b/pics/skin.opr");

  // An empty name counts as none. Only the last dot of the location is replaced, so the folder a.b
  // keeps its own.
  ParseAllowed("<toolbar graphics=\"yes\" graphicsUrl=\"\"/>", "C:\\books\\a.b\\tale.opf");
  EXPECT_EQ(U(record.getToolBarSkin()), "C:/books/a.b/tale_opf_files/Skins.opr");

  // With graphics off the given name is ignored and the path from the reading before is gone.
  ParseAllowed("<toolbar graphics=\"no\" graphicsUrl=\"x.opr\"/>");
  EXPECT_FALSE(record.getToolBarGraphics());
  EXPECT_EQ(U(record.getToolBarSkin()), "");
}

TEST_F(Customization, SkinsFolders) {
  const std::string bundle = U(StringFunc::GetCurrentBundleResourcePath()) + "Skins/";
  ParseAllowed("<toolbar graphics=\"no\"/>");
  EXPECT_EQ(U(record.GetSkinsDir(true)), bundle);
  EXPECT_EQ(U(record.GetSkinsDir(false)), bundle);

  // The book location, not the package location passed to the parser, is what the folder name is
  // hashed from, so each book gets a cache folder of its own. Passing true still gives the folder
  // in the bundle.
  record.setBookLocation("/books/story.opz");
  ParseAllowed("<toolbar graphics=\"yes\"/>");
  EXPECT_EQ(U(record.GetSkinsDir(true)), bundle);
  const std::string own = U(record.GetSkinsDir(false));
  EXPECT_EQ(own, U(StringFunc::GetCacheDir()) + "Customized/" +
                     U(CMD5().getMD5Value("/books/story.opz")) + "/Skins/");
}

// The about box can replace publisher details, but only with text that is not empty and only when
// it is allowed. The second reading starts again from the publisher element, ignores company and
// logo, and still takes the title.
TEST_F(Customization, AboutBoxAndPublisher) {
  ParseAllowed(
      "<aboutbox allow=\"yes\" company=\"\" url=\"http://about\" logo=\"l.png\" "
      "title=\"T\" author=\"A\"/>");
  EXPECT_TRUE(record.getAboutBoxAllowed());
  EXPECT_EQ(U(record.getPublisherName()), "Quire Press");  // empty company keeps it
  EXPECT_EQ(U(record.getPublisherUrl()), "http://about");
  EXPECT_EQ(U(record.getAboutLogo()), "l.png");

  ParseAllowed("<aboutbox allow=\"no\" company=\"Other\" logo=\"m.png\" title=\"T2\"/>");
  EXPECT_FALSE(record.getAboutBoxAllowed());
  EXPECT_EQ(U(record.getPublisherName()), "Quire Press");
  EXPECT_EQ(U(record.getAboutLogo()), "");
  EXPECT_EQ(U(record.getAboutTitle()), "T2");
}

TEST_F(Customization, FurtherItems) {
  ParseAllowed(
      "<click_mode content=\"ZOOM\"/><bookmark show=\"yes\"/><autoflipping show=\"yes\"/>"
      "<splash show=\"no\" image=\"s.png\"/><moreinfbtn image=\"m.png\" click=\"http://m\"/>"
      "<thumbnail image=\"t.png\"/><unknown show=\"no\"/>");
  EXPECT_EQ(record.getClickMode(), 1);
  EXPECT_TRUE(record.getShowBookMarkBtn());
  EXPECT_TRUE(record.getAutoFlipShown());
  // A splash that is not shown does not keep an image named in the same element.
  EXPECT_FALSE(record.GetSplashShow());
  EXPECT_EQ(U(record.getSplashImage()), "");
  EXPECT_TRUE(record.getMoreInfoBtnShow());
  EXPECT_EQ(U(record.getMoreInfoBtnImage()), "m.png");
  EXPECT_EQ(U(record.getMoreInfoBtnClick()), "http://m");
  EXPECT_EQ(U(record.getThumbnailImage()), "t.png");

  ParseAllowed("<click_mode content=\"Mixed\"/><splash image=\"s.png\"/>");
  EXPECT_EQ(record.getClickMode(), 2);
  EXPECT_TRUE(record.GetSplashShow());
  EXPECT_EQ(U(record.getSplashImage()), "s.png");
  EXPECT_EQ(U(record.getThumbnailImage()), "t.png");  // kept across readings
}

TEST_F(Customization, SplashWithoutCustomisationForgetsItsImage) {
  // A later "customized" element turns customisation off after the splash
  // was read (image kept, splash hidden): asking for the splash then shows
  // it and forgets the image.
  Parse(
      "<customized allow=\"yes\"><splash image=\"s.png\"/><splash show=\"no\"/></customized>"
      "<customized allow=\"no\"/>");
  // This check has to come before GetSplashShow, because that call empties the image. It is an
  // ASSERT since an image missing from the start would let the last line pass without proving
  // anything.
  ASSERT_EQ(U(record.getSplashImage()), "s.png");
  EXPECT_TRUE(record.GetSplashShow());
  EXPECT_EQ(U(record.getSplashImage()), "");
}

// Locations are compared with their case, so a.opz and A.opz have separate records. Removing one
// twice, or one that was never asked for, does nothing. The registry outlives the test, which is
// why both records are removed at the end.
TEST(CustomizationRegistry, OneRecordPerBookLocation) {
  EXPECT_EQ(GetBookCustomization(""), nullptr);
  CBookCustomization* a = GetBookCustomization("/books/a.opz");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetBookCustomization("/books/a.opz"), a);
  EXPECT_NE(GetBookCustomization("/books/A.opz"), a);
  EXPECT_EQ(U(a->getBookLocation()), "/books/a.opz");
  RemoveBookCustomization("/books/a.opz");
  RemoveBookCustomization("/books/a.opz");
  RemoveBookCustomization("/books/never.opz");
  // The pointer a is not used after the removal. The new record is judged by its state and not by
  // its address, since an address can be given out again.
  CBookCustomization* again = GetBookCustomization("/books/a.opz");
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->getHideEBook());
  RemoveBookCustomization("/books/a.opz");
  RemoveBookCustomization("/books/A.opz");
}

}  // namespace
