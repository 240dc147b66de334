// The about window: the version text read from a property list (keys
// missing, file missing or damaged), the picture and texts it draws when
// shown, and which clicks close it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "tests/support/GdkInput.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/AboutWindow.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/core/SystemUtils.h"

namespace {

TEST(AboutVersion, ShortVersionDotBuildWithMissingPartsEmpty) {
  const std::string dir = lt::test::MakeTempDir("about-version");
  auto plist = [&](const std::string& name, const std::string& body) {
    const std::string path = dir + "/" + name;
    lt::test::WriteFileBytes(path,
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
                             "version=\"1.0\"><dict>" +
                                 body + "</dict></plist>");
    return path;
  };
  const struct {
    std::string path, text;
  } cases[] = {
      {plist("both.plist",
             "<key>CFBundleShortVersionString</key><string>2.5</string>"
             "<key>CFBundleVersion</key><string>7</string>"),
       "2.5.7"},
      {plist("short.plist", "<key>CFBundleShortVersionString</key><string>2.5</string>"), "2.5."},
      {plist("none.plist", ""), "."},
      {dir + "/missing.plist", "."},
      {[&] {
         lt::test::WriteFileBytes(dir + "/damaged.plist", "<plist><dict><key>CFBundle");
         return dir + "/damaged.plist";
       }(),
       "."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CAboutWindow::ReadVersionText(c.path).GetUtf8(), c.text) << c.path;
}

// Share of the pixels of a rectangle of the port darker than mid-grey.
double DarkShare(GrafPtr port, int x, int y, int w, int h) {
  cairo_surface_flush(port->surface);
  const unsigned char* data = cairo_image_surface_get_data(port->surface);
  const int stride = cairo_image_surface_get_stride(port->surface);
  int dark = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) {
      const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(data + j * stride + i * 4);
      const int sum = int(p >> 16 & 0xFF) + int(p >> 8 & 0xFF) + int(p & 0xFF);
      if (sum < 3 * 128) ++dark;
    }
  return double(dark) / (w * h);
}

class AboutWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<DocumentApp>();
    about = CAboutWindow::GetCAboutWindow();
    window = GTK_WIDGET(about->GetSysWindow());
  }
  void TearDown() override {
    CAboutWindow::ResetCAboutWindow();
    app.reset();
  }
  void ShowAndWait() {
    about->Show();
    ASSERT_TRUE(lt::test::WaitUntil([&] { return gtk_widget_get_mapped(window); }));
  }
  std::unique_ptr<DocumentApp> app;
  CAboutWindow* about = nullptr;
  GtkWidget* window = nullptr;
};

TEST_F(AboutWindowTest, ShownItDrawsPictureNameAndVersionAndLocksNothing) {
  ShowAndWait();
  EXPECT_FALSE(app->MenuCmdsDisabled());
  EXPECT_EQ(about->GetVersionText().GetUtf8(), GetCurrentLTVersion().GetUtf8());
  GrafPtr port = about->GetPort();
  ASSERT_EQ(port->Width(), 300);
  ASSERT_EQ(port->Height(), 200);
  // Dark letters in both text lines, none in the picture's light band beside
  // them; the picture's darker foot is there at the bottom.
  EXPECT_GT(DarkShare(port, 100, 16, 100, 16), 0.03) << "name";
  EXPECT_GT(DarkShare(port, 100, 32, 100, 16), 0.02) << "version";
  EXPECT_EQ(DarkShare(port, 10, 16, 80, 32), 0.0) << "beside the texts";
  cairo_surface_flush(port->surface);
  const auto* data = cairo_image_surface_get_data(port->surface);
  const std::uint32_t top = *reinterpret_cast<const std::uint32_t*>(data + 4 * 4);
  EXPECT_NE(top & 0xFFFFFF, 0xFFFFFFu) << "the picture, not a blank window";
}

TEST_F(AboutWindowTest, ClickInThePictureClosesItOtherClicksDoNot) {
  ShowAndWait();
  // A point above the content (where a title bar lies) is not taken.
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
  EXPECT_EQ(about->DoMouseDown(CGPoint{double(x + 50), double(y - 8)}), eventNotHandledErr);
  EXPECT_TRUE(about->IsVisible());
  // A click in the picture.
  GtkWidget* picture = about->FindControl("Picture")->GetSysView();
  lt::test::ClickWindow(gtk_widget_get_window(picture), 150, 150);
  EXPECT_TRUE(lt::test::WaitUntil([&] { return !gtk_widget_get_visible(window); }));
  // Shown again: drawn again with the same version text.
  ShowAndWait();
  EXPECT_EQ(about->GetVersionText().GetUtf8(), GetCurrentLTVersion().GetUtf8());
  // Closing from the title bar hides it; the object stays.
  about->DoWindowClose();
  EXPECT_FALSE(about->IsVisible());
  EXPECT_EQ(CAboutWindow::PeekCAboutWindow(), about);
}

}  // namespace
