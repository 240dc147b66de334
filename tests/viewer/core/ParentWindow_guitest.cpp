// Dialog base and button attachments on real GTK windows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/PPxException.h"
#include "tests/support/GdkInput.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/ParentWindow.h"

namespace {

// This is a printf format whose one %s takes the window's name, so a literal percent sign added
// here would have to be doubled. The tests look the controls up by their id, so the ids must stay
// as they are.
const char* kDescription = R"(<?xml version="1.0" encoding="UTF-8"?>
<interface>
  <object class="GtkWindow" id="window">
    <property name="name">%s</property>
    <child>
      <object class="GtkBox" id="___box">
        <property name="visible">True</property>
        <child><object class="GtkEntry" id="EditUnicodeText1"><property name="visible">True</property></object></child>
        <child><object class="GtkCheckButton" id="CheckBox1"><property name="visible">True</property></object></child>
        <child><object class="GtkButton" id="PushButton2"><property name="visible">True</property><property name="label">Cancel</property></object></child>
        <child><object class="GtkButton" id="PushButton1"><property name="visible">True</property><property name="label">OK</property></object></child>
      </object>
    </child>
  </object>
</interface>
)";

// Counts the calls that reach it. BtnOKClicked and BtnCancelClicked are the overridden dialog
// handlers, while Toggle and Explode are ordinary members handed to CBtnAttachment as function
// pointers.
class CTestDialog : public CParentWindow {
 public:
  const char* ClassName() const override { return "CTestDialog"; }
  void BtnOKClicked() override { ++ok; }
  void BtnCancelClicked() override { ++cancel; }
  void Toggle() { ++toggled; }
  void Explode() {
    // Counted before the throw, so the test can tell a call that raised from a call that never
    // came.
    ++exploded;
    throw std::runtime_error("boom");
  }
  int ok = 0, cancel = 0, toggled = 0, exploded = 0;
};

// A dialog that keeps the empty defaults.
class CPlainDialog : public CParentWindow {
 public:
  const char* ClassName() const override { return "CPlainDialog"; }
};

// A window that is no dialog.
class CPlainWindow : public PPx::Window {
 public:
  const char* ClassName() const override { return "CPlainWindow"; }
};

// The description files are written once for the whole suite, while each test gets a new dialog,
// so counts and attachments do not carry over.
class ParentWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string dir = lt::test::MakeTempDir("res");
    std::string ui = dir + "/ui";
    mkdir(ui.c_str(), 0700);
    for (const char* name : {"CTestDialog", "CPlainDialog", "CPlainWindow"}) {
      // The filled-in description has to fit into this buffer, since snprintf cuts off the rest
      // and the XML would end early.
      char text[4096];
      snprintf(text, sizeof text, kDescription, name);
      std::ofstream(ui + "/" + name + ".ui") << text;
    }
    // The file name and the window name inside it disagree on purpose;
    // DescriptionOfAnotherClassOrMissingRaises loads it.
    std::ofstream(ui + "/Mismatch.ui") << [] {
      char text[4096];
      snprintf(text, sizeof text, kDescription, "SomethingElse");
      return std::string(text);
    }();
    // Set before any SetUp runs, because CreateFromDescription finds the ui folder through this
    // variable.
    setenv("LT_RESOURCE_DIR", dir.c_str(), 1);
  }
  static void TearDownTestSuite() { unsetenv("LT_RESOURCE_DIR"); }

  void SetUp() override {
    dialog.reset(PPx::Window::CreateFromDescription<CTestDialog>("CTestDialog"));
    ok = dialog->FindControl("PushButton1");
    cancel = dialog->FindControl("PushButton2");
    box = dialog->FindControl("EditUnicodeText1");
    check = dialog->FindControl("CheckBox1");
    ASSERT_TRUE(ok && cancel && box && check);
  }

  // A real key press delivered to the edit box, as GTK would deliver it.
  bool PressKey(guint keyval) { return lt::test::PressKey(box->GetSysView(), keyval); }

  std::unique_ptr<CTestDialog> dialog;
  // Looked up in the dialog and not owned here, so they are usable only as long as the dialog
  // lives.
  PPx::Control *ok = nullptr, *cancel = nullptr, *box = nullptr, *check = nullptr;
};

