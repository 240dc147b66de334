// The full-screen window: how a page picture is placed on a 1440 x 900
// screen picture (copied as it is, centred, or shrunk to fit), nothing shown
// before any content, a click that hides the window, and the page preview of
// a book window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/events/EventQueue.h"
#include "tests/support/GdkInput.h"
#include "tests/support/ImageBook.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/FullScreen.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/core/Application.h"
#include "viewer/core/Image.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

constexpr Rect kScreen{0, 0, 900, 1440};

// An image of w x h whose left half is colour left and right half right.
std::unique_ptr<CImage> Picture(int w, int h, std::uint32_t left, std::uint32_t right) {
  auto image = std::make_unique<CImage>(short(w), short(h), 32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image->ScanLine(y));
    for (int x = 0; x < w; ++x) row[x] = x < w / 2 ? left : right;
  }
  cairo_surface_mark_dirty(image->GetMacGWorld()->surface);
  return image;
}

std::uint32_t PixelAt(CImage* image, int x, int y) {
  cairo_surface_flush(image->GetMacGWorld()->surface);
  return reinterpret_cast<std::uint32_t*>(image->ScanLine(y))[x] & 0xFFFFFF;
}

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

class FullScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { screen = std::make_unique<CFullScreen>(kScreen); }
  std::unique_ptr<CFullScreen> screen;
};

TEST_F(FullScreenTest, PictureOfTheScreensSizeIsCopiedPixelForPixel) {
  // Every pixel different, so that any scaling or shift shows.
  auto page = std::make_unique<CImage>(1440, 900, 32);
  for (int y = 0; y < 900; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(page->ScanLine(y));
    for (int x = 0; x < 1440; ++x) row[x] = std::uint32_t(x * 977 + y * 131) & 0xFFFFFF;
  }
  cairo_surface_mark_dirty(page->GetMacGWorld()->surface);
  auto background = Picture(10, 10, kBlue, kBlue);
  screen->setContent(page.get(), background.get());
  CImage* picture = screen->GetScreenPicture();
  Rect bounds{};
  picture->GetBounds(bounds);
  ASSERT_EQ(bounds, kScreen);
  for (int y : {0, 1, 450, 899})
    for (int x : {0, 1, 719, 1439})
      EXPECT_EQ(PixelAt(picture, x, y), PixelAt(page.get(), x, y)) << x << "," << y;
}

struct Placement {
  int w, h;
  Rect where;  // where the page lands on the screen picture
};

TEST_F(FullScreenTest, SmallerPagesAreCentredLargerOnesShrunkToFit) {
  const Placement cases[] = {
      {800, 600, Rect{150, 320, 750, 1120}},  // unscaled, centred
      {2000, 1000, Rect{90, 0, 810, 1440}},   // 1440 x 720, centred vertically
      {1000, 1800, Rect{0, 470, 900, 970}},   // 500 x 900, centred horizontally
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    auto page = Picture(c.w, c.h, kRed, kGreen);
    auto background = Picture(16, 9, kBlue, kBlue);
    screen->setContent(page.get(), background.get());
    CImage* p = screen->GetScreenPicture();
    const Rect& r = c.where;
    const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    // Inside the page's place: its left and right halves at their edges.
    EXPECT_EQ(PixelAt(p, r.left, r.top), kRed);
    EXPECT_EQ(PixelAt(p, midX - 2, midY), kRed);
    EXPECT_EQ(PixelAt(p, midX + 2, midY), kGreen);
    EXPECT_EQ(PixelAt(p, r.right - 1, r.bottom - 1), kGreen);
    // Just outside it, where the picture has room: the background.
    if (r.top > 0) {
      EXPECT_EQ(PixelAt(p, midX, r.top - 1), kBlue);
    }
    if (r.bottom < 900) {
      EXPECT_EQ(PixelAt(p, midX, r.bottom), kBlue);
    }
    if (r.left > 0) {
      EXPECT_EQ(PixelAt(p, r.left - 1, midY), kBlue);
    }
    if (r.right < 1440) {
      EXPECT_EQ(PixelAt(p, r.right, midY), kBlue);
    }
  }
}

