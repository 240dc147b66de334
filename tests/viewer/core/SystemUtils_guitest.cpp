// Standard alerts on GTK: buttons, results, alerts from worker threads.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/events/EventQueue.h"
#include "platform/events/Timer.h"
#include "platform/threads/Thread.h"
#include "tests/support/Wait.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/SystemUtils.h"

namespace {

// Lists the alerts that are up at this moment, picked from GTK's top-level windows; the visibility
// check leaves out dialogs that exist but are not shown. Only the list itself is freed, since the
// widgets in it still belong to GTK.
std::vector<GtkWidget*> OpenAlerts() {
  std::vector<GtkWidget*> out;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      out.push_back(GTK_WIDGET(l->data));
  g_list_free(all);
  return out;
}

std::vector<std::string> ButtonLabels(GtkWidget* dlg) {
  // Other, cancel, default: the order the alert adds them.
  std::vector<std::string> labels;
  // A response without a button yields null and is skipped, so the labels also tell which buttons
  // were made.
  for (int response : {3, 2, 1})
    if (GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dlg), response))
      labels.push_back(gtk_button_get_label(GTK_BUTTON(b)));
  return labels;
}

class AlertTest : public ::testing::Test {
 protected:
};

TEST_F(AlertTest, ButtonsPassedOnlyWhenNotEmptyAndTheResultIsTheButton) {
  std::vector<std::string> labels;
  std::string secondary;
  // MessageDlg returns only after a response, so the reply has to come from a timer that fires
  // while the alert is up. A firing that finds no alert does nothing.
  PPx::FunctionTimer answer([&] {
    auto open = OpenAlerts();
    if (open.empty()) return;
    labels = ButtonLabels(open[0]);
    gchar* s = nullptr;
    g_object_get(open[0], "secondary-text", &s, nullptr);
    secondary = s ? s : "";
    g_free(s);
    gtk_dialog_response(GTK_DIALOG(open[0]), 2);
  });
  answer.Install(0.1, 0.05);
  short r = MessageDlg(1, PPx::CFString("Message"), PPx::CFString("Detail"), PPx::CFString("Go"),
                       PPx::CFString("Stop"), PPx::CFString(""));
  EXPECT_EQ(r, 2);
  EXPECT_EQ(labels, (std::vector<std::string>{"Stop", "Go"}));
  EXPECT_EQ(secondary, "Detail");

  labels.clear();
  answer.Install(0.1, 0.05);
  // The earlier timer would answer the second alert with 2, so it is removed below and this one
  // sends 1 instead. Its longer first delay leaves look time to record the labels before the alert
  // closes.
  PPx::FunctionTimer pressDefault([&] {
    for (GtkWidget* d : OpenAlerts()) gtk_dialog_response(GTK_DIALOG(d), 1);
  });
  pressDefault.Install(0.3, 0.05);
  answer.Remove();
  PPx::FunctionTimer look([&] {
    auto open = OpenAlerts();
    if (!open.empty() && labels.empty()) labels = ButtonLabels(open[0]);
  });
  look.Install(0.05, 0.02);
  r = MessageDlg(0, PPx::CFString("Only text"), PPx::CFString(""), PPx::CFString(""),
                 PPx::CFString(""), PPx::CFString(""));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(labels, (std::vector<std::string>{"OK"})) << "no cancel or other button";
}

// A message taken with its number is headed by its words, the number in
// parentheses at the end of the detail; other texts are shown as given.
TEST_F(AlertTest, AMessagesWordsAreItsHeadingAndItsNumberEndsTheDetail) {
  const std::string numbered = GetStringFromResource(2343, 30, true).GetUtf8();
  const std::string words = GetStringFromResource(2343, 30, false).GetUtf8();
  ASSERT_FALSE(words.empty());
  // The number is split off only when the first line is all digits and words follow it:
  // "43017\nWords" gives the heading "Words" and the detail "(43017)". "2 apples" is not a bare
  // number and "43030\n" has nothing after the break, so both stay whole. An existing detail is
  // kept, with a blank line before the number.
  struct Case {
    std::string message, detail, heading, secondary;
  } cases[] = {
      {numbered, "/books/b.opz", words, "/books/b.opz\n\n(43030)"},
      {"43017\nWords", "", "Words", "(43017)"},
      {"2 apples\nand pears", "", "2 apples\nand pears", ""},
      {"43030\n", "", "43030\n", ""},
      {"Plain", "Detail", "Plain", "Detail"},
  };
  auto Texts = [](GtkWidget* alert) {
    // g_object_get hands out copies of both strings, so they are freed once their text is in the
    // pair.
    gchar *text = nullptr, *secondary = nullptr;
    g_object_get(alert, "text", &text, "secondary-text", &secondary, nullptr);
    std::pair<std::string, std::string> out(text ? text : "", secondary ? secondary : "");
    g_free(text);
    g_free(secondary);
    return out;
  };
  for (const Case& c : cases) {
    std::pair<std::string, std::string> shown;
    PPx::FunctionTimer answer([&] {
      auto open = OpenAlerts();
      if (open.empty()) return;
      shown = Texts(open[0]);
      gtk_dialog_response(GTK_DIALOG(open[0]), 1);
    });
    answer.Install(0.05, 0.05);
    EXPECT_EQ(1, MessageDlg(1, PPx::CFString::FromUtf8(c.message),
                            PPx::CFString::FromUtf8(c.detail), "", "", ""));
    EXPECT_EQ(shown.first, c.heading) << c.message;
    EXPECT_EQ(shown.second, c.secondary) << c.message;
  }
  // The sheet alert too.
  ShowSheetAlert(nullptr, 1, PPx::CFString::FromUtf8(numbered));
  // ShowSheetAlert returns with its alert still up, so it can be examined here without a timer. It
  // is closed at the end because other tests count the open alerts.
  auto open = OpenAlerts();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(Texts(open[0]), std::make_pair(words, std::string("(43030)")));
  gtk_dialog_response(GTK_DIALOG(open[0]), GTK_RESPONSE_OK);
}

