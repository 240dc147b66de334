// The toolbar's search through a real book window: Return in the find box
// asks the window, which sets up the find-result dialog with the marked
// scope and options (each on or off as marked), locks the menus and lists
// the hits of the open book; a blank text is no search; a request during a
// run stops it and starts; a quit asked during the search stops it and
// closes the window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/events/AppleEvents.h"
#include "platform/events/EventQueue.h"
#include "tests/support/SearchableBook.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/app/Toolbar.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/markup/pfFlp.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/html/pfHtml.h"
#include "viewer/tools/FindResultDialog.h"
#include "viewer/tools/ScrollList.h"
#include "viewer/tools/SearchTextResult.h"

namespace {

class FindRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    HtmlInitialization();
    FlpInitialization();
  }
  static void TearDownTestSuite() { UnRegisterPageFactory(); }
  void SetUp() override {
    app = std::make_unique<DocumentApp>();
    main = app->DoNewCommand()->GetMainframe();
    gtk_widget_show(GTK_WIDGET(main->GetSysWindow()));
    findbox = FindToolbarItem(GetWindowToolbar(main->GetSysWindow()), ToolbarItemId("findbox"));
    ASSERT_TRUE(findbox);
    GList* list = gtk_container_get_children(GTK_CONTAINER(GetFindBoxMenu(findbox)));
    for (GList* l = list; l; l = l->next) marks.push_back(GTK_CHECK_MENU_ITEM(l->data));
    g_list_free(list);
    ASSERT_EQ(marks.size(), 4u);  // all pages, current pages, whole words, match case
  }
  void TearDown() override {
    FindResultSubDialog::ResetDialog();
    FindResultDialog::ResetDialog();
    while (app->GetDocumentCount() > 0) {
      MyDocument* d = app->GetDocumentAt(0);
      d->GetMainframe()->CloseBook(true);
      d->CloseDocument();
    }
    app.reset();
  }
  // Marks the search menu's items as in "x-x-" and types text into the
  // find box, then Return.
  void Find(const std::string& text, const std::string& wanted) {
    for (size_t i = 0; i < marks.size(); ++i)
      if (gtk_check_menu_item_get_active(marks[i]) != (wanted[i] == 'x'))
        gtk_menu_item_activate(GTK_MENU_ITEM(marks[i]));
    GtkEntry* entry = GetToolbarEntry(findbox);
    gtk_entry_set_text(entry, text.c_str());
    g_signal_emit_by_name(entry, "activate");
  }
  // Opens the searchable book (of "whale", the cover holding coverText) in
  // the window from a new folder named after folder; true once it has
  // turned open to pages 1 and 2.
  bool OpenSearchableBook(const std::string& folder, const std::string& coverText = "") {
    const std::string path = lt::test::MakeTempDir(folder) + "/FindBook.opz";
    lt::test::WriteSearchableBookArchive(path, "whale", false, coverText);
    main->OpenExistingFile(PPx::CFString::FromUtf8(path), "", "", "", "");
    return lt::test::WaitUntil([&] {
      CCustomFlipview* view = main->GetFlipView();
      return view && !view->IsFlipping() && view->getLeftPageNo() == 1;
    });
  }
  // Waits for a search's rows; column 2 of each row.
  std::vector<std::string> Pages(FindResultDialog* d, int rows) {
    std::vector<std::string> out;
    const bool done = lt::test::WaitUntil(
        [&] { return d->IsSearchCompleted() && d->GetList()->GetCount() == rows; });
    EXPECT_TRUE(done) << d->GetList()->GetCount() << " rows";
    for (int r = 1; r <= d->GetList()->GetCount(); ++r)
      out.push_back(d->GetList()->GetData(r, 2).GetUtf8());
    return out;
  }

  std::unique_ptr<DocumentApp> app;
  CMainframe* main = nullptr;
  GtkToolItem* findbox = nullptr;
  std::vector<GtkCheckMenuItem*> marks;
};

TEST_F(FindRequestTest, FindBoxSearchesTheOpenBookWithTheMarkedScopeAndOptions) {
  // Without a book the request changes nothing.
  Find("whale", "x---");
  lt::test::TurnFor(std::chrono::milliseconds(300), lt::test::LoopTurn);
  EXPECT_EQ(FindResultDialog::PeekFindDialog(), nullptr);
  EXPECT_FALSE(app->MenuCmdsDisabled());

  ASSERT_TRUE(OpenSearchableBook("findrequest")) << "the book never turned open to pages 1 and 2";

  // All pages: a hit on page 1 and one on page 4.
  Find("whale", "x---");
  ASSERT_TRUE(lt::test::WaitUntil([] { return FindResultDialog::PeekFindDialog(); }));
  FindResultDialog* d = FindResultDialog::PeekFindDialog();
  EXPECT_EQ(Pages(d, 2), (std::vector<std::string>{"1", "4"}));
  EXPECT_TRUE(d->IsVisible());
  EXPECT_TRUE(app->MenuCmdsDisabled());
  EXPECT_EQ(d->GetSearchStr().GetUtf8(), "whale");
  EXPECT_TRUE(d->GetAllPage());
  EXPECT_FALSE(d->GetCurrPage() || d->GetWholeWord() || d->GetMatchCase());

  // The pages on screen, whole words, match case: page 1 alone.
  Find("whale", "-xxx");
  EXPECT_EQ(Pages(d, 1), (std::vector<std::string>{"1"}));
  EXPECT_TRUE(d->GetCurrPage() && d->GetWholeWord() && d->GetMatchCase());
  EXPECT_FALSE(d->GetAllPage());

  // All pages, whole words only: a part of the word is found nowhere.
  Find("whal", "x-x-");
  EXPECT_EQ(Pages(d, 0), (std::vector<std::string>{}));
  EXPECT_TRUE(d->GetAllPage() && d->GetWholeWord() && !d->GetMatchCase());
  EXPECT_EQ(FindResultDialog::PeekFindDialog(), d);

  // Each option unmarked is off again: the part in another case is found.
  Find("WHAL", "x---");
  EXPECT_EQ(Pages(d, 2), (std::vector<std::string>{"1", "4"}));
  EXPECT_FALSE(d->GetWholeWord() || d->GetMatchCase());

  // A blank text is no search: the last hits stay.
  Find(" \t ", "x---");
  lt::test::TurnFor(std::chrono::milliseconds(200), lt::test::LoopTurn);
  EXPECT_EQ(Pages(d, 2), (std::vector<std::string>{"1", "4"}));

  d->CancelCallBack();
  EXPECT_TRUE(lt::test::WaitUntil([] { return !FindResultDialog::PeekFindDialog(); }));
  EXPECT_FALSE(app->MenuCmdsDisabled());
}