TEST_F(FullScreenTest, PageWithoutWidthOrHeightLeavesTheBackground) {
  auto background = Picture(4, 4, kBlue, kBlue);
  for (auto [w, h] : {std::pair{0, 600}, std::pair{800, 0}}) {
    auto page = std::make_unique<CImage>(short(w), short(h), 32);
    screen->setContent(page.get(), background.get());
    EXPECT_EQ(PixelAt(screen->GetScreenPicture(), 720, 450), kBlue);
  }
}

TEST_F(FullScreenTest, ShownBeforeAnyContentDrawsNothing) {
  screen->Show();
  ASSERT_TRUE(lt::test::WaitUntil(
      [&] { return gtk_widget_get_mapped(GTK_WIDGET(screen->GetSysWindow())); }));
  EXPECT_FALSE(screen->IsShowingContent());
  Rect bounds{};
  screen->GetScreenPicture()->GetBounds(bounds);
  EXPECT_EQ(bounds, (Rect{0, 0, 1, 1}));
  screen->Hide();
  // With content, the next showing puts it on the window.
  auto page = Picture(800, 600, kRed, kGreen);
  screen->setContent(page.get(), nullptr);
  screen->Show();
  EXPECT_TRUE(screen->IsShowingContent());
}

TEST_F(FullScreenTest, ClickAnywhereHidesTheWindow) {
  auto page = Picture(800, 600, kRed, kGreen);
  screen->setContent(page.get(), nullptr);
  screen->Show();
  GtkWidget* window = GTK_WIDGET(screen->GetSysWindow());
  ASSERT_TRUE(lt::test::WaitUntil([&] { return gtk_widget_get_mapped(window); }));
  // A click on the background, outside the page.
  lt::test::ClickWindow(gtk_widget_get_window(gtk_bin_get_child(GTK_BIN(window))), 5, 5);
  EXPECT_TRUE(lt::test::WaitUntil([&] { return !gtk_widget_get_visible(window); }));
}

// The preview of a book window's page: the page's picture, unscaled and
// centred, over the page background, on a window over the whole screen.
TEST(PagePreview, ShowsThePagePictureOverTheScreen) {
  ImageInitialization();
  auto app = std::make_unique<DocumentApp>();
  const std::string path = lt::test::MakeTempDir("preview") + "/Preview.opz";
  lt::test::WriteImageBookArchive(path, "Preview", 4, 300, 400);
  auto pump = [](auto done) {
    return lt::test::WaitUntil(done, lt::test::kWaitDeadline, [] {
      lt::event::RunLoopTurn(10);
      CApplication::RunPendingCalls();
    });
  };
  CMainframe* main = app->DoNewCommand()->GetMainframe();
  main->OpenExistingFile(PPx::CFString::FromUtf8(path), "", "", "", "");
  ASSERT_TRUE(pump([&] { return main->GetCurrentBookUrl().GetUtf8() == path; }));
  CCustomFlipview* view = main->GetFlipView();
  IContent* left = nullptr;
  IContent* right = nullptr;
  ASSERT_TRUE(pump([&] {
    view->GetFacePageContents(left, right);
    return right != nullptr;
  }));
  main->PreviewPageContent(right);
  CFullScreen* screen = CFullScreen::PeekFullScreenW();
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->IsVisible());
  EXPECT_TRUE(screen->IsShowingContent());
  const Rect bounds = MainScreenBounds();
  const int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
  EXPECT_EQ(screen->GetPortBounds(), (Rect{0, 0, short(h), short(w)}));
  CImage* picture = screen->GetScreenPicture();
  const int page = view->getRightPageNo();
  EXPECT_TRUE(
      lt::test::NearColour(PixelAt(picture, w / 2, h / 2), lt::test::ImageBookColour(page), 12));
  // Beside the 300 x 400 page: the page background, not the page.
  EXPECT_FALSE(lt::test::NearColour(PixelAt(picture, w / 2 - 160, h / 2),
                                    lt::test::ImageBookColour(page), 12));
  CFullScreen::ResetFullScreenW();
  main->CloseBook(true);
  main->DoWindowClose();
  pump([&] { return app->GetDocumentCount() == 0; });
  app.reset();
  UnRegisterPageFactory();
}

}  // namespace