TEST_F(AlertTest, AlertsFromTwoThreadsAreShownOneAfterTheOther) {
  // Asks from a thread of its own; result is read only after IsDone has become true.
  class Asker : public LThread {
   public:
    explicit Asker(const char* text) : LThread(false), m_text(text) {}
    short result = 0;

   protected:
    void* Run() override {
      result = MessageDlg(1, PPx::CFString(m_text), PPx::CFString(""), PPx::CFString("OK"),
                          PPx::CFString(""), PPx::CFString("More"));
      return nullptr;
    }

   private:
    const char* m_text;
  } a("first"), b("second");
  std::vector<std::string> shown;
  // The largest number of alerts found at any firing of the timer; 1 means the second waited until
  // the first was answered.
  std::size_t mostAtOnce = 0;
  PPx::FunctionTimer answer([&] {
    auto open = OpenAlerts();
    mostAtOnce = std::max(mostAtOnce, open.size());
    if (open.empty()) return;
    gchar* text = nullptr;
    g_object_get(open[0], "text", &text, nullptr);
    shown.push_back(text ? text : "");
    g_free(text);
    gtk_dialog_response(GTK_DIALOG(open[0]), 3);
  });
  answer.Install(0.1, 0.1);
  a.Resume();
  b.Resume();
  lt::test::WaitUntil([&] { return a.IsDone() && b.IsDone(); }, lt::test::kWaitDeadline,
                      [] {
                        // The alerts and the workers both depend on this loop: a turn of the event
                        // loop lets GTK and the timer run, and Yield lets a ready worker go on. It
                        // waits for events only when no worker is ready.
                        lt::event::RunLoopTurn(LThread::AnyThreadReady() ? 0 : 20);
                        if (LThread::AnyThreadReady()) LThread::Yield();
                      });
  EXPECT_EQ(a.result, 3);
  EXPECT_EQ(b.result, 3);
  EXPECT_EQ(shown, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(mostAtOnce, 1u);
}

TEST_F(AlertTest, IllegalFileNameShowsTheCharactersWithoutWaiting) {
  EXPECT_TRUE(CFlpUtil::CheckLegalFilename(nullptr, CFAString("page 3 (copy).png")));
  EXPECT_TRUE(OpenAlerts().empty());
  ASSERT_FALSE(GetStringFromResource(2343, 6, false).IsEmpty());

  for (const char* bad : {"a/b", "x:y", "why?", "C\\d", "q\"", "<", "|"}) {
    SCOPED_TRACE(bad);
    // Returns at once, the alert still up.
    EXPECT_FALSE(CFlpUtil::CheckLegalFilename(nullptr, CFAString(bad)));
    auto open = OpenAlerts();
    ASSERT_EQ(open.size(), 1u);
    gchar* text = nullptr;
    g_object_get(open[0], "text", &text, nullptr);
    const std::string expected = GetStringFromResource(2343, 6, false).GetUtf8() +
                                 "\n                   \\ / : * ? \" < > |";
    EXPECT_EQ(text ? std::string(text) : "", expected);
    g_free(text);
    // The call left its alert open, so it is closed before the next name; otherwise the count of
    // one above would fail on the next pass.
    gtk_dialog_response(GTK_DIALOG(open[0]), GTK_RESPONSE_OK);
    EXPECT_TRUE(OpenAlerts().empty());
  }
}

TEST_F(AlertTest, CenterDialogIgnoresNull) {
  CenterDialog(nullptr);
  // The window is centred before it has been shown, with just a default size to go on. GTK keeps a
  // top-level window until it is destroyed explicitly.
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(w), 200, 100);
  CenterDialog(GTK_WINDOW(w));
  gtk_widget_destroy(w);
}

}  // namespace