// A book opens on its HTML cover and turns open to pages 1 and 2: the
// cover, no longer shown, is searched at once all the same.
TEST_F(FindRequestTest, AnHtmlCoverLeftByTheOpeningTurnIsSearched) {
  ASSERT_TRUE(OpenSearchableBook("findcover", "<p>Lindenstrasse 4</p><p>strasse and Weg</p>"))
      << "the book never turned open to pages 1 and 2";
  Find("strasse", "x---");
  ASSERT_TRUE(lt::test::WaitUntil([] { return FindResultDialog::PeekFindDialog(); }));
  // Two rows, the page named on the first.
  EXPECT_EQ(Pages(FindResultDialog::PeekFindDialog(), 2), (std::vector<std::string>{"0", ""}));
}

// A request that comes while a search runs stops the run and starts: the
// list holds the new text's hits alone.
TEST_F(FindRequestTest, ASecondRequestDuringARunStopsItAndStarts) {
  ASSERT_TRUE(OpenSearchableBook("findagain"));
  // At the run's first turn of the window, the window is asked, as the find
  // box asks it, for "again" (page 4 alone).
  struct Watch {
    CMainframe* main;
    bool asked = false;
  } watch{main};
  const guint asker = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* watch = static_cast<Watch*>(data);
        FindResultDialog* d = FindResultDialog::PeekFindDialog();
        if (!d || d->IsSearchCompleted()) return G_SOURCE_CONTINUE;
        PPx::SysCarbonEvent find(kEventClassMainframe, kMainframeFind);
        find.SetParameter(kEventParamFindScope, typeCFStringRef, PPx::CFString("All"));
        find.SetParameter(kEventParamFindKeyword, typeCFStringRef, PPx::CFString("again"));
        watch->main->HandleFindRequest(find);
        watch->asked = true;
        return G_SOURCE_REMOVE;
      },
      &watch, nullptr);
  Find("whale", "x---");
  ASSERT_TRUE(lt::test::WaitUntil([] { return FindResultDialog::PeekFindDialog(); }));
  FindResultDialog* d = FindResultDialog::PeekFindDialog();
  EXPECT_EQ(Pages(d, 1), (std::vector<std::string>{"4"}));
  if (!watch.asked) g_source_remove(asker);
  EXPECT_TRUE(watch.asked) << "the search was never seen running";
  EXPECT_EQ(d->GetSearchStr().GetUtf8(), "again");
}

// A term signal posts the quit request. Arriving while a search runs, it
// stops the search at its next page and the quit goes on: the windows close.
TEST_F(FindRequestTest, AQuitDuringASearchStopsItAndClosesTheWindows) {
  ASSERT_TRUE(OpenSearchableBook("findquit"));
  // Watches from inside the search's own turns of the window. The quit goes
  // in at the first: a source always ready until then (the window's turn
  // serves every ready source) posts it once the search runs. The hits are
  // counted once the search has returned.
  struct Watch {
    bool posted = false;
    int hits = -1;
  } watch;
  const guint poster = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* watch = static_cast<Watch*>(data);
        FindResultDialog* d = FindResultDialog::PeekFindDialog();
        if (!d || d->IsSearchCompleted()) return G_SOURCE_CONTINUE;
        lt::event::PostEvent(PPx::SysCarbonEvent(kCoreEventClass, kAEQuitApplication),
                             kEventPriorityHigh);
        watch->posted = true;
        return G_SOURCE_REMOVE;
      },
      &watch, nullptr);
  const guint counter = g_timeout_add(
      1,
      [](gpointer data) -> gboolean {
        auto* watch = static_cast<Watch*>(data);
        FindResultDialog* d = FindResultDialog::PeekFindDialog();
        if (!watch->posted || !d || !d->IsSearchCompleted()) return G_SOURCE_CONTINUE;
        watch->hits = d->GetResult()->GetCount();
        return G_SOURCE_REMOVE;
      },
      &watch);
  Find("whale", "x---");
  const bool closed = lt::test::WaitUntil([&] { return app->GetDocumentCount() == 0; });
  if (!watch.posted) g_source_remove(poster);
  if (watch.hits < 0) g_source_remove(counter);
  EXPECT_TRUE(watch.posted) << "the search was never seen running";
  EXPECT_TRUE(closed) << "the quit did not close the window";
  EXPECT_TRUE(app->IsQuitting());
  EXPECT_EQ(watch.hits, 0) << "the search ran on to its end (2 hits) after the quit";
}

}  // namespace
