// The preferences window: OK stores the boxes as "0"/"1", Cancel leaves the
// stored values and the boxes show them again once hidden, and with nothing
// stored hiding changes no box. Also its picture in the scroll view.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "platform/Preferences.h"
#include "tests/support/Wait.h"
#include "viewer/app/PrefDialog.h"

namespace {

std::optional<std::string> Stored(const char* key) {
  return lt::prefs::GetString(PrefDialog::kDomain, key);
}

class PrefDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lt::prefs::RemoveKey(PrefDialog::kDomain, "CheckBox1");
    lt::prefs::RemoveKey(PrefDialog::kDomain, "CheckBox2");
    dialog = PrefDialog::GetPrefDialog();
  }
  void TearDown() override { PrefDialog::ResetPrefDialog(); }
  // A user's click on a box or button.
  void Click(const char* key) { gtk_button_clicked(GTK_BUTTON(Widget(key))); }
  GtkWidget* Widget(const char* key) { return dialog->FindControl(key)->GetSysView(); }
  bool Checked(int n) { return dialog->GetCheckBox(n)->GetValue() != 0; }
  PrefDialog* dialog = nullptr;
};

TEST_F(PrefDialogTest, OkStoresTheBoxesCancelRestoresTheStoredStates) {
  dialog->Show();
  Click("PushButton1");  // OK with both unchecked
  EXPECT_FALSE(dialog->IsVisible());
  EXPECT_EQ(Stored("CheckBox1"), "0");
  EXPECT_EQ(Stored("CheckBox2"), "0");

  dialog->Show();
  Click("CheckBox1");
  ASSERT_TRUE(Checked(1));
  Click("PushButton2");  // Cancel
  EXPECT_FALSE(dialog->IsVisible());
  EXPECT_EQ(Stored("CheckBox1"), "0") << "Cancel stores nothing";
  dialog->Show();
  EXPECT_FALSE(Checked(1)) << "shown again with the stored state";

  Click("CheckBox1");
  Click("PushButton1");
  EXPECT_EQ(Stored("CheckBox1"), "1");
  EXPECT_EQ(Stored("CheckBox2"), "0");
  // Closing from the title bar is a Cancel.
  dialog->Show();
  Click("CheckBox2");
  dialog->DoWindowClose();
  EXPECT_FALSE(dialog->IsVisible());
  EXPECT_FALSE(Checked(2));
  EXPECT_TRUE(Checked(1));
  EXPECT_EQ(Stored("CheckBox2"), "0");
}

TEST_F(PrefDialogTest, WithNothingStoredHidingKeepsTheBoxes) {
  dialog->Show();
  Click("CheckBox2");
  dialog->Hide();
  EXPECT_FALSE(Checked(1));
  EXPECT_TRUE(Checked(2));
  EXPECT_FALSE(Stored("CheckBox1"));
  EXPECT_FALSE(Stored("CheckBox2"));
}

TEST_F(PrefDialogTest, StoredTextIsReadAsANumber) {
  lt::prefs::SetString(PrefDialog::kDomain, "CheckBox1", "1");
  lt::prefs::SetString(PrefDialog::kDomain, "CheckBox2", "junk");
  dialog->GetCheckBox(2)->SetValue(1);
  dialog->Show();
  dialog->Hide();
  EXPECT_TRUE(Checked(1));
  EXPECT_FALSE(Checked(2)) << "text that is no number reads as 0";
}

TEST_F(PrefDialogTest, PictureInAScrollViewOfTheGroupBox) {
  GtkWidget* scroll = dialog->GetScrollView();
  ASSERT_TRUE(scroll && GTK_IS_SCROLLED_WINDOW(scroll));
  EXPECT_TRUE(gtk_widget_is_ancestor(scroll, Widget("TextGroupBox1")));
  int w = 0, h = 0;
  gtk_widget_get_size_request(scroll, &w, &h);
  EXPECT_EQ(w, 296);
  EXPECT_EQ(h, 138);
  GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scroll));
  GtkWidget* image =
      viewport && GTK_IS_BIN(viewport) ? gtk_bin_get_child(GTK_BIN(viewport)) : nullptr;
  ASSERT_TRUE(image && GTK_IS_IMAGE(image));
  GdkPixbuf* picture = gtk_image_get_pixbuf(GTK_IMAGE(image));
  ASSERT_TRUE(picture) << "bg1.jpg is read";
  EXPECT_GT(gdk_pixbuf_get_width(picture), 296) << "larger than the view: it scrolls";
  // The text view, made on request only, is read-only.
  dialog->MLTEtextdisplay();
  ASSERT_TRUE(dialog->GetTextView());
  EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(dialog->GetTextView())));
}

}  // namespace
