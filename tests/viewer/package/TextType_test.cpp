// Text groups: defaults, the font they own, what setAttribute copies.
#include "viewer/package/TextType.h"

#include <gtest/gtest.h>

#include "viewer/core/Font.h"

namespace {

// A hidden group still has readable values in its fields. The colour channels are 16 bits wide, so
// white is 65535 three times.
TEST(TextType, NewGroupIsHiddenWithDefinedDefaults) {
  CTextType text(eNo);
  EXPECT_EQ(text.getOption(), 0);
  EXPECT_EQ(text.getContent(), 0);
  EXPECT_EQ(text.getExtension(), 0);
  EXPECT_EQ(text.getTransparent(), 0);
  EXPECT_EQ(text.getBorder(), 0);
  EXPECT_EQ(text.getBackcolor(), (RGBColor{65535, 65535, 65535}));
  EXPECT_EQ(text.getPosition(), "");
  EXPECT_EQ(text.getAlignment(), "center");
  CFont* font = text.getFont();
  ASSERT_NE(font, nullptr);
  // A second call must return the same pointer, since callers change the font through it.
  EXPECT_EQ(text.getFont(), font);
}

// The source differs from a new group in each field compared, so a value that was not copied
// stands out, as the background colour does.
TEST(TextType, SetAttributeCopiesFontButNotBackgroundColour) {
  CTextType from(eYes), to(eNo);
  from.setContent(1);
  from.setExtension(1);
  from.setTransparent(1);
  from.setBorder(1);
  from.setPosition(PPx::CFString("bottom"));
  from.setAlignment(PPx::CFString("left"));
  from.setBackcolor(RGBColor{1, 1, 1});
  from.getFont()->setSize(17);
  from.getFont()->setBold(true);
  to.setAttribute(&from);
  EXPECT_EQ(to.getContent(), 1);
  EXPECT_EQ(to.getExtension(), 1);
  EXPECT_EQ(to.getTransparent(), 1);
  EXPECT_EQ(to.getBorder(), 1);
  EXPECT_EQ(to.getPosition(), "bottom");
  EXPECT_EQ(to.getAlignment(), "left");
  EXPECT_EQ(to.getBackcolor(), (RGBColor{65535, 65535, 65535}));
  EXPECT_EQ(to.getFont()->getSize(), 17);
  EXPECT_EQ(to.getFont()->getFace(), from.getFont()->getFace());
  // The values match but the objects differ: each group has its own font, and changing one leaves
  // the other alone.
  EXPECT_NE(to.getFont(), from.getFont());

  // A group without a font gets one made when copied from.
  CTextType bare(eNo), target(eNo);
  // The 30 must give way to 0, the size of a newly made font.
  target.getFont()->setSize(30);
  target.setAttribute(&bare);
  EXPECT_EQ(target.getFont()->getSize(), 0);
}

}  // namespace
