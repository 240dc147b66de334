// The extractor drives the progress window while it writes entries, and
// shows it only once the unpacking has lasted a moment.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/events/EventQueue.h"
#include "platform/events/ModalLoop.h"
#include "platform/events/WindowEvents.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/package/ExtractBook.h"
#include "viewer/package/OpzProgressDialog.h"

namespace {

class ExtractBookProgressTest : public ::testing::Test {
 protected:
  void TearDown() override {
    COpzProgressDialog::ResetDialog();
    ExtractBook::SetProgressDelay(ExtractBook::kDefaultProgressDelay);
    ExtractBook::SetClock(nullptr);
  }

  // An archive of the book folder "b" with 21 entries after its package.
  static std::string Archive() {
    std::string dir = lt::test::MakeTempDir("opzgui");
    lt::test::OpzWriter w;
    w.bookFolder = "b";
    w.Add("book.opf", "<package/>");
    for (int i = 0; i < 20; ++i)
      w.Add("pages/p" + std::to_string(i) + ".flp", std::string(3000, 'a' + i));
    w.Add("images\\last picture.jpg", std::string(5000, 'x'));
    w.WriteFile(dir + "/b.opz");
    return dir;
  }

  // Unpacks the archive of Archive() with the dialog, noting the percentage
  // the dialog shows each time it appears.
  int Extract(const std::string& dir, COpzProgressDialog* d) {
    GtkWidget* window = GTK_WIDGET(d->GetSysWindow());
    gulong id = g_signal_connect(window, "show", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                                   auto* me = static_cast<ExtractBookProgressTest*>(self);
                                   me->shownAt.push_back(me->Percent());
                                 }),
                                 this);
    ExtractBook ex;
    ex.SetProgressDialog(d);
    d->SetExtractor(&ex);
    int result = ex.DoExtract(PPx::CFString::FromUtf8(dir + "/b.opz"),
                              PPx::CFString::FromUtf8(dir + "/work/"));
    g_signal_handler_disconnect(window, id);
    return result;
  }
  std::string Percent() {
    return COpzProgressDialog::GetCurrentForTests()
        ->FindControl("StaticText2")
        ->GetText()
        .GetUtf8();
  }

  std::vector<std::string> shownAt;
};

TEST_F(ExtractBookProgressTest, ShowsNamesAndPercentThenHides) {
  std::string dir = Archive();
  ExtractBook::SetProgressDelay(0);
  COpzProgressDialog* d = COpzProgressDialog::GetProgressDialog();
  ASSERT_EQ(ExtractBook::kExtracted, Extract(dir, d));
  EXPECT_EQ(shownAt, std::vector<std::string>{"0 %"}) << "shown once, as the writing starts";
  EXPECT_FALSE(d->IsVisible());
  EXPECT_EQ("100 %", d->FindControl("StaticText2")->GetText().GetUtf8());
  EXPECT_EQ(100, d->FindControl("ProgressBar1")->GetValue());
  EXPECT_EQ("last picture.jpg", d->FindControl("StaticText1")->GetText().GetUtf8());
}

TEST_F(ExtractBookProgressTest, AQuickUnpackNeverShowsTheWindow) {
  std::string dir = Archive();
  COpzProgressDialog* d = COpzProgressDialog::GetProgressDialog();
  ASSERT_EQ(ExtractBook::kExtracted, Extract(dir, d));
  EXPECT_TRUE(shownAt.empty());
  EXPECT_FALSE(d->IsVisible());
}

// A clock on which every reading is 0.1 s after the one before.
std::int64_t g_fakeNow = 0;
std::int64_t SlowClock() { return g_fakeNow += 100000; }

TEST_F(ExtractBookProgressTest, AnUnpackThatLastsShowsTheWindowWithWhereItHasGot) {
  std::string dir = Archive();
  ExtractBook::SetClock(&SlowClock);
  ExtractBook::SetProgressDelay(0.45);  // past after the fifth reading
  COpzProgressDialog* d = COpzProgressDialog::GetProgressDialog();
  ASSERT_EQ(ExtractBook::kExtracted, Extract(dir, d));
  ASSERT_EQ(shownAt.size(), 1u) << "shown once";
  int percent = std::atoi(shownAt[0].c_str());
  EXPECT_GT(percent, 1) << "not at the first entries, and not at 0 %: " << shownAt[0];
  EXPECT_LT(percent, 100) << "while entries were still being written";
  EXPECT_FALSE(d->IsVisible());
  EXPECT_EQ("100 %", Percent());
}

// One entry of 600 MB of zeros: the main loop turns while it is written,
// the window shows, and each way of stopping (Cancel, a quit, a window's
// close, which then goes on) ends the unpack with nothing left behind.
TEST_F(ExtractBookProgressTest, TheLoopTurnsDuringALargeEntryAndEveryStopLeavesNothing) {
  std::string dir = lt::test::MakeTempDir("opzlarge");
  lt::test::OpzWriter w;
  w.bookFolder = "large";
  w.Add("book.opf", "<package/>");
  lt::test::OpzEntry e;
  e.name = "large.bin";
  e.sizeField = 600 << 20;
  e.rawData = lt::test::OpzWriter::DeflateZeros(600 << 20);
  w.entries.push_back(e);
  w.gapAfterHeader = std::string(8 << 20, '\0');  // room for 800 MB under the limits
  w.WriteFile(dir + "/large.opz");
  ExtractBook::SetProgressDelay(0);

  struct Case {
    const char* what;
    std::function<void(COpzProgressDialog*)> stop;
  };
  const Case cases[] = {
      {"Cancel",
       [](COpzProgressDialog* d) {
         gtk_button_clicked(GTK_BUTTON(d->FindControl("PushButton1")->GetSysView()));
       }},
      {"a quit", [](COpzProgressDialog*) { lt::event::EndModalLoops(); }},
      {"a window's close",
       [](COpzProgressDialog*) {
         lt::event::PostEvent(PPx::SysCarbonEvent(kEventClassWindow, kEventWindowClose));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    COpzProgressDialog* d = COpzProgressDialog::GetProgressDialog();
    struct Tick {
      COpzProgressDialog* d;
      const Case* c;
      bool stopped = false;
    } tick{d, &c};
    guint source = g_timeout_add(
        5,
        [](gpointer data) -> gboolean {
          auto* t = static_cast<Tick*>(data);
          if (!t->stopped && t->d->IsVisible()) {
            t->stopped = true;
            t->c->stop(t->d);
          }
          return G_SOURCE_CONTINUE;
        },
        &tick);
    ExtractBook ex;
    ex.SetProgressDialog(d);
    d->SetExtractor(&ex);
    int result = ex.DoExtract(PPx::CFString::FromUtf8(dir + "/large.opz"),
                              PPx::CFString::FromUtf8(dir + "/work/"));
    g_source_remove(source);
    EXPECT_TRUE(tick.stopped) << "the loop turned while the entry was written";
    EXPECT_EQ(ExtractBook::kCancelled, result);
    EXPECT_FALSE(d->IsVisible());
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/work"));
    COpzProgressDialog::ResetDialog();
  }
  // The close waited for the unpack, and is on its way now.
  EXPECT_EQ(1u, lt::event::FlushEvents(kEventClassWindow, kEventWindowClose));
}

}  // namespace