TEST_F(ParentWindowTest, OkAndCancelButtonsCallTheirHandlers) {
  // Each attachment is told its control by Initialize before AddAttachment puts it to work. The
  // test does not delete it afterwards.
  auto* a = new CBtnOKAttachment;
  a->Initialize(ok);
  ok->AddAttachment(a);
  auto* c = new CBtnCancelAttachment;
  c->Initialize(cancel);
  cancel->AddAttachment(c);
  dialog->SetDefaultButton(ok);
  // One click on OK and two on Cancel give different counts, so exchanged handlers would show.
  gtk_button_clicked(GTK_BUTTON(ok->GetSysView()));
  gtk_button_clicked(GTK_BUTTON(cancel->GetSysView()));
  gtk_button_clicked(GTK_BUTTON(cancel->GetSysView()));
  EXPECT_EQ(dialog->ok, 1);
  EXPECT_EQ(dialog->cancel, 2);
  EXPECT_STREQ(a->ClassName(), "CBtnOKAttachment");
  EXPECT_STREQ(c->ClassName(), "CBtnCancelAttachment");
  // Key-down events never reach their handlers: the attachments react to clicks only.
  EXPECT_EQ(ok->SimulateKey(13), eventNotHandledErr);
  EXPECT_EQ(cancel->SimulateKey(27), eventNotHandledErr);
  EXPECT_EQ(dialog->ok, 1);
  EXPECT_EQ(dialog->cancel, 2);
}

TEST_F(ParentWindowTest, ReturnInEditBoxConfirmsOnceOtherKeysReachTheBox) {
  auto* e = new CEditBoxAttachment;
  e->Initialize(box);
  box->AddAttachment(e);
  // The events pending after Show are worked off first, so that GTK has dealt with the showing
  // before a key press is delivered.
  dialog->Show();
  while (gtk_events_pending()) gtk_main_iteration();
  box->SetText("user");
  // A true result means the key was consumed, which is why the text of the box is unchanged
  // afterwards.
  EXPECT_TRUE(PressKey(GDK_KEY_Return));
  EXPECT_EQ(dialog->ok, 1);
  EXPECT_EQ(box->GetText(), "user") << "Return inserts nothing";
  for (char key : {char(3), char(27), char(9), 'x'}) {
    SCOPED_TRACE(int(key));
    // This result means that the attachment let the key pass on to the box.
    EXPECT_EQ(box->SimulateKey(key), eventNotHandledErr);
  }
  // The keypad's Enter is a key of its own to GTK and does not confirm; the OK count stays at one.
  EXPECT_FALSE(PressKey(GDK_KEY_KP_Enter));
  EXPECT_FALSE(PressKey(GDK_KEY_Escape));
  EXPECT_EQ(dialog->ok, 1);
}

TEST_F(ParentWindowTest, ReturnInEditBoxOfAWindowThatIsNoDialogReachesTheBox) {
  std::unique_ptr<CPlainWindow> plain(
      PPx::Window::CreateFromDescription<CPlainWindow>("CPlainWindow"));
  PPx::Control* field = plain->FindControl("EditUnicodeText1");
  // The same attachment class is put on a box in a plain PPx::Window and on one in a
  // CParentWindow. Only the second has a BtnOKClicked to call, so the window's type decides
  // whether Return is taken or passed on.
  auto* e = new CEditBoxAttachment;
  e->Initialize(field);
  field->AddAttachment(e);
  auto* inDialog = new CEditBoxAttachment;
  inDialog->Initialize(box);
  box->AddAttachment(inDialog);
  EXPECT_EQ(field->SimulateKey(13), eventNotHandledErr);
  EXPECT_EQ(box->SimulateKey(13), noErr) << "the same key in a dialog is taken";
  EXPECT_EQ(dialog->ok, 1);
}

