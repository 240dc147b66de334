// The book-unpacking progress window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "viewer/package/OpzProgressDialog.h"

namespace {

// GetProgressDialog hands out the same object on repeated calls, so each test ends with
// ResetDialog; a window left shown by one test would otherwise reach the next, and the first test
// expects to find it not visible.
class OpzProgressDialogTest : public ::testing::Test {
 protected:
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
  // Leaves 80 in the controls, so the zero read below must come from the next GetProgressDialog
  // call.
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
  // The name grows to 36 + 10 * 26 + 8 = 304 characters, enough to force shortening.
  std::string longName = "a_very_long_beginning_of_a_file_name";
  for (int i = 0; i < 10; ++i) longName += "_and_more_words_in_between";
  longName += "_end.jpg";
  d->UpdateFileName(PPx::CFString::FromUtf8(longName));
  std::string shown = d->FindControl("StaticText1")->GetText().GetUtf8();
  EXPECT_LT(shown.size(), longName.size());
  EXPECT_EQ(shown.substr(0, 6), "a_very");
  // Eight characters must remain, because substr throws when its start lies past the end.
  EXPECT_EQ(shown.substr(shown.size() - 8), "_end.jpg");
}

}  // namespace
