// The go-to-page dialog over a book window: digits only in its field, typed
// or pasted; OK and Return turn the book to the number; numbers it refuses
// keep it open; a second request replaces it; the menus are locked while it
// is open; it fits its texts in every language. And the page information
// commands of the same window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/events/Commands.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/FlipToPageDialog.h"
#include "viewer/app/InfoDialog.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/core/events/FlipviewEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

class FlipToPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ImageInitialization(); }
  static void TearDownTestSuite() { UnRegisterPageFactory(); }
  void SetUp() override {
    app = std::make_unique<DocumentApp>();
    app->StopTimer();
    MyDocument* d = app->DoNewCommand();
    ASSERT_TRUE(d);
    main = d->GetMainframe();
    std::string path = lt::test::MakeTempDir("books") + "/Pages.opz";
    lt::test::WriteImageBookArchive(path, "PagesBook", 12, 300, 400);
    main->OpenExistingFile(PPx::CFString::FromUtf8(path), "", "", "", "");
    ASSERT_TRUE(lt::test::WaitUntil([&] {
      return main->GetFlipView() && main->GetFlipView()->GetNumberOfPages() > 0 &&
             !main->IsTimerInstalled();
    }));
    view = main->GetFlipView();
  }
  void TearDown() override {
    CFlipToPageDialog::ResetFlipToPageDialog();
    CInfoDialog::ResetCInfoDialog();
    while (app->GetDocumentCount() > 0) {
      MyDocument* d = app->GetDocumentAt(0);
      d->GetMainframe()->CloseBook(true);
      d->CloseDocument();
    }
    app.reset();
  }
  // The go-to-page command as the menu sends it; the dialog it opened.
  CFlipToPageDialog* Command() {
    PPx::EventUtils::SendCommandID(FourCC("FTPg"), main);
    CFlipToPageDialog* d = CFlipToPageDialog::GetCurrent();
    if (d) lt::test::WaitUntil([&] { return gtk_widget_get_mapped(d->GetWindow()); });
    return d;
  }
  // A key typed into the dialog, through GTK's own dispatch to its focus.
  // The key carries its hardware code, which key bindings (Backspace) need.
  static void Type(CFlipToPageDialog* d, guint key) {
    GdkWindow* window = gtk_widget_get_window(d->GetWindow());
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.window = GDK_WINDOW(g_object_ref(window));
    ev->key.keyval = key;
    ev->key.send_event = TRUE;
    ev->key.time = GDK_CURRENT_TIME;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(
            gdk_keymap_get_for_display(gdk_window_get_display(window)), key, &keys, &n) &&
        n > 0)
      ev->key.hardware_keycode = guint16(keys[0].keycode);
    g_free(keys);
    gdk_event_set_device(
        ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(window))));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    lt::test::TurnFor(std::chrono::milliseconds(20), lt::test::LoopTurn);
  }
  static std::string Field(CFlipToPageDialog* d) {
    return gtk_entry_get_text(GTK_ENTRY(d->GetField()));
  }
  // The book landed on the spread with the page.
  bool Shows(int page) {
    return lt::test::WaitUntil([&] {
      return (view->getLeftPageNo() == page || view->getRightPageNo() == page) &&
             !view->AnimatorRunning();
    });
  }

  std::unique_ptr<DocumentApp> app;
  CMainframe* main = nullptr;
  CCustomFlipview* view = nullptr;
};

TEST_F(FlipToPageTest, TheFieldTakesDigitsOnlyTypedOrPasted) {
  CFlipToPageDialog* d = Command();
  ASSERT_TRUE(d);
  EXPECT_NE(std::string(gtk_label_get_text(GTK_LABEL(d->GetRangeLabel()))).find(" 11 "),
            std::string::npos)
      << "the last page number of 12 pages";
  GtkWidget* field = d->GetField();
  for (guint key : {GDK_KEY_1, GDK_KEY_a, GDK_KEY_minus, GDK_KEY_period, GDK_KEY_space, GDK_KEY_2})
    Type(d, key);
  EXPECT_EQ(Field(d), "12");
  Type(d, GDK_KEY_BackSpace);
  EXPECT_EQ(Field(d), "1");

  GtkClipboard* clipboard = gtk_widget_get_clipboard(field, GDK_SELECTION_CLIPBOARD);
  for (const char* refused : {"4-5", "x", " 7", "3.5"}) {
    gtk_clipboard_set_text(clipboard, refused, -1);
    g_signal_emit_by_name(field, "paste-clipboard");
    lt::test::TurnFor(std::chrono::milliseconds(100), lt::test::LoopTurn);
    EXPECT_EQ(Field(d), "1") << refused;
  }
  gtk_clipboard_set_text(clipboard, "05", -1);
  g_signal_emit_by_name(field, "paste-clipboard");
  EXPECT_TRUE(lt::test::WaitUntil([&] { return Field(d) == "105"; })) << Field(d);
}

TEST_F(FlipToPageTest, OkAndReturnTurnToTheNumberAndRefusedNumbersKeepItOpen) {
  CFlipToPageDialog* d = Command();
  ASSERT_TRUE(d);
  EXPECT_TRUE(app->MenuCmdsDisabled());
  // Empty and eleven digits: nothing happens.
  for (const char* refused : {"", "12345678901", "2147483647"}) {
    gtk_entry_set_text(GTK_ENTRY(d->GetField()), refused);
    d->OnOK();
    EXPECT_TRUE(d->IsOpen()) << refused;
    EXPECT_EQ(Field(d), refused);
  }
  gtk_entry_set_text(GTK_ENTRY(d->GetField()), "007");
  d->OnOK();
  EXPECT_FALSE(d->IsOpen());
  EXPECT_FALSE(app->MenuCmdsDisabled());
  EXPECT_TRUE(Shows(7));

  // Return in the field acts as OK.
  d = Command();
  ASSERT_TRUE(d);
  gtk_entry_set_text(GTK_ENTRY(d->GetField()), "0");
  Type(d, GDK_KEY_Return);
  EXPECT_FALSE(d->IsOpen());
  EXPECT_TRUE(Shows(0));
}

