// Searching HTML pages: matching under the search's one rule and numbering
// each hit among its exact text's occurrences in the page text, the context
// of a hit, the off-screen reading of a page not loaded (documents only,
// kept from the first read that gave text), and the selection in the live
// web view of the hit the record asks for.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "tests/support/BookViewWindow.h"
#include "tests/support/HtmlBook.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/SearchRuleCases.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "tests/viewer/pagetypes/html/HtmlFixture.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/flip/Prestreamer.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Cache.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/html/SearchHtmlItem.h"
#include "viewer/pagetypes/html/SimpleLoader.h"
#include "viewer/pagetypes/html/pfHtml.h"
#include "viewer/pagetypes/html/wHtml.h"

namespace {

using lt::test::BookViewWindow;

std::u16string U(const char* utf8) { return PPx::CFString::FromUtf8(utf8).GetUnits(); }

TEST(HtmlSearchText, MatchesFollowTheRuleAndAreNumberedAmongTheirExactText) {
  using F = CwHtml::FoundText;
  struct Case {
    const char* text;
    const char* find;
    bool matchCase, wholeWord;
    std::vector<F> hits;  // start, end, occurrence of the exact text
  } cases[] = {
      {"ab cab ab1 ab", "ab", false, true, {{0, 2, 1}, {11, 13, 4}}},
      {"ab cab ab1 ab", "ab", false, false, {{0, 2, 1}, {4, 6, 2}, {7, 9, 3}, {11, 13, 4}}},
      {"Ab AB ab", "ab", true, false, {{6, 8, 1}}},
      {"Ab AB ab aB", "aB", false, false, {{0, 2, 1}, {3, 5, 1}, {6, 8, 1}, {9, 11, 1}}},
      {"Un café noir", "CAFÉ", false, true, {{3, 7, 1}}},
      // Full case folding: each variant is selected by its own text.
      {"strasse STRASSE Straße STRAẞE STRASSE",
       "straße",
       false,
       false,
       {{0, 7, 1}, {8, 15, 1}, {16, 22, 1}, {23, 29, 1}, {30, 37, 2}}},
      {"xab\xe5\xad\x97"
       "ab",
       "ab",
       false,
       true,
       {{4, 6, 2}}},  // x is a word character; 字 has no word boundaries
      {"aaaa", "aa", false, false, {{0, 2, 1}, {2, 4, 2}}},  // occurrences do not overlap
      // A no-break space is counted as the space the web view reads.
      {"a\xc2\xa0"
       "b a b",
       "a b",
       false,
       false,
       {{0, 3, 1}, {4, 7, 2}}},
      {"a", "ab", false, false, {}},
      {"a b", " ", false, false, {}},  // white space alone finds nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.find);
    EXPECT_EQ(CwHtml::FindInText(U(c.text), U(c.find), c.matchCase, c.wholeWord), c.hits);
  }
}

TEST(HtmlSearchText, FollowsTheOneMatchingRule) {
  // The page's text as read: lines broken by <br>, cleaned.
  std::string lines;
  for (const std::string& line : lt::test::kRuleLines) lines += (lines.empty() ? "" : "\n") + line;
  std::u16string text = U(lines.c_str());
  SimpleLoader::CleanText(text);
  for (const lt::test::RuleCase& k : lt::test::kRuleCases) {
    SCOPED_TRACE(k.query);
    EXPECT_EQ(int(CwHtml::FindInText(text, U(k.query), k.matchCase, k.wholeWord).size()), k.hits);
  }
}

TEST(HtmlSearchText, CleaningKeepsLettersTabsAndBreaks) {
  std::u16string text =
      u"a\tb\nc\r\vd\x01"
      u"e\x7f\x85\x9f"
      u"f\xa0g caf\xe9 Gr\xf6\xdf"
      u"e";
  SimpleLoader::CleanText(text);
  EXPECT_EQ(text,
            u"a\tb\nc\r\vde"
            u"f\xa0g caf\xe9 Gr\xf6\xdf"
            u"e");
}

TEST(HtmlSearchText, ContextIsAbout120CharactersAroundTheHit) {
  std::u16string text;
  for (int i = 0; i < 400; ++i) text += char16_t(u'A' + i % 26);
  auto context = [&](int start, int length) {
    return CwHtml::FormatString(text, start, length).GetUnits();
  };
  EXPECT_EQ(context(200, 10), u"..." + text.substr(145, 120) + u"...");
  EXPECT_EQ(context(20, 10), u"..." + text.substr(0, 120) + u"...");    // near the start
  EXPECT_EQ(context(390, 10), u"..." + text.substr(335) + u"...");      // to the end
  EXPECT_EQ(context(10, 200), u"..." + text.substr(10, 200) + u"...");  // longer: the hit alone
  EXPECT_EQ(CwHtml::FormatString(u"ab", 0, 2).GetUnits(), u"...ab...");
  // A line break or tab shows as a space.
  EXPECT_EQ(CwHtml::FormatString(u"a\nb\tc\r\n", 0, 3).GetUnits(), u"...a b c  ...");
}

// A book of HTML pages in a book view that reads no page ahead; served by
// server when given.
struct HtmlSearchWindow {
  CApp app;
  std::unique_ptr<BookViewWindow> window;
  std::unique_ptr<lt::test::HtmlBook> book;

