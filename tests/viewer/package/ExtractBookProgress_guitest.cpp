// The extractor drives the progress window while it writes entries.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/package/ExtractBook.h"
#include "viewer/package/OpzProgressDialog.h"

namespace {

class ExtractBookProgressTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
  void TearDown() override { COpzProgressDialog::ResetDialog(); }
};

TEST_F(ExtractBookProgressTest, ShowsNamesAndPercentThenHides) {
  std::string dir = lt::test::MakeTempDir("opzgui");
  lt::test::OpzWriter w;
  w.bookFolder = "b";
  w.Add("book.opf", "<package/>");
  for (int i = 0; i < 20; ++i)
    w.Add("pages/p" + std::to_string(i) + ".flp", std::string(3000, 'a' + i));
  w.Add("images\\last picture.jpg", std::string(5000, 'x'));
  w.WriteFile(dir + "/b.opz");

  COpzProgressDialog* d = COpzProgressDialog::GetProgressDialog();
  ExtractBook ex;
  ex.SetProgressDialog(d);
  d->SetExtractor(&ex);
  ASSERT_EQ(ExtractBook::kExtracted, ex.DoExtract(PPx::CFString::FromUtf8(dir + "/b.opz"),
                                                  PPx::CFString::FromUtf8(dir + "/work/")));
  EXPECT_FALSE(d->IsVisible());
  EXPECT_EQ("100 %", d->FindControl("StaticText2")->GetText().GetUtf8());
  EXPECT_EQ(100, d->FindControl("ProgressBar1")->GetValue());
  EXPECT_EQ("last picture.jpg", d->FindControl("StaticText1")->GetText().GetUtf8());
}

}  // namespace
