// Book settings: defaults, the reset, the two background setters.
#include "viewer/package/BookAttributes.h"

#include <gtest/gtest.h>

#include "viewer/package/AudioController.h"
#include "viewer/package/Autoflip.h"
#include "viewer/package/Background.h"
#include "viewer/package/BookBinder.h"
#include "viewer/package/BookInset.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/PageInset.h"
#include "viewer/package/Resize.h"

namespace {

// All three channels sit at 65535, the largest 16-bit value, so a colour set to 65280 as in the
// tests below does not compare equal to full intensity.
constexpr RGBColor kWhite{65535, 65535, 65535};

// Compares only the tail, because the default image names come with a resource path in front that
// depends on where the tests run. The length check comes first, so a suffix longer than the text
// gives false and Right is never asked for more characters than there are.
bool EndsWith(const PPx::CFString& text, const char* suffix) {
  CFAString s(text), end(suffix);
  return s.GetLength() >= end.GetLength() && s.Right(end.GetLength()) == end;
}

// The ASSERT leaves only this helper when the group is null, which keeps the checks after it from
// following a null pointer; the calling test goes on with its next group. The image name is added
// to each message so that a failure tells which of the groups was wrong.
void ExpectDefaultBackground(CBackground* bg, const char* image) {
  ASSERT_NE(bg, nullptr);
  EXPECT_FALSE(bg->getThisisColor()) << image;
  EXPECT_EQ(bg->getTiled(), 0) << image;
  EXPECT_EQ(bg->getBg(), kWhite) << image;
  EXPECT_TRUE(EndsWith(bg->getUrl(), image)) << image;
}

TEST(BookAttributes, NewObjectHoldsEveryDefault) {
  CBookAttributes book;
  EXPECT_DOUBLE_EQ(book.m_pBookInset->getTop(), 0.025);
  EXPECT_DOUBLE_EQ(book.m_pBookInset->getBot(), 0.05);
  EXPECT_DOUBLE_EQ(book.m_pBookInset->getSide(), 0.03);
  EXPECT_DOUBLE_EQ(book.m_pPageInset->getTop(), 0.03);
  EXPECT_DOUBLE_EQ(book.m_pPageInset->getBot(), 0.15);
  EXPECT_DOUBLE_EQ(book.m_pPageInset->getInner(), 0.04);
  EXPECT_DOUBLE_EQ(book.m_pPageInset->getOuter(), 0.04);
  EXPECT_FALSE(book.m_pPageInset->getCenterfold());
  // An untouched rectangle has its origin at -1, -1 and no size, so it is not equal to an all-zero
  // rectangle and cannot be recognised by comparing with one.
  EXPECT_EQ(book.m_WindowRect, CGRectMake(-1, -1, 0, 0));
  EXPECT_EQ(book.m_PageContentRect, CGRectMake(-1, -1, 0, 0));
  EXPECT_EQ(book.m_FlippingSpeed, -1);
  EXPECT_EQ(book.m_pBookBinder->getNumRings(), 1);
  EXPECT_EQ(book.m_pBookBinder->getRingType(), "");
  EXPECT_FALSE(book.m_pAutoflip->getEnabled());
  EXPECT_EQ(book.m_pAutoflip->getFlipDirection(), "forward");
  // The interval is held as text, so the comparison is with "3000" and not with a number.
  EXPECT_EQ(book.m_pAutoflip->getFlipInterval(), "3000");
  EXPECT_EQ(book.m_pAutoflip->getAtend(), "reverse");
  EXPECT_TRUE(book.m_pResize->getCanResize());
  EXPECT_EQ(book.m_pBookmarkStyle->getPattern(), "1");
  EXPECT_TRUE(book.m_OpenBook);
  EXPECT_FALSE(book.m_Centerfold);
  EXPECT_TRUE(book.m_FlippingSound);
  EXPECT_TRUE(book.m_WindowFrame);
  EXPECT_TRUE(book.m_StandardDirection);
  EXPECT_FALSE(book.m_BackgroundMusicOn);
  EXPECT_EQ(book.m_BackgroundMusic.GetCount(), 0);
  EXPECT_EQ(book.m_AudioFile, "");
  EXPECT_EQ(book.m_AudioRanges.GetCount(), 0);
  EXPECT_TRUE(book.m_Leafmeter.IsEmpty());
  EXPECT_EQ(book.m_FileNameText.getContent(), 0);
  EXPECT_EQ(book.m_PageNumberText.getContent(), 0);
  ExpectDefaultBackground(book.m_pBookBackground, "AlbumBackground.jpg");
  ExpectDefaultBackground(book.m_pPageBackground, "LeftPage.jpg");
  ExpectDefaultBackground(book.m_pRightPageBackground, "RightPage.jpg");
  ExpectDefaultBackground(book.m_pCenterfoldBackground, "CenterfoldPage.jpg");
}

// The flags and the speed that the reset keeps are first moved off their defaults too. A reset
// that touched one of them would then show up, for example as a speed of -1 instead of 7.
TEST(BookAttributes, ResetRestoresPartOfTheSettings) {
  CBookAttributes book;
  // One group gets a colour and another a tiled image, so the reset has to undo the work of both
  // setters: the colour flag and colour in the first, the tiling and the URL in the second.
  book.setBackground(book.m_pPageBackground, RGBColor{65280, 0, 0});
  book.setBackground(book.m_pBookBackground, PPx::CFString("wood.jpg"), true);
  book.m_BackgroundMusicOn = true;
  book.m_BackgroundMusic.AddTail(PPx::CFString("a.mp3"));
  book.m_BackgroundMusic.AddTail(PPx::CFString("b.mp3"));
  book.m_AudioFile = PPx::CFString("audio.xml");
  // The test keeps no pointer to these two objects, so it cannot delete them itself once the list
  // has been emptied.
  book.m_AudioRanges.AddTail(new bgaudio());
  book.m_AudioRanges.AddTail(new bgaudio());
  book.m_Leafmeter = "http://stats.example/";
  book.m_pPageInset->setTop(0.25);
  book.m_pPageInset->setBot(0.25);
  book.m_pPageInset->setCenterfold(true);
  book.m_pBookInset->setSide(0.2);
  book.m_WindowRect = CGRectMake(1, 2, 3, 4);
  book.m_PageContentRect = CGRectMake(0, 0, 600, 800);
  book.m_Centerfold = true;
  book.m_FlippingSound = false;
  book.m_pAutoflip->setEnabled(true);
  book.m_FlippingSpeed = 7;
  book.m_StandardDirection = false;
  book.m_OpenBook = false;
  book.m_pBookmarkStyle->setShape(1);

  book.ResetToDefaultBookAttributes();

  ExpectDefaultBackground(book.m_pPageBackground, "LeftPage.jpg");
  ExpectDefaultBackground(book.m_pBookBackground, "AlbumBackground.jpg");
  EXPECT_EQ(book.m_BackgroundMusic.GetCount(), 0);
  EXPECT_EQ(book.m_AudioFile, "");
  EXPECT_EQ(book.m_AudioRanges.GetCount(), 0);
  EXPECT_TRUE(book.m_Leafmeter.IsEmpty());
  EXPECT_DOUBLE_EQ(book.m_pPageInset->getTop(), 0.03);
  EXPECT_DOUBLE_EQ(book.m_pPageInset->getBot(), 0.15);
  // Inner and outer were not changed above; these two lines show that resetting their neighbours
  // leaves them at the default.
  EXPECT_DOUBLE_EQ(book.m_pPageInset->getInner(), 0.04);
  EXPECT_DOUBLE_EQ(book.m_pPageInset->getOuter(), 0.04);
  EXPECT_FALSE(book.m_pPageInset->getCenterfold());
  EXPECT_DOUBLE_EQ(book.m_pBookInset->getSide(), 0.03);
  EXPECT_EQ(book.m_WindowRect, CGRectMake(-1, -1, 0, 0));
  EXPECT_EQ(book.m_PageContentRect, CGRectMake(-1, -1, 0, 0));

  // What the reset keeps.
  EXPECT_TRUE(book.m_BackgroundMusicOn);
  // The book's own centerfold flag survives, while the flag of the same name in the page inset
  // went back to false. They are separate settings and must not be merged.
  EXPECT_TRUE(book.m_Centerfold);
  EXPECT_FALSE(book.m_FlippingSound);
  EXPECT_TRUE(book.m_pAutoflip->getEnabled());
  EXPECT_EQ(book.m_FlippingSpeed, 7);
  EXPECT_FALSE(book.m_StandardDirection);
  EXPECT_FALSE(book.m_OpenBook);
  EXPECT_EQ(book.m_pBookmarkStyle->getShape(), 1);
}

TEST(BookAttributes, BackgroundSettersKeepWhatTheyDoNotSet) {
  CBookAttributes book;
  // The pointer is taken once and read after each call, so the setters must change the group in
  // place and not put a new one in the book.
  CBackground* bg = book.m_pBookBackground;
  book.setBackground(bg, PPx::CFString("tile.png"), true);
  EXPECT_EQ(bg->getUrl(), "tile.png");
  EXPECT_EQ(bg->getTiled(), 1);
  EXPECT_FALSE(bg->getThisisColor());

  // A colour turns the flag on and empties the URL but leaves the tiling alone, so the 1 from the
  // tiled image is still there.
  book.setBackground(bg, RGBColor{0, 65280, 0});
  EXPECT_TRUE(bg->getThisisColor());
  EXPECT_EQ(bg->getUrl(), "");
  EXPECT_EQ(bg->getTiled(), 1);
  EXPECT_EQ(bg->getBg(), (RGBColor{0, 65280, 0}));

  // Going back to an image clears the flag and sets the tiling, yet the green stays stored. Code
  // that reads the colour must therefore look at the flag first.
  book.setBackground(bg, PPx::CFString("plain.png"), false);
  EXPECT_FALSE(bg->getThisisColor());
  EXPECT_EQ(bg->getTiled(), 0);
  EXPECT_EQ(bg->getBg(), (RGBColor{0, 65280, 0}));

  book.setBackground(nullptr, RGBColor{});  // no group: nothing happens
}

}  // namespace
