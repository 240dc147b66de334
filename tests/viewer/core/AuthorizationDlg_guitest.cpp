// The login dialog under a real display, driven from inside its modal loop,
// and a worker's login question answered on the main thread.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>

#include "platform/events/EventQueue.h"
#include "platform/keyring/Keyring.h"
#include "tests/support/GdkInput.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/core/AppThread.h"
#include "viewer/core/AuthorizationDlg.h"
#include "viewer/core/HttpDownload.h"
#include "viewer/core/SystemUtils.h"

namespace {

// Runs fn once from the main loop after ms milliseconds.
void After(int ms, std::function<void()> fn) {
  // The function is copied to the heap because the timeout fires after this call has returned; the
  // callback deletes it once it has run. It may itself start a nested loop, as the alert test
  // does: GLib does not dispatch a source again while it is still running, and other timeouts keep
  // firing meanwhile.
  auto* f = new std::function<void()>(std::move(fn));
  g_timeout_add(
      ms,
      [](gpointer p) -> gboolean {
        auto* fn = static_cast<std::function<void()>*>(p);
        (*fn)();
        delete fn;
        return G_SOURCE_REMOVE;
      },
      f);
}

// The open alert's text, after closing it with its default button; "" when none is open.
std::string CloseAlert() {
  // Hidden message dialogs are skipped, since a closed one may still be among the toplevels. The
  // text property is returned as a copy and has to be freed, while freeing the list leaves the
  // windows themselves alone.
  std::string text;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
    gchar* t = nullptr;
    g_object_get(l->data, "text", &t, nullptr);
    text = t ? t : "";
    g_free(t);
    gtk_dialog_response(GTK_DIALOG(l->data), 1);
  }
  g_list_free(tops);
  return text;
}

bool PressReturn(PPx::Control* field) {
  return lt::test::PressKey(field->GetSysView(), GDK_KEY_Return);
}

class AuthorizationDlgTest : public ::testing::Test {
 protected:
  // One application serves the whole suite, so the dialog object is shared too and a test can find
  // it in the state an earlier one left.
  static void SetUpTestSuite() { app = new DocumentApp; }
  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
  }
  static DocumentApp* app;
};
DocumentApp* AuthorizationDlgTest::app = nullptr;

TEST_F(AuthorizationDlgTest, EmptyUserNameIsRefusedThenReturnConfirmsOnce) {
  CAuthorizationDlg* dlg = CAuthorizationDlg::GetAuthorizationDlg();
  ASSERT_EQ(dlg, CAuthorizationDlg::GetAuthorizationDlg());
  PPx::Control* user = dlg->FindControl("EditUnicodeText2");
  PPx::Control* password = dlg->FindControl("EditUnicodeText1");
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(password->GetSysView()))) << "masked";

  std::string alert;
  bool stayedOpen = false;
  // Scheduled before the dialog is opened, because AuthorizationNeededForRealm blocks in its modal
  // loop until the dialog closes. The steps inside run from that loop.
  After(100, [&] {
    user->SetText("  \t ");
    // The closer must be scheduled before Return is pressed, since the key press does not come
    // back until the alert is gone. A name of blanks and a tab counts as empty, so it raises the
    // alert and leaves the dialog open for the second attempt.
    After(150, [&] { alert = CloseAlert(); });
    EXPECT_TRUE(PressReturn(user));  // runs the alert until it is closed
    stayedOpen = dlg->IsVisible();
    user->SetText("reader");
    password->SetText("");
    EXPECT_TRUE(PressReturn(password));
  });
  PPx::CFString realm("Shelf");
  bool ok = dlg->AuthorizationNeededForRealm(&realm, "books.example", "", false);
  EXPECT_TRUE(ok);
  EXPECT_EQ(alert, "This field is requested to fill.");
  EXPECT_TRUE(stayedOpen);
  EXPECT_FALSE(dlg->IsVisible());
  EXPECT_EQ(dlg->GetUserName(), "reader");
  EXPECT_EQ(dlg->GetPassword(), "") << "an empty password is accepted";
  EXPECT_FALSE(dlg->GetPersistent());
  // Flushing reports how many events it removed. A second end-modal event left in the queue would
  // close the next modal dialog as soon as it opened.
  EXPECT_EQ(lt::event::FlushEvents(kEventClassQLDB, kEventQLDBEndModal), 0u)
      << "Return confirmed exactly once";
  EXPECT_EQ(dlg->FindControl("StaticText4")->GetText(),
            CAuthorizationDlg::MakePrompt(&realm, "books.example", "", false, false));
}