  explicit HtmlSearchWindow(const std::vector<std::pair<std::string, std::string>>& pages,
                            lt::test::HttpTestServer* server = nullptr) {
    window = std::make_unique<BookViewWindow>(nullptr, 800, 500);
    HtmlInitialization();
    book = std::make_unique<lt::test::HtmlBook>(lt::test::MakeTempDir("htmlsearch"), pages);
    if (server) book->ServeFrom(*server);
    // The pages a test holds stay unloaded however long their off-screen
    // reading takes (a page read ahead meanwhile would be searched live).
    window->view->getPrestreamer()->getPrimaryCache()->SetEnabled(false);
    window->view->getPrestreamer()->getSecondaryCache()->SetEnabled(false);
    window->view->SetOpf(book->book);
    book->Announce();
  }
  ~HtmlSearchWindow() {
    window->view->SetOpf(nullptr);
    window.reset();
  }
  CPage* Page(int n) { return window->view->GetFlipdoc()->GetPage(n); }
};

std::string Body(const std::string& html) {
  return "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body>" + html + "</body></html>";
}

// The page's record from a search of its widget; null when none was added.
std::unique_ptr<CSearchHtmlItem> Search(CwHtml* widget, const char* text, bool wholeWord,
                                        bool* cancel = nullptr) {
  bool stop = false;
  CObList results(10);
  widget->SearchText(cancel ? cancel : &stop, PPx::CFString::FromUtf8(text), false, wholeWord,
                     results);
  EXPECT_LE(results.GetCount(), 1);
  if (results.IsEmpty()) return nullptr;
  return std::unique_ptr<CSearchHtmlItem>(static_cast<CSearchHtmlItem*>(results.RemoveHead()));
}

TEST(HtmlSearch, APageNotLoadedIsReadOffScreenOnceWithoutItsPictures) {
  HtmlSearchWindow h(
      {{"p0.html", Body("first")},
       {"p1.html", Body("<p>ab cab</p><p>ab1\tab caf\xc3\xa9</p>"
                        "<img src='pic.png' onload=\"document.body.append(' LOADED')\" "
                        "onerror=\"document.body.append(' BLOCKED')\">")}});
  ASSERT_TRUE(lt::test::WriteSolidPng(h.book->folder + "pic.png", 8, 8, 0x00ff00));
  CPage* page = h.Page(1);
  auto* widget = dynamic_cast<CwHtml*>(page->HoldWidget());
  ASSERT_NE(widget, nullptr);
  ASSERT_NE(widget->GetLoadingStage(), 4);

  auto item = Search(widget, "ab", true);
  ASSERT_NE(item, nullptr);
  ASSERT_NE(widget->GetLoader(), nullptr) << "read off-screen";
  EXPECT_EQ(item->GetPage(), page);
  EXPECT_EQ(item->GetCount(), 2);
  EXPECT_EQ(item->GetActualIndexList(), (std::vector<int>{1, 4}));
  // Line breaks and tabs became blanks; the picture was never loaded.
  const std::string context = item->GetStringContained(0).GetUtf8();
  EXPECT_EQ(context.rfind("...ab cab ", 0), 0u) << context;
  EXPECT_NE(context.find("ab1 ab caf\xc3\xa9"), std::string::npos) << context;
  EXPECT_NE(context.find("BLOCKED..."), std::string::npos) << context;
  EXPECT_EQ(context.find_first_of("\t\n\r"), std::string::npos) << context;
  EXPECT_EQ(item->GetStartHighlightIndex(0), -1);
  EXPECT_EQ(item->GetSearchText().GetUtf8(), "ab");

  // The text is kept: later searches load nothing.
  item = Search(widget, "CAF\xc3\x89", false);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetCount(), 1);
  EXPECT_EQ(Search(widget, "LOADED", false), nullptr) << "the picture was not loaded";
  EXPECT_EQ(widget->GetLoader()->GetLoadCount(), 1);