TEST_F(ParentWindowTest, DefaultHandlersDoNothing) {
  // OK, Cancel, Return and the close box reach the empty default handlers:
  // the shown dialog stays up, its controls as they were.
  std::unique_ptr<CPlainDialog> plain(
      PPx::Window::CreateFromDescription<CPlainDialog>("CPlainDialog"));
  PPx::Control* okButton = plain->FindControl("PushButton1");
  PPx::Control* cancelButton = plain->FindControl("PushButton2");
  PPx::Control* edit = plain->FindControl("EditUnicodeText1");
  auto* a = new CBtnOKAttachment;
  a->Initialize(okButton);
  okButton->AddAttachment(a);
  auto* c = new CBtnCancelAttachment;
  c->Initialize(cancelButton);
  cancelButton->AddAttachment(c);
  auto* e = new CEditBoxAttachment;
  e->Initialize(edit);
  edit->AddAttachment(e);
  plain->Show();
  ASSERT_TRUE(plain->IsVisible());
  // The result noErr shows that the click was taken by the attachment, even though the handler
  // behind it does nothing.
  EXPECT_EQ(okButton->SimulateHit(), noErr);
  EXPECT_EQ(cancelButton->SimulateHit(), noErr);
  edit->SimulateKey(char(13));
  // Closing goes through the cancel handler, as ClosingTheWindowIsCancel shows. The empty default
  // does not hide the window, so a dialog that should close must do so in its own override.
  plain->DoWindowClose();
  EXPECT_TRUE(plain->IsVisible());
  EXPECT_EQ(edit->GetText(), "");
}

TEST_F(ParentWindowTest, MemberFunctionAttachment) {
  auto* t = new CBtnAttachment<CTestDialog>;
  // The attachment gets the object, the control and the member function to call on that object. A
  // click on the control then runs dialog->Toggle().
  t->Initialize(dialog.get(), check, &CTestDialog::Toggle);
  check->AddAttachment(t);
  auto* x = new CBtnAttachment<CTestDialog>;
  x->Initialize(dialog.get(), ok, &CTestDialog::Explode);
  ok->AddAttachment(x);
  gtk_button_clicked(GTK_BUTTON(check->GetSysView()));
  EXPECT_EQ(dialog->toggled, 1);
  // The click before has checked the box, so this is a real change of state and would count if
  // changes were taken for clicks.
  check->SetValue(0);  // set from code: no click
  EXPECT_EQ(dialog->toggled, 1);
  // A raising function: the click is handled and the dialog stays usable.
  EXPECT_EQ(ok->SimulateHit(), noErr);
  // The second hit proves that the exception from the first neither escaped nor disabled the
  // attachment; exploded reaches 2.
  EXPECT_EQ(ok->SimulateHit(), noErr);
  EXPECT_EQ(dialog->exploded, 2);
  EXPECT_STREQ(x->ClassName(), "CBtnAttachment");
  // Null dialog or null function: nothing happens, the click is handled.
  auto* n1 = new CBtnAttachment<CTestDialog>;
  n1->Initialize(nullptr, cancel, &CTestDialog::Toggle);
  cancel->AddAttachment(n1);
  auto* n2 = new CBtnAttachment<CTestDialog>;
  n2->Initialize(dialog.get(), box, nullptr);
  // Here the attachment sits on an edit box, so a simulated hit works on a control that is no
  // button as well.
  box->AddAttachment(n2);
  EXPECT_EQ(cancel->SimulateHit(), noErr);
  EXPECT_EQ(box->SimulateHit(), noErr);
  EXPECT_EQ(dialog->toggled, 1);
}

TEST_F(ParentWindowTest, DescriptionOfAnotherClassOrMissingRaises) {
  // The window in this description is called SomethingElse while the class reports CTestDialog,
  // and that difference raises. The next name has no file at all.
  EXPECT_THROW(PPx::Window::CreateFromDescription<CTestDialog>("Mismatch"), PPx::Exception);
  EXPECT_THROW(PPx::Window::CreateFromDescription<CTestDialog>("NoSuchWindow"), PPx::Exception);
}

TEST_F(ParentWindowTest, ClosingTheWindowIsCancel) {
  // No attachment is added in this test, so the count can only come from the close itself.
  dialog->DoWindowClose();
  EXPECT_EQ(dialog->cancel, 1);
}

}  // namespace
