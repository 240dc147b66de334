// The page information dialog: the facts of a local file, remote and missing
// files, the middle-shortened location with its tool tip, the layout switch
// between pictures and other pages, Return, and which content the book view
// describes on a spread with a centerfold.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/events/EventQueue.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/GdkInput.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/InfoDialog.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Content.h"

namespace {

std::string Text(CInfoDialog* d, int n) { return d->GetText(n)->GetText().GetUtf8(); }
std::string Item(int n) { return GetStringFromResource(2344, n, false).GetUtf8(); }

int Height(CInfoDialog* d) {
  int w = 0, h = 0;
  gtk_window_get_size(d->GetSysWindow(), &w, &h);
  return h;
}

class InfoDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog = CInfoDialog::GetCInfoDialog();
    dir = lt::test::MakeTempDir("info");
  }
  void TearDown() override { CInfoDialog::ResetCInfoDialog(); }
  // Fills and shows the dialog, and waits until the window has its new height.
  void ShowFor(const std::string& location) {
    dialog->SetLocation(PPx::CFString::FromUtf8(location));
    dialog->Show();
    lt::test::WaitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog->GetSysWindow())); });
    lt::test::TurnFor(std::chrono::milliseconds(150), lt::test::LoopTurn);
  }
  CInfoDialog* dialog = nullptr;
  std::string dir;
};

TEST_F(InfoDialogTest, LocalFileShowsItsSizesAndDate) {
  std::string path = dir + "/page.jpg";
  lt::test::WriteFileBytes(path, std::string(1000, 'x'));
  struct stat facts;
  ASSERT_EQ(stat(path.c_str(), &facts), 0);
  ASSERT_EQ(facts.st_blocks * 512, 4096) << "one 4,096-byte block on this file system";
  for (std::string location : {path, "file://" + path}) {
    ShowFor(location);
    EXPECT_EQ(Text(dialog, 15), location);
    EXPECT_EQ(Text(dialog, 13), "page.jpg");
    EXPECT_EQ(Text(dialog, 11), "1000" + Item(8) + "4096" + Item(9));
    EXPECT_EQ(Text(dialog, 9).rfind(Item(10) + " ", 0), 0u) << Text(dialog, 9);
    EXPECT_GT(Text(dialog, 9).size(), Item(10).size() + 6) << "a date follows";
  }
  // A remote page and a missing file: location and name, no facts.
  for (std::string location :
       {std::string("http://example.test/book/page.jpg"), dir + "/missing.jpg"}) {
    ShowFor(location);
    EXPECT_EQ(Text(dialog, 15), location);
    EXPECT_EQ(Text(dialog, 13), location.substr(location.rfind('/') + 1));
    EXPECT_EQ(Text(dialog, 11), "");
    EXPECT_EQ(Text(dialog, 9), "");
  }
}

TEST_F(InfoDialogTest, LongLocationIsShortenedInTheMiddleWithATooltip) {
  std::string longPath = "/start-of-the-path";
  for (int i = 0; i < 20; ++i) longPath += "/folder" + std::to_string(i);
  longPath += "/the-page.jpg";
  ShowFor(longPath);
  GtkWidget* label = dialog->GetText(15)->GetSysView();
  std::string shown = Text(dialog, 15);
  EXPECT_LT(shown.size(), longPath.size());
  EXPECT_EQ(shown.rfind("/start-of", 0), 0u) << shown;
  EXPECT_NE(shown.find("…"), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 8), "page.jpg") << shown;
  gchar* tip = gtk_widget_get_tooltip_text(label);
  EXPECT_STREQ(tip, longPath.c_str());
  g_free(tip);
  // One that fits is shown whole, with no tool tip.
  ShowFor("/short/page.jpg");
  EXPECT_EQ(Text(dialog, 15), "/short/page.jpg");
  EXPECT_FALSE(gtk_widget_get_has_tooltip(label));
}

