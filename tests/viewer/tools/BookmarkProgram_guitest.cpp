// The viewer program on a display and session bus of its own, showing a
// 20-page book with bookmarks on pages 3, 15 and 18: the tabs stand on the
// right edge at the start, and a real click on the page-15 tab turns the book
// there, after which the tabs of pages 3 and 15 stand on the left edge and
// that of page 18 on the right.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/CFString.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/core/MD5.h"
#include "viewer/core/StringFunc.h"

namespace {

using lt::test::ScreenPixels;

constexpr std::uint32_t kTab3 = 0x0000FF, kTab15 = 0xFF00FF, kTab18 = 0xFFFF00;
// Pages 15 and 16 of the image book (ImageBookColour).
constexpr std::uint32_t kPage15 = 0x30A040, kPage16 = 0x3050C0;

// The bookmark file's colour word: red in the low byte, blue in the high one.
std::string Packed(std::uint32_t rgb) {
  const std::uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  return std::to_string(r | g << 8 | b << 16);
}

void WriteBookmarks(const std::string& book) {
  PPx::CFString name = StringFunc::GetBookmarkDir();
  name.AppendString("_bm");
  name.AppendString(CMD5().getMD5Value(PPx::CFString::FromUtf8(book)));
  name.AppendString(".plist");
  auto mark = [](int page, const char* text, std::uint32_t colour) {
    return "<dict><key>id</key><string>images/p" + std::to_string(page) +
           ".jpg</string><key>text</key><string>" + text + "</string><key>bgcolor</key><integer>" +
           Packed(colour) + "</integer></dict>";
  };
  lt::test::WriteFileBytes(
      name.GetUtf8(),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>description</key><dict><key>3deffect</key><false/><key>gradienteffect</key><false/>"
      "<key>shape</key><string>roundrect</string><key>slope</key><integer>6</integer>"
      "<key>gap</key><integer>4</integer></dict><key>pagemarks</key><array>" +
          mark(3, "Three", kTab3) + mark(15, "Fifteen", kTab15) + mark(18, "Eighteen", kTab18) +
          "</array></dict></plist>\n");
}

TEST(BookmarkProgram, TabsStandOnTheEdgesAndAClickOnOneTurnsToItsPage) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("tabs");
  const std::string book = dir + "/tabs.opz";
  lt::test::WriteImageBookArchive(book, "tabs", 20);
  WriteBookmarks(book);
  session.StartViewer({book});

  // A tab shows as a patch of its colour, taller than wide.
  auto tab = [](const ScreenPixels::Patch& p) { return p.count > 200 && p.Height() > p.Width(); };
  ScreenPixels shot;
  ScreenPixels::Patch t3, t15, t18;
  auto tabs = [](const ScreenPixels& s) {
    std::string d;
    for (std::uint32_t c : {kTab3, kTab15, kTab18}) d += s.Find(c, 8).Describe() + " ";
    return d;
  };
  const bool shown = session.WaitForSettledShot(
      shot, tabs,
      [&](const ScreenPixels& s) {
        return tab(s.Find(kTab3, 8)) && tab(s.Find(kTab15, 8)) && tab(s.Find(kTab18, 8));
      },
      dir + "/before.png");
  t3 = shot.Find(kTab3, 8);
  t15 = shot.Find(kTab15, 8);
  t18 = shot.Find(kTab18, 8);
  ASSERT_TRUE(shown) << "no tabs; screenshot " << dir << "/before.png";
  // All on the right edge, the deeper ones further out.
  const int middle = shot.width / 2;
  EXPECT_GT(t3.left, middle);
  EXPECT_LE(t3.left, t15.left);
  EXPECT_LE(t15.left, t18.left);

  // Its outer half, away from the stack's corner where a click grabs a page.
  const int x = t15.right - 4, y = (t15.top + t15.bottom) / 2;
  lt::test::ClickAt(x, y);
  const bool turned = session.WaitForShot(
      shot,
      [&](const ScreenPixels& s) {
        const ScreenPixels::Patch left = s.Find(kPage15, 8), right = s.Find(kPage16, 8);
        t3 = s.Find(kTab3, 8);
        t15 = s.Find(kTab15, 8);
        t18 = s.Find(kTab18, 8);
        return left.count > 5000 && right.count > 5000 && left.right < right.left && tab(t3) &&
               tab(t15) && tab(t18) && t15.right <= left.left + 3 && t18.left >= right.right - 3;
      },
      dir + "/after.png");
  ASSERT_TRUE(turned) << "the book did not turn to page 15; screenshot " << dir << "/after.png";
  // Pages 3 and 15 on the left edge, the current one nearest the page.
  EXPECT_LT(t3.right, t15.right);
}

}  // namespace
