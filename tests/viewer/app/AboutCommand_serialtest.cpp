// The about command: with a book window in front it shows the about window,
// which is given the front book's location; with another plain window of the
// program in front it shows nothing. Which window is in front follows the
// keyboard focus, so these tests run alone.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/events/Commands.h"
#include "platform/events/EventQueue.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/AboutWindow.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/core/Application.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

bool Pump(const std::function<bool()>& done) {
  return lt::test::WaitUntil(done, lt::test::kWaitDeadline, [] {
    lt::event::RunLoopTurn(10);
    CApplication::RunPendingCalls();
  });
}

void SendAbout(DocumentApp& app) {
  PPx::SysCarbonEvent event(kEventClassCommand, kEventCommandProcess);
  event.SetParameter(kEventParamCommandID, typeCommandID, FourCC("abou"));
  app.SysEventTarget().SendEvent(event);
}

class AboutCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ImageInitialization(); }
  static void TearDownTestSuite() { UnRegisterPageFactory(); }
  void SetUp() override { app = std::make_unique<DocumentApp>(); }
  void TearDown() override {
    while (app->GetDocumentCount() > 0) {
      MyDocument* d = app->GetDocumentAt(0);
      d->GetMainframe()->CloseBook(true);
      d->CloseDocument();
    }
    CAboutWindow::ResetCAboutWindow();
    app.reset();
  }
  std::unique_ptr<DocumentApp> app;
};

TEST_F(AboutCommandTest, BookWindowInFrontShowsItWithTheBooksLocation) {
  const std::string path = lt::test::MakeTempDir("about-book") + "/About.opz";
  lt::test::WriteImageBookArchive(path, "AboutBook", 4, 300, 400);
  CMainframe* main = app->DoNewCommand()->GetMainframe();
  main->OpenExistingFile(PPx::CFString::FromUtf8(path), "", "", "", "");
  ASSERT_TRUE(Pump([&] { return main->GetCurrentBookUrl().GetUtf8() == path; }));
  gtk_window_present(main->GetSysWindow());
  ASSERT_TRUE(Pump([&] { return gtk_window_is_active(main->GetSysWindow()); }));
  SendAbout(*app);
  CAboutWindow* about = CAboutWindow::PeekCAboutWindow();
  ASSERT_TRUE(about);
  EXPECT_TRUE(about->IsVisible());
  EXPECT_EQ(about->GetFileName().GetUtf8(), path);
  // It locks no menu: hidden, a second command shows it again.
  EXPECT_FALSE(app->MenuCmdsDisabled());
  about->Hide();
  SendAbout(*app);
  EXPECT_TRUE(about->IsVisible());
}

TEST_F(AboutCommandTest, OtherPlainWindowInFrontShowsNothing) {
  app->DoNewCommand();
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(other), 200, 100);
  gtk_widget_show(other);
  gtk_window_present(GTK_WINDOW(other));
  ASSERT_TRUE(Pump([&] { return gtk_window_is_active(GTK_WINDOW(other)); }));
  SendAbout(*app);
  CAboutWindow* about = CAboutWindow::PeekCAboutWindow();
  EXPECT_TRUE(!about || !about->IsVisible());
  EXPECT_FALSE(app->MenuCmdsDisabled());
  gtk_widget_destroy(other);
}

}  // namespace