// A web page's address can be very long; shortening it stays quick (a cut
// measured per character taken out would not end in the test's time).
TEST_F(InfoDialogTest, AVeryLongLocationIsShortenedQuickly) {
  const std::string front = "http://example.test/", back = "/the-page.jpg";
  const std::string location = front + std::string(100000, 'a') + back;
  ShowFor(location);
  GtkWidget* label = dialog->GetText(15)->GetSysView();
  const std::string shown = Text(dialog, 15);
  EXPECT_EQ(shown.rfind(front, 0), 0u) << shown;
  EXPECT_EQ(shown.substr(shown.size() - back.size()), back) << shown;
  EXPECT_NE(shown.find("…"), std::string::npos);
  int w = -1, h = -1;
  gtk_widget_get_size_request(label, &w, &h);
  EXPECT_EQ(TruncateMiddle(label, PPx::CFString::FromUtf8(shown), w).GetUtf8(), shown)
      << "the shortened text fits its frame";
  // One character more would not have fitted.
  const std::string cut = shown.substr(0, shown.find("…")) + "a" + shown.substr(shown.find("…"));
  EXPECT_NE(TruncateMiddle(label, PPx::CFString::FromUtf8(cut), w).GetUtf8(), cut);
}

// Closed from its title bar and asked for again before the loop turned: the
// dialog shown then is not deleted under the reader.
TEST_F(InfoDialogTest, AskedForRightAfterItsCloseBoxItStays) {
  ShowFor(dir + "/a.jpg");
  dialog->DoWindowClose();
  CInfoDialog* again = CInfoDialog::GetCInfoDialog();
  again->SetLocation(PPx::CFString::FromUtf8(dir + "/b.jpg"));
  again->Show();
  lt::test::TurnFor(std::chrono::milliseconds(300), lt::test::LoopTurn);
  dialog = CInfoDialog::PeekCInfoDialog();
  ASSERT_EQ(dialog, again) << "the dialog on screen was deleted";
  EXPECT_TRUE(dialog->IsVisible());
  EXPECT_EQ(Text(dialog, 13), "b.jpg");
}

TEST_F(InfoDialogTest, PicturesGetTheLargeLayoutAndOtherPagesTheSmallOne) {
  ShowFor(dir + "/a.jpg");
  const int large = Height(dialog);
  EXPECT_TRUE(gtk_widget_get_visible(dialog->GetText(1)->GetSysView()));
  ShowFor(dir + "/b.flp");
  ASSERT_TRUE(lt::test::WaitUntil([&] { return Height(dialog) == large - 96; }))
      << Height(dialog) << " after " << large;
  EXPECT_TRUE(dialog->IsSmallLayout());
  EXPECT_FALSE(gtk_widget_get_visible(dialog->GetText(1)->GetSysView()));
  ShowFor(dir + "/c.PDF");  // capitals count as the lower-case extension
  EXPECT_EQ(Height(dialog), large - 96);
  ShowFor(dir + "/d.png");
  ASSERT_TRUE(lt::test::WaitUntil([&] { return Height(dialog) == large; }));
  EXPECT_TRUE(gtk_widget_get_visible(dialog->GetText(7)->GetSysView()));
  ShowFor(dir + "/e.png");
  EXPECT_EQ(Height(dialog), large) << "a second picture leaves it";
}

// A Return pressed elsewhere (choosing the menu item that opened it) and
// held leaves it: neither the presses it repeats into the dialog nor its
// release close it, nor does a release alone; a Return pressed in it closes
// it like OK.
TEST_F(InfoDialogTest, OnlyAReturnPressedInItClosesIt) {
  GtkWidget* book = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_realize(book);
  lt::test::PutKey(gtk_widget_get_window(book), GDK_KEY_Return);
  ASSERT_TRUE(lt::test::WaitUntil([] { return !lt::event::KeysDown().empty(); }));
  ShowFor(dir + "/a.jpg");
  GtkWidget* window = GTK_WIDGET(dialog->GetSysWindow());
  for (int repeat = 0; repeat < 3; ++repeat)
    lt::test::SendKey(window, GDK_KEY_PRESS, GDK_KEY_Return);
  lt::test::SendKey(window, GDK_KEY_RELEASE, GDK_KEY_Return);
  lt::test::TurnFor(std::chrono::milliseconds(100), lt::test::LoopTurn);
  EXPECT_TRUE(dialog->IsVisible()) << "closed by a Return held since before it showed";
  lt::test::SendKey(window, GDK_KEY_RELEASE, GDK_KEY_Return);
  lt::test::TurnFor(std::chrono::milliseconds(100), lt::test::LoopTurn);
  EXPECT_TRUE(dialog->IsVisible()) << "closed by a release alone";
  lt::test::TypeKey(window, GDK_KEY_Return);
  EXPECT_TRUE(lt::test::WaitUntil([&] { return !dialog->IsVisible(); }));
  gtk_widget_destroy(book);
}

