// A page's script acts neither on the book nor on the desktop by itself:
// links it clicks, forms it sends and print requests it makes, on a page
// shown or only read ahead, lead nowhere and show nothing.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/app/UriOpener.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "tests/viewer/pagetypes/html/HtmlFixture.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"

namespace {

using lt::test::BookViewWindow;
using lt::test::HtmlFixture;

std::string Title(CwHtml* w) {
  const char* t = w ? webkit_web_view_get_title(w->GetWebKitView()) : nullptr;
  return t ? t : "";
}

// The number the page's script counts up in its title ("ticks N").
int Ticks(CwHtml* w) {
  const std::string t = Title(w);
  return t.rfind("ticks ", 0) == 0 ? std::atoi(t.c_str() + 6) : 0;
}

// Every dialog that comes up while it lives, by title; each is answered
// with Cancel at once (a dialog run in a loop of its own ends with it).
class Dialogs {
 public:
  Dialogs() {
    m_Source = g_timeout_add(
        20,
        [](gpointer self) -> gboolean {
          GList* all = gtk_window_list_toplevels();
          for (GList* l = all; l; l = l->next)
            if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
              const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
              static_cast<Dialogs*>(self)->seen.push_back(title ? title : "");
              gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CANCEL);
              gtk_widget_hide(GTK_WIDGET(l->data));
            }
          g_list_free(all);
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  ~Dialogs() { g_source_remove(m_Source); }
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;
  std::vector<std::string> seen;

 private:
  guint m_Source = 0;
};

CwHtml* WidgetOf(HtmlFixture& h, int n) {
  CPage* page = h.window->view->GetFlipdoc()->GetPage(n);
  return page ? dynamic_cast<CwHtml*>(page->getWidget()) : nullptr;
}

}  // namespace

// A page clicks, again and again, links to a web address (in the page and
// to a new window) and to another page of the book, and sends a form to
// another page: no web page window comes up, nothing goes to the desktop,
// the book stays where it is and the page stays in place.
TEST(HtmlScripts, LinksAndFormsAScriptUsesByItselfLeadNowhere) {
  CApp app;
  const std::string page =
      "<html><head><title>ticks 0</title></head><body>"
      "<a id=out href='https://example.invalid/out.html'>out</a>"
      "<a id=blank target=_blank href='https://example.invalid/blank.html'>blank</a>"
      "<a id=book href='p5.html'>book</a>"
      "<form id=f action='p4.html'><input name=q value=1></form>"
      "<script>var n=0;setInterval(function(){"
      "for (var id of ['out','blank','book']) document.getElementById(id).click();"
      "document.getElementById('f').submit();"
      "document.title='ticks '+(++n);},100);</script></body></html>";
  std::vector<std::pair<std::string, std::string>> pages{{"p0.html", page}};
  for (int i = 1; i < 6; ++i)
    pages.emplace_back("p" + std::to_string(i) + ".html",
                       lt::test::ColouredPage("#fff", "page " + std::to_string(i)));
  HtmlFixture h(app, pages);
  std::vector<std::string> opened;
  lt::app::SetUriOpener([&](GtkWindow*, const std::string& uri) { opened.push_back(uri); });
  lt::test::CloseWebPageWindows closer(nullptr);
  h.window->view->ResetToPage(0);
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  const std::string uri = webkit_web_view_get_uri(w->GetWebKitView());
  // Each tick tried them all; a page gone somewhere else counts no more.
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return Ticks(w) >= 10 || closer.shown > 0; }))
      << Title(w);
  h.window->Settle();
  EXPECT_EQ(closer.shown, 0) << "a web page window came up";
  EXPECT_TRUE(opened.empty()) << opened[0];
  EXPECT_EQ(h.window->view->getRightPageNo(), 0) << "the book turned";
  EXPECT_EQ(h.ShownLoaded(0), w);
  const char* now = webkit_web_view_get_uri(w->GetWebKitView());
  EXPECT_EQ(now ? now : "", uri) << "the page went";
  lt::app::SetUriOpener(nullptr);
}

// Every page asks to print as it loads: neither the page shown nor those
// read ahead behind it bring up a dialog.
TEST(HtmlScripts, APagesPrintRequestShowsNoDialog) {
  CApp app;
  std::vector<std::pair<std::string, std::string>> pages;
  for (int i = 0; i < 6; ++i)
    pages.emplace_back("p" + std::to_string(i) + ".html",
                       "<html><head><title>start</title></head><body>page " + std::to_string(i) +
                           "<script>window.print();document.title='asked';</script></body></html>");
  HtmlFixture h(app, pages);
  const Dialogs dialogs;
  h.window->view->ResetToPage(1);
  CwHtml* shown = h.ShownLoaded(1);
  ASSERT_NE(shown, nullptr);
  // A page off the screen, read ahead, asked too.
  CwHtml* ahead = nullptr;
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    for (int n = 0; n < 6 && !ahead; ++n)
      if (CwHtml* w = WidgetOf(h, n); w && !w->IsPageVisible() && Title(w) == "asked") ahead = w;
    return Title(shown) == "asked" && ahead;
  })) << Title(shown);
  lt::test::PumpFor(500);
  for (const std::string& title : dialogs.seen) ADD_FAILURE() << "a dialog came up: " << title;
}
