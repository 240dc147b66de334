// The book-unpacking progress window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "viewer/package/OpzProgressDialog.h"

namespace {

class OpzProgressDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
  void TearDown() override { COpzProgressDialog::ResetDialog(); }
};

TEST_F(OpzProgressDialogTest, ShowsPercentAndStartsAtZeroEachTime) {
  COpzProgressDialog* d = COpzProgressDialog::GetProgressDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->IsVisible());
  EXPECT_EQ(d->FindControl("StaticText2")->GetText(), "0 %");
  d->Show();
  d->UpdateProgress(42);
  d->UpdateFileName("page12.flp");
  EXPECT_EQ(d->FindControl("StaticText2")->GetText(), "42 %");
  EXPECT_EQ(d->FindControl("ProgressBar1")->GetValue(), 42);
  EXPECT_EQ(d->FindControl("StaticText1")->GetText(), "page12.flp");
  d->UpdateProgress(80);
  // The same dialog again: back to 0 and no name.
  EXPECT_EQ(COpzProgressDialog::GetProgressDialog(), d);
  EXPECT_EQ(d->FindControl("StaticText2")->GetText(), "0 %");
  EXPECT_EQ(d->FindControl("ProgressBar1")->GetValue(), 0);
  EXPECT_EQ(d->FindControl("StaticText1")->GetText(), "");
}

TEST_F(OpzProgressDialogTest, LongNameIsShortenedInTheMiddle) {
  COpzProgressDialog* d = COpzProgressDialog::GetProgressDialog();
  d->Show();
  while (gtk_events_pending()) gtk_main_iteration();
  std::string longName = "a_very_long_beginning_of_a_file_name";
  for (int i = 0; i < 10; ++i) longName += "_and_more_words_in_between";
  longName += "_end.jpg";
  d->UpdateFileName(PPx::CFString::FromUtf8(longName));
  std::string shown = d->FindControl("StaticText1")->GetText().GetUtf8();
  EXPECT_LT(shown.size(), longName.size());
  EXPECT_EQ(shown.substr(0, 6), "a_very");
  EXPECT_EQ(shown.substr(shown.size() - 8), "_end.jpg");
}

}  // namespace

#include <filesystem>
#include <functional>
#include <random>

#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/package/ExtractBook.h"

namespace {

namespace fs = std::filesystem;

std::string ArchiveWithManyEntries(const std::string& folder, int entries) {
  lt::test::OpzWriter w;
  w.bookFolder = folder;
  w.Add("book.opf", "<package/>");
  std::mt19937 random(7);
  for (int i = 0; i < entries; ++i) {
    std::string data(8000, ' ');
    for (auto& c : data) c = static_cast<char>('a' + random() % 26);
    w.Add(folder + "_opf_files/page" + std::to_string(i) + ".flp", data);
  }
  std::string path = lt::test::MakeTempDir("opz") + "/" + folder + ".opz";
  w.WriteFile(path);
  return path;
}

// What the window showed while the extractor ran, and a Cancel at 42 % or more.
struct Watcher {
  COpzProgressDialog* dialog = nullptr;
  std::vector<std::string> percents;
  bool sawVisible = false, cancelled = false;
  int cancelAt = 1000;
};

TEST_F(OpzProgressDialogTest, CancelStopsTheExtractionAndLeavesNoBookFolder) {
  DocumentApp app;
  // The window shows from the start, however quick the unpack.
  ExtractBook::SetProgressDelay(0);
  struct Restore {
    ~Restore() { ExtractBook::SetProgressDelay(ExtractBook::kDefaultProgressDelay); }
  } restore;
  std::string archive = ArchiveWithManyEntries("cancelme", 150);
  Watcher watch;
  watch.cancelAt = 42;
  guint id = g_timeout_add(
      1,
      [](gpointer p) -> gboolean {
        auto* w = static_cast<Watcher*>(p);
        // The dialog of this extraction (made by OpenBookArchive).
        COpzProgressDialog* d = COpzProgressDialog::GetCurrentForTests();
        if (!d || !d->IsVisible()) return G_SOURCE_CONTINUE;
        w->sawVisible = true;
        std::string text = d->FindControl("StaticText2")->GetText().GetUtf8();
        if (w->percents.empty() || w->percents.back() != text) w->percents.push_back(text);
        if (!w->cancelled && std::atoi(text.c_str()) >= w->cancelAt) {
          w->cancelled = true;
          gtk_button_clicked(GTK_BUTTON(d->FindControl("PushButton1")->GetSysView()));
        }
        return G_SOURCE_CONTINUE;
      },
      &watch);
  PPx::CFString package;
  int result = OpenBookArchive(PPx::CFString::FromUtf8(archive), package);
  g_source_remove(id);
  EXPECT_EQ(result, 3);
  EXPECT_TRUE(watch.sawVisible);
  ASSERT_FALSE(watch.percents.empty());
  for (auto& p : watch.percents) EXPECT_TRUE(p.size() >= 3 && p.substr(p.size() - 2) == " %") << p;
  EXPECT_FALSE(app.MenuCmdsDisabled());
  EXPECT_EQ(COpzProgressDialog::GetCurrentForTests(), nullptr);
  // No book folder, and nothing half-written, is left in the work folder.
  std::string work = StringFunc::GetApplicationDataDir().GetUtf8() + "OPZ/";
  std::error_code ec;
  for (auto& e : fs::recursive_directory_iterator(work, ec))
    ADD_FAILURE() << "left behind: " << e.path();

  // The same archive, not cancelled, opens: its package document is named.
  EXPECT_EQ(OpenBookArchive(PPx::CFString::FromUtf8(archive), package), 0);
  EXPECT_TRUE(fs::exists(package.GetUtf8()));
}

}  // namespace

namespace {

TEST_F(OpzProgressDialogTest, DamagedArchiveShowsMessage32) {
  std::string path = lt::test::MakeTempDir("bad") + "/bad.opz";
  lt::test::WriteFileBytes(path, std::string(1000, 'x'));
  std::string alert;
  guint id = g_timeout_add(
      20,
      [](gpointer p) -> gboolean {
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next) {
          if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data)))
            continue;
          gchar* t = nullptr;
          g_object_get(l->data, "text", &t, nullptr);
          *static_cast<std::string*>(p) = t ? t : "";
          g_free(t);
          gtk_dialog_response(GTK_DIALOG(l->data), 1);
        }
        g_list_free(tops);
        return G_SOURCE_CONTINUE;
      },
      &alert);
  PPx::CFString package;
  EXPECT_EQ(OpenBookArchive(PPx::CFString::FromUtf8(path), package), 1);
  g_source_remove(id);
  EXPECT_EQ(alert, GetStringFromResource(2343, 32, true).GetUtf8());
  EXPECT_TRUE(package.IsEmpty());
}

}  // namespace