  // Every occurrence inside a word: a record without hits; none at all: no
  // record.
  item = Search(widget, "ca", true);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetCount(), 0);
  EXPECT_EQ(Search(widget, "zebra", false), nullptr);
  page->ReleaseWidget();
}

// A page read for its text asks the reader nothing: its script's questions
// are answered as cancelled, and no dialog comes up.
TEST(HtmlSearch, APageReadOffScreenAsksTheReaderNothing) {
  HtmlSearchWindow h({{"p0.html", Body("first")},
                      {"p1.html", Body("word<script>alert('x');var c=confirm('y');"
                                       "document.body.append(' ANSWERED'+c)</script>")}});
  std::vector<std::string> seen;
  const guint watch = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next)
          if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
            static_cast<std::vector<std::string>*>(data)->push_back(title ? title : "");
            gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CANCEL);
          }
        g_list_free(all);
        return G_SOURCE_CONTINUE;
      },
      &seen);
  CPage* page = h.Page(1);
  auto* widget = dynamic_cast<CwHtml*>(page->HoldWidget());
  ASSERT_NE(widget, nullptr);
  EXPECT_NE(Search(widget, "ANSWEREDfalse", false), nullptr);
  ASSERT_NE(widget->GetLoader(), nullptr) << "read off-screen";
  g_source_remove(watch);
  for (const std::string& title : seen) ADD_FAILURE() << "a dialog came up: " << title;
  page->ReleaseWidget();
}

// A read that gave no text is not kept: the next search reads the page
// again.
TEST(HtmlSearch, AMissingPageOrACancelledWaitGivesNoHitsUntilAReadGivesText) {
  HtmlSearchWindow h({{"p0.html", Body("first")},
                      {"p1.html", Body("word")},
                      {"gone.html", Body("word")},
                      {"p3.html", Body("last")}});
  ASSERT_EQ(std::remove((h.book->folder + "gone.html").c_str()), 0);
  CPage* missing = h.Page(2);
  ASSERT_NE(missing, nullptr);
  auto* widget = dynamic_cast<CwHtml*>(missing->HoldWidget());
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(Search(widget, "word", false), nullptr);
  EXPECT_TRUE(widget->GetLoader()->HasError());
  h.book->Write("gone.html", Body("word"));
  auto item = Search(widget, "word", false);
  ASSERT_NE(item, nullptr) << "the page, there now, was not read again";
  EXPECT_EQ(item->GetCount(), 1);
  missing->ReleaseWidget();

  // Cancelled at the first turn of the wait: the load stops, no record.
  CPage* page = h.Page(1);
  widget = dynamic_cast<CwHtml*>(page->HoldWidget());
  bool cancel = false;
  g_idle_add_full(
      G_PRIORITY_HIGH,
      +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return gboolean(G_SOURCE_REMOVE);
      },
      &cancel, nullptr);
  EXPECT_EQ(Search(widget, "word", false, &cancel), nullptr);
  EXPECT_TRUE(cancel);
  EXPECT_TRUE(widget->GetLoader()->IsLoadFinished());
  EXPECT_FALSE(widget->GetLoader()->GetAllStrinig());
  item = Search(widget, "word", false);
  ASSERT_NE(item, nullptr) << "the stopped read was kept as the page's text";
  EXPECT_EQ(item->GetCount(), 1);
  page->ReleaseWidget();
}

// A page whose document does not come within the read's time has no text
// of its own to read: the off-screen view's last page (or its blank) is
// not taken for it, and once the page can be had a later search reads it.
TEST(HtmlSearch, APageWhoseDocumentNeverCameIsReadAgainLater) {
  lt::test::HttpTestServer server;
  HtmlSearchWindow h({{"p0.html", Body("first words")}, {"p1.html", Body("own words")}}, &server);
  lt::test::HeldReply held(server, "/book/p1.html", Body("own words"));
  CPage* first = h.Page(0);
  auto* w0 = dynamic_cast<CwHtml*>(first->HoldWidget());
  ASSERT_NE(w0, nullptr);
  // Read off-screen: the view goes back to the idle ones, showing it.
  ASSERT_NE(Search(w0, "first", false), nullptr);
  first->ReleaseWidget();

  CPage* page = h.Page(1);
  auto* widget = dynamic_cast<CwHtml*>(page->HoldWidget());
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(Search(widget, "words", false), nullptr) << "another page's text was read";
  EXPECT_FALSE(held.Answered());
  EXPECT_TRUE(widget->GetLoader()->HasError());

  held.Release();
  auto item = Search(widget, "own", false);
  ASSERT_NE(item, nullptr) << "the read that gave no text was kept";
  EXPECT_EQ(item->GetCount(), 1);
  page->ReleaseWidget();
}

