// The save dialog's result handling (with a chooser that answers at once) and
// the picture format DoSaveImage writes.
#include "viewer/core/SaveDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/FileChooser.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/core/Image.h"

namespace {

namespace fs = std::filesystem;
using PPx::CFString;
CFString S(const std::string& utf8) { return CFString::FromUtf8(utf8); }

// Folder and name are handed over whatever the status, so a cancelled reply can still carry a path
// that must be ignored.
struct ChooserAnswer {
  OSStatus status;
  std::string folder, name;
};

class SaveDialogTest : public ::testing::Test {
 protected:
  // The reply is captured by value because the chooser runs after this call has returned; the
  // fixture is captured by pointer, so the chooser must not outlive it.
  void Answer(ChooserAnswer a) {
    lt::gfx::SetSaveChooser(
        [this, a](const std::string& suggested, WindowRef, lt::gfx::SaveChoice* c) {
          asked = suggested;
          c->folder = a.folder;
          c->name = a.name;
          return a.status;
        });
  }
  void TearDown() override { lt::gfx::SetSaveChooser({}); }
  std::string asked;
};

TEST_F(SaveDialogTest, ResultOnlyChangesWhenAFileWasChosen) {
  struct Case {
    ChooserAnswer answer;
    OSStatus status;
    const char* result;
  } cases[] = {
      {{0, "/home/me/Pictures", "page 3.png"}, 0, "prefix/home/me/Pictures/page 3.png"},
      {{-128, "/x", "y.png"}, -128, "prefix"},
      {{0, "/x", ""}, -50, "prefix"},
      {{0, "", ""}, 0, "prefix"},
      {{-43, "/x", "y"}, -43, "prefix"},
  };
  for (const Case& c : cases) {
    Answer(c.answer);
    // Starting with text shows that the path is appended: "prefix", then "/home/me/Pictures", "/"
    // and "page 3.png". A folder without a name gives -50, while a reply with both empty gives 0
    // and leaves the text alone, so 0 by itself does not prove that a file was chosen.
    CFString result = S("prefix");
    EXPECT_EQ(DoOpenSaveDialog(S("Page.png"), nullptr, &result), c.status);
    EXPECT_EQ(result.GetUtf8(), c.result);
    EXPECT_EQ(asked, "Page.png");
  }
}

TEST_F(SaveDialogTest, PlatformStringFormAppendsInPlace) {
  // Unlike the form above, a reply without a file name leaves the folder's
  // path and "/" appended.
  struct Case {
    ChooserAnswer answer;
    OSStatus status;
    const char* result;
  } cases[] = {
      {{0, "/home/me", "p.png"}, 0, "prefix/home/me/p.png"},
      {{0, "/home/me", ""}, -50, "prefix/home/me/"},
      {{-128, "/x", "y.png"}, -128, "prefix"},
      {{0, "", ""}, 0, "prefix"},
  };
  for (const Case& c : cases) {
    Answer(c.answer);
    const CFString suggested = S("Page.png");
    CFString result = S("prefix");
    CFMutableStringRef ref = &result;
    EXPECT_EQ(DoOpenSaveDialog(CFStringRef(&suggested), nullptr, ref), c.status);
    EXPECT_EQ(result.GetUtf8(), c.result);
    EXPECT_EQ(asked, "Page.png");
  }
}

TEST_F(SaveDialogTest, IdleWorkIsSkippedWhileTheDialogRuns) {
  DocumentApp app;
  bool skippedDuring = false;
  lt::gfx::SetSaveChooser([&](const std::string&, WindowRef, lt::gfx::SaveChoice*) {
    skippedDuring = app.GetSkipOnIdle();
    return userCanceledErr;
  });
  CFString result;
  EXPECT_EQ(DoOpenSaveDialog(S("p.png"), nullptr, &result), -128);
  EXPECT_TRUE(skippedDuring);
  // The reply above is a cancel, so the flag has to be cleared after an unsuccessful dialog too.
  EXPECT_FALSE(app.GetSkipOnIdle());
}

TEST(SaveImage, FormatFollowsChosenExtensionElseSource) {
  // The destination's extension decides first, in capitals or small letters; .tiff has no type
  // here, so p.Jpeg decides and gives JPEG. With no known extension on either side the answer is
  // PICS, and a dot in a folder name, as in dir.d/page, does not start an extension.
  struct Case {
    const char* source;
    const char* destination;
    const char* type;
  } cases[] = {
      {"book/page.flp", "out/page.PNG", "PNGf"},
      {"page.PNG", "out/page", "PNGf"},
      {"p.jpg", "x.bmp", "BMPf"},
      {"p.bmp", "x.JPEG", "JPEG"},
      {"p.Jpeg", "x.tiff", "JPEG"},
      {"p.gif", "x.gif", "GIFf"},
      {"page.flp", "x", "PICS"},
      {"dir.d/page", "x.d/y", "PICS"},
  };
  for (const Case& c : cases) {
    OSType t = SaveFileTypeFor(S(c.source), S(c.destination));
    // Unpacks the four-character code from its highest byte down; the final 0 ends the string.
    char got[5] = {char(t >> 24), char(t >> 16), char(t >> 8), char(t), 0};
    EXPECT_STREQ(got, c.type) << c.source << " -> " << c.destination;
  }
}

TEST(SaveImage, PageImageToPngIsARealFullColourPng) {
  CImage page(40, 30, 32);
  page.SetPixel(5, 6, RGBColor{0x0100, 0x8000, 0xFE00});
  std::string dir = lt::test::MakeTempDir("page");
  std::string dest = dir + "/page.PNG";
  ASSERT_EQ(DoSaveImage(&page, S("/book/p1.flp"), S(dest), nullptr), 0);
  std::ifstream f(dest, std::ios::binary);
  // 26 bytes reach just past the two header fields examined: 8 of signature, 8 of chunk length and
  // type, 4 each of width and height, then sample depth at offset 24 and colour type at 25.
  std::string head(26, '\0');
  f.read(head.data(), 26);
  EXPECT_EQ(head.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(int(static_cast<unsigned char>(head[24])), 8);  // bits per sample
  EXPECT_EQ(int(head[25]), 2);                              // RGB
  CImage back;
  CFString d = S(dest);
  ASSERT_TRUE(back.Load(d, nullptr));
  // Saving keeps the high byte of each 16-bit component and loading repeats it in both halves:
  // 0x8000 is stored as 0x80 and comes back as 0x8080.
  EXPECT_EQ(back.GetPixel(5, 6), (RGBColor{0x0101, 0x8080, 0xFEFE}));
}

TEST(SaveImage, WithoutImageLoadsTheSourcePicture) {
  std::string dir = lt::test::MakeTempDir("src");
  CImage pic(9, 4, 32);
  pic.SetPixel(8, 3, RGBColor{0, 0, 0});
  CFString src = S(dir + "/pic.png");
  ASSERT_EQ(pic.Save(src, true, FourCC("PNGf"), 512), 0);
  ASSERT_EQ(DoSaveImage(nullptr, src, S(dir + "/copy.jpg"), nullptr), 0);
  std::ifstream f(dir + "/copy.jpg", std::ios::binary);
  EXPECT_EQ(f.get(), 0xFF);
  EXPECT_EQ(f.get(), 0xD8);
  EXPECT_EQ(DoSaveImage(nullptr, S(dir + "/missing.png"), S(dir + "/m.png"), nullptr), -19);
  EXPECT_FALSE(fs::exists(dir + "/m.png"));
  // A chosen extension we do not write falls back to the source's format;
  // when neither has a writer nothing is written.
  EXPECT_EQ(DoSaveImage(nullptr, S(dir + "/pic.png"), S(dir + "/x.gif"), nullptr), 0);
  CImage img(2, 2, 32);
  // An image in memory does not help when both names end in .gif: there is no writer, so the save
  // returns -50.
  EXPECT_EQ(DoSaveImage(&img, S("a.gif"), S(dir + "/y.gif"), nullptr), -50);
  EXPECT_FALSE(fs::exists(dir + "/y.gif"));
}

}  // namespace