// A Return pressed before it showed that has come up where the dialog cannot
// see it is up: the next Return pressed in the dialog closes it. It comes up
// in another program, which had the keyboard, before the dialog showed, or
// over the book window (which kept the keyboard) after.
TEST_F(InfoDialogTest, AReturnLetGoElsewhereLeavesItListening) {
  GtkWidget* book = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_realize(book);
  GdkWindow* bookWindow = gtk_widget_get_window(book);
  auto keyboardLeaves = [&] {
    GdkEvent* out = gdk_event_new(GDK_FOCUS_CHANGE);
    out->focus_change.window = GDK_WINDOW(g_object_ref(bookWindow));
    out->focus_change.send_event = TRUE;
    out->focus_change.in = FALSE;
    gdk_event_put(out);
    gdk_event_free(out);
  };
  struct Case {
    const char* where;
    bool afterItShowed;
    GdkEventType type;
    std::function<void()> letGo;
  } cases[] = {
      {"in another program", false, GDK_FOCUS_CHANGE, keyboardLeaves},
      {"over the book window", true, GDK_KEY_RELEASE,
       [&] { lt::test::PutKey(bookWindow, GDK_KEY_Return, GDK_KEY_RELEASE); }},
  };
  for (const Case& c : cases) {
    lt::test::PutKey(bookWindow, GDK_KEY_Return);
    ASSERT_TRUE(lt::test::WaitUntil([] { return !lt::event::KeysDown().empty(); })) << c.where;
    // Lets go and waits until the program has seen it.
    auto letGo = [&] {
      bool seen = false;
      const unsigned observer =
          lt::event::AddEventObserver([&](GdkEvent* e) { seen = seen || e->type == c.type; });
      c.letGo();
      lt::test::WaitUntil([&] { return seen && lt::event::KeysDown().empty(); });
      lt::event::RemoveEventObserver(observer);
    };
    if (!c.afterItShowed) letGo();
    ShowFor(dir + "/a.jpg");
    if (c.afterItShowed) letGo();
    EXPECT_TRUE(dialog->IsVisible()) << c.where;
    lt::test::TypeKey(GTK_WIDGET(dialog->GetSysWindow()), GDK_KEY_Return);
    EXPECT_TRUE(lt::test::WaitUntil([&] { return !dialog->IsVisible(); }))
        << "let go " << c.where << ", a Return pressed in it was taken for the one held before";
  }
  gtk_widget_destroy(book);
}

// The view's request reaches the application with the content to describe.
class RecordingApp : public CApp {
 public:
  void ShowPageInformation(IContent* content) override {
    ++calls;
    shown = content;
  }
  int calls = 0;
  IContent* shown = nullptr;
};

TEST(ShowInformation, ACenterfoldOnTheRightCountsForBothSides) {
  RecordingApp app;
  lt::test::BookViewWindow w(nullptr, 800, 500, false);
  w.Open(6);
  IContent* left = nullptr;
  IContent* right = nullptr;
  w.view->GetFacePageContents(left, right);
  ASSERT_FALSE(left) << "the cover spread has only a right page";
  ASSERT_TRUE(right);
  w.view->ShowInformation(true);
  EXPECT_EQ(app.calls, 1);
  EXPECT_EQ(app.shown, nullptr) << "no left page: the dialog keeps what it showed";
  w.view->ShowInformation(false);
  EXPECT_EQ(app.shown, right);
  right->Attribute()->setCenterfold(true);
  app.shown = nullptr;
  w.view->ShowInformation(true);
  EXPECT_EQ(app.shown, right);
  right->Attribute()->setCenterfold(false);
}

}  // namespace