TEST_F(AuthorizationDlgTest, CancelAndRememberBox) {
  CAuthorizationDlg* dlg = CAuthorizationDlg::GetAuthorizationDlg();
  After(50, [&] {
    dlg->FindControl("EditUnicodeText2")->SetText("someone");
    gtk_button_clicked(GTK_BUTTON(dlg->FindControl("PushButton2")->GetSysView()));
  });
  // Cancel gives false even though a name was typed. The next run uses the same dialog object, so
  // it also shows that the cancelled name was cleared.
  EXPECT_FALSE(dlg->AuthorizationNeededForRealm(nullptr, "127.0.0.1", "3128", true));
  After(50, [&] {
    EXPECT_EQ(dlg->FindControl("EditUnicodeText2")->GetText(), "") << "fields start empty";
    dlg->FindControl("EditUnicodeText2")->SetText("someone");
    dlg->FindControl("EditUnicodeText1")->SetText("secret");
    // A click toggles the box, so the persistent result below also depends on the box starting
    // unchecked.
    gtk_button_clicked(GTK_BUTTON(dlg->FindControl("CheckBox1")->GetSysView()));
    gtk_button_clicked(GTK_BUTTON(dlg->FindControl("PushButton1")->GetSysView()));
  });
  EXPECT_TRUE(dlg->AuthorizationNeededForRealm(nullptr, "127.0.0.1", "3128", true));
  EXPECT_TRUE(dlg->GetPersistent());
  EXPECT_EQ(dlg->GetPassword(), "secret");
}

TEST_F(AuthorizationDlgTest, PromptTexts) {
  PPx::CFString realm("Shelf");
  std::string server =
      CAuthorizationDlg::MakePrompt(&realm, "h.example", "", false, false).GetUtf8();
  std::string japanese =
      CAuthorizationDlg::MakePrompt(&realm, "h.example", "", false, true).GetUtf8();
  std::string proxy = CAuthorizationDlg::MakePrompt(nullptr, "gate", "3128", true, false).GetUtf8();
  // The last argument of MakePrompt selects the Japanese word order: the realm precedes the host
  // without it and follows the host with it.
  EXPECT_LT(server.find("Shelf"), server.find("h.example"));
  EXPECT_LT(japanese.find("h.example"), japanese.find("Shelf"));
  EXPECT_NE(proxy.find("gate"), std::string::npos);
  EXPECT_NE(proxy.find("3128"), std::string::npos);
  // A realm that looks like a format is shown as it stands.
  PPx::CFString odd("%@ %s %n");
  // The realm comes from the server, so it has to be inserted as an argument. Made part of the
  // format itself, its "%@" and "%s" would be replaced or would read arguments that do not exist.
  std::string shown = CAuthorizationDlg::MakePrompt(&odd, "h", "", false, false).GetUtf8();
  EXPECT_NE(shown.find("%@ %s %n"), std::string::npos);
}

// A Japanese user: the language comes from LANGUAGE, the texts from the
// Japanese tables, and the server prompt names the host before the area.
TEST(AuthorizationDlgJapaneseTest, PromptUsesTheJapaneseTableAndOrder) {
  // Copied into a string because the setenv below may invalidate the pointer that getenv returned.
  std::string old = std::getenv("LANGUAGE") ? std::getenv("LANGUAGE") : "";
  setenv("LANGUAGE", "ja_JP", 1);
  // Puts the variable back on any way out of the test. It is declared before the application, so
  // it is destroyed after it, and the application lives entirely under the Japanese setting.
  struct Restore {
    std::string old;
    ~Restore() {
      if (old.empty())
        unsetenv("LANGUAGE");
      else
        setenv("LANGUAGE", old.c_str(), 1);
    }
  } restore{old};
  EXPECT_EQ(GetCurrentOSLanguage(), kLanguageJapanese);
  // Passing true puts the number on a line of its own before the text.
  EXPECT_EQ(GetStringFromResource(2343, 32, true).GetUtf8(),
            "43032\nブックを開けません：アーカイブが壊れているか、展開できません。");
  // Created after LANGUAGE is set so that it picks up Japanese. The other suite's shared
  // application does not exist here, because its suite teardown deletes it.
  DocumentApp app;
  EXPECT_EQ(app.GetCurrentLanguage(), kLanguageJapanese);

  CAuthorizationDlg* dlg = CAuthorizationDlg::GetAuthorizationDlg();
  std::string shown;
  // The prompt is read while the dialog is up, and then the cancel button ends the modal loop,
  // which is why the call below returns false.
  After(50, [&] {
    shown = dlg->FindControl("StaticText4")->GetText().GetUtf8();
    gtk_button_clicked(GTK_BUTTON(dlg->FindControl("PushButton2")->GetSysView()));
  });
  PPx::CFString realm("Shelf");
  EXPECT_FALSE(dlg->AuthorizationNeededForRealm(&realm, "books.example", "", false));
  EXPECT_EQ(shown, "サーバ books.example の領域「Shelf」がユーザ名とパスワードを求めています。");
}

}  // namespace