// The script's answer in web's page, as a string.
std::string Evaluate(WebKitWebView* web, const char* script) {
  struct Answer {
    bool done = false;
    std::string text;
  } answer;
  webkit_web_view_evaluate_javascript(
      web, script, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* a = static_cast<Answer*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(
            reinterpret_cast<WebKitWebView*>(source), result, nullptr);
        if (value) {
          gchar* s = jsc_value_to_string(value);
          a->text = s ? s : "";
          g_free(s);
          g_object_unref(value);
        }
        a->done = true;
      },
      &answer);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return answer.done; }));
  return answer.text;
}

TEST(HtmlSearch, TheRecordSelectsTheMatchOfTheSearchsRuleInTheLivePage) {
  // Five whole-word hits for "STRASSE", each a different text; the last is
  // the third "strasse" of the page, counting the one inside a word.
  HtmlSearchWindow h({{"p0.html", Body("Straße strasse STRASSE xstrasse STRAẞE strasse")},
                      {"p1.html", Body("other")}});
  h.window->view->ResetToPage(0);
  CPage* page = h.Page(0);
  auto* widget = dynamic_cast<CwHtml*>(page->HoldWidget());
  ASSERT_NE(widget, nullptr);
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return widget->GetLoadingStage() == 4; }));

  // Searched in the live page: no off-screen reading.
  auto item = Search(widget, "STRASSE", true);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(widget->GetLoader(), nullptr);
  ASSERT_EQ(item->GetActualIndexList(), (std::vector<int>{1, 1, 1, 1, 3}));

  // Each hit selects its own text at its own place.
  const char* selection =
      "(function(){var s=getSelection();return s.rangeCount&&!s.isCollapsed?"
      "s.getRangeAt(0).startOffset+':'+s.toString():'none';})()";
  struct {
    int hit;
    const char* selected;
  } cases[] = {{2, "15:STRASSE"}, {4, "39:strasse"}, {0, "0:Straße"}, {3, "32:STRAẞE"}};
  std::string now;
  for (const auto& c : cases) {
    item->Highlight(c.hit);
    EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
      now = Evaluate(widget->GetWebKitView(), selection);
      return now == c.selected;
    })) << c.hit
        << ": " << now;
  }
  item->Unhighlight();
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    now = Evaluate(widget->GetWebKitView(), selection);
    return now == "none";
  })) << now;
  page->ReleaseWidget();
}

// The web view's own find takes more texts for one: curly and straight
// quotes, a letter with a combining accent and the precomposed one, a
// no-break space and a space, a word with a soft hyphen and without; and it
// finds a line break only as one. A hit is selected as its own text all the
// same, in its own place.
TEST(HtmlSearch, EachHitSelectsItsOwnTextWhereTheViewsFindTakesMore) {
  HtmlSearchWindow h({{"p0.html", Body("don\u2019t don't caf\u00e9 cafe\u0301 a\u00a0b a b "
                                       "her\u00adon blue<br>heron")},
                      {"p1.html", Body("other")}});
  h.window->view->ResetToPage(0);
  CPage* page = h.Page(0);
  auto* widget = dynamic_cast<CwHtml*>(page->HoldWidget());
  ASSERT_NE(widget, nullptr);
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return widget->GetLoadingStage() == 4; }));

  // The selection's place in its text and its text, a no-break space as ~.
  const char* selection =
      "(function(){var s=getSelection();return s.rangeCount&&!s.isCollapsed?"
      "s.getRangeAt(0).startOffset+':'+s.toString().replace(/\\u00a0/g,'~'):'none';})()";
  struct {
    const char* find;
    int hit;
    const char* selected;
  } cases[] = {
      {"don't", 0, "6:don't"},        {"caf\u00e9", 1, "17:cafe\u0301"},
      {"a b", 0, "23:a~b"},           {"a b", 1, "27:a b"},
      {"heron", 0, "31:her\u00adon"}, {"blue heron", 0, "38:blue\nheron"},
  };
  std::string now;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.find) + " #" + std::to_string(c.hit));
    auto item = Search(widget, c.find, false);
    ASSERT_NE(item, nullptr);
    ASSERT_LT(c.hit, item->GetCount());
    item->Highlight(c.hit);
    EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
      now = Evaluate(widget->GetWebKitView(), selection);
      return now == c.selected;
    })) << now;
    item->Unhighlight();
  }
  page->ReleaseWidget();
}

}  // namespace