TEST_F(FlipToPageTest, ASecondRequestReplacesTheDialogAndCancelUnlocksTheMenus) {
  CFlipToPageDialog* first = Command();
  ASSERT_TRUE(first);
  GtkWidget* window = first->GetWindow();
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
  CFlipToPageDialog* second = Command();
  ASSERT_TRUE(second);
  EXPECT_EQ(CFlipToPageDialog::GetCurrent(), second);
  EXPECT_EQ(window, nullptr) << "the first dialog's window is gone";
  EXPECT_TRUE(app->MenuCmdsDisabled());
  second->OnCancel();
  EXPECT_FALSE(second->IsOpen());
  EXPECT_FALSE(app->MenuCmdsDisabled());
  CFlipToPageDialog::ResetFlipToPageDialog();  // a closed dialog goes without harm
  EXPECT_FALSE(app->MenuCmdsDisabled());
}

// Every label under widget, button labels included.
void Labels(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  if (GTK_IS_LABEL(widget)) out.push_back(widget);
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* l = children; l; l = l->next) Labels(GTK_WIDGET(l->data), out);
  g_list_free(children);
}

// In each bundled language the dialog is as large as its texts: no label
// is cut or shortened, and the number field shows the book's largest page
// number with room to spare.
TEST_F(FlipToPageTest, TheDialogFitsItsTextsInEveryLanguage) {
  for (const char* language : {"en", "de", "ja"}) {
    SCOPED_TRACE(language);
    g_setenv("LANGUAGE", language, TRUE);
    CFlipToPageDialog* d = Command();
    ASSERT_TRUE(d);
    GtkWidget* window = d->GetWindow();
    ASSERT_TRUE(lt::test::WaitUntil([&] { return gtk_widget_get_allocated_width(window) > 1; }));
    std::vector<GtkWidget*> labels;
    Labels(window, labels);
    ASSERT_GE(labels.size(), 4u) << "the range, the caption, OK and Cancel";
    for (GtkWidget* label : labels) {
      SCOPED_TRACE(gtk_label_get_text(GTK_LABEL(label)));
      int minimum = 0, natural = 0;
      gtk_widget_get_preferred_width(label, &minimum, &natural);
      EXPECT_GE(gtk_widget_get_allocated_width(label), natural) << "the label is cut";
      EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label))));
      int x = 0, y = 0;
      ASSERT_TRUE(gtk_widget_translate_coordinates(label, window, 0, 0, &x, &y));
      EXPECT_LE(x + gtk_widget_get_allocated_width(label), gtk_widget_get_allocated_width(window))
          << "the label runs out of the window";
    }
    // Twelve pages: the last is 11. The field shows a digit more.
    GdkRectangle text{};
    gtk_entry_get_text_area(GTK_ENTRY(d->GetField()), &text);
    PangoLayout* digits = gtk_widget_create_pango_layout(d->GetField(), "000");
    int digitsWidth = 0;
    pango_layout_get_pixel_size(digits, &digitsWidth, nullptr);
    g_object_unref(digits);
    EXPECT_GE(text.width, digitsWidth) << "the number field is too narrow";
    CFlipToPageDialog::ResetFlipToPageDialog();
  }
  g_unsetenv("LANGUAGE");
}

}  // namespace

namespace {

// Whether the window enables a command, as its menu item would show it.
bool Enabled(CMainframe* main, OSType command) {
  GtkWidget* item = gtk_menu_item_new();
  g_object_ref_sink(item);
  PPx::SysCarbonEvent status(kEventClassCommand, kEventCommandUpdateStatus);
  status.SetParameter(kEventParamCommandID, typeCommandID, command);
  status.SetParameter(kEventParamMenuItem, typeMenuItem, item);
  main->SendEvent(status);
  bool on = gtk_widget_get_sensitive(item);
  g_object_unref(item);
  return on;
}

TEST_F(FlipToPageTest, PageInformationCommandsDescribeAFacingPageWithAFile) {
  ASSERT_TRUE(Shows(1));
  EXPECT_TRUE(Enabled(main, FourCC("VIFL")));
  PPx::EventUtils::SendCommandID(FourCC("VIFL"), main);
  CInfoDialog* info = CInfoDialog::PeekCInfoDialog();
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->IsVisible());
  EXPECT_EQ(info->GetText(13)->GetText().GetUtf8(), "p1.jpg");
  EXPECT_TRUE(app->MenuCmdsDisabled());
  info->BtnOKClicked();
  EXPECT_FALSE(info->IsVisible());
  EXPECT_FALSE(app->MenuCmdsDisabled());

  CMainframe::SendAnEvent(kEventClassFlipview, kFlipviewFrontCover, view);
  ASSERT_TRUE(Shows(0));
  EXPECT_FALSE(Enabled(main, FourCC("VIFL"))) << "the cover spread has no left page";
  EXPECT_TRUE(Enabled(main, FourCC("VIFR")));
  PPx::EventUtils::SendCommandID(FourCC("VIFR"), main);
  EXPECT_EQ(info->GetText(13)->GetText().GetUtf8(), "p0.jpg");
  info->BtnOKClicked();
}

}  // namespace
