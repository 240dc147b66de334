// Opening a small book shows its cover without the unpack progress window
// flashing up.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/events/EventQueue.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/OpzProgressDialog.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

// Maps of widgets are counted through a GTK emission hook while the test makes an application,
// shows its window and opens a 14-page archive. The main loop turns inside the waits, so a
// progress window mapped during the open is counted by the time the page and the count are
// checked.
bool PumpUntil(const std::function<bool()>& done) { return lt::test::WaitUntil(done); }

// Counts the progress windows that come on the screen.
class ProgressWindowWatch {
 public:
  ProgressWindowWatch() {
    m_signal = g_signal_lookup("map", GTK_TYPE_WIDGET);
    // The hook holds a bare pointer to this object, so the destructor must remove it before the
    // object goes.
    m_hook = g_signal_add_emission_hook(m_signal, 0, &ProgressWindowWatch::OnMap, this, nullptr);
  }
  ~ProgressWindowWatch() { g_signal_remove_emission_hook(m_signal, m_hook); }
  int mapped = 0;

 private:
  static gboolean OnMap(GSignalInvocationHint*, guint, const GValue* values, gpointer self) {
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
    // The hook sees every widget's map, buttons and boxes included, so the type is tested before
    // the cast to a window.
    if (GTK_IS_WINDOW(widget) &&
        dynamic_cast<COpzProgressDialog*>(PPx::Window::GetWindowObject(GTK_WINDOW(widget))))
      ++static_cast<ProgressWindowWatch*>(self)->mapped;
    // TRUE keeps the hook installed; FALSE would remove it after the first widget mapped.
    return TRUE;
  }
  guint m_signal;
  gulong m_hook;
};

TEST(MainframeStartupTest, ASmallBookOpensWithoutTheProgressWindow) {
  ImageInitialization();
  auto app = std::make_unique<DocumentApp>();
  std::string book = lt::test::MakeTempDir("books") + "/Small.opz";
  lt::test::WriteImageBookArchive(book, "SmallBook", 14, 300, 400);

  ProgressWindowWatch watch;
  CMainframe* w = app->DoNewCommand()->GetMainframe();
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(w->GetSysWindow())); }));
  w->OpenExistingFile(PPx::CFString::FromUtf8(book), "", "", "", "");
  ASSERT_TRUE(PumpUntil([&] { return w->GetCurrentBookUrl().GetUtf8() == book; }));
  CCustomFlipview* view = w->GetFlipView();
  EXPECT_EQ(view->getRightPageNo(), 0) << "the cover shows";
  EXPECT_EQ(watch.mapped, 0) << "no progress window came up";

  // The loop ends only because CloseDocument lowers the count, so index 0 is a different document
  // each round.
  while (app->GetDocumentCount() > 0) {
    MyDocument* d = app->GetDocumentAt(0);
    d->GetMainframe()->CloseBook(true);
    d->CloseDocument();
  }
  app.reset();
  UnRegisterPageFactory();
}

}  // namespace
